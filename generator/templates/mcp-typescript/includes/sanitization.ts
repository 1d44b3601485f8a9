// The enum member and model file names of the SDK the tools call through: the TypeScript SDK's
// own (common/typescript/sanitization.ts), so that the server's SDK is the one that target writes.
require("typescript/sanitization.ts");
