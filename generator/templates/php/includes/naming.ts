// Names and literals of the generated PHP for the AST's types.
//
//   phpNamespace()                the package's root namespace ("Acme\Petstore"), from packageName
//   phpIsNamedType(t)             whether t has a class file of its own (class, error, enum, union)
//   phpClassName(t) / phpFQCN(t)  the short and fully qualified class name of a named type
//   phpModelFile(t)               the file of a named type ("src/Models/Components/Pet.php")
//   phpFields(t)                  the fields of a class with unique property names and JSON keys
//   phpTypeDecl(t, ...)           the declared PHP type of a value of t
//   phpSpec(t)                    the runtime's type description of t (Utils\Json decodes and
//                                 encodes by it)
//   phpString(text) / phpDoc(...) texts from the document as single-quoted literals and docblocks
//
// Generated code names every class by its fully qualified name, so that no name from the
// document can shadow another, and imports nothing.
//
// The file declares only functions, `var`s and types, so that it may be loaded more than once.

/** The elements of a list the generator holds (or a script array), as a script array. */
function nmArray<T>(list: HostList<T> | T[] | null | undefined): T[] {
  const out: T[] = [];
  if (list === null || list === undefined) return out;
  const n = Number(list.length) || 0;
  for (let i = 0; i < n; i++) {
    const v = list[i];
    if (v !== undefined && v !== null) out.push(v);
  }
  return out;
}

/** Words PHP keeps (in any letter case) that a class, interface, enum or namespace cannot take. */
var phpReservedWords: Set<string> = new Set([
  "__halt_compiler", "abstract", "and", "array", "as", "break", "callable", "case", "catch", "class", "clone", "const",
  "continue", "declare", "default", "die", "do", "echo", "else", "elseif", "empty", "enddeclare", "endfor",
  "endforeach", "endif", "endswitch", "endwhile", "enum", "eval", "exit", "extends", "final", "finally", "fn", "for",
  "foreach", "function", "global", "goto", "if", "implements", "include", "include_once", "instanceof", "insteadof",
  "interface", "isset", "list", "match", "namespace", "new", "or", "print", "private", "protected", "public",
  "readonly", "require", "require_once", "return", "static", "switch", "throw", "trait", "try", "unset", "use", "var",
  "while", "xor", "yield", "int", "float", "bool", "string", "true", "false", "null", "void", "iterable", "object",
  "mixed", "never", "resource", "numeric", "parent", "self", "__class__", "__dir__", "__file__", "__function__",
  "__line__", "__method__", "__namespace__", "__trait__",
]);

/** Keeps only what an identifier may hold; never empty, never starting with a digit. */
function nmIdentifier(text: string, fallback: string): string {
  let s = String(text).replace(/[^A-Za-z0-9_]/g, "");
  if (s === "") s = fallback;
  if (/^[0-9]/.test(s)) s = fallback + s;
  return s;
}

var nmPascalCache: Map<string, string> = new Map();
var nmCamelCache: Map<string, string> = new Map();

/** A name from the document in Pascal case: an identifier that no reserved word takes. */
function phpPascal(name: string, fallback: string = "Model"): string {
  const key = String(name) + "\u0000" + fallback;
  let out = nmPascalCache.get(key);
  if (out === undefined) {
    out = nmIdentifier(String(caser().ToPascal(sanitizeName(String(name)))).replace(/^_+/, ""), fallback);
    if (phpReservedWords.has(out.toLowerCase())) out = out + fallback;
    nmPascalCache.set(key, out);
  }
  return out;
}

/** A name from the document in camel case: a property, parameter or method name ("this" never). */
function phpCamel(name: string, fallback: string = "value"): string {
  const key = String(name) + "\u0000" + fallback;
  let out = nmCamelCache.get(key);
  if (out === undefined) {
    out = nmIdentifier(String(caser().ToCamel(sanitizeName(String(name)))).replace(/^_+/, ""), fallback);
    if (/^[A-Z]/.test(out) && out.length > 0) out = out.charAt(0).toLowerCase() + out.slice(1);
    if (out === "this" || out === "class") out = out + "Value";
    nmCamelCache.set(key, out);
  }
  return out;
}

/** The configuration of the run. */
function phpConfig(): any {
  return context.Global.Config || {};
}

/** A configuration text, or `fallback` when unset or blank. */
function phpText(key: string, fallback: string): string {
  const v = phpConfig()[key];
  if (v === undefined || v === null) return fallback;
  const s = String(v).trim();
  return s === "" ? fallback : s;
}

var phpPackagePattern = "^[a-z0-9]([_.-]?[a-z0-9]+)*/[a-z0-9](([_.]|-{1,2})?[a-z0-9]+)*$";

/** The Composer package name ("vendor/package"). */
function phpPackageName(): string {
  const name = phpText("PackageName", "openapi/openapi");
  return new RegExp(phpPackagePattern).test(name) ? name : "openapi/openapi";
}

var phpNamespaceCache: string | null = null;

/** The root namespace of the package: each part of the package name in Pascal case. */
function phpNamespace(): string {
  if (phpNamespaceCache !== null) return phpNamespaceCache;
  const given = phpText("Namespace", "");
  let parts: string[];
  if (given !== "" && /^[A-Za-z_][A-Za-z0-9_]*(\\[A-Za-z_][A-Za-z0-9_]*)*$/.test(given)) parts = given.split("\\");
  else parts = phpPackageName().split("/").map((p) => phpPascal(p, "Sdk"));
  phpNamespaceCache = parts.map((p) => (phpReservedWords.has(p.toLowerCase()) ? p + "Sdk" : p)).join("\\");
  return phpNamespaceCache;
}

/** The root SDK class's name. */
function phpSDKClassName(): string {
  const name = phpPascal(phpText("SDKName", "SDK"), "SDK");
  return name === "" ? "SDK" : name;
}

/** A runtime class's fully qualified name ("\Acme\Petstore\Utils\Json"). */
function phpUtil(name: string): string {
  return "\\" + phpNamespace() + "\\Utils\\" + name;
}

/** Kinds that get a class file of their own and are referred to by name. */
function phpIsNamedType(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return false;
  const kind = String(t.Type);
  if (kind !== "class" && kind !== "error" && kind !== "enum" && kind !== "union") return false;
  if (String(t.Scope ?? "") === "sdk") return false;
  return String(t.Name) !== "";
}

var nmFolderCache: Map<string, string[]> = new Map();

/** The namespace parts of a type below the root ("Models", "Components"). */
function phpModelFolder(t: TypeDef): string[] {
  const key = String(t.Type) + "\u0000" + String(t.OutputLocation ?? "");
  let folder = nmFolderCache.get(key);
  if (folder === undefined) {
    const parts = String(t.OutputLocation ?? "").replace(/\\/g, "/").split("/").filter((p) => p !== "" && p !== "." && p !== "..");
    const safe = parts.map((p) => phpPascal(String(sanitizeFile(p, "_")), "Models"));
    if (String(t.Type) === "error" && safe.length === 0) safe.push("Models", "Errors");
    if (safe.length === 0 || safe[0] !== "Models") safe.unshift("Models");
    folder = safe;
    nmFolderCache.set(key, folder);
  }
  return folder;
}

var nmClassNames: Map<TypeDef, string> | null = null;
var nmClassNamesByKey: Map<string, string> = new Map();

function nmTypeKey(t: TypeDef): string {
  return String(t.Type) + "\u0000" + String(t.OutputLocation ?? "") + "\u0000" + String(t.Name);
}

/**
 * The class name of a named type, unique in its namespace whatever the letter case (PHP's class
 * names and many file systems ignore it): names that coincide get a number.
 */
function phpClassName(t: TypeDef): string {
  const key = nmTypeKey(t);
  const known = nmClassNamesByKey.get(key);
  if (known !== undefined) return known;
  phpAssignClassNames();
  return nmClassNamesByKey.get(key) ?? phpPascal(String(t.Name));
}

var nmTakenByFolder: Map<string, Set<string>> = new Map();

function nmTake(folder: string, stem: string): string {
  let taken = nmTakenByFolder.get(folder);
  if (taken === undefined) {
    taken = new Set();
    nmTakenByFolder.set(folder, taken);
  }
  let name = stem;
  for (let i = 2; taken.has(name.toLowerCase()); i++) name = stem + i;
  taken.add(name.toLowerCase());
  return name;
}

var nmAssigned = false;

/** Names every named type of the run, in registration order. */
function phpAssignClassNames(): void {
  if (nmAssigned) return;
  nmAssigned = true;
  for (const t of mdNamedTypes()) {
    const key = nmTypeKey(t);
    if (nmClassNamesByKey.has(key)) continue;
    const folder = phpModelFolder(t).join("\\");
    const name = nmTake(folder, phpPascal(String(t.Name)));
    nmClassNamesByKey.set(key, name);
    // An error's exception sits beside its data class.
    if (String(t.Type) === "error") nmClassNamesByKey.set(key + "\u0000exception", nmTake(folder, name + "Exception"));
  }
}

/** The exception class of an error type. */
function phpExceptionName(t: TypeDef): string {
  phpClassName(t);
  return nmClassNamesByKey.get(nmTypeKey(t) + "\u0000exception") ?? phpClassName(t) + "Exception";
}

/** A named type's namespace. */
function phpTypeNamespace(t: TypeDef): string {
  return phpNamespace() + "\\" + phpModelFolder(t).join("\\");
}

/** A named type's fully qualified class name, with the leading "\". */
function phpFQCN(t: TypeDef): string {
  return "\\" + phpTypeNamespace(t) + "\\" + phpClassName(t);
}

/** The file of a class in the root namespace's folder (src/ is the PSR-4 root). */
function phpFileOf(nsParts: string[], name: string): string {
  return ["src", ...nsParts, name + ".php"].join("/");
}

function phpModelFile(t: TypeDef): string {
  return phpFileOf(phpModelFolder(t), phpClassName(t));
}

/** A text as a single-quoted PHP literal: nothing in it is interpolated. */
function phpString(text: string): string {
  return "'" + String(text).replace(/\\/g, "\\\\").replace(/'/g, "\\'") + "'";
}

/** A JSON value as a PHP expression. */
function phpLiteral(v: unknown): string {
  if (v === null || v === undefined) return "null";
  if (v === true) return "true";
  if (v === false) return "false";
  if (typeof v === "number") {
    if (!Number.isFinite(v)) return "null";
    const s = String(v);
    return Number.isInteger(v) && Math.abs(v) < 9e15 ? s : (/[.eE]/.test(s) ? s : s + ".0");
  }
  if (typeof v === "string") return phpString(v);
  if (Array.isArray(v)) return "[" + v.map(phpLiteral).join(", ") + "]";
  if (typeof v === "object") {
    const parts: string[] = [];
    for (const k of Object.keys(v as Record<string, unknown>)) parts.push(phpString(k) + " => " + phpLiteral((v as Record<string, unknown>)[k]));
    return "(object) [" + parts.join(", ") + "]";
  }
  return "null";
}

/** Text of a docblock line: no control characters, "*\/" broken so that it cannot end the block. */
function phpDocText(text: string): string {
  return String(text)
    .replace(/\r\n?|[\u0085\u2028\u2029]/g, "\n")
    .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f\ufeff]/g, "")
    .replace(/\*\//g, "*\\/");
}

/** The lines of a documentation comment of the AST (summary, description, extras, deprecation). */
function phpDocLines(comment: unknown, extra: string[] = []): string[] {
  const c = (comment ?? null) as Record<string, unknown> | null;
  const lines: string[] = [];
  const push = (text: unknown) => {
    const s = phpDocText(String(text ?? "")).trim();
    if (s !== "") {
      if (lines.length > 0) lines.push("");
      for (const l of s.split("\n")) lines.push(l.replace(/\s+$/, ""));
    }
  };
  if (c !== null) {
    push(c.Summary);
    if (String(c.Description ?? "").trim() !== String(c.Summary ?? "").trim()) push(c.Description);
  }
  for (const e of extra) push(e);
  if (c !== null && c.Deprecated === true) {
    let d = "@deprecated";
    const message = phpDocText(String(c.DeprecationMessage ?? "")).trim().replace(/\s*\n\s*/g, " ");
    const replacement = phpDocText(String(c.DeprecationReplacement ?? "")).trim().replace(/\s*\n\s*/g, " ");
    if (message !== "") d += " " + message;
    if (replacement !== "") d += " Use " + replacement + " instead.";
    if (lines.length > 0) lines.push("");
    lines.push(d);
  }
  return lines;
}

/** A docblock of a documentation comment and extra lines, or "" when there is nothing to say. */
function phpDoc(comment: unknown, indent = "", extra: string[] = [], tags: string[] = []): string {
  const lines = phpDocLines(comment, extra);
  for (const tag of tags) {
    if (lines.length > 0 && !lines[lines.length - 1].startsWith("@")) lines.push("");
    lines.push(phpDocText(tag));
  }
  if (lines.length === 0) return "";
  return indent + "/**\n" + lines.map((l) => indent + (l === "" ? " *" : " * " + l)).join("\n") + "\n" + indent + " */\n";
}

/** A field with its property name and JSON key. */
interface PhpField {
  field: FieldDef;
  name: string;
  key: string;
}

function phpJSONKey(f: FieldDef): string {
  const original = String(f.OriginalName ?? "");
  return original !== "" ? original : String(f.Name);
}

/** The fields of a class or error type with unique property names, in field order. */
function phpFields(t: TypeDef, reserved: string[] = []): PhpField[] {
  const out: PhpField[] = [];
  const taken = new Set<string>(reserved);
  for (const f of nmArray(t.Fields)) {
    const stem = phpCamel(String(f.Name), "field");
    let name = stem;
    for (let i = 2; taken.has(name); i++) name = stem + i;
    taken.add(name);
    out.push({ field: f, name, key: phpJSONKey(f) });
  }
  return out;
}

/** The base kind of an enum's values: "string", "int", "float" or "bool". */
function phpEnumBase(t: TypeDef): string {
  const e = t.Enum as Record<string, unknown> | null;
  const base = e?.Type as TypeDef | null | undefined;
  const kind = base !== null && base !== undefined ? String(base.Type) : "string";
  if (kind === "integer" || kind === "int32" || kind === "bigint") return "int";
  if (kind === "number" || kind === "float32" || kind === "decimal") return "float";
  if (kind === "boolean") return "bool";
  return "string";
}

/** Whether an enum is written as a backed enum; open enums and enums of other kinds are classes. */
function phpEnumBacked(t: TypeDef): boolean {
  const e = t.Enum as Record<string, unknown> | null;
  const base = phpEnumBase(t);
  return e?.Open !== true && (base === "string" || base === "int");
}

/** The member names of an enum and the literal of each value, in value order; values that do
 * not fit the enum's base kind are left out. */
function phpEnumMembers(t: TypeDef): Array<{ key: string; value: string; literal: string }> {
  const e = (t.Enum ?? null) as Record<string, unknown> | null;
  const values = nmArray((e?.Values ?? null) as HostList<string> | null).map((v) => String(v));
  const given = nmArray((e?.Names ?? null) as HostList<string> | null).map((v) => String(v));
  const base = phpEnumBase(t);
  const taken = new Set<string>(["class", "values"]);
  const literals = new Set<string>();
  const out: Array<{ key: string; value: string; literal: string }> = [];
  values.forEach((v, i) => {
    const source = given.length === values.length && (given[i] ?? "") !== "" ? String(given[i]) : v;
    let literal = phpString(v);
    if ((base === "int" || base === "float") && /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?$/.test(v) && Number.isFinite(Number(v))) {
      if (base === "int" && (!Number.isInteger(Number(v)) || Math.abs(Number(v)) > 9e15)) return;
      literal = phpLiteral(base === "float" ? Number(v) + 0 : Number(v));
      if (base === "float" && !/[.eE]/.test(literal)) literal += ".0";
    } else if (base === "bool" && (v === "true" || v === "false")) {
      literal = v;
    } else if (base !== "string") {
      return;
    }
    if (literals.has(literal)) return;
    literals.add(literal);
    let key = String(caser().ToSNAKE(sanitizeName(source))).toUpperCase().replace(/[^A-Z0-9_]/g, "").replace(/^_+/, "");
    if (key === "") key = "EMPTY";
    if (/^[0-9]/.test(key)) key = "VALUE_" + key;
    const stem = key;
    for (let n = 2; taken.has(key.toLowerCase()); n++) key = stem + "_" + n;
    taken.add(key.toLowerCase());
    out.push({ key, value: v, literal });
  });
  return out;
}

/** Whether the type of a value of t already includes null (a nullable union). */
function phpTypeHoldsNull(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return false;
  return String(t.Type) === "union" && t.IsNullableUnion === true;
}

/** The PHP type of a value of t, without null (`mixed` for anything). */
function phpBaseType(t: TypeDef | null | undefined): string {
  if (t === null || t === undefined) return "mixed";
  if (phpIsNamedType(t)) return phpFQCN(t);
  switch (String(t.Type)) {
    case "string": case "bytes": return "string";
    case "date": case "date-time": return "\\DateTimeImmutable";
    case "integer": case "int32": case "bigint": return "int";
    case "number": case "float32": case "decimal": return "float";
    case "boolean": return "bool";
    case "map": case "array": case "set": return "array";
    case "request-stream": return "mixed";
    case "response-stream": return "\\Psr\\Http\\Message\\StreamInterface";
    default: return "mixed";
  }
}

/** The declared type of a value: nullable adds null, optional adds the runtime's Absent. */
function phpTypeDecl(t: TypeDef | null | undefined, nullable: boolean, optional: boolean): string {
  const base = phpBaseType(t);
  if (base === "mixed") return "mixed";
  const parts = [base];
  if (optional) parts.push(phpUtil("Absent"));
  if (nullable || phpTypeHoldsNull(t)) parts.push("null");
  return parts.length === 1 ? base : parts.join("|");
}

/** A docblock type of a value of t, with the element types of arrays and maps. */
function phpDocType(t: TypeDef | null | undefined): string {
  if (t === null || t === undefined) return "mixed";
  const kind = String(t.Type);
  if (!phpIsNamedType(t) && (kind === "array" || kind === "set")) return "array<int, " + phpDocType(t.ItemType) + ">";
  if (!phpIsNamedType(t) && kind === "map") return "array<string, " + phpDocType(t.ItemType) + ">";
  const base = phpBaseType(t);
  return phpTypeHoldsNull(t) ? base + "|null" : base;
}

/**
 * The runtime's description of t, a PHP constant expression that Utils\Json decodes and encodes
 * by: a kind name ("string", "int", "float", "bool", "date", "datetime", "bytes", "any"), a named
 * type's class name, or ["list", item], ["map", item], ["nullable", item].
 */
function phpSpec(t: TypeDef | null | undefined, nullable: boolean = false, depth: number = 0): string {
  let s: string;
  if (t === null || t === undefined || depth > 32) s = "'any'";
  else if (phpIsNamedType(t)) s = phpString(phpFQCN(t).slice(1));
  else {
    switch (String(t.Type)) {
      case "string": s = "'string'"; break;
      case "bytes": s = "'bytes'"; break;
      case "date": s = "'date'"; break;
      case "date-time": s = "'datetime'"; break;
      case "integer": case "int32": case "bigint": s = "'int'"; break;
      case "number": case "float32": case "decimal": s = "'float'"; break;
      case "boolean": s = "'bool'"; break;
      case "array": case "set": s = "['list', " + phpSpec(t.ItemType, t.ContainsNull === true, depth + 1) + "]"; break;
      case "map": s = "['map', " + phpSpec(t.ItemType, t.ContainsNull === true, depth + 1) + "]"; break;
      default: s = "'any'";
    }
  }
  if ((nullable || phpTypeHoldsNull(t)) && s !== "'any'") s = "['nullable', " + s + "]";
  return s;
}
