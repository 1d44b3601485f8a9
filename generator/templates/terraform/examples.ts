// Usage examples computed before rendering and kept in gen.lock: one example per operation with
// a value for each parameter and the request body (common/usage/usage.ts); the HCL examples of
// the resources take their attribute values from them.
require("usage/usage.ts");

function getPrecalculatedExamples(sdk: SDK, stored: unknown): unknown {
  return usagePrecalculateExamples(sdk, stored);
}
