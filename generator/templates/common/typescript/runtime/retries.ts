// Retries with jittered exponential backoff.

import { ConnectionError, RequestAbortedError, RequestTimeoutError } from "./errors.js";
import { matchStatusCode } from "./matchers.js";
import { sleep } from "./primitives.js";

/** Timing of the backoff, all in milliseconds. */
export type BackoffStrategy = {
  initialInterval: number;
  maxInterval: number;
  exponent: number;
  maxElapsedTime: number;
};

/** The retry policy of an operation or of the whole client. */
export type RetryConfig =
  | { strategy: "none" }
  | {
    strategy: "backoff";
    backoff?: Partial<BackoffStrategy> | undefined;
    retryConnectionErrors?: boolean | undefined;
    /** The most retries after the first attempt (absent: bounded by maxElapsedTime only). */
    maxRetries?: number | undefined;
  };

/** The backoff timing used where a policy leaves a member out. */
export const defaultBackoff: BackoffStrategy = {
  initialInterval: 500,
  maxInterval: 60000,
  exponent: 1.5,
  maxElapsedTime: 3600000,
};

/** What `retry` needs besides the attempt itself. */
export type RetryOptions = {
  config: RetryConfig;
  /** Status codes that cause a retry: "503", "5XX". */
  statusCodes: readonly string[];
  /** Aborts the waits between attempts. */
  signal?: AbortSignal | null | undefined;
  /** For tests: the clock and the source of jitter. */
  now?: () => number;
  random?: () => number;
};

/**
 * The wait a `Retry-After` header asks for, in milliseconds (seconds or an HTTP date), or
 * undefined when the header is absent or unreadable.
 */
export function retryAfterMs(headers: Headers, now: number = Date.now()): number | undefined {
  const value = headers.get("retry-after");
  if (value === null || value.trim() === "") return undefined;
  const text = value.trim();
  if (/^\d+(\.\d+)?$/.test(text)) return Math.round(Number(text) * 1000);
  const date = Date.parse(text);
  if (Number.isNaN(date)) return undefined;
  return Math.max(0, date - now);
}

/**
 * The wait before retry number `attempt` (0 for the first retry): initialInterval times
 * exponent^attempt plus up to a second of jitter, never above maxInterval.
 */
export function backoffMs(attempt: number, backoff: BackoffStrategy, random: () => number = Math.random): number {
  const base = backoff.initialInterval * Math.pow(backoff.exponent, attempt);
  const jitter = random() * 1000;
  return Math.min(base + jitter, backoff.maxInterval);
}

/** True for the failures that a policy with retryConnectionErrors retries. */
function isConnectionFailure(err: unknown): boolean {
  return err instanceof ConnectionError || err instanceof RequestTimeoutError;
}

/**
 * Runs `attempt` until it gives a response whose status is not retried, then hands back that
 * response. A retried status or (with retryConnectionErrors) a connection failure or timeout
 * waits and tries again; the wait is the response's `Retry-After` (capped at maxInterval) or the
 * backoff. Once the next wait would pass maxElapsedTime since the first attempt, or maxRetries is
 * reached, the last response is handed back (or the last failure thrown). An aborted signal ends
 * the waits with RequestAbortedError.
 */
export async function retry(attempt: () => Promise<Response>, options: RetryOptions): Promise<Response> {
  const config = options.config;
  if (config.strategy !== "backoff") return attempt();
  const backoff: BackoffStrategy = { ...defaultBackoff, ...definedMembers(config.backoff) };
  const retryConnections = config.retryConnectionErrors ?? true;
  const now = options.now ?? Date.now;
  const random = options.random ?? Math.random;
  const start = now();
  for (let retries = 0;; retries++) {
    let response: Response | undefined;
    let failure: unknown;
    try {
      response = await attempt();
    } catch (err) {
      if (!(retryConnections && isConnectionFailure(err))) throw err;
      failure = err;
    }
    if (response !== undefined && !options.statusCodes.some((c) => matchStatusCode(response!.status, c))) {
      return response;
    }
    let wait = backoffMs(retries, backoff, random);
    if (response !== undefined) {
      const asked = retryAfterMs(response.headers, now());
      if (asked !== undefined) wait = Math.min(asked, backoff.maxInterval);
    }
    const outOfTime = now() - start + wait > backoff.maxElapsedTime;
    const outOfRetries = config.maxRetries !== undefined && retries >= config.maxRetries;
    if (outOfTime || outOfRetries) {
      if (response !== undefined) return response;
      throw failure;
    }
    if (response !== undefined) await discardBody(response);
    try {
      await sleep(wait, options.signal);
    } catch (reason) {
      throw new RequestAbortedError(reason);
    }
  }
}

function definedMembers(value: Partial<BackoffStrategy> | undefined): Partial<BackoffStrategy> {
  const out: Partial<BackoffStrategy> = {};
  if (value === undefined) return out;
  for (const key of Object.keys(value) as (keyof BackoffStrategy)[]) {
    const v = value[key];
    if (v !== undefined) out[key] = v;
  }
  return out;
}

async function discardBody(response: Response): Promise<void> {
  try {
    await response.body?.cancel();
  } catch {
    // A body that cannot be cancelled is left to the garbage collector.
  }
}
