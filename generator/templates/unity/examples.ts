// Usage examples computed before rendering and kept in gen.lock: one example per operation with
// a value for each parameter and the request body (common/usage/usage.ts). The generator puts
// them on the AST under the operation's default example name, where the usage snippets read
// them; a value stored by an earlier generation stays while the document gives none.
require("usage/usage.ts");

function getPrecalculatedExamples(sdk: SDK, stored: unknown): unknown {
  return usagePrecalculateExamples(sdk, stored);
}
