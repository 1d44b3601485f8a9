// Usage examples computed before rendering and kept in gen.lock: one per operation, with a value
// for each parameter and the request body (common/usage/usage.ts); the README's command lines
// read them.
require("usage/usage.ts");

function getPrecalculatedExamples(sdk: SDK, stored: unknown): unknown {
  return usagePrecalculateExamples(sdk, stored);
}
