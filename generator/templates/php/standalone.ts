// The PHP target's standalone render (common/standalone.ts): usage snippets, one file per
// operation, or the README alone (the target's own README).

require("common/standalone.ts");
require("includes/package.ts");
require("includes/models.ts");
require("includes/operations.ts");
require("readme/language.ts");

standaloneRender({ usage: phpUsageLanguage, readmeText: (_: string) => phpReadmeText(), comment: "//", extension: ".php", mainSDK: () => opMainSDK() });
