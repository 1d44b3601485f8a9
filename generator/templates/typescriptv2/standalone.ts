// The TypeScript target's standalone render (common/standalone.ts): usage snippets, one file per
// operation, or the README alone.

require("common/standalone.ts");
require("includes/package.ts");
require("includes/operations.ts");
require("includes/docs.ts");
if (getDirectoryFiles("includes").indexOf("includes/models.ts") >= 0) require("includes/models.ts");

standaloneRender({ usage: tsUsageLanguage, readme: tsReadmeLanguage, comment: "//", extension: ".ts", mainSDK: () => opMainSDK() });
