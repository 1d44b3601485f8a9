// Names and expressions of the generated Python for the AST's types.
//
// Everything the model and operation scripts write about a type goes through here:
//   pyIsNamedType(t)               whether t has a model module of its own (class, error, enum, union)
//   pyTypeName(t)                  the class (or alias) name of a named type; pyFromJSONName and
//                                  pyToJSONName the names of its module's converter functions
//   pyFieldNames(t)                every field of a type with its unique attribute name and JSON key
//   pyModelFile(t)                 the module a named type is written to ("src/pkg/models/components/pet.py")
//   pyImports(file)                the imports of one generated module; names are reached through it
//   pyTypeExpr(t, imports)         the annotation of a value of t (pyFieldTypeExpr: of a field, with
//                                  None and UNSET as the field allows them)
//   pyDecodeExpr(t, value, path, imports)  an expression checking a parsed-JSON value and making a t
//   pyEncodeExpr(t, value, imports)        an expression turning a value of t into a JSON-ready value
//   pyString(text) / pyDocstring(...)      texts from the document as string literals and docstrings
//
// Other modules are imported as modules under an alias that starts with "_" ("_m_pet", "_s"), so
// that no name from the document (reduced by the sanitiser to letters, digits and "_", with no
// leading "_") can shadow them, and so that models that refer to each other in a cycle import.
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

/** Attribute names that would shadow a name the annotations of a class use. */
var pyReservedFieldNames: Set<string> = new Set(["str", "int", "float", "bool", "bytes", "object", "dict", "list",
  "self", "cls"]);

/** Keeps only what an identifier may hold; never empty, never starting with a digit. */
function nmIdentifier(text: string, fallback: string): string {
  let s = String(text).replace(/[^A-Za-z0-9_]/g, "");
  if (s === "") s = fallback;
  if (/^[0-9]/.test(s)) s = fallback + "_" + s;
  return s;
}

var nmPascalCache: Map<string, string> = new Map();
var nmSnakeCache: Map<string, string> = new Map();

/** A name from the document in Pascal case, sanitised, never a keyword. */
function pyPascal(name: string): string {
  const key = String(name);
  let out = nmPascalCache.get(key);
  if (out === undefined) {
    out = nmIdentifier(String(caser().ToPascal(sanitizeName(key))).replace(/^_+/, ""), "Model");
    if (pyKeywords.has(out)) out = out + "Model";
    nmPascalCache.set(key, out);
  }
  return out;
}

/** A name from the document in snake case, sanitised, no leading "_", never a keyword. */
function pySnake(name: string): string {
  const key = String(name);
  let out = nmSnakeCache.get(key);
  if (out === undefined) {
    out = nmIdentifier(String(caser().ToSnake(sanitizeName(key))).toLowerCase().replace(/^_+/, "").replace(/_+$/, ""), "field");
    if (pyKeywords.has(out) || pyReservedFieldNames.has(out)) out = out + "_";
    nmSnakeCache.set(key, out);
  }
  return out;
}

/** Kinds that get a model module of their own and are referred to by name. */
function pyIsNamedType(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return false;
  const kind = String(t.Type);
  if (kind !== "class" && kind !== "error" && kind !== "enum" && kind !== "union") return false;
  if (String(t.Scope ?? "") === "sdk") return false;
  return String(t.Name) !== "";
}

/** The class name of a named type. */
function pyTypeName(t: TypeDef): string {
  return pyPascal(String(t.Name));
}

/** The stem of the converter functions of a named type ("pet": pet_from_json, pet_to_json). */
function pyFunctionStem(t: TypeDef): string {
  const s = String(caser().ToSnake(pyTypeName(t))).toLowerCase().replace(/[^a-z0-9_]/g, "").replace(/^_+/, "");
  return s === "" ? "model" : s;
}

function pyFromJSONName(t: TypeDef): string {
  return pyFunctionStem(t) + "_from_json";
}

function pyToJSONName(t: TypeDef): string {
  return pyFunctionStem(t) + "_to_json";
}

/** The data (body) class of an error type: `<Name>Data`; the exception is `<Name>`. */
function pyErrorDataName(t: TypeDef): string {
  return pyTypeName(t) + "Data";
}

var nmFolderCache: Map<string, string> = new Map();

/** The type's package folder below the SDK package ("models/components"). */
function pyModelFolder(t: TypeDef): string {
  const key = String(t.Type) + "\u0000" + String(t.OutputLocation ?? "");
  let folder = nmFolderCache.get(key);
  if (folder === undefined) {
    const parts = String(t.OutputLocation ?? "").replace(/\\/g, "/").split("/").filter((p) => p !== "" && p !== "." && p !== "..");
    const safe = parts.map((p) => {
      let s = String(sanitizeFile(p, "_")).toLowerCase().replace(/[^a-z0-9_]/g, "").replace(/^[0-9_]+/, "");
      if (s === "" ) s = "models";
      if (pyKeywords.has(s)) s = s + "_";
      return s;
    });
    if (String(t.Type) === "error" && safe.length === 0) safe.push("models", "errors");
    if (safe.length === 0 || safe[0] !== "models") safe.unshift("models");
    folder = safe.join("/");
    nmFolderCache.set(key, folder);
  }
  return folder;
}

/** The module name (file stem) of a named type. */
function pyModelStem(t: TypeDef): string {
  let stem = pyFunctionStem(t);
  if (/^[0-9]/.test(stem)) stem = "m_" + stem;
  // A module may not take the name of a sub-package of the models.
  if (stem === "init" || stem === "components" || stem === "operations" || stem === "errors" || stem === "shared" ||
      pyKeywords.has(stem)) stem = stem + "_model";
  return stem;
}

/** The package-relative path of a named type's module. */
function pyModelFile(t: TypeDef): string {
  return "src/" + pyImportName() + "/" + pyModelFolder(t) + "/" + pyModelStem(t) + ".py";
}

/** The dotted package that holds a module file ("src/pkg/models/x.py" -> "pkg.models"). */
function pyPackageOf(file: string): string {
  const parts = String(file).replace(/^src\//, "").split("/");
  parts.pop();
  return parts.join(".");
}

/** The module name of a file ("src/pkg/models/x.py" -> "x"). */
function pyModuleOf(file: string): string {
  const parts = String(file).split("/");
  return String(parts[parts.length - 1]).replace(/\.py$/, "");
}

/** A text as a Python string literal (any character survives; nothing is interpolated). */
function pyString(text: string): string {
  return JSON.stringify(String(text)).replace(/[\u0085\u2028\u2029\ufeff]/g, (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
}

/** A JSON value as a Python expression. */
function pyJSONLiteral(v: unknown): string {
  if (v === null || v === undefined) return "None";
  if (v === true) return "True";
  if (v === false) return "False";
  if (typeof v === "number") return Number.isFinite(v) ? (Number.isInteger(v) ? String(v) : String(v)) : "None";
  if (typeof v === "string") return pyString(v);
  if (Array.isArray(v)) return "[" + v.map(pyJSONLiteral).join(", ") + "]";
  if (typeof v === "object") {
    const parts: string[] = [];
    for (const k of Object.keys(v as Record<string, unknown>)) parts.push(pyString(k) + ": " + pyJSONLiteral((v as Record<string, unknown>)[k]));
    return "{" + parts.join(", ") + "}";
  }
  return "None";
}

/** Text of a docstring: backslashes and quotes escaped, line breaks plain, no control characters. */
function pyDocText(text: string): string {
  return String(text)
    .replace(/\r\n?|[\u0085\u2028\u2029]/g, "\n")
    .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f\ufeff]/g, "")
    .replace(/\\/g, "\\\\")
    .replace(/"/g, "\\\"");
}

/** The lines of a documentation comment of the AST (summary, description, extras, deprecation). */
function pyDocLines(comment: unknown, extra: string[] = []): string[] {
  const c = (comment ?? null) as Record<string, unknown> | null;
  const lines: string[] = [];
  const push = (text: unknown) => {
    const s = pyDocText(String(text ?? "")).trim();
    if (s !== "") {
      if (lines.length > 0) lines.push("");
      for (const l of s.split("\n")) lines.push(l.replace(/\s+$/, ""));
    }
  };
  if (c !== null) {
    push(c.Summary);
    push(c.Description);
  }
  for (const e of extra) push(e);
  if (c !== null && c.Deprecated === true) {
    let d = "Deprecated.";
    const message = pyDocText(String(c.DeprecationMessage ?? "")).trim().replace(/\s*\n\s*/g, " ");
    const replacement = pyDocText(String(c.DeprecationReplacement ?? "")).trim().replace(/\s*\n\s*/g, " ");
    if (message !== "") d += " " + message;
    if (replacement !== "") d += " Use " + replacement + " instead.";
    if (lines.length > 0) lines.push("");
    lines.push(d);
  }
  return lines;
}

/** A docstring for a documentation comment, or "" when there is nothing to say. */
function pyDocstring(comment: unknown, indent = "", extra: string[] = []): string {
  const lines = pyDocLines(comment, extra);
  if (lines.length === 0) return "";
  if (lines.length === 1) return indent + "\"\"\"" + lines[0] + "\"\"\"\n";
  return indent + "\"\"\"" + lines[0] + "\n" + lines.slice(1).map((l) => (l === "" ? "" : indent + l)).join("\n") + "\n" + indent + "\"\"\"\n";
}

/** The imports of one generated module (made by `pyImports`). */
interface PyImports {
  readonly file: string;
  /** The alias of the module file `target` (a package-relative .py path). */
  module(target: string, preferred?: string): string;
  /** The alias of a runtime module (`src/<pkg>/_lib/<name>.py`). */
  lib(name: string): string;
  /** The alias of a standard module ("typing" -> "_t"). */
  std(name: string): string;
  /** The import statements, in a fixed order. */
  render(): string;
}

/** The alias a module's references to its own names carry until `pyDropSelf` removes it. */
var pySelfModule = "_self_module_of_this_file_";

/** Code with the module's references to its own names made plain. */
function pyDropSelf(code: string): string {
  return code.split(pySelfModule + ".").join("");
}

var pyStdAliases: Record<string, string> = {
  typing: "_t", datetime: "_dt", decimal: "_dec", enum: "_enum", dataclasses: "_dc", httpx: "_httpx",
  functools: "_functools", importlib: "_importlib",
};
var pyLibAliases: Record<string, string> = {
  schemas: "_s", encodings: "_enc", sdks: "_sdks", pagination: "_pg", errors: "_err", retries: "_ret",
  security: "_sec", config: "_cfg",
};

function pyImports(file: string): PyImports {
  const modules = new Map<string, string>();
  const std = new Set<string>();
  const taken = new Set<string>();
  const self: PyImports = {
    file,
    module(target: string, preferred?: string): string {
      // The module's own names are reached through a marker that the model writer removes.
      if (target === file) return pySelfModule;
      const known = modules.get(target);
      if (known !== undefined) return known;
      let alias = preferred ?? "_m_" + pyModuleOf(target);
      const stem = alias;
      for (let i = 2; taken.has(alias); i++) alias = stem + "_" + i;
      taken.add(alias);
      modules.set(target, alias);
      return alias;
    },
    lib(name: string): string {
      return self.module("src/" + pyImportName() + "/_lib/" + name + ".py", pyLibAliases[name] ?? "_" + name);
    },
    std(name: string): string {
      std.add(name);
      return pyStdAliases[name] ?? name;
    },
    render(): string {
      const lines: string[] = ["from __future__ import annotations", ""];
      const stdNames = Array.from(std).filter((n) => n !== "httpx").sort();
      for (const n of stdNames) lines.push(`import ${n} as ${pyStdAliases[n]}`);
      if (std.has("httpx")) {
        if (stdNames.length > 0) lines.push("");
        lines.push("import httpx as _httpx");
      }
      const own = Array.from(modules.keys()).filter((m) => m !== file).sort();
      if (own.length > 0) lines.push("");
      const from = pyPackageOf(file);
      for (const target of own) {
        const rel = pythonRelativeImport(from, pyPackageOf(target));
        lines.push(`from ${rel} import ${pyModuleOf(target)} as ${modules.get(target)}`);
      }
      return lines.join("\n");
    },
  };
  return self;
}

/** A field with its Python attribute name and its JSON key. */
interface PyField {
  field: FieldDef;
  name: string;
  key: string;
}

function pyJSONKey(f: FieldDef): string {
  const original = String(f.OriginalName ?? "");
  return original !== "" ? original : String(f.Name);
}

/** The fields of a class or error type with unique attribute names, in field order. */
function pyFieldNames(t: TypeDef): PyField[] {
  const out: PyField[] = [];
  const taken = new Set<string>();
  for (const f of nmArray(t.Fields)) {
    let name = pySnake(String(f.Name));
    const stem = name;
    for (let i = 2; taken.has(name); i++) name = stem + "_" + i;
    taken.add(name);
    out.push({ field: f, name, key: pyJSONKey(f) });
  }
  return out;
}

/** The base kind of an enum's values: "str", "int", "float" or "bool". */
function pyEnumBase(t: TypeDef): string {
  const e = t.Enum as Record<string, unknown> | null;
  const base = e?.Type as TypeDef | null | undefined;
  const kind = base !== null && base !== undefined ? String(base.Type) : "string";
  if (kind === "integer" || kind === "int32" || kind === "bigint") return "int";
  if (kind === "number" || kind === "float32" || kind === "decimal") return "float";
  if (kind === "boolean") return "bool";
  return "str";
}

function pyEnumOpen(t: TypeDef): boolean {
  const e = t.Enum as Record<string, unknown> | null;
  return e?.Open === true && (pyEnumBase(t) === "str" || pyEnumBase(t) === "int");
}

/** Whether the type of a value of t already includes None (a nullable union). */
function pyTypeHoldsNull(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return false;
  return String(t.Type) === "union" && t.IsNullableUnion === true;
}

function pyItemsNullable(container: TypeDef): boolean {
  return container.ContainsNull === true || pyTypeHoldsNull(container.ItemType);
}

/** The annotation of a value of t, as seen from the module of `imports`. */
function pyTypeExpr(t: TypeDef | null | undefined, imports: PyImports): string {
  const typing = () => imports.std("typing");
  if (t === null || t === undefined) return typing() + ".Any";
  const kind = String(t.Type);
  if (pyIsNamedType(t)) {
    const alias = imports.module(pyModelFile(t));
    const name = alias + "." + (kind === "error" ? pyErrorDataName(t) : pyTypeName(t));
    if (kind === "enum" && pyEnumOpen(t)) return `${typing()}.Union[${name}, ${pyEnumBase(t)}]`;
    if (kind === "union" && t.IsNullableUnion === true) return `${typing()}.Optional[${name}]`;
    return name;
  }
  switch (kind) {
    case "string": return "str";
    case "date": return imports.std("datetime") + ".date";
    case "date-time": return imports.std("datetime") + ".datetime";
    case "integer": case "int32": case "bigint": return "int";
    case "number": case "float32": return "float";
    case "decimal": return imports.std("decimal") + ".Decimal";
    case "boolean": return "bool";
    case "bytes": return "bytes";
    case "map": return `${typing()}.Dict[str, ${nmItemTypeExpr(t, imports)}]`;
    case "array": case "set": return `${typing()}.List[${nmItemTypeExpr(t, imports)}]`;
    case "request-stream": return `${typing()}.Union[bytes, ${typing()}.Iterable[bytes]]`;
    case "response-stream": imports.std("httpx"); return "_httpx.Response";
    default: return typing() + ".Any";
  }
}

function nmItemTypeExpr(container: TypeDef, imports: PyImports): string {
  const inner = pyTypeExpr(container.ItemType, imports);
  return pyItemsNullable(container) && !pyTypeHoldsNull(container.ItemType) ? `${imports.std("typing")}.Optional[${inner}]` : inner;
}

/** The annotation of a field (nullable: None allowed; optional: UNSET allowed). */
function pyFieldTypeExpr(f: FieldDef, imports: PyImports): string {
  let type = pyTypeExpr(f.Type, imports);
  const typing = imports.std("typing");
  if (f.Nullable === true && !pyTypeHoldsNull(f.Type)) type = `${typing}.Optional[${type}]`;
  if (f.Optional === true) type = `${typing}.Union[${type}, ${imports.lib("schemas")}.Unset]`;
  return type;
}

/** An expression that checks `value` (parsed JSON) and makes a t of it; failures name `path`. */
function pyDecodeExpr(t: TypeDef | null | undefined, value: string, path: string, imports: PyImports, depth = 0): string {
  const s = imports.lib("schemas");
  if (t === null || t === undefined) return `${s}.decode_any(${value}, ${path})`;
  if (pyIsNamedType(t)) return `${imports.module(pyModelFile(t))}.${pyFromJSONName(t)}(${value}, ${path})`;
  const v = "_v" + depth;
  const p = "_p" + depth;
  switch (String(t.Type)) {
    case "string": return `${s}.decode_str(${value}, ${path})`;
    case "date": return `${s}.decode_date(${value}, ${path})`;
    case "date-time": return `${s}.decode_datetime(${value}, ${path})`;
    case "integer": case "int32": case "bigint": return `${s}.decode_int(${value}, ${path})`;
    case "number": case "float32": return `${s}.decode_float(${value}, ${path})`;
    case "decimal": return `${s}.decode_decimal(${value}, ${path})`;
    case "boolean": return `${s}.decode_bool(${value}, ${path})`;
    case "bytes": return `${s}.decode_bytes(${value}, ${path})`;
    case "map": return `${s}.decode_map(${value}, ${path}, ${pyDecoderFn(nmDecodeItem(t, v, p, imports, depth + 1), v, p, imports)})`;
    case "array": case "set": return `${s}.decode_list(${value}, ${path}, ${pyDecoderFn(nmDecodeItem(t, v, p, imports, depth + 1), v, p, imports)})`;
    default: return `${s}.decode_any(${value}, ${path})`;
  }
}

/**
 * A decoder function of (value, path) from a decoding expression over `value` and `path`: a
 * lambda, or decode_any itself when the expression only calls it (a lambda returning Any where
 * the caller wants a typed callable fails a strict type check).
 */
function pyDecoderFn(expr: string, value: string, path: string, imports: PyImports): string {
  const s = imports.lib("schemas");
  if (expr === `${s}.decode_any(${value}, ${path})`) return `${s}.decode_any`;
  return `lambda ${value}, ${path}: ${expr}`;
}

function nmDecodeItem(container: TypeDef, value: string, path: string, imports: PyImports, depth: number): string {
  const inner = pyDecodeExpr(container.ItemType, value, path, imports, depth);
  if (!pyItemsNullable(container) || pyTypeHoldsNull(container.ItemType)) return inner;
  return `None if ${value} is None else ${inner}`;
}

/** Whether values of t are their own JSON form. */
function pyEncodesAsIs(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return false;
  if (pyIsNamedType(t)) return false;
  switch (String(t.Type)) {
    case "string": case "integer": case "int32": case "bigint": case "number": case "float32": case "decimal": case "boolean":
      return true;
    case "map": case "array": case "set":
      return pyEncodesAsIs(t.ItemType);
    default:
      return false;
  }
}

/** An expression that turns `value` (a t) into a JSON-ready value. */
function pyEncodeExpr(t: TypeDef | null | undefined, value: string, imports: PyImports, depth = 0): string {
  const s = imports.lib("schemas");
  if (t === null || t === undefined) return `${s}.encode_any(${value})`;
  if (pyEncodesAsIs(t)) return value;
  if (pyIsNamedType(t)) return `${imports.module(pyModelFile(t))}.${pyToJSONName(t)}(${value})`;
  const v = "_v" + depth;
  const k = "_k" + depth;
  const item = (c: TypeDef) => {
    const inner = pyEncodeExpr(c.ItemType, v, imports, depth + 1);
    return pyItemsNullable(c) && !pyTypeHoldsNull(c.ItemType) && inner !== v ? `(None if ${v} is None else ${inner})` : inner;
  };
  switch (String(t.Type)) {
    case "date": return `${s}.encode_date(${value})`;
    case "date-time": return `${s}.encode_datetime(${value})`;
    case "bytes": return `${s}.encode_bytes(${value})`;
    case "map": return `{${k}: ${item(t)} for ${k}, ${v} in ${value}.items()}`;
    case "array": case "set": return `[${item(t)} for ${v} in ${value}]`;
    default: return `${s}.encode_any(${value})`;
  }
}

/** The expression that raises the typed error of an error type from a response. */
function pyErrorFromResponseExpr(t: TypeDef, response: string, imports: PyImports): string {
  return `${imports.module(pyModelFile(t))}.${pyTypeName(t)}.from_response(${response})`;
}

/** The member names of an enum and the literal of each value, in value order; values that do
 * not fit a typed enum's base kind are left out. */
function pyEnumMembers(t: TypeDef): Array<{ key: string; value: string; literal: string }> {
  const e = (t.Enum ?? null) as Record<string, unknown> | null;
  const values = nmArray((e?.Values ?? null) as HostList<string> | null).map((v) => String(v));
  const given = nmArray((e?.Names ?? null) as HostList<string> | null).map((v) => String(v));
  const base = pyEnumBase(t);
  const taken = new Set<string>();
  const out: Array<{ key: string; value: string; literal: string }> = [];
  values.forEach((v, i) => {
    const source = given.length === values.length && (given[i] ?? "") !== "" ? String(given[i]) : v;
    let literal = pyString(v);
    if ((base === "int" || base === "float") && /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?$/.test(v) && Number.isFinite(Number(v))) {
      if (base === "int" && !Number.isInteger(Number(v))) return;
      literal = String(Number(v));
      if (base === "float" && !/[.eE]/.test(literal)) literal += ".0";
    } else if (base === "bool" && (v === "true" || v === "false")) {
      literal = v === "true" ? "True" : "False";
    } else if (base !== "str") {
      return;
    }
    let key = String(caser().ToSNAKE(sanitizeName(source))).toUpperCase().replace(/[^A-Z0-9_]/g, "").replace(/^_+/, "");
    if (key === "") key = "EMPTY";
    if (/^[0-9]/.test(key)) key = "VALUE_" + key;
    if (key === "MRO") key = "MRO_";
    const stem = key;
    for (let n = 2; taken.has(key); n++) key = stem + "_" + n;
    taken.add(key);
    out.push({ key, value: v, literal });
  });
  return out;
}
