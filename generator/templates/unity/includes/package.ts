// The package files of the SDK: the Unity package manifest (package.json), the runtime assembly
// definition (Runtime/<Namespace>.asmdef) and a .meta file beside every file and folder that
// Unity imports, each with a GUID made from the package name and the path, so that every run
// writes the same GUIDs and assets keep their references across regenerations.

require("csharp/names.ts");

/** The version of the generated package (a leading "v" dropped). */
function pkVersion(): string {
  const v = csText("SDKVersion", csText("Version", "0.0.1")).replace(/^v/, "");
  return /^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.-]+)?$/.test(v) ? v : "0.0.1";
}

/** The package name of gen.yaml, when Unity takes it; else the default. */
function pkName(): string {
  const name = csText("PackageName", "com.openapi.sdk");
  return /^[a-z0-9][a-z0-9_-]*(\.[a-z0-9][a-z0-9_-]*)+$/.test(name) && name.length <= 214 ? name : "com.openapi.sdk";
}

/** 32 bits of a text's hash, for a seed. */
function pkHash32(text: string, seed: number): number {
  let h = (0x811c9dc5 ^ seed) >>> 0;
  for (let i = 0; i < text.length; i++) {
    h = Math.imul(h ^ text.charCodeAt(i), 16777619) >>> 0;
  }
  // Final mixing, so that texts that differ in their last characters differ in every bit.
  h ^= h >>> 16;
  h = Math.imul(h, 0x85ebca6b) >>> 0;
  h ^= h >>> 13;
  h = Math.imul(h, 0xc2b2ae35) >>> 0;
  h ^= h >>> 16;
  return h >>> 0;
}

/** The GUID of an asset of the package: 32 hex digits from the package name and the path. */
function pkAssetGuid(path: string): string {
  const text = pkName() + "\n" + path;
  let out = "";
  for (const seed of [0x9e3779b9, 0x7f4a7c15, 0x6a09e667, 0xbb67ae85]) out += ("0000000" + pkHash32(text, seed).toString(16)).slice(-8);
  return out;
}

function pkPackageJson(): string {
  const ns = csNamespace();
  const manifest: Record<string, any> = {
    name: pkName(),
    version: pkVersion(),
    displayName: ns + " SDK",
    description: csText("Description", ns + " SDK"),
    unity: "2021.3",
    dependencies: { "com.unity.nuget.newtonsoft-json": "3.2.1" },
  };
  const author = csText("Author", "");
  if (author !== "") manifest.author = { name: author };
  return JSON.stringify(manifest, null, 2) + "\n";
}

function pkAsmdef(): string {
  const asmdef = {
    name: csNamespace(),
    rootNamespace: csNamespace(),
    references: [],
    includePlatforms: [],
    excludePlatforms: [],
    allowUnsafeCode: false,
    overrideReferences: true,
    precompiledReferences: ["Newtonsoft.Json.dll"],
    autoReferenced: true,
    defineConstraints: [],
    versionDefines: [],
    noEngineReferences: false,
  };
  return JSON.stringify(asmdef, null, 4) + "\n";
}

function pkGitIgnore(): string {
  return [".DS_Store", ""].join("\n");
}

function pkJobs(): TargetJob[] {
  return [
    { ID: "package", FileName: "package.json", Context: { kind: "package.json" } },
    { ID: "package", FileName: csProjectFolder() + "/" + csNamespace() + ".asmdef", Context: { kind: "asmdef" } },
    { ID: "package", FileName: ".gitignore", Context: { kind: ".gitignore" } },
  ];
}

function pkRunJob(job: TargetJob): void {
  switch (job.Context.kind) {
    case "package.json": writeFile(job.FileName, pkPackageJson()); break;
    case "asmdef": writeFile(job.FileName, pkAsmdef()); break;
    case ".gitignore": writeFile(job.FileName, pkGitIgnore()); break;
  }
}

/** Whether Unity imports a path: hidden entries and those ending in "~" it passes by. */
function pkImported(path: string): boolean {
  return path.split("/").every((p) => p !== "" && !p.startsWith(".") && !p.endsWith("~"));
}

/** The .meta jobs of the files of `jobs` and of every folder above them. */
function pkMetaJobs(jobs: TargetJob[]): TargetJob[] {
  const folders = new Set<string>();
  const files: string[] = [];
  for (const job of jobs) {
    const path = String(job.FileName);
    if (!pkImported(path) || path.endsWith(".meta")) continue;
    files.push(path);
    const parts = path.split("/");
    for (let i = 1; i < parts.length; i++) folders.add(parts.slice(0, i).join("/"));
  }
  const out: TargetJob[] = [];
  for (const f of Array.from(folders).sort()) out.push({ ID: "meta", FileName: f + ".meta", Context: { path: f, folder: true } });
  for (const f of files) out.push({ ID: "meta", FileName: f + ".meta", Context: { path: f, folder: false } });
  return out;
}

/** The importer section of an asset's .meta file, by its kind. */
function pkImporter(path: string, folder: boolean): string[] {
  const common = ["  externalObjects: {}", "  userData: ", "  assetBundleName: ", "  assetBundleVariant: "];
  if (folder) return ["folderAsset: yes", "DefaultImporter:", ...common];
  if (path.endsWith(".cs")) {
    return ["MonoImporter:", "  externalObjects: {}", "  serializedVersion: 2", "  defaultReferences: []", "  executionOrder: 0",
      "  icon: {instanceID: 0}", "  userData: ", "  assetBundleName: ", "  assetBundleVariant: "];
  }
  if (path.endsWith(".asmdef")) return ["AssemblyDefinitionImporter:", ...common];
  if (path === "package.json") return ["PackageManifestImporter:", ...common];
  if (/\.(md|json|txt)$/.test(path)) return ["TextScriptImporter:", ...common];
  return ["DefaultImporter:", ...common];
}

function pkRunMetaJob(job: TargetJob): void {
  const path = String(job.Context.path);
  const lines = ["fileFormatVersion: 2", "guid: " + pkAssetGuid(path), ...pkImporter(path, job.Context.folder === true), ""];
  writeFile(job.FileName, lines.join("\n"));
}
