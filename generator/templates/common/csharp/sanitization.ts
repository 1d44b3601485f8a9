// Names the generator asks the target for while it names and buckets types: the member names
// of an enum and the file name of a model.

require("csharp/names.ts");

/** The member names of an enum type, in value order (see csEnumMemberNames). */
function getEnumNames(typeDef: any): string[] {
  const e = typeDef && typeDef.Enum ? typeDef.Enum : null;
  if (!e) return [];
  const values = csList(e.Values as HostList<string>).map((v) => String(v));
  const given = csList(e.Names as HostList<string>).map((v) => String(v));
  return csEnumMemberNames(values, given, csPascal(String(typeDef.Name ?? ""), "Enum"));
}

/** A model's file stem: letters, digits and "_" only. */
function sanitizeFileName(name: string): string {
  const out = String(name).replace(/[^A-Za-z0-9_]/g, "");
  return out === "" ? "Model" : out;
}
