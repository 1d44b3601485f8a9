// C# names, literals and comments for the scripts of the C# target.
//
//   csPascal(name)          a type or member identifier from a name of the document
//   csCamel(name)           a local or parameter identifier ("@"-prefixed when it is a keyword)
//   csUnique(name, taken)   a name not yet in `taken` (compared without regard to case)
//   csString(text)          a C# regular string literal ("..." with escapes; never verbatim)
//   csDoc(comment, indent)  "///" XML documentation lines with <, > and & escaped
//
// Names from the document reach generated code only through these: the sanitiser keeps
// letters, digits and "_", the casing turns them into identifiers, and every text that is not
// a name becomes a string literal or an escaped XML comment.

/** The C# keywords (reserved and contextual ones that matter as identifiers). */
var csKeywords: Set<string> = new Set([
  "abstract", "as", "base", "bool", "break", "byte", "case", "catch", "char", "checked", "class", "const", "continue",
  "decimal", "default", "delegate", "do", "double", "else", "enum", "event", "explicit", "extern", "false", "finally",
  "fixed", "float", "for", "foreach", "goto", "if", "implicit", "in", "int", "interface", "internal", "is", "lock",
  "long", "namespace", "new", "null", "object", "operator", "out", "override", "params", "private", "protected",
  "public", "readonly", "ref", "return", "sbyte", "sealed", "short", "sizeof", "stackalloc", "static", "string",
  "struct", "switch", "this", "throw", "true", "try", "typeof", "uint", "ulong", "unchecked", "unsafe", "ushort",
  "using", "virtual", "void", "volatile", "while", "async", "await", "var", "dynamic", "value", "yield", "global",
  "nameof", "when", "where", "get", "set", "add", "remove", "partial",
]);

/** Members every class has, which a property must not hide. */
var csObjectMembers: string[] = ["Equals", "GetHashCode", "GetType", "ToString", "MemberwiseClone", "Finalize", "ReferenceEquals"];

/** The elements of a host list (or a script array) as a script array. */
function csList<T>(list: HostList<T> | T[] | null | undefined): T[] {
  const out: T[] = [];
  if (list === null || list === undefined) return out;
  const n = Number(list.length) || 0;
  for (let i = 0; i < n; i++) {
    const v = list[i];
    if (v !== undefined && v !== null) out.push(v);
  }
  return out;
}

var csPascalCache: Map<string, string> = new Map();

/** A public C# identifier for a name of the document: ASCII letters, digits and "_". */
function csPascal(name: string, fallback: string = "Value"): string {
  const key = String(name) + "\u0000" + fallback;
  let out = csPascalCache.get(key);
  if (out !== undefined) return out;
  let s = String(caser().ToPascal(sanitizeName(String(name)))).replace(/[^A-Za-z0-9_]/g, "");
  s = s.replace(/^_+/, "");
  if (s === "") s = fallback;
  if (/^[0-9]/.test(s)) s = fallback + s;
  s = s.charAt(0).toUpperCase() + s.slice(1);
  csPascalCache.set(key, s);
  return s;
}

/** A local C# identifier for a name of the document. */
function csCamel(name: string, fallback: string = "value"): string {
  let s = String(caser().ToCamel(sanitizeName(String(name)))).replace(/[^A-Za-z0-9_]/g, "");
  s = s.replace(/^_+/, "");
  if (s === "") s = fallback;
  if (/^[0-9]/.test(s)) s = fallback + s;
  s = s.charAt(0).toLowerCase() + s.slice(1);
  return csKeywords.has(s) ? "@" + s : s;
}

/**
 * A unique name: `name`, else `name` with the first free number from 2 on. Names are compared
 * without regard to case, so that the files named after them stay apart on every file system.
 */
function csUnique(name: string, taken: Set<string>): string {
  let out = name;
  for (let i = 2; taken.has(out.toLowerCase()); i++) out = name + i;
  taken.add(out.toLowerCase());
  return out;
}

/** A set of taken names for csUnique, seeded with `names`. */
function csTaken(names: string[] = []): Set<string> {
  return new Set(names.map((n) => n.toLowerCase()));
}

/** A text as a C# regular string literal: every character survives, nothing else is read. */
function csString(text: string): string {
  const s = String(text);
  let out = '"';
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    const ch = s.charAt(i);
    if (ch === '"') out += '\\"';
    else if (ch === "\\") out += "\\\\";
    else if (ch === "\n") out += "\\n";
    else if (ch === "\r") out += "\\r";
    else if (ch === "\t") out += "\\t";
    else if (c < 0x20 || c === 0x7f || (c >= 0x80 && c <= 0x9f) || c === 0x2028 || c === 0x2029 || c === 0x85 || c === 0xfeff) {
      out += "\\u" + ("0000" + c.toString(16)).slice(-4);
    } else if (c >= 0xd800 && c <= 0xdfff) {
      const next = i + 1 < s.length ? s.charCodeAt(i + 1) : 0;
      if (c < 0xdc00 && next >= 0xdc00 && next <= 0xdfff) {
        out += "\\u" + c.toString(16) + "\\u" + next.toString(16);
        i++;
      } else {
        out += "\\uFFFD";
      }
    } else out += ch;
  }
  return out + '"';
}

/** A finite number as a C# literal of the given suffix ("L", "D", "F", "M" or ""). */
function csNumber(n: number, suffix: string): string {
  let s = String(n);
  if (!/^-?[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?$/.test(s)) s = "0";
  if ((suffix === "M") && /[eE]/.test(s)) s = Number(n).toFixed(10).replace(/0+$/, "").replace(/\.$/, "");
  return s + suffix;
}

/** Text for XML documentation: line breaks plain, controls dropped, markup characters escaped. */
function csDocText(text: unknown): string {
  return String(text ?? "")
    .replace(/\r\n?|[\u2028\u2029\u0085]/g, "\n")
    .replace(/[\u0000-\u0008\u000b-\u001f\u007f\ufeff]/g, "")
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/\*\//g, "*&#47;");
}

/** "///" lines of an XML element holding `text` (already plain), each starting with `indent`. */
function csDocLines(element: string, text: string, indent: string, attrs: string = ""): string {
  const s = csDocText(text).trim();
  if (s === "") return "";
  const lines = s.split("\n").map((l) => l.replace(/\s+$/, ""));
  const open = `<${element}${attrs}>`;
  const close = `</${element}>`;
  if (lines.length === 1) return `${indent}/// ${open}${lines[0]}${close}\n`;
  return [`${indent}/// ${open}`, ...lines.map((l) => (l === "" ? `${indent}///` : `${indent}/// ${l}`)), `${indent}/// ${close}`].join("\n") + "\n";
}

/** The XML documentation of an AST comment record (summary, description, deprecation). */
function csDoc(comment: unknown, indent: string = "", extra: string[] = []): string {
  const c = (comment ?? null) as Record<string, unknown> | null;
  const parts: string[] = [];
  if (c !== null) {
    for (const key of ["Summary", "Description"]) {
      const t = String(c[key] ?? "").trim();
      if (t !== "" && parts.indexOf(t) < 0) parts.push(t);
    }
  }
  for (const e of extra) if (String(e).trim() !== "") parts.push(String(e).trim());
  let out = parts.length > 0 ? csDocLines("summary", parts.join("\n\n"), indent) : "";
  if (c !== null && c.Deprecated === true) {
    let d = "This will be removed in a future release.";
    const message = String(c.DeprecationMessage ?? "").trim().replace(/\s*\n\s*/g, " ");
    const replacement = String(c.DeprecationReplacement ?? "").trim().replace(/\s*\n\s*/g, " ");
    if (message !== "") d = message;
    if (replacement !== "") d += " Use " + replacement + " instead.";
    out += csDocLines("remarks", "Deprecated: " + d, indent);
    out += `${indent}[global::System.Obsolete(${csString(d)})]\n`;
  }
  return out;
}

/** A one-line summary for a generated member. */
function csSummary(text: string, indent: string = ""): string {
  return csDocLines("summary", text, indent);
}
