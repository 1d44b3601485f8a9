// The Java target's standalone render: usage snippets, one file per operation (the example of
// USAGE.md under the heading line readers of snippets look for), or the README alone.

require("common/standalone.ts");
require("includes/package.ts");
require("includes/models.ts");
require("includes/operations.ts");
require("includes/docs.ts");

function jvStandaloneSnippets(contexts: UsageContext[]): void {
  const byID = new Map<string, { c: OpClass; m: OpMethod; chain: string }>();
  for (const d of docOperations()) {
    const id = String(d.m.op.GetID ? d.m.op.GetID() : d.m.op.BaseOperation.ID);
    if (!byID.has(id)) byID.set(id, d);
  }
  let n = 0;
  for (const u of contexts) {
    const info = standaloneOperation(u);
    const op: any = u.Operation;
    if (info === null || !op) continue;
    const d = byID.get(String(op.GetID()));
    if (d === undefined) continue;
    const heading = "// Usage snippet provided for " + standaloneHeadingText(info.id) + " (" +
      standaloneHeadingText(info.method) + " " + standaloneHeadingText(info.path) + ")";
    writeFile("usage/snippet" + String(n++) + ".java", heading + "\n" + docOperationExample(d.c, d.m, d.chain) + "\n\n\n");
  }
}

function jvStandaloneReadme(request: any): void {
  const fileName = String(request.FileName || "") || "README.md";
  let text = docReadme();
  if (request.HeadersOnly === true) {
    const out: string[] = [];
    let fenced = false;
    for (const line of text.split("\n")) {
      if (/^\s*(```|~~~)/.test(line)) fenced = !fenced;
      else if (!fenced && /^#{1,6}\s/.test(line)) out.push(line);
    }
    text = out.join("\n") + "\n";
  }
  writeFile(fileName, text);
}

(function jvStandalone(): void {
  const config: any = context.Global.Config || {};
  if (config.Usage && config.Usage.UsageContexts) {
    jvStandaloneSnippets(jvList(config.Usage.UsageContexts as HostList<UsageContext>));
  } else if (config.Readme && config.Readme.Standalone === true) {
    jvStandaloneReadme(config.Readme);
  } else {
    throw new Error("the standalone render makes only usage snippets or a README");
  }
})();
