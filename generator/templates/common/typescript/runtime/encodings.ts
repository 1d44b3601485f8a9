// Serialisation of parameters by the OpenAPI parameter styles, and of request bodies.
//
// Values: undefined means "not given" (nothing is written); primitives are strings, numbers,
// booleans, bigints, dates (RFC 3339) and null (the empty text); arrays hold primitives;
// objects map names to primitives (undefined members are skipped).

import { isPlainObject, primitiveToString } from "./primitives.js";

export type PathStyle = "simple" | "label" | "matrix";
export type QueryStyle = "form" | "spaceDelimited" | "pipeDelimited" | "deepObject";

/** How a query parameter is written. */
export type QueryEncoding = { style?: QueryStyle; explode?: boolean; allowReserved?: boolean };

/** How a path parameter is written. */
export type PathEncoding = { style?: PathStyle; explode?: boolean };

const reservedChars = /[:/?[\]@!$&'()*+,;=]/;

/**
 * Percent-encodes text as RFC 3986 asks (everything but the unreserved characters). With
 * `allowReserved` the reserved characters stay as they are, except "#", which would end the URL.
 */
export function percentEncode(text: string, allowReserved = false): string {
  const strict = encodeURIComponent(text).replace(
    /[!'()*]/g,
    (c) => "%" + c.charCodeAt(0).toString(16).toUpperCase(),
  );
  if (!allowReserved) return strict;
  return strict.replace(/%[0-9A-F]{2}/g, (escape) => {
    const c = String.fromCharCode(parseInt(escape.slice(1), 16));
    return reservedChars.test(c) ? c : escape;
  });
}

function entries(value: Record<string, unknown>): [string, unknown][] {
  return Object.entries(value).filter(([, v]) => v !== undefined);
}

function items(value: readonly unknown[]): unknown[] {
  return value.filter((v) => v !== undefined);
}

/**
 * One path parameter in its style: simple "a,b", label ".a.b", matrix ";id=a;id=b" (with
 * explode) and so on; the result is already percent-encoded.
 */
export function encodePathParam(name: string, value: unknown, enc: PathEncoding = {}): string {
  const style = enc.style ?? "simple";
  const explode = enc.explode ?? false;
  const e = (v: unknown) => percentEncode(primitiveToString(v));
  if (value === undefined) return "";
  if (Array.isArray(value)) {
    const parts = items(value).map(e);
    switch (style) {
      case "simple":
        return parts.join(",");
      case "label":
        return "." + parts.join(explode ? "." : ",");
      case "matrix":
        return explode
          ? parts.map((p) => `;${percentEncode(name)}=${p}`).join("")
          : `;${percentEncode(name)}=${parts.join(",")}`;
    }
  }
  if (isPlainObject(value)) {
    const pairs = entries(value);
    const flat = pairs.flatMap(([k, v]) => [percentEncode(k), e(v)]).join(",");
    const kv = (sep: string) => pairs.map(([k, v]) => `${percentEncode(k)}=${e(v)}`).join(sep);
    switch (style) {
      case "simple":
        return explode ? kv(",") : flat;
      case "label":
        return "." + (explode ? kv(".") : flat);
      case "matrix":
        return explode ? ";" + kv(";") : `;${percentEncode(name)}=${flat}`;
    }
  }
  switch (style) {
    case "simple":
      return e(value);
    case "label":
      return "." + e(value);
    case "matrix":
      return `;${percentEncode(name)}=${e(value)}`;
  }
}

/**
 * Fills a path template ("/pets/{petId}") with encoded parameter values (from
 * `encodePathParam`); a placeholder without a value is refused.
 */
export function buildPath(template: string, encoded: Readonly<Record<string, string>>): string {
  return template.replace(/\{([^{}]+)\}/g, (_whole, name: string) => {
    const value = encoded[name];
    if (value === undefined) throw new TypeError(`path parameter ${name} has no value`);
    return value;
  });
}

/**
 * One query parameter as its "name=value" pieces (not yet joined with "&"): form, space- and
 * pipe-delimited arrays and objects, and deepObject "name[key]=value".
 */
export function encodeQueryParam(name: string, value: unknown, enc: QueryEncoding = {}): string[] {
  const style = enc.style ?? "form";
  const explode = enc.explode ?? style === "form";
  const reserved = enc.allowReserved ?? false;
  const e = (v: unknown) => percentEncode(primitiveToString(v), reserved);
  const n = percentEncode(name);
  if (value === undefined) return [];
  if (Array.isArray(value)) {
    const parts = items(value).map(e);
    if (parts.length === 0) return [];
    if (explode || style === "deepObject") return parts.map((p) => `${n}=${p}`);
    const sep = style === "spaceDelimited" ? "%20" : style === "pipeDelimited" ? "|" : ",";
    return [`${n}=${parts.join(sep)}`];
  }
  if (isPlainObject(value)) {
    const pairs = entries(value);
    if (pairs.length === 0) return [];
    if (style === "deepObject") {
      return pairs.map(([k, v]) => `${n}[${percentEncode(k)}]=${e(v)}`);
    }
    if (explode) return pairs.map(([k, v]) => `${percentEncode(k)}=${e(v)}`);
    const sep = style === "spaceDelimited" ? "%20" : style === "pipeDelimited" ? "|" : ",";
    return [`${n}=${pairs.flatMap(([k, v]) => [percentEncode(k), e(v)]).join(sep)}`];
  }
  return [`${n}=${e(value)}`];
}

/** Joins query pieces into a query text without the leading "?" (empty when there are none). */
export function joinQuery(pieces: readonly string[]): string {
  return pieces.join("&");
}

/**
 * A header parameter in the simple style ("a,b"; objects "k,v" or, with explode, "k=v"), or
 * undefined when there is no value. Header values are not percent-encoded.
 */
export function encodeHeaderParam(value: unknown, explode = false): string | undefined {
  if (value === undefined) return undefined;
  if (Array.isArray(value)) return items(value).map(primitiveToString).join(",");
  if (isPlainObject(value)) {
    const pairs = entries(value);
    return explode
      ? pairs.map(([k, v]) => `${k}=${primitiveToString(v)}`).join(",")
      : pairs.flatMap(([k, v]) => [k, primitiveToString(v)]).join(",");
  }
  return primitiveToString(value);
}

/**
 * A cookie parameter in the form style as its "name=value" pieces (joined with "; " into the
 * Cookie header by the request path); explode writes one piece per array item or member.
 */
export function encodeCookieParam(name: string, value: unknown, explode = true): string[] {
  const e = (v: unknown) => percentEncode(primitiveToString(v));
  const n = percentEncode(name);
  if (value === undefined) return [];
  if (Array.isArray(value)) {
    const parts = items(value).map(e);
    if (parts.length === 0) return [];
    return explode ? parts.map((p) => `${n}=${p}`) : [`${n}=${parts.join(",")}`];
  }
  if (isPlainObject(value)) {
    const pairs = entries(value);
    if (pairs.length === 0) return [];
    return explode
      ? pairs.map(([k, v]) => `${percentEncode(k)}=${e(v)}`)
      : [`${n}=${pairs.flatMap(([k, v]) => [percentEncode(k), e(v)]).join(",")}`];
  }
  return [`${n}=${e(value)}`];
}

/** A JSON request body. */
export function encodeJSON(value: unknown): string {
  return JSON.stringify(value);
}

/** The style of a form body's field that is not written in the plain form style. */
export type FormFieldStyle = { style: "deepObject" | "spaceDelimited" | "pipeDelimited"; explode: boolean };

/**
 * An application/x-www-form-urlencoded body of the given fields: arrays repeat the field,
 * objects are written as JSON text unless `explode` spreads their members into fields. A field
 * of `styles` is written by its style instead: deepObject as "name[key]=value" (nested objects
 * and arrays as further brackets, array items by index), the delimited styles as one value
 * joined by a space or "|" unless exploded.
 */
export function encodeFormBody(
  fields: Readonly<Record<string, unknown>>,
  styles: Readonly<Record<string, FormFieldStyle>> = {},
  explode = true,
): string {
  const pieces: string[] = [];
  const add = (name: string, v: unknown) => {
    pieces.push(`${formEscape(name)}=${formEscape(primitiveToString(v))}`);
  };
  const deep = (name: string, v: unknown) => {
    if (Array.isArray(v)) items(v).forEach((item, i) => deep(`${name}[${i}]`, item));
    else if (isPlainObject(v)) for (const [k, member] of entries(v)) deep(`${name}[${k}]`, member);
    else if (v !== undefined) add(name, v);
  };
  for (const [name, value] of entries(fields)) {
    const styled = Object.prototype.hasOwnProperty.call(styles, name) ? styles[name] : undefined;
    if (styled !== undefined && styled.style === "deepObject") {
      deep(name, value);
    } else if (styled !== undefined && (Array.isArray(value) || isPlainObject(value))) {
      const list = Array.isArray(value) ? items(value) : entries(value as Record<string, unknown>).flat();
      if (styled.explode && Array.isArray(value)) for (const item of list) add(name, item);
      else if (styled.explode) for (const [k, v] of entries(value as Record<string, unknown>)) add(k, v);
      else {
        const sep = styled.style === "spaceDelimited" ? " " : "|";
        add(name, list.map(primitiveToString).join(sep));
      }
    } else if (Array.isArray(value)) {
      if (explode) for (const item of items(value)) add(name, item);
      else add(name, items(value).map(primitiveToString).join(","));
    } else if (isPlainObject(value)) {
      if (explode) for (const [k, v] of entries(value)) add(k, v);
      else add(name, JSON.stringify(value));
    } else {
      add(name, value);
    }
  }
  return pieces.join("&");
}

function formEscape(text: string): string {
  return percentEncode(text).replace(/%20/g, "+");
}

/** A file part of a multipart body. */
export type FilePart = { content: Blob | Uint8Array | string; fileName: string; contentType?: string };

function isFilePart(value: unknown): value is FilePart {
  return isPlainObject(value) && "content" in value && typeof value["fileName"] === "string";
}

function toBlob(content: Blob | Uint8Array | string, contentType?: string): Blob {
  if (content instanceof Blob) return content;
  const options = contentType ? { type: contentType } : {};
  if (typeof content === "string") return new Blob([content], options);
  const copy = new Uint8Array(content.length);
  copy.set(content);
  return new Blob([copy.buffer], options);
}

/**
 * A multipart/form-data body: files (`FilePart` or `Blob`) as file parts, arrays as repeated
 * parts, objects as JSON text, primitives as text.
 */
export function encodeMultipart(fields: Readonly<Record<string, unknown>>): FormData {
  const form = new FormData();
  const add = (name: string, v: unknown) => {
    if (isFilePart(v)) form.append(name, toBlob(v.content, v.contentType), v.fileName);
    else if (v instanceof Blob) form.append(name, v, name);
    else if (v instanceof Uint8Array) form.append(name, toBlob(v), name);
    else if (isPlainObject(v)) form.append(name, JSON.stringify(v));
    else form.append(name, primitiveToString(v));
  };
  for (const [name, value] of entries(fields)) {
    if (Array.isArray(value)) for (const item of items(value)) add(name, item);
    else add(name, value);
  }
  return form;
}
