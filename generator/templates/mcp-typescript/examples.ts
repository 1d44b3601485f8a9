// Usage examples computed before rendering and kept in gen.lock: one example per operation
// (common/usage/usage.ts), which the tools' usage examples read from the AST.
require("usage/usage.ts");

function getPrecalculatedExamples(sdk: SDK, stored: unknown): unknown {
  return usagePrecalculateExamples(sdk, stored);
}
