// Names the generator asks the target for while it names and buckets types: the constant names
// of an enum's members and the file name of a model.

require("includes/naming.ts");

/** The constant names of an enum's members, in value order, unique. */
function jvEnumMemberNames(values: string[], given: string[]): string[] {
  const useGiven = given.length === values.length && given.every((g) => g !== "");
  const taken = new Set<string>();
  return values.map((v, i) => {
    const source = useGiven ? String(given[i]) : String(v).trim() === "" ? "EMPTY" : String(v);
    let name = jvConstant(source, "VALUE");
    if (!useGiven && taken.has(name)) {
      const s = String(v);
      name += s === s.toUpperCase() ? "_UPPER" : s === s.toLowerCase() ? "_LOWER" : "_MIXED";
    }
    return jvUnique(name, taken);
  });
}

function getEnumNames(typeDef: any): string[] {
  const e = typeDef && typeDef.Enum ? typeDef.Enum : null;
  if (!e) return [];
  const values = jvList(e.Values as HostList<string>).map((v) => String(v));
  const given = jvList(e.Names as HostList<string>).map((v) => String(v));
  return jvEnumMemberNames(values, given);
}

/** A model's file stem: its class name (letters and digits). */
function sanitizeFileName(name: string): string {
  const out = String(name).replace(/[^A-Za-z0-9]/g, "");
  return out === "" ? "Model" : out;
}
