// Java names, literals and comments for the Java target's scripts.
//
//   jvPascal(name)          a type name from a name of the document
//   jvCamel(name)           a field, method or variable name (never a keyword or a literal)
//   jvConstant(name)        an UPPER_SNAKE constant name
//   jvString(text)          a Java string literal: every character survives, nothing else is read
//   jvDoc(text, indent)     a Javadoc comment ("*/" broken, "\u" escaped, "@" and "<" made plain)
//
// Names from the document reach generated code only through these: the sanitiser keeps
// letters, digits and "_", the casing turns them into Java identifiers, and every text that is
// not a name becomes a string literal or a comment. javac reads \u escapes before it lexes a
// file, anywhere in it, so no backslash followed by "u" is ever written from outside input.
//
// The file declares only functions and `var`s, so that it may be loaded more than once.

/** The reserved words and literals of Java (the contextual ones too, and "_"). */
var jvKeywords: Set<string> = new Set([
  "abstract", "assert", "boolean", "break", "byte", "case", "catch", "char", "class", "const", "continue",
  "default", "do", "double", "else", "enum", "extends", "final", "finally", "float", "for", "goto", "if",
  "implements", "import", "instanceof", "int", "interface", "long", "native", "new", "package", "private",
  "protected", "public", "return", "short", "static", "strictfp", "super", "switch", "synchronized", "this",
  "throw", "throws", "transient", "try", "void", "volatile", "while", "true", "false", "null", "var", "record",
  "yield", "sealed", "permits", "non-sealed", "_", "exports", "module", "open", "opens", "provides", "requires",
  "to", "transitive", "uses", "with",
]);

/**
 * Simple names the generated files use for types of the JDK, Jackson and the SDK's runtime:
 * no generated type may take one, so that every file can import them all and refer to every
 * type by its simple name.
 */
var jvReservedTypes: Set<string> = new Set([
  "Object", "String", "Integer", "Long", "Double", "Float", "Boolean", "Byte", "Short", "Character", "Number",
  "Void", "Class", "Enum", "Record", "Override", "Deprecated", "SuppressWarnings", "FunctionalInterface",
  "SafeVarargs", "Exception", "RuntimeException", "Error", "Throwable", "Thread", "System", "Math", "Iterable",
  "Comparable", "Runnable", "StringBuilder", "IllegalArgumentException", "IllegalStateException",
  "NullPointerException", "InterruptedException", "Cloneable", "Process", "Runtime", "Package", "Module",
  "List", "Map", "Set", "Optional", "Objects", "Arrays", "ArrayList", "LinkedHashMap", "Collections",
  "Iterator", "Function", "Supplier", "BigDecimal", "BigInteger", "LocalDate", "OffsetDateTime", "Duration",
  "InputStream", "IOException", "UncheckedIOException", "URI", "HttpRequest", "HttpResponse", "HttpHeaders",
  "JsonNode", "ObjectNode", "Codec", "Codecs", "JsonNullable", "JsonMismatchException", "Params",
  "RequestBody", "Multipart", "RetryConfig", "Retries", "Security", "RequestOptions", "Responses", "Servers",
  "HTTPClient", "SDKError", "Pages", "OffsetTracker", "PageTracker", "CursorTracker", "ProgressTrackerStrategy",
  "SDKConfiguration", "Builder", "Fetch", "Input", "TokenCache", "Server", "Variable",
]);

/** Member names every model has (or inherits) besides its fields. */
var jvModelMembers: Set<string> = new Set([
  "builder", "toBuilder", "build", "toJson", "fromJson", "toString", "equals", "hashCode", "getClass", "notify",
  "notifyAll", "wait", "clone", "finalize", "getMessage", "getLocalizedMessage", "getCause", "initCause",
  "printStackTrace", "fillInStackTrace", "getStackTrace", "setStackTrace", "addSuppressed", "getSuppressed",
  "value", "java", "javax", "com", "org", "net", "withResponse", "httpStatusCode", "httpHeaders", "httpBody",
]);

function jvList<T>(list: HostList<T> | T[] | null | undefined): T[] {
  const out: T[] = [];
  if (list === null || list === undefined) return out;
  const n = Number(list.length) || 0;
  for (let i = 0; i < n; i++) {
    const v = list[i];
    if (v !== undefined && v !== null) out.push(v);
  }
  return out;
}

var jvPascalCache: Map<string, string> = new Map();

/** A type name from a name of the document: ASCII letters and digits, starting upper case. */
function jvPascal(name: string, fallback: string = "Value"): string {
  const key = String(name) + "\u0000" + fallback;
  let out = jvPascalCache.get(key);
  if (out !== undefined) return out;
  let s = String(caser().ToPascal(sanitizeName(String(name)))).replace(/[^A-Za-z0-9]/g, "");
  if (s === "") s = fallback;
  if (/^[0-9]/.test(s)) s = fallback + s;
  s = s.charAt(0).toUpperCase() + s.slice(1);
  jvPascalCache.set(key, s);
  return s;
}

/** A member or variable name: lower camel case, never a keyword or a member every model has. */
function jvCamel(name: string, fallback: string = "value"): string {
  let s = String(caser().ToCamel(sanitizeName(String(name)))).replace(/[^A-Za-z0-9]/g, "");
  if (s === "") s = fallback;
  if (/^[0-9]/.test(s)) s = fallback + s;
  s = s.charAt(0).toLowerCase() + s.slice(1);
  if (jvKeywords.has(s) || jvModelMembers.has(s)) s = s + "Value";
  return s;
}

/** An UPPER_SNAKE constant name. */
function jvConstant(name: string, fallback: string = "VALUE"): string {
  let s = String(caser().ToSNAKE(sanitizeName(String(name)))).replace(/[^A-Za-z0-9_]/g, "").replace(/^_+|_+$/g, "");
  if (s === "") s = fallback;
  if (/^[0-9]/.test(s)) s = fallback + "_" + s;
  s = s.toUpperCase();
  if (s === "CODEC" || s === "KNOWN") s = s + "_VALUE";
  return s;
}

/** A unique name: `name`, else `name` with the first free number from 2 on. */
function jvUnique(name: string, taken: Set<string>): string {
  let out = name;
  for (let i = 2; taken.has(out); i++) out = name + i;
  taken.add(out);
  return out;
}

/** A text as a Java string literal; outside ASCII printable every character is a \u escape. */
function jvString(text: string): string {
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
    else if (c < 0x20 || c >= 0x7f) out += "\\u" + ("0000" + c.toString(16)).slice(-4);
    else out += ch;
  }
  return out + '"';
}

/** Text for a comment: line breaks plain, "*\/" broken, backslashes doubled into a harmless form. */
function jvCommentText(text: unknown): string {
  return String(text ?? "")
    .replace(/\r\n?|[\u2028\u2029\u0085]/g, "\n")
    .replace(/\\/g, "\\\\")
    .replace(/\*\//g, "*&#47;")
    .replace(/\/\*/g, "/&#42;")
    .replace(/@/g, "&#64;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/[\u0000-\u0008\u000b-\u001f\u007f\ufeff]/g, "");
}

/** A Javadoc block for a text, each line starting with `indent`; "" for no text. */
function jvDoc(text: unknown, indent: string = "", extra: string[] = []): string {
  const parts: string[] = [];
  const s = jvCommentText(text).trim();
  if (s !== "") parts.push(s);
  for (const e of extra) if (e !== "") parts.push(e);
  if (parts.length === 0) return "";
  const lines = parts.join("\n\n").split("\n").map((l) => l.replace(/\s+$/, ""));
  return indent + "/**\n" + lines.map((l) => (l === "" ? indent + " *" : indent + " * " + l)).join("\n") + "\n" + indent + " */\n";
}

/** The Javadoc of an AST comment record (summary, description, deprecation). */
function jvDocComment(comment: unknown, indent: string = ""): string {
  const c = (comment ?? null) as Record<string, unknown> | null;
  const parts: string[] = [];
  if (c !== null) {
    for (const key of ["Summary", "Description"]) {
      const t = jvCommentText(c[key]).trim();
      if (t !== "" && parts.indexOf(t) < 0) parts.push(t);
    }
    if (c.Deprecated === true) {
      let d = "@deprecated this will be removed in a future release.";
      const message = jvCommentText(c.DeprecationMessage).trim().replace(/\s*\n\s*/g, " ");
      const replacement = jvCommentText(c.DeprecationReplacement).trim().replace(/\s*\n\s*/g, " ");
      if (message !== "") d = "@deprecated " + message;
      if (replacement !== "") d += " Use " + replacement + " instead.";
      parts.push(d);
    }
  }
  if (parts.length === 0) return "";
  return jvDoc("", indent, parts);
}

/** Whether an AST comment marks the thing deprecated. */
function jvDeprecated(comment: unknown): boolean {
  const c = (comment ?? null) as Record<string, unknown> | null;
  return c !== null && c.Deprecated === true;
}
