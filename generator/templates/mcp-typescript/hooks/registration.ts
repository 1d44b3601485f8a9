import type { Hooks } from "./types.js";

// Register the server's hooks here; this file is written once and then left to you: later
// generations do not change it.
//
//   hooks.registerBeforeRequestHook((request) => {
//     request.headers.set("x-request-source", "mcp");
//     return request;
//   });
export function initHooks(hooks: Hooks): void {
  void hooks;
}
