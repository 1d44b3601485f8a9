// The README and USAGE.md (one example per operation). The README's sections and the snippets'
// layout are shared by every target (common/readme, common/usage); the Java side is in
// readme/language.ts and usage/language.ts. Nothing is random, so every generation writes the
// same text.

require("includes/names.ts");
require("includes/operations.ts");
require("readme/language.ts");

function docJobs(): TargetJob[] {
  return [
    { ID: "readme", FileName: "README.md", Context: { kind: "readme" } },
    { ID: "usage", FileName: "USAGE.md", Context: { kind: "usage" } },
  ];
}

function docRunJob(job: TargetJob): void {
  if (job.Context.kind === "readme") writeFile(job.FileName, readmeRender(jvReadmeLanguage, opMainSDK(), job.FileName));
  else writeFile(job.FileName, docUsage());
}

/**
 * A snippet of USAGE.md: the shared layout, written in the formatter's own style already, so
 * the hundreds of examples of a large API do not go through the formatter one by one (the
 * README's few do).
 */
function docUsageSnippet(u: UsageContext): string {
  const text = String(templateString("usage/usage_snippet.stmpl", jvUsageLanguage.parts(u)));
  return text.replace(/\n{3,}/g, "\n\n").replace(/^\n+/, "").replace(/\s*$/, "\n");
}

/** USAGE.md: every operation's example, in SDK order. */
function docUsage(): string {
  const out: string[] = ["# Usage examples", ""];
  const contexts = usageAllExamples(opMainSDK());
  for (const u of contexts) {
    const op: any = u.Operation;
    if (!op || jvUsageMethod(op) === null) continue;
    out.push(`## ${jvUsageMethodPath(op)}`, "");
    const summary = usageProse(op.Comments ? op.Comments.Summary || op.Comments.Description : "");
    if (summary !== "") out.push(summary, "");
    if (op.Comments && op.Comments.Deprecated === true) out.push("This operation is deprecated.", "");
    out.push(usageFence(jvUsageLanguage.fence, docUsageSnippet(u)), "");
  }
  if (contexts.length === 0) out.push("The API has no operations.", "");
  return out.join("\n");
}
