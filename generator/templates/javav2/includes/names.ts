// The Java side of the AST's types: the package and the unique simple name of every named
// type, its file, and the Java type and codec of a value of any type.
//
//   jnPackage()              the SDK's base package (gen.yaml's packageName)
//   jnNamedTypes()           every named type, one model file each, in registration order
//   jnName(t) / jnPackageOf(t)  a named type's simple name and package
//   jnType(t)                the Java type of a value of t (boxed; List, Map, Optional never)
//   jnCodec(t)               the codec expression of t (Codecs.STRING, Pet.CODEC, ...)
//   jnFields(t)              a class's fields with their unique Java names
//
// Every generated type has a simple name that no other generated type, no JDK or Jackson type
// the files use and no runtime class takes, so that each file can import what it uses and refer
// to every type by its simple name.

require("includes/naming.ts");
require("includes/sanitization.ts");

function jnConfig(): any {
  return context.Global.Config || {};
}

/**
 * Whether the library is built in the null-friendly builder style (gen.yaml's `builderStyle`):
 * every builder setter takes the plain type and accepts null (for a required field: not set,
 * which build() refuses; for an optional one: absent; for an optional field the API also allows
 * to be null: JSON null), with no Optional or JsonNullable overloads, and getters of optional or
 * nullable fields return the value or null instead of an Optional. Fields that are both still
 * read as a JsonNullable, which tells null from absent.
 */
var jnNullFriendlyCache: boolean | null = null;

function jnNullFriendly(): boolean {
  if (jnNullFriendlyCache === null) jnNullFriendlyCache = jnText("BuilderStyle", "standard") === "null-friendly";
  return jnNullFriendlyCache;
}

/** A configuration text, or `fallback` when unset or blank. */
function jnText(key: string, fallback: string): string {
  const cfg = jnConfig();
  let v = cfg[key];
  if (v === undefined || v === null) v = cfg[key.charAt(0).toLowerCase() + key.slice(1)];
  if (v === undefined || v === null) return fallback;
  const s = String(v).trim();
  return s === "" ? fallback : s;
}

var jnPackagePattern: RegExp = /^[a-z_][a-z0-9_]*(\.[a-z_][a-z0-9_]*)*$/;

/** Whether a text is a package name javac accepts (no keyword among its parts). */
function jnPackageValid(name: string): boolean {
  if (!jnPackagePattern.test(name) || name.length > 200) return false;
  return name.split(".").every((p) => !jvKeywords.has(p));
}

/** The base package; one javac would refuse is replaced by the default. */
function jnPackage(): string {
  const p = jnText("PackageName", "org.openapis.openapi");
  return jnPackageValid(p) ? p : "org.openapis.openapi";
}

/** The folder of a package below src/main/java. */
function jnPackagePath(pkg: string): string {
  return "src/main/java/" + pkg.split(".").join("/");
}

/** A package element from a folder name of the AST: lower-case letters and digits, never a keyword. */
function jnPackageElement(element: string, fallback: string): string {
  let s = String(element).toLowerCase().replace(/[^a-z0-9]/g, "");
  if (s === "") s = fallback;
  if (/^[0-9]/.test(s)) s = fallback + s;
  if (jvKeywords.has(s)) s = s + "pkg";
  return s;
}

/** Kinds that get a model file of their own and are referred to by name. */
function jnIsNamed(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return false;
  const kind = String(t.Type);
  if (kind !== "class" && kind !== "error" && kind !== "enum" && kind !== "union") return false;
  if (String(t.Scope ?? "") === "sdk") return false;
  return String(t.Name) !== "";
}

/** The sub-package of a named type below the base package ("models.components"). */
function jnSubPackage(t: TypeDef): string {
  const parts = String(t.OutputLocation ?? "").replace(/\\/g, "/").split("/")
    .filter((p) => p !== "" && p !== "." && p !== "..")
    .map((p) => jnPackageElement(p, "models"));
  if (String(t.Type) === "error") return "models.errors";
  if (parts.length === 0) parts.push("models", "components");
  if (parts[0] !== "models") parts.unshift("models");
  if (parts.length === 1) parts.push("components");
  return parts.join(".");
}

interface JnNames {
  types: TypeDef[];
  name: Map<TypeDef, string>;
  pkg: Map<TypeDef, string>;
  taken: Set<string>;
  lower: Set<string>; // the taken names in lower case
  derived: Map<TypeDef, Record<string, any>>;
}

var jnNamesCache: JnNames | null = null;

function jnNames(): JnNames {
  if (jnNamesCache !== null) return jnNamesCache;
  const types: TypeDef[] = [];
  const seen = new Set<TypeDef>();
  const seenKey = new Set<string>();
  const visit = (t: TypeDef | null | undefined, depth: number): void => {
    if (t === null || t === undefined || depth > 64) return;
    if (jnIsNamed(t)) {
      if (seen.has(t)) return;
      seen.add(t);
      const key = jnSubPackage(t) + "\u0000" + String(t.Type) + "\u0000" + String(t.Name);
      if (seenKey.has(key)) return;
      seenKey.add(key);
      types.push(t);
      for (const f of jvList(t.Fields)) visit(f.Type, 0);
    }
    visit(t.ItemType, depth + 1);
    for (const m of jvList(t.AssociatedTypes as HostList<TypeDef> | null)) visit(m, depth + 1);
    const disc: any = t.Discriminator;
    if (disc) for (const m of jvList(disc.Mapping as HostList<any>)) visit(m.Type, depth + 1);
  };
  // The AST's response envelopes are not models: each operation has a response class of its own.
  const envelopes = jnResponseEnvelopes();
  const all = jvList(getAllTypes());
  for (const t of all) {
    if (envelopes.has(t)) {
      seen.add(t);
      for (const f of jvList(t.Fields)) visit(f.Type, 0);
    }
  }
  for (const t of all) visit(t, 0);
  // Names differing only in letter case would be one file on case-insensitive file systems.
  const lower = new Set<string>(Array.from(jvReservedTypes).map((n) => n.toLowerCase()));
  const names: JnNames = { types, name: new Map(), pkg: new Map(), taken: new Set<string>(jvReservedTypes), lower, derived: new Map() };
  for (const t of types) {
    const base = jvPascal(String(t.Name), "Model");
    let name = base;
    for (let i = 2; names.taken.has(name) || lower.has(name.toLowerCase()); i++) name = base + i;
    names.taken.add(name);
    lower.add(name.toLowerCase());
    names.name.set(t, name);
    names.pkg.set(t, jnPackage() + "." + jnSubPackage(t));
  }
  jnNamesCache = names;
  return names;
}

/** The response envelope types of the AST's operations. */
function jnResponseEnvelopes(): Set<TypeDef> {
  const out = new Set<TypeDef>();
  const tree: any = context.Global.AST;
  const walk = (sdk: any, depth: number) => {
    if (!sdk || depth > 32) return;
    for (const op of jvList(sdk.Operations as HostList<any>)) {
      const r: any = op.BaseOperation ? op.BaseOperation.Response : null;
      if (r && r.Type) out.add(r.Type as TypeDef);
    }
    for (const child of jvList(sdk.SubSDKs as HostList<any>)) walk(child, depth + 1);
  };
  walk(tree ? tree.MainSDK : null, 0);
  return out;
}

/** A new simple name for a generated type that is not a model (responses, SDK classes). */
function jnTakeName(base: string): string {
  const names = jnNames();
  let name = base;
  for (let i = 2; names.taken.has(name) || names.lower.has(name.toLowerCase()); i++) name = base + i;
  names.taken.add(name);
  names.lower.add(name.toLowerCase());
  return name;
}

function jnNamedTypes(): TypeDef[] {
  return jnNames().types;
}

function jnName(t: TypeDef): string {
  return jnNames().name.get(t) ?? jvPascal(String(t.Name), "Model");
}

function jnPackageOf(t: TypeDef): string {
  return jnNames().pkg.get(t) ?? jnPackage() + "." + jnSubPackage(t);
}

function jnFile(t: TypeDef): string {
  return jnPackagePath(jnPackageOf(t)) + "/" + jnName(t) + ".java";
}

/** The fully qualified name of a named type (for imports). */
function jnQualified(t: TypeDef): string {
  return jnPackageOf(t) + "." + jnName(t);
}

/** The imports of one file: named types of other packages it refers to. */
interface JnImports {
  add(t: TypeDef | null | undefined): void;
  addName(qualified: string): void;
  render(ownPackage: string, code: string): string;
}

function jnImports(): JnImports {
  const names = new Set<string>();
  const walk = (t: TypeDef | null | undefined, depth: number): void => {
    if (t === null || t === undefined || depth > 64) return;
    if (jnIsNamed(t)) {
      names.add(jnQualified(t));
      return;
    }
    walk(t.ItemType, depth + 1);
  };
  return {
    add(t) {
      walk(t, 0);
    },
    addName(q) {
      names.add(q);
    },
    render(ownPackage: string, code: string): string {
      const out: string[] = [];
      for (const q of Array.from(names).sort()) {
        const dot = q.lastIndexOf(".");
        const pkg = q.slice(0, dot);
        const simple = q.slice(dot + 1);
        if (pkg === ownPackage) continue;
        if (!new RegExp("\\b" + simple + "\\b").test(code)) continue;
        out.push("import " + q + ";");
      }
      return out.join("\n");
    },
  };
}

/** The common imports of generated files, kept when the code uses the simple name. */
var jnStandardImports: string[] = [
  "com.fasterxml.jackson.databind.JsonNode", "com.fasterxml.jackson.databind.node.ObjectNode",
  "java.io.IOException", "java.io.InputStream", "java.io.UncheckedIOException", "java.math.BigDecimal",
  "java.math.BigInteger", "java.net.URI", "java.net.http.HttpHeaders", "java.net.http.HttpRequest",
  "java.net.http.HttpResponse", "java.time.Duration", "java.time.LocalDate", "java.time.OffsetDateTime",
  "java.util.ArrayList", "java.util.Arrays", "java.util.Collections", "java.util.LinkedHashMap", "java.util.List",
  "java.util.Map", "java.util.Objects", "java.util.Optional",
];

/** The runtime classes, below the base package. */
var jnRuntimeImports: string[] = [
  "utils.Codec", "utils.Codecs", "utils.JsonNullable", "utils.JsonMismatchException", "utils.Params",
  "utils.RequestBody", "utils.RetryConfig", "utils.Retries", "utils.Security", "utils.RequestOptions",
  "utils.Responses", "utils.Servers", "utils.HTTPClient", "utils.pagination.Pages", "utils.pagination.OffsetTracker",
  "utils.pagination.PageTracker", "utils.pagination.CursorTracker", "models.errors.SDKError",
];

/** A whole Java file: package, imports (those the code uses) and the code. */
function jnFileText(pkg: string, imports: JnImports, code: string): string {
  const plain = jnCodeOnly(code);
  const lines: string[] = [];
  for (const q of jnStandardImports) {
    const simple = q.slice(q.lastIndexOf(".") + 1);
    if (new RegExp("\\b" + simple + "\\b").test(plain)) lines.push("import " + q + ";");
  }
  for (const r of jnRuntimeImports) {
    const q = jnPackage() + "." + r;
    const dot = q.lastIndexOf(".");
    if (q.slice(0, dot) === pkg) continue;
    const simple = q.slice(dot + 1);
    if (new RegExp("\\b" + simple + "\\b").test(plain)) lines.push("import " + q + ";");
  }
  const own = imports.render(pkg, plain);
  if (own !== "") lines.push(...own.split("\n"));
  lines.sort();
  return "package " + pkg + ";\n\n" + (lines.length > 0 ? lines.join("\n") + "\n\n" : "") + code;
}

/** Java source with its comments and string literals blanked out (to look for names). */
function jnCodeOnly(code: string): string {
  const parts: string[] = [];
  const n = code.length;
  let from = 0;
  let i = 0;
  while (i < n) {
    const c = code.charCodeAt(i);
    let end = -1;
    if (c === 47 && code.charCodeAt(i + 1) === 47) {
      end = code.indexOf("\n", i);
      if (end < 0) end = n;
    } else if (c === 47 && code.charCodeAt(i + 1) === 42) {
      end = code.indexOf("*/", i + 2);
      end = end < 0 ? n : end + 2;
    } else if (c === 34 || c === 39) {
      end = i + 1;
      while (end < n && code.charCodeAt(end) !== c && code.charCodeAt(end) !== 10) end += code.charCodeAt(end) === 92 ? 2 : 1;
      end = Math.min(n, end + 1);
    }
    if (end < 0) {
      i++;
      continue;
    }
    parts.push(code.slice(from, i), " ");
    from = i = end;
  }
  parts.push(code.slice(from));
  return parts.join("");
}

/** The Java type of a value of t. */
function jnType(t: TypeDef | null | undefined): string {
  if (t === null || t === undefined) return "Object";
  if (jnIsNamed(t)) return jnName(t);
  switch (String(t.Type)) {
    case "string": return "String";
    case "date": return "LocalDate";
    case "date-time": return "OffsetDateTime";
    case "integer": return "Long";
    case "int32": return "Integer";
    case "number": return "Double";
    case "float32": return "Float";
    case "decimal": return "BigDecimal";
    case "bigint": return "BigInteger";
    case "boolean": return "Boolean";
    case "bytes": return "byte[]";
    case "map": return "Map<String, " + jnType(t.ItemType) + ">";
    case "array": case "set": return "List<" + jnType(t.ItemType) + ">";
    case "request-stream": case "response-stream": return "InputStream";
    default: return "Object";
  }
}

/** The codec expression of t. */
function jnCodec(t: TypeDef | null | undefined): string {
  if (t === null || t === undefined) return "Codecs.ANY";
  if (jnIsNamed(t)) return jnName(t) + ".CODEC";
  switch (String(t.Type)) {
    case "string": return "Codecs.STRING";
    case "date": return "Codecs.DATE";
    case "date-time": return "Codecs.DATE_TIME";
    case "integer": return "Codecs.LONG";
    case "int32": return "Codecs.INTEGER";
    case "number": return "Codecs.DOUBLE";
    case "float32": return "Codecs.FLOAT";
    case "decimal": return "Codecs.DECIMAL";
    case "bigint": return "Codecs.BIG_INTEGER";
    case "boolean": return "Codecs.BOOLEAN";
    case "bytes": return "Codecs.BYTES";
    case "map": return "Codecs.map(" + jnCodec(t.ItemType) + ")";
    case "array": case "set": return "Codecs.list(" + jnCodec(t.ItemType) + ")";
    case "request-stream": case "response-stream": return "Codecs.STREAM";
    default: return "Codecs.ANY";
  }
}

/** Whether t's Java type is a generic one (a cast to it is unchecked). */
function jnIsGeneric(t: TypeDef | null | undefined): boolean {
  if (!t || jnIsNamed(t)) return false;
  const k = String(t.Type);
  return k === "map" || k === "array" || k === "set";
}

/** A field of a class with its Java name and JSON key. */
interface JnField {
  field: FieldDef;
  name: string;
  key: string;
  additional: boolean;
  optional: boolean;
  nullable: boolean;
}

function jnJSONKey(f: FieldDef): string {
  const original = String(f.OriginalName ?? "");
  return original !== "" ? original : String(f.Name);
}

var jnFieldsCache: Map<TypeDef, JnField[]> = new Map();

/** The fields of a class or error type with unique Java names, in field order. */
function jnFields(t: TypeDef): JnField[] {
  const cached = jnFieldsCache.get(t);
  if (cached !== undefined) return cached;
  const taken = new Set<string>(["CODEC"]);
  const out: JnField[] = [];
  for (const f of jvList(t.Fields)) {
    // The raw response the AST adds to error types: the SDK's errors carry the response themselves.
    if (f.Type && String(f.Type.Type) === "response") continue;
    const additional = f.IsAdditionalProperties === true;
    const name = jvUnique(jvCamel(additional ? "additionalProperties" : String(f.Name), "field"), taken);
    out.push({ field: f, name, key: jnJSONKey(f), additional, optional: f.Optional === true, nullable: f.Nullable === true });
  }
  jnFieldsCache.set(t, out);
  return out;
}

/** The type a field is declared with in the class. */
function jnStoredType(f: JnField): string {
  const base = f.additional ? jnType(jnMapItem(f)) : jnType(f.field.Type);
  if (f.additional) return "Map<String, " + base + ">";
  if (f.optional && f.nullable) return "JsonNullable<" + base + ">";
  return base;
}

/** The type a getter returns. */
function jnGetterType(f: JnField): string {
  const base = jnType(f.field.Type);
  if (f.additional) return jnStoredType(f);
  if (f.optional && f.nullable) return "JsonNullable<" + base + ">";
  if ((f.optional || f.nullable) && !jnNullFriendly()) return "Optional<" + base + ">";
  return base;
}

/** The item type of an additional-properties field. */
function jnMapItem(f: JnField): TypeDef | null {
  const t = f.field.Type;
  return t && String(t.Type) === "map" ? t.ItemType : t;
}

/** The expression of a field's value (or null) read through a getter on `owner`. */
function jnValueOrNull(f: JnField, owner: string): string {
  const get = owner + "." + f.name + "()";
  if (f.additional) return get;
  if (f.optional && f.nullable) return get + ".toOptional().orElse(null)";
  if ((f.optional || f.nullable) && !jnNullFriendly()) return get + ".orElse(null)";
  return get;
}
