// The one request path of every operation: URL, headers, body, credentials, timeout, retries.

import { parseServerURL, type FetchLike, type SDKOptions, type ServerDefinition, serverURLFromOptions } from "./config.js";
import { ConnectionError, RequestAbortedError, RequestTimeoutError } from "./errors.js";
import { retry, type RetryConfig } from "./retries.js";
import { basicAuthorization, resolveSecurity, type SecurityInput, TokenCache } from "./security.js";
import { percentEncode } from "./encodings.js";

/** The URL each response's request was sent to (a custom fetch may leave `Response.url` empty). */
const sentURLs = new WeakMap<Response, string>();

/** The URL the request of a response was sent to, before redirects. */
export function requestURL(response: Response): string {
  return sentURLs.get(response) ?? response.url;
}

/** Per-call options of an operation method. */
export type RequestOptions = {
  /** The retry policy of this call (wins over the operation's and the client's). */
  retries?: RetryConfig | undefined;
  /** Status codes retried on this call (wins over the operation's). */
  retryCodes?: readonly string[] | undefined;
  /** Timeout of each attempt of this call in milliseconds. */
  timeoutMs?: number | undefined;
  /** Aborts the call. */
  signal?: AbortSignal | undefined;
  /** A server URL for this call. */
  serverURL?: string | undefined;
  /** Extra headers (they win over the generated ones). */
  headers?: HeadersInit | undefined;
};

/** What an operation method hands to `ClientSDK._request`. */
export type RequestSpec = {
  method: string;
  /** The path with its parameters filled and encoded ("/pets/12"), appended to the base URL. */
  path: string;
  /** An absolute URL that replaces base URL, path and query (the next page of URL paging). */
  url?: string | undefined;
  /** Encoded query text without "?" (from `joinQuery`). */
  query?: string | undefined;
  headers?: Readonly<Record<string, string | undefined>> | undefined;
  /** Encoded cookie pieces ("name=value"). */
  cookies?: readonly string[] | undefined;
  body?: BodyInit | null | undefined;
  /** Content-Type of the body (left out for FormData, which sets its own). */
  contentType?: string | undefined;
  /** Accept header. */
  accept?: string | undefined;
  /** The operation's security alternatives; undefined: the client's. An empty list: none. */
  security?: readonly (readonly SecurityInput[])[] | undefined;
  /** The operation's servers (replacing the client's), and its chosen index. */
  servers?: readonly ServerDefinition[] | undefined;
  serverIdx?: number | undefined;
  /** The operation's retry policy and codes, and its timeout. */
  retryConfig?: RetryConfig | undefined;
  retryCodes?: readonly string[] | undefined;
  timeoutMs?: number | undefined;
};

/**
 * The base of every SDK and sub-SDK class. Sub-SDKs share the options, servers, security
 * mapping and token cache of the SDK that made them:
 *
 *   class Pets extends ClientSDK<Security> {
 *     async getPet(id: number, options?: RequestOptions): Promise<Pet> {
 *       const res = await this._request({ method: "GET",
 *         path: buildPath("/pets/{id}", { id: encodePathParam("id", id) }), accept: "application/json",
 *         retryCodes: ["503"] }, options);
 *       if (matchResponse(res, "200", "application/json")) return petFromJSON(await res.json());
 *       throw await SDKError.fromResponse(res);
 *     }
 *   }
 *   // in the root SDK: new Pets(this._options, this._servers, this._securityInputs, this._tokens)
 */
export class ClientSDK<Security = unknown> {
  protected readonly _options: SDKOptions<Security>;
  protected readonly _servers: readonly ServerDefinition[];
  protected readonly _tokens: TokenCache;
  /** Turns the client's security value into the alternatives a request may use. */
  protected readonly _securityInputs: (security: Security) => readonly (readonly SecurityInput[])[];

  constructor(
    options: SDKOptions<Security> = {},
    servers: readonly ServerDefinition[] = [],
    securityInputs: (security: Security) => readonly (readonly SecurityInput[])[] = () => [],
    tokens: TokenCache = new TokenCache(),
  ) {
    this._options = options;
    this._servers = servers;
    this._securityInputs = securityInputs;
    this._tokens = tokens;
  }

  /** The options the client was made with. */
  get options(): SDKOptions<Security> {
    return this._options;
  }

  /** The client's security value, resolving a function that gives it. */
  protected async _security(): Promise<Security | undefined> {
    const s = this._options.security;
    if (typeof s === "function") return (s as () => Promise<Security>)();
    return s as Security | undefined;
  }

  /**
   * The base URL of a request, first found of: the call's serverURL, the client's serverURL
   * (an explicit override wins over every server list), the operation's own servers, the
   * client's servers.
   */
  protected _baseURL(spec: RequestSpec, options?: RequestOptions): URL {
    if (options?.serverURL) return parseServerURL(options.serverURL);
    if (this._options.serverURL) return parseServerURL(this._options.serverURL);
    if (spec.servers && spec.servers.length > 0) {
      const url = serverURLFromOptions({ serverIdx: spec.serverIdx }, spec.servers);
      if (url) return url;
    }
    const url = serverURLFromOptions(this._options, this._servers);
    if (!url) throw new TypeError("no server URL: set serverURL in the SDK options");
    return url;
  }

  /**
   * Sends one operation's request and hands back its response, whatever its status (the
   * operation method matches it). Fails with ConnectionError, RequestTimeoutError or
   * RequestAbortedError when no response arrives.
   */
  protected async _request(spec: RequestSpec, options?: RequestOptions): Promise<Response> {
    const fetchFn: FetchLike = this._options.fetch ?? ((r: Request) => fetch(r));
    let url: URL;
    if (spec.url !== undefined) {
      url = new URL(spec.url);
    } else {
      const base = this._baseURL(spec, options);
      const basePath = base.pathname.replace(/\/+$/, "");
      const path = spec.path === "" || spec.path.startsWith("/") ? spec.path : "/" + spec.path;
      url = new URL(base.toString());
      url.pathname = basePath + path;
      url.search = spec.query ? "?" + spec.query : "";
    }

    const headers = new Headers();
    if (this._options.userAgent) headers.set("User-Agent", this._options.userAgent);
    if (spec.accept) headers.set("Accept", spec.accept);
    if (spec.contentType && !(typeof FormData !== "undefined" && spec.body instanceof FormData)) {
      headers.set("Content-Type", spec.contentType);
    }
    for (const [k, v] of Object.entries(spec.headers ?? {})) if (v !== undefined) headers.set(k, v);
    const cookies = [...(spec.cookies ?? [])];

    let alternatives = spec.security;
    if (alternatives === undefined) {
      const security = await this._security();
      alternatives = security === undefined || security === null ? [] : this._securityInputs(security);
    }
    const state = resolveSecurity(alternatives);
    if (state) {
      for (const [k, v] of Object.entries(state.headers)) headers.set(k, v);
      const extra = Object.entries(state.queryParams).map(([k, v]) => `${percentEncode(k)}=${percentEncode(v)}`);
      if (extra.length > 0) {
        const current = url.search.replace(/^\?/, "");
        url.search = "?" + [current, ...extra].filter((p) => p !== "").join("&");
      }
      for (const [k, v] of Object.entries(state.cookies)) cookies.push(`${percentEncode(k)}=${percentEncode(v)}`);
      if (state.basic) headers.set("Authorization", basicAuthorization(state.basic.username, state.basic.password));
      for (const grant of state.oauth2) {
        const token = await this._tokens.token(grant.credentials, fetchFn, grant.tokenEndpointAuth);
        headers.set("Authorization", `Bearer ${token}`);
      }
    }
    if (cookies.length > 0) headers.set("Cookie", cookies.join("; "));
    for (const [k, v] of new Headers(options?.headers ?? {})) headers.set(k, v);

    const timeoutMs = options?.timeoutMs ?? spec.timeoutMs ?? this._options.timeoutMs ?? 0;
    const config: RetryConfig = options?.retries ?? spec.retryConfig ?? this._options.retryConfig ?? { strategy: "none" };
    const codes = options?.retryCodes ?? spec.retryCodes ?? [];
    const body = spec.body ?? null;
    const signal = options?.signal;
    // A streamed upload can be read once only: it is sent half-duplex and never retried.
    const streamed = typeof ReadableStream !== "undefined" && body instanceof ReadableStream;
    const init: RequestInit & { duplex?: "half" } = { method: spec.method, headers, body };
    if (streamed) init.duplex = "half";
    const attempt = () => sendOnce(fetchFn, (s) => new Request(url.toString(), { ...init, signal: s }), timeoutMs, signal);
    const response = await retry(attempt, { config: streamed ? { strategy: "none" } : config, statusCodes: codes, signal });
    // A refused token is dropped so that the next call fetches a new one.
    if (response.status === 401 && state) for (const grant of state.oauth2) this._tokens.invalidate(grant.credentials);
    sentURLs.set(response, url.toString());
    return response;
  }
}

/**
 * Sends one attempt with a fresh request: a timeout gives RequestTimeoutError, the caller's
 * abort RequestAbortedError, and a fetch failure ConnectionError.
 */
export async function sendOnce(
  fetchFn: FetchLike,
  makeRequest: (signal: AbortSignal) => Request,
  timeoutMs: number,
  signal?: AbortSignal,
): Promise<Response> {
  if (signal?.aborted) throw new RequestAbortedError(signal.reason);
  const controller = new AbortController();
  let timedOut = false;
  const timer = timeoutMs > 0
    ? setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, timeoutMs)
    : undefined;
  const onAbort = () => controller.abort(signal?.reason);
  signal?.addEventListener("abort", onAbort, { once: true });
  try {
    return await fetchFn(makeRequest(controller.signal));
  } catch (err) {
    if (timedOut) throw new RequestTimeoutError(timeoutMs);
    if (signal?.aborted) throw new RequestAbortedError(signal.reason);
    if (err instanceof ConnectionError || err instanceof RequestTimeoutError || err instanceof RequestAbortedError) {
      throw err;
    }
    throw new ConnectionError(`request failed: ${err instanceof Error ? err.message : String(err)}`, err);
  } finally {
    if (timer !== undefined) clearTimeout(timer);
    signal?.removeEventListener("abort", onAbort);
  }
}
