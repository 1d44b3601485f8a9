// Credentials of a request: API keys, HTTP basic and bearer, OAuth2 client credentials.
//
// The generated code describes each security requirement as a list of `SecurityInput`s (one per
// scheme of the requirement) and the alternatives of an operation as a list of such lists;
// `resolveSecurity` picks the first alternative whose every credential is given.

import { SDKError } from "./errors.js";
import { stringToBase64 } from "./primitives.js";

/** Client-credentials grant inputs. */
export type ClientCredentials = {
  clientID: string;
  clientSecret: string;
  tokenURL: string;
  scopes?: readonly string[] | undefined;
  /** Extra form fields sent to the token endpoint. */
  additionalProperties?: Readonly<Record<string, string>> | undefined;
};

/** One credential of a requirement. A value of undefined or null means "not given". */
export type SecurityInput =
  | { type: "apiKey"; in: "header" | "query" | "cookie"; name: string; value: string | null | undefined }
  | { type: "http:basic"; value: { username?: string | undefined; password?: string | undefined } | null | undefined }
  | { type: "http:bearer"; value: string | null | undefined }
  | { type: "oauth2" | "openIdConnect"; value: string | null | undefined }
  | {
    type: "oauth2:client_credentials";
    value: ClientCredentials | null | undefined;
    /** How the client authenticates at the token endpoint (default: form fields). */
    tokenEndpointAuth?: "client_secret_post" | "client_secret_basic" | undefined;
  };

/** What credentials add to a request. */
export type SecurityState = {
  headers: Record<string, string>;
  queryParams: Record<string, string>;
  cookies: Record<string, string>;
  basic: { username: string; password: string } | null;
  /** Client-credentials grants whose tokens the client fetches (or takes from its cache). */
  oauth2: { credentials: ClientCredentials; tokenEndpointAuth: "client_secret_post" | "client_secret_basic" }[];
};

function given(input: SecurityInput): boolean {
  const v = input.value;
  if (v === undefined || v === null) return false;
  if (input.type === "http:basic") {
    const b = input.value;
    return b != null && (b.username !== undefined || b.password !== undefined);
  }
  if (input.type === "oauth2:client_credentials") {
    const c = input.value;
    return c != null && c.clientID !== "" && c.tokenURL !== "";
  }
  return v !== "";
}

/**
 * The credentials of the first alternative whose inputs are all given, or null when none is
 * (the request then goes without credentials). An empty alternative is satisfied at once.
 */
export function resolveSecurity(alternatives: readonly (readonly SecurityInput[])[]): SecurityState | null {
  for (const alternative of alternatives) {
    if (!alternative.every(given)) continue;
    const state: SecurityState = { headers: {}, queryParams: {}, cookies: {}, basic: null, oauth2: [] };
    for (const input of alternative) applyInput(state, input);
    return state;
  }
  return null;
}

function bearer(token: string): string {
  return /^bearer /i.test(token) ? token : `Bearer ${token}`;
}

function applyInput(state: SecurityState, input: SecurityInput): void {
  switch (input.type) {
    case "apiKey": {
      const value = input.value ?? "";
      if (input.in === "header") state.headers[input.name] = value;
      else if (input.in === "query") state.queryParams[input.name] = value;
      else state.cookies[input.name] = value;
      return;
    }
    case "http:basic":
      state.basic = { username: input.value?.username ?? "", password: input.value?.password ?? "" };
      return;
    case "http:bearer":
      state.headers["Authorization"] = bearer(input.value ?? "");
      return;
    case "oauth2":
    case "openIdConnect":
      state.headers["Authorization"] = bearer(input.value ?? "");
      return;
    case "oauth2:client_credentials":
      if (input.value) {
        state.oauth2.push({ credentials: input.value, tokenEndpointAuth: input.tokenEndpointAuth ?? "client_secret_post" });
      }
      return;
  }
}

/** The Authorization header value of HTTP basic credentials. */
export function basicAuthorization(username: string, password: string): string {
  return `Basic ${stringToBase64(`${username}:${password}`)}`;
}

type CachedToken = { token: string; expiresAt: number | null };

/** Tokens are refreshed this long before they expire. */
const refreshMarginMs = 60_000;

/**
 * A cache of client-credentials tokens, one per client (token URL, client id and scopes). Each
 * SDK client has its own; concurrent requests for a missing token share one fetch.
 */
export class TokenCache {
  private readonly tokens = new Map<string, CachedToken>();
  private readonly pending = new Map<string, Promise<CachedToken>>();
  private readonly now: () => number;

  constructor(now: () => number = Date.now) {
    this.now = now;
  }

  /**
   * A valid access token for the credentials: the cached one unless it expires within a minute,
   * else a new one from the token endpoint through `fetchFn`.
   */
  async token(
    credentials: ClientCredentials,
    fetchFn: (request: Request) => Promise<Response>,
    auth: "client_secret_post" | "client_secret_basic" = "client_secret_post",
  ): Promise<string> {
    const key = cacheKey(credentials);
    const cached = this.tokens.get(key);
    if (cached && (cached.expiresAt === null || cached.expiresAt - refreshMarginMs > this.now())) {
      return cached.token;
    }
    let inflight = this.pending.get(key);
    if (!inflight) {
      inflight = fetchToken(credentials, fetchFn, auth, this.now);
      this.pending.set(key, inflight);
    }
    try {
      const fresh = await inflight;
      this.tokens.set(key, fresh);
      return fresh.token;
    } finally {
      this.pending.delete(key);
    }
  }

  /** Forgets the token of the credentials (after the server refused it). */
  invalidate(credentials: ClientCredentials): void {
    this.tokens.delete(cacheKey(credentials));
  }
}

function cacheKey(c: ClientCredentials): string {
  return JSON.stringify([c.tokenURL, c.clientID, [...(c.scopes ?? [])].sort()]);
}

async function fetchToken(
  c: ClientCredentials,
  fetchFn: (request: Request) => Promise<Response>,
  auth: "client_secret_post" | "client_secret_basic",
  now: () => number,
): Promise<CachedToken> {
  const form = new URLSearchParams();
  form.set("grant_type", "client_credentials");
  const headers = new Headers({ "Content-Type": "application/x-www-form-urlencoded", Accept: "application/json" });
  if (auth === "client_secret_basic") {
    headers.set(
      "Authorization",
      basicAuthorization(encodeURIComponent(c.clientID), encodeURIComponent(c.clientSecret)),
    );
  } else {
    form.set("client_id", c.clientID);
    form.set("client_secret", c.clientSecret);
  }
  if (c.scopes && c.scopes.length > 0) form.set("scope", c.scopes.join(" "));
  for (const [k, v] of Object.entries(c.additionalProperties ?? {})) form.set(k, v);
  const response = await fetchFn(new Request(c.tokenURL, { method: "POST", headers, body: form.toString() }));
  if (!response.ok) throw await SDKError.fromResponse(response, "OAuth2 token request failed");
  const body: unknown = await response.json();
  if (typeof body !== "object" || body === null) {
    throw new SDKError("OAuth2 token response is not an object", response, JSON.stringify(body));
  }
  const record = body as Record<string, unknown>;
  const token = record["access_token"];
  if (typeof token !== "string" || token === "") {
    throw new SDKError("OAuth2 token response has no access_token", response, JSON.stringify(body));
  }
  const tokenType = record["token_type"];
  if (typeof tokenType === "string" && tokenType !== "" && tokenType.toLowerCase() !== "bearer") {
    throw new SDKError(`OAuth2 token type ${tokenType} is not supported`, response, JSON.stringify(body));
  }
  const expiresIn = record["expires_in"];
  const seconds = typeof expiresIn === "number" ? expiresIn : typeof expiresIn === "string" ? Number(expiresIn) : NaN;
  return { token, expiresAt: Number.isFinite(seconds) ? now() + seconds * 1000 : null };
}
