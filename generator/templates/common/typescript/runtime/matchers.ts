// Matching of response status codes and content types against the document's keys.

/**
 * True when the status matches a response key: an exact code ("404"), a class ("4XX", upper or
 * lower case) or "default", which matches every status.
 */
export function matchStatusCode(status: number, code: string | number): boolean {
  const key = String(code).trim();
  if (key === "default") return true;
  if (/^[1-5][xX][xX]$/.test(key)) return Math.floor(status / 100) === Number(key[0]);
  return String(status) === key;
}

/** True when the status matches any of the keys. */
export function matchStatusCodes(status: number, codes: readonly (string | number)[]): boolean {
  return codes.some((c) => matchStatusCode(status, c));
}

/** The media type of a Content-Type value, lower case, without parameters. */
export function mediaType(contentType: string | null | undefined): string {
  return (contentType ?? "").split(";")[0]!.trim().toLowerCase();
}

/**
 * True when a Content-Type value matches a pattern of the document: exact media types
 * ("application/json"), ranges ("text/*", "*\/*") and structured suffixes
 * ("application/json" also matches "application/problem+json" when `suffixes` is set).
 */
export function matchContentType(contentType: string | null | undefined, pattern: string, suffixes = false): boolean {
  const actual = mediaType(contentType);
  const wanted = mediaType(pattern);
  if (wanted === "*/*" || wanted === "*") return true;
  if (actual === wanted) return true;
  const [wantedType, wantedSub] = wanted.split("/");
  const [actualType, actualSub] = actual.split("/");
  if (wantedSub === "*") return wantedType === actualType;
  if (suffixes && wantedType === actualType && actualSub !== undefined && wantedSub !== undefined) {
    return actualSub.endsWith("+" + wantedSub);
  }
  return false;
}

/** True when the media type is JSON ("application/json" or any "+json" type). */
export function isJSONMediaType(contentType: string | null | undefined): boolean {
  const m = mediaType(contentType);
  return m === "application/json" || m.endsWith("+json") || m === "text/json";
}

/**
 * True when the response matches a status key and a content-type pattern (an empty pattern
 * matches a response with any or no content type).
 */
export function matchResponse(response: Response, codes: string | number | readonly (string | number)[], contentType = ""): boolean {
  const list = Array.isArray(codes) ? (codes as readonly (string | number)[]) : [codes as string | number];
  if (!matchStatusCodes(response.status, list)) return false;
  if (contentType === "") return true;
  return matchContentType(response.headers.get("content-type"), contentType);
}
