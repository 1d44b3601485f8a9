// The C# target's standalone render (common/standalone.ts): usage snippets, one file per
// operation, or the README alone.

require("common/standalone.ts");
require("includes/package.ts");
require("csharp/models.ts");
require("csharp/operations.ts");
require("csharp/docs.ts");

standaloneRender({ usage: csUsageLanguage, readme: csReadmeLanguage, comment: "//", extension: ".cs", mainSDK: () => opMainSDK() });
