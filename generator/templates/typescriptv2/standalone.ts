// The TypeScript target's standalone render (common/standalone.ts): usage snippets, one file per
// operation, or the README alone.

require("common/standalone.ts");
require("typescript/package.ts");
require("typescript/operations.ts");
require("typescript/models.ts");
require("includes/docs.ts");

standaloneRender({ usage: tsUsageLanguage, readme: tsReadmeLanguage, comment: "//", extension: ".ts", mainSDK: () => opMainSDK() });
