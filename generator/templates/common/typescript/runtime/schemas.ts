// Decoding and encoding of the SDK's models.
//
// Every model has a `<name>FromJSON(value, path)` that checks a parsed-JSON value and builds the
// typed value, and a `<name>ToJSON(value)` that gives the JSON-ready form back. They are made of
// the helpers below. A value that does not fit throws SDKValidationError with the path of the
// offending part ("$.pets[2].name") and the value itself.

import { SDKValidationError } from "./errors.js";

/** The path of the whole value. */
export const ROOT = "$";

/** The path of a property below `path`. */
export function pathKey(path: string, key: string): string {
  return /^[A-Za-z_$][A-Za-z0-9_$]*$/.test(key) ? `${path}.${key}` : `${path}[${JSON.stringify(key)}]`;
}

/** The path of an element below `path`. */
export function pathIndex(path: string, index: number): string {
  return `${path}[${index}]`;
}

function describe(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "an array";
  if (value instanceof Date) return "a date";
  switch (typeof value) {
    case "string":
      return "a string";
    case "number":
      return "a number";
    case "boolean":
      return "a boolean";
    case "undefined":
      return "nothing";
    case "bigint":
      return "a big integer";
    default:
      return "an object";
  }
}

/** Throws the validation error for `value` at `path`. */
export function fail(path: string, expected: string, value: unknown): never {
  throw new SDKValidationError(`expected ${expected}, got ${describe(value)}`, value, path);
}

/** Whether the value is a plain JSON object (not null, not an array). */
export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date) &&
    !(value instanceof Uint8Array);
}

export function expectObject(value: unknown, path: string): Record<string, unknown> {
  if (!isObject(value)) fail(path, "an object", value);
  return value;
}

export function decodeString(value: unknown, path: string): string {
  if (typeof value !== "string") fail(path, "a string", value);
  return value;
}

export function decodeNumber(value: unknown, path: string): number {
  if (typeof value !== "number" || !Number.isFinite(value)) fail(path, "a number", value);
  return value;
}

export function decodeInteger(value: unknown, path: string): number {
  if (typeof value !== "number" || !Number.isInteger(value)) fail(path, "an integer", value);
  return value;
}

export function decodeBoolean(value: unknown, path: string): boolean {
  if (typeof value !== "boolean") fail(path, "a boolean", value);
  return value;
}

/** A big integer, written in JSON as an integer or as decimal text. */
export function decodeBigInt(value: unknown, path: string): bigint {
  if (typeof value === "bigint") return value;
  if (typeof value === "number" && Number.isInteger(value)) return BigInt(value);
  if (typeof value === "string" && /^-?[0-9]+$/.test(value)) return BigInt(value);
  return fail(path, "an integer", value);
}

export function encodeBigInt(value: bigint): string {
  return value.toString();
}

const dateTimePattern =
  /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$/;
const datePattern = /^(\d{4})-(\d{2})-(\d{2})$/;

function validDate(y: number, m: number, d: number): boolean {
  if (m < 1 || m > 12 || d < 1) return false;
  const days = new Date(Date.UTC(y, m, 0)).getUTCDate();
  return d <= days;
}

/** An RFC 3339 date-time text as a Date. */
export function decodeDateTime(value: unknown, path: string): Date {
  if (value instanceof Date) return value;
  if (typeof value !== "string") return fail(path, "an RFC 3339 date-time", value);
  const m = dateTimePattern.exec(value);
  if (m === null || !validDate(Number(m[1]), Number(m[2]), Number(m[3])) || Number(m[4]) > 23 ||
      Number(m[5]) > 59 || Number(m[6]) > 60) {
    return fail(path, "an RFC 3339 date-time", value);
  }
  const d = new Date(value.replace(" ", "T"));
  if (Number.isNaN(d.getTime())) return fail(path, "an RFC 3339 date-time", value);
  return d;
}

/** A Date as RFC 3339 text in UTC. */
export function encodeDateTime(value: Date): string {
  return value.toISOString();
}

/** An RFC 3339 full-date ("2024-02-29"), kept as text. */
export function decodeDate(value: unknown, path: string): string {
  if (typeof value !== "string") return fail(path, "an RFC 3339 date", value);
  const m = datePattern.exec(value);
  if (m === null || !validDate(Number(m[1]), Number(m[2]), Number(m[3]))) {
    return fail(path, "an RFC 3339 date", value);
  }
  return value;
}

const base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/** Base64 text (standard or URL alphabet, padding optional) as bytes. */
export function decodeBytes(value: unknown, path: string): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (typeof value !== "string") return fail(path, "base64 text", value);
  const text = value.replace(/-/g, "+").replace(/_/g, "/").replace(/=+$/, "");
  if (!/^[A-Za-z0-9+/]*$/.test(text) || text.length % 4 === 1) return fail(path, "base64 text", value);
  const out = new Uint8Array(Math.floor((text.length * 3) / 4));
  let bits = 0;
  let count = 0;
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    bits = (bits << 6) | base64Alphabet.indexOf(text.charAt(i));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out[n++] = (bits >> count) & 0xff;
    }
  }
  return out.subarray(0, n);
}

/** Bytes as standard base64 text with padding. */
export function encodeBytes(value: Uint8Array): string {
  let out = "";
  for (let i = 0; i < value.length; i += 3) {
    const a = value[i] ?? 0;
    const b = value[i + 1] ?? 0;
    const c = value[i + 2] ?? 0;
    const n = (a << 16) | (b << 8) | c;
    out += base64Alphabet.charAt((n >> 18) & 63) + base64Alphabet.charAt((n >> 12) & 63);
    out += i + 1 < value.length ? base64Alphabet.charAt((n >> 6) & 63) : "=";
    out += i + 2 < value.length ? base64Alphabet.charAt(n & 63) : "=";
  }
  return out;
}

/** Binary content as the SDK takes it: a Blob (a File too), a byte stream or bytes. */
export type Binary = Blob | ReadableStream<Uint8Array> | Uint8Array;

/** Binary content (text is taken as its UTF-8 bytes). */
export function decodeBinary(value: unknown, path: string): Binary {
  if (value instanceof Uint8Array) return value;
  if (typeof Blob !== "undefined" && value instanceof Blob) return value;
  if (typeof ReadableStream !== "undefined" && value instanceof ReadableStream) return value as ReadableStream<Uint8Array>;
  if (typeof value === "string") return new TextEncoder().encode(value);
  return fail(path, "binary content", value);
}

/** A byte stream (a response body). */
export function decodeStream(value: unknown, path: string): ReadableStream<Uint8Array> {
  if (typeof ReadableStream !== "undefined" && value instanceof ReadableStream) return value as ReadableStream<Uint8Array>;
  return fail(path, "a byte stream", value);
}

export function decodeArray<T>(value: unknown, path: string, item: (v: unknown, p: string) => T): T[] {
  if (!Array.isArray(value)) return fail(path, "an array", value);
  const out: T[] = [];
  for (let i = 0; i < value.length; i++) out.push(item(value[i], pathIndex(path, i)));
  return out;
}

export function encodeArray<T>(value: readonly T[], item: (v: T) => unknown): unknown[] {
  return value.map((v) => item(v));
}

/** A JSON object of values of one type. */
export function decodeMap<T>(value: unknown, path: string, item: (v: unknown, p: string) => T): Record<string, T> {
  const o = expectObject(value, path);
  const out: Record<string, T> = {};
  for (const key of Object.keys(o)) {
    Object.defineProperty(out, key, {
      value: item(o[key], pathKey(path, key)),
      enumerable: true,
      writable: true,
      configurable: true,
    });
  }
  return out;
}

export function encodeMap<T>(value: Readonly<Record<string, T>>, item: (v: T) => unknown): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(value)) {
    Object.defineProperty(out, key, {
      value: item(value[key] as T),
      enumerable: true,
      writable: true,
      configurable: true,
    });
  }
  return out;
}

/** Sets a property of a JSON object being built (also a key such as "__proto__"). */
export function setKey(out: Record<string, unknown>, key: string, value: unknown): void {
  Object.defineProperty(out, key, { value, enumerable: true, writable: true, configurable: true });
}

/** The own property `key` of a JSON object, or undefined. */
export function getKey(o: Record<string, unknown>, key: string): unknown {
  return Object.prototype.hasOwnProperty.call(o, key) ? o[key] : undefined;
}

export function decodeNullable<T>(value: unknown, path: string, inner: (v: unknown, p: string) => T): T | null {
  return value === null ? null : inner(value, path);
}

/** The value, or the default when there is none. */
export function withDefault(value: unknown, fallback: unknown): unknown {
  return value === undefined ? fallback : value;
}

/** Null and undefined pass; anything else is encoded. */
export function encodeNullable<T>(value: T | null | undefined, inner: (v: T) => unknown): unknown {
  return value === null || value === undefined ? value : inner(value);
}

/** A value that must equal the constant. */
export function decodeConst<T>(value: unknown, path: string, expected: T): T {
  if (!jsonEqual(value, expected)) return fail(path, JSON.stringify(expected), value);
  return expected;
}

/** Any JSON value, as it is. */
export function decodeAny(value: unknown): unknown {
  return value;
}

function jsonEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  for (const k of ka) {
    if (!Object.prototype.hasOwnProperty.call(b, k)) return false;
    if (!jsonEqual((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k])) return false;
  }
  return true;
}

declare const unrecognizedBrand: unique symbol;

/** A value of an open enum that the SDK does not know (sent by a newer server). */
export type Unrecognized<T> = T & { readonly [unrecognizedBrand]: true };

export function unrecognized<T>(value: T): Unrecognized<T> {
  return value as Unrecognized<T>;
}

/** One of the listed values. */
export function decodeEnum<T extends string | number | boolean>(value: unknown, path: string, values: readonly T[]): T {
  for (const v of values) {
    if (v === value) return v;
  }
  return fail(path, "one of " + values.map((v) => JSON.stringify(v)).join(", "), value);
}

/** One of the listed values, or any other text, kept as unrecognized. */
export function decodeOpenStringEnum<T extends string | number>(
  value: unknown,
  path: string,
  values: readonly T[],
): T | Unrecognized<string> {
  for (const v of values) {
    if (v === value) return v;
  }
  if (typeof value === "string") return unrecognized(value);
  return fail(path, "a string", value);
}

/** One of the listed values, or any other number, kept as unrecognized. */
export function decodeOpenNumberEnum<T extends string | number>(
  value: unknown,
  path: string,
  values: readonly T[],
): T | Unrecognized<number> {
  for (const v of values) {
    if (v === value) return v;
  }
  if (typeof value === "number" && Number.isFinite(value)) return unrecognized(value);
  return fail(path, "a number", value);
}

/** A variant of an open union that the SDK does not know; its JSON is kept whole. */
export type UnknownVariant = { readonly $unknown: unknown };

export function unknownVariant(value: unknown): UnknownVariant {
  return { $unknown: value };
}

export function isUnknownVariant(value: unknown): value is UnknownVariant {
  return isObject(value) && Object.keys(value).length === 1 && Object.prototype.hasOwnProperty.call(value, "$unknown");
}

/** The first member decoder that accepts the value (tried in order). */
export function decodeUnion<T>(
  value: unknown,
  path: string,
  members: ReadonlyArray<(v: unknown, p: string) => T>,
  fallback?: (v: unknown) => T,
): T {
  const reasons: string[] = [];
  for (const member of members) {
    try {
      return member(value, path);
    } catch (e) {
      if (!(e instanceof SDKValidationError)) throw e;
      reasons.push(e.message);
    }
  }
  if (fallback !== undefined) return fallback(value);
  throw new SDKValidationError(
    `expected one of the union's members, got ${describe(value)}` +
      (reasons.length > 0 ? ` (${reasons.join("; ")})` : ""),
    value,
    path,
  );
}

/** The member named by the value's discriminator property. */
export function decodeDiscriminated<T>(
  value: unknown,
  path: string,
  property: string,
  members: Readonly<Record<string, (v: unknown, p: string) => T>>,
  fallback?: (v: unknown) => T,
): T {
  const o = expectObject(value, path);
  const tag = getKey(o, property);
  if (typeof tag === "string" && Object.prototype.hasOwnProperty.call(members, tag)) {
    const member = members[tag];
    if (member !== undefined) return member(value, path);
  }
  if (fallback !== undefined) return fallback(value);
  return fail(pathKey(path, property), "one of " + Object.keys(members).map((k) => JSON.stringify(k)).join(", "), tag);
}

/** The properties of an object other than the listed ones (its additional properties). */
export function otherProperties(o: Record<string, unknown>, known: readonly string[]): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(o)) {
    if (!known.includes(key)) setKey(out, key, o[key]);
  }
  return out;
}

/** Adds the entries of `extra` whose keys `out` does not hold yet. */
export function addProperties(out: Record<string, unknown>, extra: unknown): void {
  if (!isObject(extra)) return;
  for (const key of Object.keys(extra)) {
    if (!Object.prototype.hasOwnProperty.call(out, key)) setKey(out, key, extra[key]);
  }
}

/** Parses JSON text; text that is not JSON throws SDKValidationError. */
export function parseJSON(text: string, path: string = ROOT): unknown {
  try {
    return JSON.parse(text);
  } catch (e) {
    throw new SDKValidationError("the body is not JSON", text, path, e);
  }
}
