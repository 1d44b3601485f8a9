// The standalone render every target shares: what `standalone.ts` renders on its own, without
// the rest of the SDK.
//
// - Usage snippets (`Usage` of the configuration): one file per chosen operation. Each opens
//   with the heading line that the readers of usage snippets look for — the language's line
//   comment, " Usage snippet provided for <id> (<method> <path>)" — followed by the snippet (as
//   in USAGE.md, common/usage lays it out) and three line ends.
// - A README (`Readme` of the configuration): the README the SDK would have, written to the
//   requested file; with `HeadersOnly` only its heading lines.

require("common/templating.ts");

/** How a target's standalone render writes its files. */
interface StandaloneLanguage {
  usage: UsageLanguage;
  /** The shared README's language; a target that writes its own README gives `readmeText` instead. */
  readme?: ReadmeLanguage;
  readmeText?(fileName: string): string;
  /** The line comment that opens a snippet's heading ("//", "#"). */
  comment: string;
  /** The file extension of a snippet file (".ts", ".py", ".go"). */
  extension: string;
  /** The main SDK of the README. */
  mainSDK(): SDK | null;
}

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

function standaloneUsageSnippets(lang: StandaloneLanguage, contexts: UsageContext[]): void {
  let n = 0;
  for (const u of contexts) {
    const info = standaloneOperation(u);
    if (info === null) continue;
    const heading = lang.comment + " Usage snippet provided for " + standaloneHeadingText(info.id) + " (" +
      standaloneHeadingText(info.method) + " " + standaloneHeadingText(info.path) + ")";
    const code = usageSnippet(lang.usage, u).replace(/\s*$/, "");
    // The file name only keeps the files apart; the snippet's reader goes by the heading.
    writeFile("usage/snippet" + String(n++) + lang.extension, heading + "\n" + code + "\n\n\n");
  }
}

function standaloneReadme(lang: StandaloneLanguage, request: any): void {
  const fileName = String(request.FileName || "") || "README.md";
  let text = lang.readmeText ? lang.readmeText(fileName) : readmeRender(lang.readme as ReadmeLanguage, lang.mainSDK(), fileName);
  if (request.HeadersOnly === true) {
    // Headings only: the lines that open a section, outside code blocks.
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

/** Renders what the configuration asks of the standalone script, or fails naming what it can do. */
function standaloneRender(lang: StandaloneLanguage): void {
  const config: any = context.Global.Config || {};
  if (config.Usage && config.Usage.UsageContexts) {
    standaloneUsageSnippets(lang, listOf(config.Usage.UsageContexts as HostList<UsageContext>));
  } else if (config.Readme && config.Readme.Standalone === true) {
    standaloneReadme(lang, config.Readme);
  } else {
    throw new Error("the standalone render makes only usage snippets or a README");
  }
}
