// The Java target's standalone render (common/standalone.ts): usage snippets, one file per
// operation, or the README alone.

require("common/standalone.ts");
require("includes/package.ts");
require("includes/models.ts");
require("includes/operations.ts");
require("includes/docs.ts");

standaloneRender({ usage: jvUsageLanguage, readme: jvReadmeLanguage, comment: "//", extension: ".java", mainSDK: () => opMainSDK() });
