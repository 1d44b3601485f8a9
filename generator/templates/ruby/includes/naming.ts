// Names, literals and type descriptors of the generated Ruby.
//
// Outside input reaches Ruby code only through here: identifiers and constants through the
// sanitiser and casing (never a keyword, never a leading digit), texts as single-quoted literals
// (`rbString`: "\" and "'" escaped, control characters as separate double-quoted escapes that
// hold no input), comments one line each (`rbComment`: every line starts with "#").
//
// A type is written as a descriptor array the runtime reads ([:string], [:array, [:int]],
// [:model, 'Models::Components::Pet']); named types are referred to by their constant path
// below the gem's module, resolved when first used, so files load in any order.
//
// The file declares only functions, `var`s and types, so that it may be loaded more than once.

function rbArray<T>(list: HostList<T> | T[] | null | undefined): T[] {
  const out: T[] = [];
  if (list === null || list === undefined) return out;
  const n = Number(list.length) || 0;
  for (let i = 0; i < n; i++) {
    const v = list[i];
    if (v !== undefined && v !== null) out.push(v);
  }
  return out;
}

/** Ruby's reserved words and the methods every object has, which an attribute may not take. */
var rbKeywords: Set<string> = new Set([
  "BEGIN", "END", "alias", "and", "begin", "break", "case", "class", "def", "defined", "do", "else", "elsif", "end",
  "ensure", "false", "for", "if", "in", "module", "next", "nil", "not", "or", "redo", "rescue", "retry", "return",
  "self", "super", "then", "true", "undef", "unless", "until", "when", "while", "yield", "__FILE__", "__LINE__",
  "__ENCODING__", "__END__", "__method__", "__dir__", "__id__", "__send__",
  // Methods of Object and Kernel, and the names the generated classes use themselves.
  "hash", "send", "object_id", "method", "methods", "freeze", "frozen", "dup", "clone", "display", "format", "then",
  "tap", "inspect", "to_s", "to_h", "to_a", "initialize", "raise", "puts", "print", "p", "require", "sleep", "fork",
  "exec", "system", "exit", "open", "select", "trap", "load", "lambda", "proc", "loop", "catch", "throw", "binding",
  "instance_variables", "itself", "extend", "is_a", "kind_of", "nil", "respond_to", "public_send", "equal", "eql",
  "instance_of", "singleton_class", "define_singleton_method", "options", "security", "server_url", "server_idx",
  "server_variables", "retry_config", "timeout_ms", "context", "to_json_value", "fields", "field", "from_json",
  "type", "test", "srand", "rand", "gets", "warn", "abort", "at_exit", "caller", "fail", "eval", "sprintf", "printf",
  "autoload", "block_given", "call_operation", "operation_pages", "iterator", "local_variables", "global_variables", "trace_var", "untrace_var",
]);

function rbIdentifier(text: string, fallback: string): string {
  let s = String(text).replace(/[^A-Za-z0-9_]/g, "");
  if (s === "") s = fallback;
  if (/^[0-9]/.test(s)) s = fallback + "_" + s;
  return s;
}

var rbPascalCache: Map<string, string> = new Map();
var rbSnakeCache: Map<string, string> = new Map();

/** A name from the document as a Ruby constant: Pascal case, starting with a capital letter. */
function rbPascal(name: string): string {
  const key = String(name);
  let out = rbPascalCache.get(key);
  if (out === undefined) {
    out = rbIdentifier(String(caser().ToPascal(sanitizeName(key))).replace(/^_+/, ""), "Model");
    if (!/^[A-Z]/.test(out)) out = "M" + out;
    if (out === "BEGIN" || out === "END") out = out + "Model";
    rbPascalCache.set(key, out);
  }
  return out;
}

/** A name from the document as a Ruby method or keyword name: snake case, never reserved. */
function rbSnake(name: string): string {
  const key = String(name);
  let out = rbSnakeCache.get(key);
  if (out === undefined) {
    out = rbIdentifier(String(caser().ToSnake(sanitizeName(key))).toLowerCase().replace(/^_+/, "").replace(/_+$/, ""), "field");
    if (/^[0-9]/.test(out)) out = "field_" + out;
    if (rbKeywords.has(out)) out = out + "_";
    rbSnakeCache.set(key, out);
  }
  return out;
}

/** A text as a Ruby single-quoted literal; nothing in it is interpolated or ends the literal. */
function rbString(text: string): string {
  const s = String(text);
  const parts: string[] = [];
  let cur = "";
  for (const ch of s) {
    const c = ch.codePointAt(0) ?? 0;
    if (c < 0x20 || c === 0x7f || (c >= 0xd800 && c <= 0xdfff) || c === 0x2028 || c === 0x2029 || c === 0xfeff || c === 0x85) {
      if (cur !== "" || parts.length === 0) parts.push("'" + cur + "'");
      cur = "";
      const hex = (c >= 0xd800 && c <= 0xdfff ? 0xfffd : c).toString(16).padStart(4, "0");
      parts.push("\"\\u" + hex + "\"");
      continue;
    }
    if (ch === "\\" || ch === "'") cur += "\\" + ch;
    else cur += ch;
  }
  if (cur !== "" || parts.length === 0) parts.push("'" + cur + "'");
  return parts.length === 1 ? parts[0] : "(" + parts.join(" ") + ")";
}

/** A JSON value as a Ruby expression. */
function rbLiteral(v: unknown): string {
  if (v === null || v === undefined) return "nil";
  if (v === true) return "true";
  if (v === false) return "false";
  if (typeof v === "number") return Number.isFinite(v) ? (Number.isInteger(v) ? String(v) : String(v)) : "nil";
  if (typeof v === "string") return rbString(v);
  if (Array.isArray(v)) return "[" + v.map(rbLiteral).join(", ") + "]";
  if (typeof v === "object") {
    const parts: string[] = [];
    for (const k of Object.keys(v as Record<string, unknown>)) parts.push(rbString(k) + " => " + rbLiteral((v as Record<string, unknown>)[k]));
    return "{" + parts.join(", ") + "}";
  }
  return "nil";
}

/** Text of a comment line: no line break, no control character. */
function rbCommentText(text: string): string {
  return String(text).replace(/[\u0000-\u0008\u000b-\u001f\u007f\u0085\u2028\u2029\ufeff]/g, " ").replace(/[\ud800-\udfff]/g, "\ufffd");
}

/** The lines of a documentation comment of the AST (summary, description, deprecation). */
function rbDocLines(comment: unknown, extra: string[] = []): string[] {
  const c = (comment ?? null) as Record<string, unknown> | null;
  const lines: string[] = [];
  const push = (text: unknown) => {
    const s = String(text ?? "").replace(/\r\n?/g, "\n").trim();
    if (s === "") return;
    if (lines.length > 0) lines.push("");
    for (const l of s.split("\n")) lines.push(rbCommentText(l).replace(/\s+$/, ""));
  };
  if (c !== null) {
    push(c.Summary);
    push(c.Description);
  }
  for (const e of extra) push(e);
  if (c !== null && c.Deprecated === true) {
    let d = "@deprecated";
    const message = rbCommentText(String(c.DeprecationMessage ?? "")).trim();
    if (message !== "") d += " " + message;
    if (lines.length > 0) lines.push("");
    lines.push(d);
  }
  return lines;
}

/** A comment block ("" when there is nothing to say), each line starting with `indent#`. */
function rbComment(comment: unknown, indent = "", extra: string[] = []): string {
  const lines = rbDocLines(comment, extra);
  if (lines.length === 0) return "";
  return lines.map((l) => (l === "" ? indent + "#" : indent + "# " + l)).join("\n") + "\n";
}

// ---- the gem

function rbConfig(): any {
  return context.Global.Config || {};
}

function rbText(key: string, fallback: string): string {
  const v = rbConfig()[key];
  if (v === undefined || v === null) return fallback;
  const s = String(v).trim();
  return s === "" ? fallback : s;
}

/** The gem's name (gemspec `name`, the entry file lib/<name>.rb). */
function rbGemName(): string {
  const name = rbText("PackageName", "openapi");
  return /^[a-z0-9][a-z0-9_-]*$/.test(name) ? name : "openapi";
}

/** The gem's folder below lib/: the gem name with "_" for "-". */
function rbGemFolder(): string {
  return rbGemName().replace(/-/g, "_");
}

/** The gem's top-level module. */
function rbModule(): string {
  const m = rbPascal(rbGemFolder());
  return m === "Model" ? "Openapi" : m;
}

function rbVersion(): string {
  return rbText("SDKVersion", "0.0.1").replace(/^v/, "");
}

function rbSDKClassName(): string {
  const name = rbText("SDKName", "SDK");
  const pascal = rbPascal(name);
  return pascal === "Model" || pascal === rbModule() ? "SDK" : pascal;
}

// ---- named types

function rbIsNamedType(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return false;
  const kind = String(t.Type);
  if (kind !== "class" && kind !== "error" && kind !== "enum" && kind !== "union") return false;
  if (String(t.Scope ?? "") === "sdk") return false;
  return String(t.Name) !== "";
}

function rbTypeName(t: TypeDef): string {
  return rbPascal(String(t.Name));
}

var rbFolderCache: Map<string, string[]> = new Map();

/** The module path of a named type below the gem's module (["Models", "Components"]). */
function rbModelModules(t: TypeDef): string[] {
  const key = String(t.Type) + "\u0000" + String(t.OutputLocation ?? "");
  let mods = rbFolderCache.get(key);
  if (mods === undefined) {
    const parts = String(t.OutputLocation ?? "").replace(/\\/g, "/").split("/").filter((p) => p !== "" && p !== "." && p !== "..");
    const safe = parts.map((p) => rbPascal(String(sanitizeFile(p, "_"))));
    if (String(t.Type) === "error" && safe.length === 0) safe.push("Models", "Errors");
    if (safe.length === 0 || safe[0] !== "Models") safe.unshift("Models");
    mods = safe;
    rbFolderCache.set(key, mods);
  }
  return mods;
}

function rbFileStem(name: string): string {
  const s = String(caser().ToSnake(name)).toLowerCase().replace(/[^a-z0-9_]/g, "").replace(/^_+/, "");
  return s === "" ? "model" : s;
}

/** The constant path of a named type below the gem's module ("Models::Components::Pet"). */
function rbConstPath(t: TypeDef): string {
  return [...rbModelModules(t), rbTypeName(t)].join("::");
}

/** The file of a named type ("lib/openapi/models/components/pet.rb"). */
function rbModelFile(t: TypeDef): string {
  return "lib/" + rbGemFolder() + "/" + rbModelModules(t).map(rbFileStem).join("/") + "/" + rbFileStem(rbTypeName(t)) + ".rb";
}

/** The data class of an error type: its body; the error class is `<Name>`. */
function rbErrorDataName(t: TypeDef): string {
  return rbTypeName(t) + "Data";
}

function rbJSONKey(f: FieldDef): string {
  const original = String(f.OriginalName ?? "");
  return original !== "" ? original : String(f.Name);
}

interface RbField {
  field: FieldDef;
  name: string;
  key: string;
}

function rbFieldNames(t: TypeDef): RbField[] {
  const out: RbField[] = [];
  const taken = new Set<string>();
  for (const f of rbArray(t.Fields)) {
    let name = rbSnake(String(f.Name));
    const stem = name;
    for (let i = 2; taken.has(name); i++) name = stem + "_" + i;
    taken.add(name);
    out.push({ field: f, name, key: rbJSONKey(f) });
  }
  return out;
}

function rbEnumBase(t: TypeDef): string {
  const e = t.Enum as Record<string, unknown> | null;
  const base = e?.Type as TypeDef | null | undefined;
  const kind = base !== null && base !== undefined ? String(base.Type) : "string";
  if (kind === "integer" || kind === "int32" || kind === "bigint") return "int";
  if (kind === "number" || kind === "float32" || kind === "decimal") return "float";
  if (kind === "boolean") return "bool";
  return "string";
}

function rbEnumOpen(t: TypeDef): boolean {
  const e = t.Enum as Record<string, unknown> | null;
  return e?.Open === true;
}

function rbEnumMembers(t: TypeDef): Array<{ key: string; value: string; literal: string }> {
  const e = (t.Enum ?? null) as Record<string, unknown> | null;
  const values = rbArray((e?.Values ?? null) as HostList<string> | null).map((v) => String(v));
  const given = rbArray((e?.Names ?? null) as HostList<string> | null).map((v) => String(v));
  const base = rbEnumBase(t);
  const taken = new Set<string>(["VALUES", "OPEN"]);
  const out: Array<{ key: string; value: string; literal: string }> = [];
  values.forEach((v, i) => {
    const source = given.length === values.length && (given[i] ?? "") !== "" ? String(given[i]) : v;
    let literal = rbString(v);
    if ((base === "int" || base === "float") && /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?$/.test(v) && Number.isFinite(Number(v))) {
      if (base === "int" && !Number.isInteger(Number(v))) return;
      literal = String(Number(v));
      if (base === "float" && !/[.eE]/.test(literal)) literal += ".0";
    } else if (base === "bool" && (v === "true" || v === "false")) {
      literal = v;
    } else if (base !== "string") {
      return;
    }
    let key = String(caser().ToSNAKE(sanitizeName(source))).toUpperCase().replace(/[^A-Z0-9_]/g, "").replace(/^_+/, "");
    if (key === "") key = "EMPTY";
    if (/^[0-9]/.test(key)) key = "VALUE_" + key;
    if (key === "BEGIN" || key === "END") key = key + "_";
    const stem = key;
    for (let n = 2; taken.has(key); n++) key = stem + "_" + n;
    taken.add(key);
    out.push({ key, value: v, literal });
  });
  return out;
}

/** The runtime descriptor of a type. */
function rbDesc(t: TypeDef | null | undefined, depth = 0): string {
  if (t === null || t === undefined || depth > 48) return "[:any]";
  if (rbIsNamedType(t)) {
    const kind = String(t.Type);
    if (kind === "error") return `[:model, ${rbString([...rbModelModules(t), rbErrorDataName(t)].join("::"))}]`;
    if (kind === "class") return `[:model, ${rbString(rbConstPath(t))}]`;
    return `[:${kind}, ${rbString(rbConstPath(t))}]`;
  }
  const item = (c: TypeDef): string => {
    const d = rbDesc(c.ItemType, depth + 1);
    return c.ContainsNull === true ? `[:nullable, ${d}]` : d;
  };
  switch (String(t.Type)) {
    case "string": return "[:string]";
    case "date": return "[:date]";
    case "date-time": return "[:datetime]";
    case "integer": case "int32": case "bigint": return "[:int]";
    case "number": case "float32": return "[:float]";
    case "decimal": return "[:decimal]";
    case "boolean": return "[:bool]";
    case "bytes": return "[:bytes]";
    case "map": return `[:map, ${item(t)}]`;
    case "array": case "set": return `[:array, ${item(t)}]`;
    case "request-stream": return "[:io]";
    case "response-stream": return "[:stream]";
    case "union": {
      const members = rbArray(t.AssociatedTypes as HostList<TypeDef> | null).map((m) => rbDesc(m, depth + 1));
      return `[:anyof, [${members.join(", ")}]]`;
    }
    default: return "[:any]";
  }
}

/** The RBS-like signature type of a descriptor's value, for the rbi files. */
function rbSigType(t: TypeDef | null | undefined, depth = 0): string {
  if (t === null || t === undefined || depth > 16) return "T.untyped";
  if (rbIsNamedType(t)) {
    const kind = String(t.Type);
    if (kind === "class") return "::" + rbModule() + "::" + rbConstPath(t);
    if (kind === "error") return "::" + rbModule() + "::" + [...rbModelModules(t), rbErrorDataName(t)].join("::");
    if (kind === "enum") return rbEnumBase(t) === "int" ? "Integer" : rbEnumBase(t) === "float" ? "Float" : rbEnumBase(t) === "bool" ? "T::Boolean" : "String";
    return "T.untyped";
  }
  switch (String(t.Type)) {
    case "string": return "String";
    case "date": return "Date";
    case "date-time": return "DateTime";
    case "integer": case "int32": case "bigint": return "Integer";
    case "number": case "float32": return "Float";
    case "decimal": return "BigDecimal";
    case "boolean": return "T::Boolean";
    case "bytes": return "String";
    case "map": return `T::Hash[String, ${rbSigType(t.ItemType, depth + 1)}]`;
    case "array": case "set": return `T::Array[${rbSigType(t.ItemType, depth + 1)}]`;
    case "request-stream": case "response-stream": return "IO";
    default: return "T.untyped";
  }
}

/** The `module A\n  module B\n` opening and closing of a file whose code sits in `mods`. */
function rbWrap(mods: string[], body: string): string {
  const all = [rbModule(), ...mods];
  const open: string[] = [];
  const close: string[] = [];
  all.forEach((m, i) => {
    open.push("  ".repeat(i) + "module " + m);
    close.unshift("  ".repeat(i) + "end");
  });
  const pad = "  ".repeat(all.length);
  const inner = body.split("\n").map((l) => (l === "" ? "" : pad + l)).join("\n").replace(/\s+$/, "");
  return "# frozen_string_literal: true\n\n" + open.join("\n") + "\n" + inner + "\n" + close.join("\n") + "\n";
}
