// The enum member and model file names of the TypeScript SDK, shared with the targets that
// call through it (common/typescript/sanitization.ts).
require("typescript/sanitization.ts");
