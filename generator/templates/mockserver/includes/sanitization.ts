// Names the generator asks the target for while it names and buckets types; the mock server
// names nothing after them, so the plain forms serve.

require("go/naming.ts");

/** The constant names of an enum type's members. */
function getEnumNames(typeDef: any): string[] {
  const e = typeDef && typeDef.Enum ? typeDef.Enum : null;
  if (!e) return [];
  const base = goPascal(String(typeDef.Name ?? ""), "Enum");
  const taken = new Set<string>();
  return goList(e.Values as HostList<string>).map((v) => goUnique(base + goPascal(String(v), "Value"), taken));
}

/** A file stem: lower-case letters and digits only. */
function sanitizeFileName(name: string): string {
  const out = String(name).toLowerCase().replace(/[^a-z0-9]/g, "");
  return out === "" ? "model" : out;
}
