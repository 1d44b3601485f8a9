// Small helpers shared by the runtime and the generated code.

/** True for a non-null object that is not an array (a JSON object). */
export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date) &&
    !(value instanceof Blob) && !(value instanceof Uint8Array);
}

/** Base64 text of bytes (standard alphabet, padded). */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

/** Bytes of a base64 text; accepts the URL-safe alphabet and missing padding. */
export function base64ToBytes(text: string): Uint8Array {
  let normal = text.replace(/-/g, "+").replace(/_/g, "/").replace(/\s+/g, "");
  while (normal.length % 4 !== 0) normal += "=";
  const binary = atob(normal);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/** Base64 text of a UTF-8 string (for HTTP basic credentials). */
export function stringToBase64(text: string): string {
  return bytesToBase64(new TextEncoder().encode(text));
}

/** RFC 3339 text of a date-time, in UTC with milliseconds. */
export function dateToRFC3339(value: Date): string {
  return value.toISOString();
}

/** RFC 3339 full-date text (YYYY-MM-DD) of a date, taken in UTC. */
export function dateToFullDate(value: Date): string {
  return value.toISOString().slice(0, 10);
}

const rfc3339 =
  /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$/;

/** The date of an RFC 3339 date-time text, or null when the text is not one. */
export function parseRFC3339(text: string): Date | null {
  if (!rfc3339.test(text)) return null;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** The text form of a primitive parameter value (dates as RFC 3339, null as the empty text). */
export function primitiveToString(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (value instanceof Date) return dateToRFC3339(value);
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean" || typeof value === "bigint") {
    return String(value);
  }
  return JSON.stringify(value) ?? "";
}

/** Resolves after `ms` milliseconds, or rejects with the signal's reason when it aborts first. */
export function sleep(ms: number, signal?: AbortSignal | null): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(signal.reason);
      return;
    }
    const onAbort = () => {
      clearTimeout(timer);
      reject(signal?.reason);
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener("abort", onAbort);
      resolve();
    }, Math.max(0, ms));
    signal?.addEventListener("abort", onAbort, { once: true });
  });
}
