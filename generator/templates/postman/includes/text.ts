// Texts of the document as the collection carries them, and the collection's name-based ids.
//
// A collection is JSON data that its client reads in three ways, and document text reaches each
// only in a form that keeps it text:
//  - where the client substitutes variables (URLs, headers, bodies, authentication fields) an
//    opening "{{" of the document is written so that the client does not take it for one of
//    its variables: percent-encoded in URLs, as a JSON escape inside JSON bodies, and as "{ {"
//    in headers, form fields and text bodies (which have no escape, and headers take ASCII);
//  - names of folders and requests, which the client shows, have the "{{" broken by an
//    invisible U+200B;
//  - descriptions are Markdown, where "\{" shows a brace;
//  - event scripts hold document text only as JSON-encoded JavaScript string literals, with the
//    characters that could end a script element or a line escaped (`pmJSLiteral`).
// Every file is one value written by JSON.stringify, never text joined into JSON.

/** Text whose "{{" the client would read as the start of a variable, in a neutral form. */
function pmPlain(text: unknown): string {
  const s = String(text ?? "");
  return s.indexOf("{{") < 0 ? s : s.split("{{").join("{\u200b{");
}

/** Text the client sends in a header, form field or text body: "{{" written "{ {". */
function pmSent(text: unknown): string {
  const s = String(text ?? "");
  return s.indexOf("{{") < 0 ? s : s.split("{{").join("{ {");
}

/** A URL part (path segment, query key or value): "{" and "}" of a "{{" percent-encoded. */
function pmURLText(text: unknown): string {
  const s = String(text ?? "");
  return s.indexOf("{{") < 0 ? s : s.replace(/\{/g, "%7B").replace(/\}/g, "%7D");
}

/**
 * A JSON text (JSON.stringify output) whose strings may hold "{{": JSON can only have "{{"
 * inside a string, where "\u007b" reads back as the same brace.
 */
function pmJSONText(json: string): string {
  return json.indexOf("{{") < 0 ? json : json.split("{{").join("\\u007b\\u007b");
}

/** Markdown text of the document for a description: "{{" shown as braces, never a variable. */
function pmMarkdown(text: unknown): string {
  const s = String(text ?? "").replace(/\r\n?/g, "\n");
  return s.indexOf("{{") < 0 ? s : s.split("{{").join("\\{\\{");
}

/**
 * A JavaScript string literal of the text for an event script: JSON-encoded, with "<", ">" and
 * "&" (an HTML script element's end), and U+2028 and U+2029 (line ends for older engines)
 * escaped.
 */
function pmJSLiteral(value: unknown): string {
  return JSON.stringify(String(value ?? "")).replace(/[<>&\u2028\u2029]/g, (c) =>
    "\\u" + ("0000" + c.charCodeAt(0).toString(16)).slice(-4));
}

/** A JavaScript literal of a JSON value (a list of statuses), escaped as `pmJSLiteral` does. */
function pmJSValue(value: unknown): string {
  return JSON.stringify(value === undefined ? null : value).replace(/[<>&\u2028\u2029]/g, (c) =>
    "\\u" + ("0000" + c.charCodeAt(0).toString(16)).slice(-4));
}

/** Whether a text is an HTTP token, the form of a header name. */
function pmIsToken(text: unknown): boolean {
  return /^[!#$%&'*+.^_`|~0-9A-Za-z-]+$/.test(String(text ?? ""));
}

// ---- name-based ids

/** The UTF-8 bytes of a text; a lone surrogate counts as U+FFFD. */
function pmUTF8(text: string): number[] {
  const out: number[] = [];
  for (let i = 0; i < text.length; i++) {
    let c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        c = 0x10000 + ((c - 0xd800) << 10) + (next - 0xdc00);
        i++;
      } else {
        c = 0xfffd;
      }
    } else if (c >= 0xd800 && c <= 0xdfff) {
      c = 0xfffd;
    }
    if (c < 0x80) out.push(c);
    else if (c < 0x800) out.push(0xc0 | (c >> 6), 0x80 | (c & 0x3f));
    else if (c < 0x10000) out.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 0x3f), 0x80 | (c & 0x3f));
    else out.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 0x3f), 0x80 | ((c >> 6) & 0x3f), 0x80 | (c & 0x3f));
  }
  return out;
}

/** The SHA-1 digest of bytes, as 20 bytes. */
function pmSHA1Bytes(input: number[]): number[] {
  const bytes = input.slice();
  const bitLength = bytes.length * 8;
  bytes.push(0x80);
  while (bytes.length % 64 !== 56) bytes.push(0);
  const high = Math.floor(bitLength / 0x100000000);
  for (const word of [high, bitLength >>> 0]) {
    bytes.push((word >>> 24) & 0xff, (word >>> 16) & 0xff, (word >>> 8) & 0xff, word & 0xff);
  }
  let h0 = 0x67452301, h1 = 0xefcdab89, h2 = 0x98badcfe, h3 = 0x10325476, h4 = 0xc3d2e1f0;
  const w = new Array<number>(80);
  const rotl = (x: number, n: number) => (x << n) | (x >>> (32 - n));
  for (let chunk = 0; chunk < bytes.length; chunk += 64) {
    for (let i = 0; i < 16; i++) {
      const at = chunk + i * 4;
      w[i] = ((bytes[at] as number) << 24) | ((bytes[at + 1] as number) << 16) | ((bytes[at + 2] as number) << 8) |
        (bytes[at + 3] as number);
    }
    for (let i = 16; i < 80; i++) w[i] = rotl((w[i - 3] as number) ^ (w[i - 8] as number) ^ (w[i - 14] as number) ^ (w[i - 16] as number), 1);
    let a = h0, b = h1, c = h2, d = h3, e = h4;
    for (let i = 0; i < 80; i++) {
      let f: number, k: number;
      if (i < 20) { f = (b & c) | (~b & d); k = 0x5a827999; }
      else if (i < 40) { f = b ^ c ^ d; k = 0x6ed9eba1; }
      else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8f1bbcdc; }
      else { f = b ^ c ^ d; k = 0xca62c1d6; }
      const t = (rotl(a, 5) + f + e + k + (w[i] as number)) | 0;
      e = d; d = c; c = rotl(b, 30); b = a; a = t;
    }
    h0 = (h0 + a) | 0; h1 = (h1 + b) | 0; h2 = (h2 + c) | 0; h3 = (h3 + d) | 0; h4 = (h4 + e) | 0;
  }
  const out: number[] = [];
  for (const h of [h0, h1, h2, h3, h4]) out.push((h >>> 24) & 0xff, (h >>> 16) & 0xff, (h >>> 8) & 0xff, h & 0xff);
  return out;
}

/** The namespace of the collection's ids (a name-based UUID of its own). */
const pmIDNamespace = "3f1c9a52-7d0e-5b8a-9e64-2c5d8b1f0a47";

/**
 * A name-based UUID (version 5) of `name` in the collection's namespace: the same name gives
 * the same id in every generation.
 */
function pmUUID(name: string): string {
  const ns: number[] = [];
  const hex = pmIDNamespace.replace(/-/g, "");
  for (let i = 0; i < 32; i += 2) ns.push(parseInt(hex.slice(i, i + 2), 16));
  const d = pmSHA1Bytes(ns.concat(pmUTF8(name))).slice(0, 16);
  d[6] = ((d[6] as number) & 0x0f) | 0x50;
  d[8] = ((d[8] as number) & 0x3f) | 0x80;
  const h = d.map((b) => ("0" + b.toString(16)).slice(-2)).join("");
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20, 32)}`;
}
