// The standalone render of the command-line client: usage snippets (one command line per
// chosen operation, under the heading line readers of snippets look for) or the README alone.

require("common/standalone.ts");
require("go/models.ts");
require("go/operations.ts");
require("includes/program.ts");
require("readme/program.ts");

(function cliStandalone(): void {
  const config: any = context.Global.Config || {};
  if (config.Usage && config.Usage.UsageContexts) {
    let n = 0;
    for (const u of listOf(config.Usage.UsageContexts as HostList<UsageContext>)) {
      const info = standaloneOperation(u);
      const line = cliUsageLine(u);
      if (info === null || line === "") continue;
      const heading = "# Usage snippet provided for " + standaloneHeadingText(info.id) + " (" +
        standaloneHeadingText(info.method) + " " + standaloneHeadingText(info.path) + ")";
      writeFile("usage/snippet" + String(n++) + ".sh", heading + "\n" + line + "\n\n\n");
    }
  } else if (config.Readme && config.Readme.Standalone === true) {
    writeFile(String(config.Readme.FileName || "") || "README.md", cliReadme());
  } else {
    throw new Error("the standalone render makes only usage snippets or a README");
  }
})();
