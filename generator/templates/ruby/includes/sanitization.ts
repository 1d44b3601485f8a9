// Names the generator asks the target for while it names and buckets types: the member names of
// an enum and the file name of a model.

// One member name per value of an enum type, in value order: the document's names when it gives
// them, else the value, in upper snake case; never empty, never starting with a digit, distinct.
function getEnumNames(typeDef: any): string[] {
  const e = typeDef && typeDef.Enum ? typeDef.Enum : null;
  const values: string[] = [];
  const given: string[] = [];
  if (e) {
    const vs = e.Values || [];
    for (let i = 0; i < vs.length; i++) values.push(String(vs[i]));
    const ns = e.Names || [];
    for (let i = 0; i < ns.length; i++) given.push(String(ns[i]));
  }
  const seen = new Set<string>();
  const out: string[] = [];
  for (let i = 0; i < values.length; i++) {
    const source = given.length === values.length && given[i] !== undefined && given[i] !== "" ? given[i] : values[i];
    let name = String(caser().ToSNAKE(sanitizeName(String(source)))).toUpperCase().replace(/[^A-Z0-9_]/g, "").replace(/^_+/, "");
    if (name === "") name = "EMPTY";
    if (/^[0-9]/.test(name)) name = "VALUE_" + name;
    if (name === "BEGIN" || name === "END") name = name + "_";
    let unique = name;
    for (let n = 2; seen.has(unique); n++) unique = name + "_" + n;
    seen.add(unique);
    out.push(unique);
  }
  return out;
}

// A model's file name: lower case letters, digits and "_" only.
function sanitizeFileName(name: string): string {
  const out = String(name).toLowerCase().replace(/[^a-z0-9_]/g, "_");
  return out === "" ? "model" : out;
}
