// The folders beside an SDK in which its usage examples load and run, shared by the targets'
// testusage scripts: the test project of a usage-snippet request (`TestProject` of the target's
// configuration) and the test usage of a test group (`Usage`), each when it is not standalone.
// They lie outside the output folder, in the folders the generator names ("OutputDir", relative
// to the output folder), and reach the SDK from there ("SourceDir").

/** The configuration map of the usage folder `key` in a target's configuration, when the run renders one. */
function usageFolderConfig(config: any, key: string): any | null {
  const v: any = config[key];
  if (v === null || v === undefined || v.Standalone === true) return null;
  const out = String(v.OutputDir ?? "");
  return out === "" ? null : v;
}

/** A folder path joined with a relative path, in "/" form. */
function usageFolderJoin(dir: string, rel: string): string {
  return String(dir).replace(/\\/g, "/").replace(/\/+$/, "") + "/" + rel;
}
