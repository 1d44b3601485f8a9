// Options of an SDK client and the choice of its server.

import type { RetryConfig } from "./retries.js";

/** The signature of `fetch`; a custom one may be given in the options. */
export type FetchLike = (input: Request) => Promise<Response>;

/** One variable of a server URL template: its default and, when closed, the values allowed. */
export type ServerVariable = {
  default: string;
  enum?: readonly string[] | undefined;
};

/** One server of the document: a URL template such as "https://{region}.example.com/v1". */
export type ServerDefinition = {
  url: string;
  id?: string | undefined;
  variables?: Readonly<Record<string, ServerVariable>> | undefined;
};

/** Options of an SDK client. `Security` is the SDK's security type. */
export type SDKOptions<Security = unknown> = {
  /** A server URL that replaces the document's servers. */
  serverURL?: string | undefined;
  /** The index of the document's server to use (default 0). */
  serverIdx?: number | undefined;
  /** Values of the chosen server's URL variables; absent ones take their defaults. */
  serverVariables?: Readonly<Record<string, string>> | undefined;
  /** Credentials, or a function that gives them for each request. */
  security?: Security | (() => Promise<Security>) | undefined;
  /** The retry policy of every operation that does not set its own. */
  retryConfig?: RetryConfig | undefined;
  /** Timeout of each request attempt, in milliseconds (0 or absent: none). */
  timeoutMs?: number | undefined;
  /** A custom fetch (for proxies, logging or tests). */
  fetch?: FetchLike | undefined;
  /** The User-Agent header sent with each request (not settable in browsers). */
  userAgent?: string | undefined;
};

/**
 * Fills the variables of a server URL template: values given win, others take their defaults;
 * a value outside a closed variable's enum is refused.
 */
export function templateServerURL(
  server: ServerDefinition,
  values?: Readonly<Record<string, string>>,
): string {
  const vars = server.variables ?? {};
  return server.url.replace(/\{([^{}]+)\}/g, (whole, name: string) => {
    const variable = vars[name];
    const given = values?.[name];
    if (variable === undefined) return given !== undefined ? given : whole;
    const value = given ?? variable.default;
    if (variable.enum && variable.enum.length > 0 && !variable.enum.includes(value)) {
      throw new RangeError(
        `server variable ${name}: ${JSON.stringify(value)} is not one of ${variable.enum.join(", ")}`,
      );
    }
    return value;
  });
}

/**
 * The base URL of the client: `serverURL` when set, else the server at `serverIdx` (default 0)
 * with its variables filled; null when there is neither.
 */
export function serverURLFromOptions(
  options: Pick<SDKOptions, "serverURL" | "serverIdx" | "serverVariables">,
  servers: readonly ServerDefinition[],
): URL | null {
  if (options.serverURL) return parseServerURL(options.serverURL);
  const index = options.serverIdx ?? 0;
  if (servers.length === 0) return null;
  const server = servers[index];
  if (server === undefined) {
    throw new RangeError(`server index ${index} is out of range (${servers.length} servers)`);
  }
  return parseServerURL(templateServerURL(server, options.serverVariables));
}

/** Parses an absolute server URL; a relative one (such as "/v1") needs `serverURL` in the options. */
export function parseServerURL(text: string): URL {
  try {
    return new URL(text);
  } catch {
    throw new TypeError(`server URL ${JSON.stringify(text)} is not absolute: set serverURL in the SDK options`);
  }
}
