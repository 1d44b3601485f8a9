// Go names, literals, comments and imports for the scripts of the Go targets.
//
//   goPascal(name)          an exported identifier from a name of the document
//   goCamel(name)           an unexported identifier (never a keyword, a predeclared name or a
//                           package the generated code imports)
//   goString(text)          a Go string literal ("..." with escapes; never a raw string)
//   goComment(text, indent) "//" lines for a documentation text ("*/" broken, line breaks plain)
//   goImports()             the imports of one generated file, with aliases where names clash
//
// Names from the document reach generated code only through these: the sanitiser keeps
// letters, digits and "_", the casing turns them into Go identifiers, and every text that is
// not a name becomes a string literal or a comment.

/** The Go keywords. */
var goKeywords: Set<string> = new Set([
  "break", "case", "chan", "const", "continue", "default", "defer", "else", "fallthrough", "for", "func", "go",
  "goto", "if", "import", "interface", "map", "package", "range", "return", "select", "struct", "switch", "type",
  "var",
]);

/** The predeclared names of the universe block. */
var goPredeclared: Set<string> = new Set([
  "any", "append", "bool", "byte", "cap", "clear", "close", "comparable", "complex", "complex64", "complex128",
  "copy", "delete", "error", "false", "float32", "float64", "imag", "int", "int8", "int16", "int32", "int64",
  "iota", "len", "make", "max", "min", "new", "nil", "panic", "print", "println", "real", "recover", "rune",
  "string", "true", "uint", "uint8", "uint16", "uint32", "uint64", "uintptr",
]);

/** The packages the generated code imports under their own names. */
var goPackageNames: Set<string> = new Set([
  "bytes", "context", "errors", "fmt", "http", "io", "json", "big", "math", "multipart", "strconv", "strings",
  "time", "url", "utils", "types", "components", "operations", "apierrors", "sync", "rand", "reflect", "sort",
  "base64", "textproto",
]);

/** The elements of a host list (or a script array) as a script array. */
function goList<T>(list: HostList<T> | T[] | null | undefined): T[] {
  const out: T[] = [];
  if (list === null || list === undefined) return out;
  const n = Number(list.length) || 0;
  for (let i = 0; i < n; i++) {
    const v = list[i];
    if (v !== undefined && v !== null) out.push(v);
  }
  return out;
}

var goPascalCache: Map<string, string> = new Map();

/** An exported Go identifier for a name of the document: ASCII letters, digits and "_". */
function goPascal(name: string, fallback: string = "Value"): string {
  const key = String(name) + "\u0000" + fallback;
  let out = goPascalCache.get(key);
  if (out !== undefined) return out;
  let s = String(caser().ToGoPascal(sanitizeName(String(name)))).replace(/[^A-Za-z0-9_]/g, "");
  s = s.replace(/^_+/, "");
  if (s === "") s = fallback;
  if (/^[0-9]/.test(s)) s = fallback + s;
  s = s.charAt(0).toUpperCase() + s.slice(1);
  goPascalCache.set(key, s);
  return s;
}

/** Whether an unexported name would clash with the language or an imported package. */
function goIsReservedLocal(name: string): boolean {
  return goKeywords.has(name) || goPredeclared.has(name) || goPackageNames.has(name);
}

/** An unexported Go identifier for a name of the document. */
function goCamel(name: string, fallback: string = "value"): string {
  let s = String(caser().ToGoCamel(sanitizeName(String(name)))).replace(/[^A-Za-z0-9_]/g, "");
  s = s.replace(/^_+/, "");
  if (s === "") s = fallback;
  if (/^[0-9]/.test(s)) s = fallback + s;
  s = s.charAt(0).toLowerCase() + s.slice(1);
  if (goIsReservedLocal(s)) s = s + "Value";
  return s;
}

/** A unique name: `name`, else `name` with the first free number from 2 on. */
function goUnique(name: string, taken: Set<string>): string {
  let out = name;
  for (let i = 2; taken.has(out); i++) out = name + i;
  taken.add(out);
  return out;
}

/** A text as a Go interpreted string literal: every character survives, nothing else is read. */
function goString(text: string): string {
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
    else if (c < 0x20 || c === 0x7f) out += "\\x" + (c < 16 ? "0" : "") + c.toString(16);
    else if (c >= 0xd800 && c <= 0xdfff) {
      const next = i + 1 < s.length ? s.charCodeAt(i + 1) : 0;
      if (c < 0xdc00 && next >= 0xdc00 && next <= 0xdfff) {
        const cp = 0x10000 + ((c - 0xd800) << 10) + (next - 0xdc00);
        out += "\\U" + ("00000000" + cp.toString(16)).slice(-8);
        i++;
      } else {
        out += "\\uFFFD";
      }
    } else if (c === 0x2028 || c === 0x2029 || c === 0xfeff) out += "\\u" + c.toString(16);
    else out += ch;
  }
  return out + '"';
}

/** Text for a line comment: line breaks of any kind made plain, "*\/" broken, controls dropped. */
function goCommentText(text: unknown): string {
  return String(text ?? "")
    .replace(/\r\n?|[\u2028\u2029\u0085]/g, "\n")
    .replace(/\*\//g, "* /")
    .replace(/[\u0000-\u0008\u000b-\u001f\u007f\ufeff]/g, "");
}

/** "//" lines for a text, each line starting with `indent`; "" for no text. */
function goComment(text: unknown, indent: string = ""): string {
  const s = goCommentText(text).trim();
  if (s === "") return "";
  return s.split("\n").map((l) => {
    const line = l.replace(/\s+$/, "");
    return line === "" ? indent + "//" : indent + "// " + line;
  }).join("\n") + "\n";
}

/** The documentation comment of an AST comment record (summary, description, deprecation). */
function goDocComment(comment: unknown, indent: string = "", name: string = "", extra: string[] = []): string {
  const c = (comment ?? null) as Record<string, unknown> | null;
  const parts: string[] = [];
  if (c !== null) {
    for (const key of ["Summary", "Description"]) {
      const t = goCommentText(c[key]).trim();
      if (t !== "" && parts.indexOf(t) < 0) parts.push(t);
    }
  }
  for (const e of extra) {
    const t = goCommentText(e).trim();
    if (t !== "") parts.push(t);
  }
  if (parts.length > 0 && name !== "") parts[0] = name + " - " + parts[0];
  if (c !== null && c.Deprecated === true) {
    let d = "Deprecated: this will be removed in a future release.";
    const message = goCommentText(c.DeprecationMessage).trim().replace(/\s*\n\s*/g, " ");
    const replacement = goCommentText(c.DeprecationReplacement).trim().replace(/\s*\n\s*/g, " ");
    if (message !== "") d = "Deprecated: " + message;
    if (replacement !== "") d += " Use " + replacement + " instead.";
    parts.push(d);
  }
  if (parts.length === 0) return "";
  return goComment(parts.join("\n\n"), indent);
}

/** Go source with its comments, string and rune literals blanked out (to look for names). */
function goCodeOnly(code: string): string {
  const parts: string[] = [];
  const n = code.length;
  let from = 0;
  let i = 0;
  while (i < n) {
    const c = code.charCodeAt(i);
    let end = -1;
    if (c === 47 /* / */ && code.charCodeAt(i + 1) === 47) {
      end = code.indexOf("\n", i);
      if (end < 0) end = n;
    } else if (c === 47 && code.charCodeAt(i + 1) === 42 /* * */) {
      end = code.indexOf("*/", i + 2);
      end = end < 0 ? n : end + 2;
    } else if (c === 34 /* " */ || c === 39 /* ' */) {
      end = i + 1;
      while (end < n && code.charCodeAt(end) !== c && code.charCodeAt(end) !== 10) end += code.charCodeAt(end) === 92 ? 2 : 1;
      end = Math.min(n, end + 1);
    } else if (c === 96 /* ` */) {
      end = code.indexOf("`", i + 1);
      end = end < 0 ? n : end + 1;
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

/** The imports of one Go file. */
interface GoImports {
  /** The local name of the standard library package at `path`. */
  use(path: string, preferred?: string): string;
  /** The local name of a package of the generated module (`path` is its full import path). */
  own(path: string, preferred?: string): string;
  /** The import block ("" when nothing is imported); with `code`, only the packages it uses. */
  render(code?: string): string;
}

function goImports(): GoImports {
  const byPath = new Map<string, string>();
  const owned = new Set<string>();
  const taken = new Set<string>();
  const self: GoImports = {
    use(path: string, preferred?: string): string {
      const known = byPath.get(path);
      if (known !== undefined) return known;
      const last = path.split("/").pop() ?? "pkg";
      const local = goUnique(preferred ?? last, taken);
      byPath.set(path, local);
      return local;
    },
    own(path: string, preferred?: string): string {
      owned.add(path);
      return self.use(path, preferred);
    },
    render(code?: string): string {
      const plain = code === undefined ? undefined : goCodeOnly(code);
      const std: string[] = [];
      const own: string[] = [];
      for (const path of Array.from(byPath.keys()).sort()) {
        const local = byPath.get(path) ?? "";
        if (plain !== undefined && !new RegExp("(^|[^A-Za-z0-9_.])" + local + "\\.").test(plain)) continue;
        const last = path.split("/").pop() ?? "";
        const line = "\t" + (local === last ? "" : local + " ") + goString(path);
        if (owned.has(path)) own.push(line);
        else std.push(line);
      }
      if (std.length === 0 && own.length === 0) return "";
      const groups: string[] = [];
      if (std.length > 0) groups.push(std.join("\n"));
      if (own.length > 0) groups.push(own.join("\n"));
      return "import (\n" + groups.join("\n\n") + "\n)\n";
    },
  };
  return self;
}
