// Names the generator asks the target for while it names and buckets types: the constant names
// of an enum's members and the file name of a model.

require("go/naming.ts");

/**
 * The member part of each enum constant, in value order: the document's names when it gives
 * them, else the value in Go casing; values whose parts coincide ("a" and "A") get "Upper",
 * "Lower" or "Mixed" from their own letter case, and any that still coincide a number.
 */
function goEnumMemberNames(values: string[], given: string[]): string[] {
  const useGiven = given.length === values.length && given.every((g) => g !== "");
  const bases = values.map((v, i) => {
    if (useGiven) return goPascal(given[i] ?? "", "Value");
    const trimmed = String(v).trim();
    return goPascal(trimmed === "" ? "Empty" : trimmed, "Value");
  });
  const count = new Map<string, number>();
  for (const b of bases) count.set(b, (count.get(b) ?? 0) + 1);
  const taken = new Set<string>();
  return bases.map((b, i) => {
    let name = b;
    if (!useGiven && (count.get(b) ?? 0) > 1) {
      const v = String(values[i]);
      name += v === v.toUpperCase() ? "Upper" : v === v.toLowerCase() ? "Lower" : "Mixed";
    }
    return goUnique(name, taken);
  });
}

/** The constant names of an enum type's members: the type's Go name and the member part. */
function getEnumNames(typeDef: any): string[] {
  const e = typeDef && typeDef.Enum ? typeDef.Enum : null;
  if (!e) return [];
  const values = goList(e.Values as HostList<string>).map((v) => String(v));
  const given = goList(e.Names as HostList<string>).map((v) => String(v));
  const base = goPascal(String(typeDef.Name ?? ""), "Enum");
  return goEnumMemberNames(values, given).map((m) => base + m);
}

/** A model's file stem: lower-case letters and digits only, so that no build suffix such as
 * "_test" or "_windows" can reach the name. */
function sanitizeFileName(name: string): string {
  const out = String(name).toLowerCase().replace(/[^a-z0-9]/g, "");
  return out === "" ? "model" : out;
}
