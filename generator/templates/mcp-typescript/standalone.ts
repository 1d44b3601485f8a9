// The MCP server's standalone render: usage snippets (one `tools/call` request per chosen
// operation that has a tool) or the README alone.

(globalThis as any).tsSDKRoot = "src/sdk";
// The root class's own operations are a class of their own, which a tool loads without the
// root class and every group it reaches.
(globalThis as any).tsRootOperations = true;

require("common/standalone.ts");
require("common/jobs.ts");
require("typescript/package.ts");
require("typescript/operations.ts");
require("typescript/models.ts");
require("includes/tools.ts");
require("includes/server.ts");
require("includes/docs.ts");

function mcpStandalone(): void {
  const config: any = context.Global.Config || {};
  if (config.Usage && config.Usage.UsageContexts) {
    const tools = mcpAllTools();
    let n = 0;
    for (const u of listOf(config.Usage.UsageContexts as HostList<UsageContext>)) {
      const info = standaloneOperation(u);
      const op: any = u.Operation;
      const tool = tools.find((t) => t.op === op || String(opMethodName(t.op)) === String(op ? opMethodName(op) : ""));
      if (info === null || tool === undefined) continue;
      const heading = "// Usage snippet provided for " + standaloneHeadingText(info.id) + " (" +
        standaloneHeadingText(info.method) + " " + standaloneHeadingText(info.path) + ")";
      writeFile("usage/snippet" + String(n++) + ".json", heading + "\n" + mcpUsageExample(tool) + "\n\n\n");
    }
  } else if (config.Readme && config.Readme.Standalone === true) {
    const fileName = String(config.Readme.FileName || "") || "README.md";
    let text = mcpReadme();
    if (config.Readme.HeadersOnly === true) {
      const out: string[] = [];
      let fenced = false;
      for (const line of text.split("\n")) {
        if (/^\s*(```|~~~)/.test(line)) fenced = !fenced;
        else if (!fenced && /^#{1,6}\s/.test(line)) out.push(line);
      }
      text = out.join("\n") + "\n";
    }
    writeFile(fileName, text);
  } else {
    throw new Error("the standalone render makes only usage snippets or a README");
  }
}

mcpStandalone();
