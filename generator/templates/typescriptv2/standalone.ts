// The TypeScript target's standalone render: the usage snippet of every operation the generator
// chose (`Usage` of the configuration), one file per operation. Each file opens with the heading line that the
// readers of usage snippets look for, "// Usage snippet provided for <id> (<method> <path>)",
// followed by the snippet (as in USAGE.md, common/usage lays it out) and three line ends.

require("common/templating.ts");
require("includes/package.ts");
require("includes/operations.ts");
require("usage/language.ts");

/** The document's operation id, method and path of a usage context's operation. */
function standaloneOperation(u: UsageContext): { id: string; method: string; path: string } | null {
  const op: any = u.Operation;
  if (!op) return null;
  const base: any = op.BaseOperation ? op.BaseOperation : op;
  const id = String(base.OriginalID || base.ID || op.GetID());
  return { id, method: String(op.Method || base.Method || ""), path: String(op.Path || base.Path || "") };
}

/** One line of the heading: line breaks of the document's texts would end it early. */
function standaloneHeadingText(text: string): string {
  return text.replace(/[\r\n\u2028\u2029]+/g, " ");
}

function standaloneUsageSnippets(contexts: UsageContext[]): void {
  let n = 0;
  for (const u of contexts) {
    const info = standaloneOperation(u);
    if (info === null) continue;
    const heading = "// Usage snippet provided for " + standaloneHeadingText(info.id) + " (" +
      standaloneHeadingText(info.method) + " " + standaloneHeadingText(info.path) + ")";
    const code = usageSnippet(tsUsageLanguage, u).replace(/\s*$/, "");
    // The file name only keeps the files apart; the snippet's reader goes by the heading.
    writeFile("usage/snippet" + String(n++) + ".ts", heading + "\n" + code + "\n\n\n");
  }
}

const standaloneUsage: any = (context.Global.Config || {}).Usage;
if (standaloneUsage) {
  standaloneUsageSnippets(listOf(standaloneUsage.UsageContexts as HostList<UsageContext>));
} else {
  throw new Error("the TypeScript target renders only usage snippets on its own");
}
