// The hooks of the server's requests: functions that see (and may replace) every request the
// SDK sends, every response it receives and every failure, registered in
// src/hooks/registration.ts.
import type { FetchLike } from "../sdk/lib/config.js";

/** Sees a request before it is sent; returns the request to send. */
export type BeforeRequestHook = (request: Request) => Request | Promise<Request>;
/** Sees a response before the SDK reads it; returns the response to read. */
export type AfterResponseHook = (response: Response, request: Request) => Response | Promise<Response>;
/** Sees a request that failed without a response. */
export type AfterErrorHook = (error: unknown, request: Request) => void | Promise<void>;

/** Where hooks are registered. */
export interface Hooks {
  registerBeforeRequestHook(hook: BeforeRequestHook): void;
  registerAfterResponseHook(hook: AfterResponseHook): void;
  registerAfterErrorHook(hook: AfterErrorHook): void;
}

/** The registered hooks, applied around a fetch function. */
export class SDKHooks implements Hooks {
  private readonly before: BeforeRequestHook[] = [];
  private readonly after: AfterResponseHook[] = [];
  private readonly failed: AfterErrorHook[] = [];

  registerBeforeRequestHook(hook: BeforeRequestHook): void {
    this.before.push(hook);
  }
  registerAfterResponseHook(hook: AfterResponseHook): void {
    this.after.push(hook);
  }
  registerAfterErrorHook(hook: AfterErrorHook): void {
    this.failed.push(hook);
  }

  /** A fetch that runs the hooks around `base`; `base` itself when none is registered. */
  wrap(base: FetchLike): FetchLike {
    if (this.before.length === 0 && this.after.length === 0 && this.failed.length === 0) return base;
    return async (input: Request): Promise<Response> => {
      let request = input;
      for (const hook of this.before) request = await hook(request);
      let response: Response;
      try {
        response = await base(request);
      } catch (err) {
        for (const hook of this.failed) await hook(err, request);
        throw err;
      }
      for (const hook of this.after) response = await hook(response, request);
      return response;
    };
  }
}
