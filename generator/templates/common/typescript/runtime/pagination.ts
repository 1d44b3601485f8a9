// Pagination: a paged operation hands back an async iterator over its pages.

import { SDKValidationError } from "./errors.js";

/**
 * Where a page of URL paging is fetched from: `url` is the page's URL (none for the first page,
 * which the operation builds), `sent` the URL the request went to, set once it was sent.
 */
export type PageLocation = { url?: string | undefined; sent?: string | undefined };

/** A function that fetches one page. */
export type PageFetcher<P> = () => Promise<P>;

/**
 * The pages of a paged call as an async iterable: `first` fetches the first page, `nextOf`
 * tells from a page how to fetch the next one (null: it was the last). Each iteration starts
 * again from the first page.
 *
 *   for await (const page of paginate(() => sdk.list({}), (p) => ...)) { ... }
 */
export function paginate<P>(first: PageFetcher<P>, nextOf: (page: P) => PageFetcher<P> | null): AsyncIterable<P> {
  return {
    async *[Symbol.asyncIterator]() {
      let fetcher: PageFetcher<P> | null = first;
      while (fetcher !== null) {
        const page: P = await fetcher();
        yield page;
        fetcher = nextOf(page);
      }
    },
  };
}

/**
 * The value at a dotted path ("data.items") in a parsed JSON value, or undefined when a step is
 * missing. An empty path gives the value itself.
 */
export function valueAtPath(value: unknown, dotted: string): unknown {
  if (dotted === "") return value;
  let current: unknown = value;
  for (const step of dotted.split(".")) {
    if (typeof current !== "object" || current === null || Array.isArray(current)) return undefined;
    current = (current as Record<string, unknown>)[step];
  }
  return current;
}

/** Where an offset/limit or page-number pagination stands after one page. */
export type OffsetPageState = {
  /** The offset (or page number) the page was asked for. */
  current: number;
  /** The limit the page was asked with, when one was sent. */
  limit?: number | undefined;
  /** The results of the page (the value at the results path). */
  results: unknown;
  /** "offset" counts items, "page" counts pages. */
  kind: "offset" | "page";
  /** The number of pages the response reports, when it does. */
  numPages?: number | undefined;
};

/**
 * The offset or page number of the next page, or null when this one was the last: no results,
 * fewer results than the limit, or the last of `numPages` pages.
 */
export function nextOffset(state: OffsetPageState): number | null {
  const count = Array.isArray(state.results) ? state.results.length : 0;
  if (state.kind === "page") {
    if (state.numPages !== undefined) return state.current < state.numPages ? state.current + 1 : null;
    if (count === 0) return null;
    if (state.limit !== undefined && count < state.limit) return null;
    return state.current + 1;
  }
  if (count === 0) return null;
  if (state.limit !== undefined && count < state.limit) return null;
  return state.current + count;
}

/**
 * The cursor of the next page from the response body at the dotted path, or null when there is
 * none (absent, null or empty).
 */
export function nextCursor(body: unknown, dotted: string): string | number | null {
  const value = valueAtPath(body, dotted);
  if (typeof value === "string") return value === "" ? null : value;
  if (typeof value === "number") return value;
  return null;
}

/**
 * The URL of the next page from the response body at the dotted path, resolved against the URL
 * of the current page, or null when there is none. The next page is fetched with the client's
 * credentials, so a URL on another origin than the current page's (scheme, host and port) is
 * refused with SDKValidationError rather than followed.
 */
export function nextURL(body: unknown, dotted: string, currentURL: string): string | null {
  const value = valueAtPath(body, dotted);
  if (typeof value !== "string" || value === "") return null;
  const current = new URL(currentURL);
  let next: URL;
  try {
    next = new URL(value, current);
  } catch (err) {
    throw new SDKValidationError("the next page URL is not a URL", value, "$." + dotted, err);
  }
  if (next.origin !== current.origin) {
    throw new SDKValidationError(
      `the next page URL ${JSON.stringify(next.toString())} is on another origin than ${current.origin}: not followed`,
      value,
      "$." + dotted,
    );
  }
  return next.toString();
}
