// The Go target's standalone render (common/standalone.ts): usage snippets, one file per
// operation, or the README alone.

require("common/standalone.ts");
require("includes/package.ts");
require("go/models.ts");
require("go/operations.ts");
require("includes/docs.ts");

standaloneRender({ usage: goUsageLanguage, readme: goReadmeLanguage, comment: "//", extension: ".go", mainSDK: () => opMainSDK() });
