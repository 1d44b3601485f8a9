// The C# side of the AST's types: which namespace a named type lives in, its unique name there,
// the names derived from it (enum members, union members), and the C# type of a value of any
// type. Generated code names every type with its full `global::` name, so that no name of the
// document (a model called `System` or `Task`) can change what another name means.
//
//   csNamespace()              the root namespace (gen.yaml's packageName, checked)
//   csNamedTypes()             every named type, one file each, in registration order
//   csTypeNamespace(t) / csName(t)  a named type's namespace and C# name
//   csTypeExpr(t)              the C# type of a value of t
//   csFields(t)                a class's fields with their unique property names
//
// The file declares only functions and `var`s, so that it may be loaded more than once.

require("csharp/naming.ts");
require("includes/layout.ts");

/** The run's configuration (gen.yaml's section and the generator's values). */
function csConfig(): any {
  return context.Global.Config || {};
}

/** A configuration text, or `fallback` when unset or blank. */
function csText(key: string, fallback: string): string {
  const v = csConfig()[key];
  if (v === undefined || v === null) return fallback;
  const s = String(v).trim();
  return s === "" ? fallback : s;
}

/** Whether a dotted name is one C# takes for a namespace. */
function csNamespaceValid(ns: string): boolean {
  if (!/^[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_]*)*$/.test(ns) || ns.length > 200) return false;
  return ns.split(".").every((p) => !csKeywords.has(p) && p !== "System" && p !== "Newtonsoft");
}

/** The root namespace; one C# would refuse becomes "Openapi" (config.ts refuses it first). */
function csNamespace(): string {
  const ns = csLayoutNamespaceText();
  return csNamespaceValid(ns) ? ns : "Openapi";
}

/** The folder of the project below the output folder (the target's layout). */
function csProjectFolder(): string {
  return csLayoutProjectFolder(csNamespace());
}

/** Kinds that get a file of their own and are referred to by name. */
function csIsNamed(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return false;
  const kind = String(t.Type);
  if (kind !== "class" && kind !== "error" && kind !== "enum" && kind !== "union") return false;
  if (String(t.Scope ?? "") === "sdk") return false;
  return String(t.Name) !== "";
}

/** The namespace segments of a named type's output location ("Models", "Components"). */
function csHomeSegments(t: TypeDef): string[] {
  const parts = String(t.OutputLocation ?? "").replace(/\\/g, "/").split("/")
    .filter((p) => p !== "" && p !== "." && p !== "..")
    .map((p) => csPascal(p, "Models"));
  if (String(t.Type) === "error" && parts.length === 0) parts.push("Models", "Errors");
  if (parts.length === 0) parts.push("Models", "Components");
  if (parts[0] !== "Models") parts.unshift("Models");
  if (parts.length === 1) parts.push("Components");
  return parts;
}

/** What the naming pass decided for every named type. */
interface CsNames {
  types: TypeDef[];
  segments: Map<TypeDef, string[]>;
  name: Map<TypeDef, string>;
  derived: Map<TypeDef, Record<string, any>>;
}

var csNamesCache: CsNames | null = null;

/** Names each namespace of models declares itself. */
var csReservedModelNames: string[] = ["SDKException", "System", "Newtonsoft", "Models", "Utils", "Hooks"];

function csNames(): CsNames {
  if (csNamesCache !== null) return csNamesCache;
  const types: TypeDef[] = [];
  const seen = new Set<TypeDef>();
  const seenKey = new Map<string, TypeDef>();
  // A second definition of one name in one namespace is the same model: it takes the names of
  // the first.
  const aliases: Array<[TypeDef, TypeDef]> = [];
  const visit = (t: TypeDef | null | undefined, depth: number): void => {
    if (t === null || t === undefined || depth > 64) return;
    if (csIsNamed(t)) {
      if (seen.has(t)) return;
      seen.add(t);
      const key = csHomeSegments(t).join(".") + "\u0000" + String(t.Type) + "\u0000" + String(t.Name);
      const first = seenKey.get(key);
      if (first !== undefined) {
        aliases.push([t, first]);
        return;
      }
      seenKey.set(key, t);
      types.push(t);
    }
  };
  // Every named type is registered, so the register's list is the whole of them; the types
  // it holds are not walked again (each host access costs, and every engine does this).
  for (const t of csList(getAllTypes())) visit(t, 0);
  const names: CsNames = { types, segments: new Map(), name: new Map(), derived: new Map() };
  const taken = new Map<string, Set<string>>();
  const takenOf = (ns: string): Set<string> => {
    let s = taken.get(ns);
    if (s === undefined) {
      // The segments of the namespace itself are kept free too, so that a type never shares
      // the name of the namespace it is declared in.
      s = csTaken([...csReservedModelNames, ...ns.split("."), ...csNamespace().split(".")]);
      taken.set(ns, s);
    }
    return s;
  };
  for (const t of types) {
    const segments = csHomeSegments(t);
    names.segments.set(t, segments);
    names.name.set(t, csUnique(csPascal(String(t.Name), "Model"), takenOf(segments.join("."))));
  }
  for (const t of types) {
    const name = names.name.get(t) ?? "Model";
    const kind = String(t.Type);
    if (kind === "error") {
      names.derived.set(t, { exception: csUnique(name + "Exception", takenOf((names.segments.get(t) ?? []).join("."))) });
    } else if (kind === "enum") {
      const e: any = t.Enum;
      const values = csList(e ? (e.Values as HostList<string>) : null).map(String);
      const given = csList(e ? (e.Names as HostList<string>) : null).map(String);
      names.derived.set(t, { members: csEnumMemberNames(values, given, name) });
    } else if (kind === "union") {
      const members = csUnionMembers(t);
      const memberTaken = csTaken([name, "Type", "Unknown", "MemberType", "Value", "Converter", ...csObjectMembers]);
      const fields: string[] = [];
      const creators: string[] = [];
      for (const m of members) {
        const field = csUnique(csMemberLabel(m.type, names), memberTaken);
        fields.push(field);
      }
      for (const f of fields) creators.push(csUnique("Create" + f, memberTaken));
      names.derived.set(t, { fields, creators });
    }
  }
  for (const [alias, first] of aliases) {
    names.segments.set(alias, names.segments.get(first) ?? csHomeSegments(first));
    names.name.set(alias, names.name.get(first) ?? "Model");
    const d = names.derived.get(first);
    if (d !== undefined) names.derived.set(alias, d);
  }
  csNamesCache = names;
  return names;
}

/**
 * The member names of an enum, in value order: the document's names when it gives them, else
 * the value in Pascal casing; values whose names coincide ("a" and "A") get "Upper", "Lower" or
 * "Mixed" from their own letter case, and any that still coincide a number.
 */
function csEnumMemberNames(values: string[], given: string[], typeName: string): string[] {
  const useGiven = given.length === values.length && given.every((g) => g !== "");
  const bases = values.map((v, i) => {
    if (useGiven) return csPascal(given[i] ?? "", "Value");
    const trimmed = String(v).trim();
    return csPascal(trimmed === "" ? "Empty" : trimmed, "Value");
  });
  const count = new Map<string, number>();
  for (const b of bases) count.set(b.toLowerCase(), (count.get(b.toLowerCase()) ?? 0) + 1);
  const taken = csTaken([typeName, "Value", "IsKnown", "FromValue", "Values", ...csObjectMembers]);
  return bases.map((b, i) => {
    let name = b;
    if (!useGiven && (count.get(b.toLowerCase()) ?? 0) > 1) {
      const v = String(values[i]);
      name += v === v.toUpperCase() ? "Upper" : v === v.toLowerCase() ? "Lower" : "Mixed";
    }
    return csUnique(name, taken);
  });
}

/** The members of a union: its types, and the types of its discriminator's mapping. */
function csUnionMembers(t: TypeDef): Array<{ type: TypeDef; tag: string }> {
  const out: Array<{ type: TypeDef; tag: string }> = [];
  const disc: any = t.Discriminator;
  const mapping = disc ? csList(disc.Mapping as HostList<any>).filter((m: any) => m.Type) : [];
  const property = disc ? String(disc.TypePropertyName ?? "") : "";
  if (property !== "" && mapping.length > 0) {
    const tags = new Set<string>();
    for (const m of mapping) {
      const tag = String(m.Name ?? "");
      if (tags.has(tag)) continue;
      tags.add(tag);
      out.push({ type: m.Type as TypeDef, tag });
    }
    return out;
  }
  const seen = new Set<TypeDef>();
  for (const m of csList(t.AssociatedTypes as HostList<TypeDef> | null)) {
    if (seen.has(m)) continue;
    seen.add(m);
    out.push({ type: m, tag: "" });
  }
  return out;
}

/** A member's property name in a union class. */
function csMemberLabel(t: TypeDef, names: CsNames): string {
  if (csIsNamed(t)) return names.name.get(t) ?? csPascal(String(t.Name), "Member");
  switch (String(t.Type)) {
    case "string": return "Str";
    case "date": return "Date";
    case "integer": case "int32": return "Integer";
    case "number": case "float32": return "Number";
    case "decimal": return "Decimal";
    case "bigint": return "BigInteger";
    case "boolean": return "Boolean";
    case "date-time": return "DateTime";
    case "bytes": return "Bytes";
    case "array": case "set": return "ArrayOf" + (t.ItemType ? csMemberLabel(t.ItemType, names) : "Any");
    case "map": return "MapOf" + (t.ItemType ? csMemberLabel(t.ItemType, names) : "Any");
    default: return "Any";
  }
}

function csName(t: TypeDef): string {
  return csNames().name.get(t) ?? csPascal(String(t.Name), "Model");
}

function csTypeNamespace(t: TypeDef): string {
  return csNamespace() + "." + (csNames().segments.get(t) ?? csHomeSegments(t)).join(".");
}

/** The file of a named type, relative to the output folder. */
function csFile(t: TypeDef): string {
  return csProjectFolder() + "/" + (csNames().segments.get(t) ?? csHomeSegments(t)).join("/") + "/" + csName(t) + ".cs";
}

function csDerived(t: TypeDef): Record<string, any> {
  return csNames().derived.get(t) ?? {};
}

/** The base kind of an enum's values: "string", "int", "float" or "bool". */
function csEnumBase(t: TypeDef): string {
  const e: any = t.Enum;
  const base: any = e ? e.Type : null;
  const kind = base ? String(base.Type) : "string";
  if (kind === "integer" || kind === "int32" || kind === "bigint") return "int";
  if (kind === "number" || kind === "float32" || kind === "decimal") return "float";
  if (kind === "boolean") return "bool";
  return "string";
}

/** Whether an enum is a C# enum (closed, of texts or integers); else it is a class of values. */
function csIsPlainEnum(t: TypeDef): boolean {
  const e: any = t.Enum;
  const open = e ? e.Open === true : false;
  const base = csEnumBase(t);
  return !open && (base === "string" || base === "int");
}

/** Whether values of t are C# value types (which need `?` to hold null). */
function csIsValueType(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return false;
  if (csIsNamed(t)) return String(t.Type) === "enum" && csIsPlainEnum(t);
  switch (String(t.Type)) {
    case "date": case "date-time": case "integer": case "int32": case "number": case "float32": case "decimal":
    case "bigint": case "boolean":
      return true;
    default:
      return false;
  }
}

/** The full name of a named type. */
function csFullName(t: TypeDef): string {
  return "global::" + csTypeNamespace(t) + "." + csName(t);
}

var csList_ = "global::System.Collections.Generic.List";
var csDict_ = "global::System.Collections.Generic.Dictionary";

/** The C# type of a value of t. */
function csTypeExpr(t: TypeDef | null | undefined): string {
  if (t === null || t === undefined) return "object";
  if (csIsNamed(t)) return csFullName(t);
  const item = () => {
    const inner = csTypeExpr(t.ItemType);
    return t.ContainsNull === true && csIsValueType(t.ItemType) ? inner + "?" : inner;
  };
  switch (String(t.Type)) {
    case "string": return "string";
    case "date": return "global::System.DateTime";
    case "date-time": return "global::System.DateTimeOffset";
    case "integer": return "long";
    case "int32": return "int";
    case "number": return "double";
    case "float32": return "float";
    case "decimal": return "decimal";
    case "bigint": return "global::System.Numerics.BigInteger";
    case "boolean": return "bool";
    case "bytes": return "byte[]";
    case "map": return `${csDict_}<string, ${item()}>`;
    case "array": case "set": return `${csList_}<${item()}>`;
    case "request-stream": case "response-stream": return "global::System.IO.Stream";
    default: return "object";
  }
}

/** The C# type of a value of t that may be absent or null (`long?` for `long`). */
function csNullableTypeExpr(t: TypeDef | null | undefined): string {
  const base = csTypeExpr(t);
  return csIsValueType(t) ? base + "?" : base;
}

/** A field of a class with its property name and JSON key. */
interface CsField {
  field: FieldDef;
  name: string;
  key: string;
  additional: boolean;
  index: number;
}

/** The key of a field in JSON: the property name as the document wrote it. */
function csJSONKey(f: FieldDef): string {
  const original = String(f.OriginalName ?? "");
  return original !== "" ? original : String(f.Name);
}

var csFieldsCache: Map<TypeDef, CsField[]> = new Map();

/** The fields of a class or error type with unique property names, in field order. */
function csFields(t: TypeDef): CsField[] {
  const cached = csFieldsCache.get(t);
  if (cached !== undefined) return cached;
  const taken = csTaken([csIsNamed(t) ? csName(t) : csPascal(String(t.Name), "Model"), ...csObjectMembers]);
  const out: CsField[] = [];
  let index = 0;
  for (const f of csList(t.Fields)) {
    const additional = f.IsAdditionalProperties === true;
    const name = additional ? csUnique("AdditionalProperties", taken) : csUnique(csPascal(String(f.Name), "Field"), taken);
    out.push({ field: f, name, key: csJSONKey(f), additional, index: index++ });
  }
  csFieldsCache.set(t, out);
  return out;
}

/** The C# type of a class's property for field `f` (`?` where it may be absent or null). */
function csFieldType(f: CsField): string {
  const ft = f.field.Type;
  if (f.field.Optional === true || f.field.Nullable === true) return csNullableTypeExpr(ft);
  return csTypeExpr(ft);
}
