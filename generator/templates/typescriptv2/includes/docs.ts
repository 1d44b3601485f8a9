// The README and the usage examples (USAGE.md: one example per operation). The sections and
// the snippets' layout are shared by every target (common/readme, common/usage); the TypeScript
// side is in readme/language.ts and usage/language.ts. Examples use the values of the
// document's examples where they fit and a placeholder of the type otherwise; nothing is
// random, so every generation writes the same text.

require("readme/language.ts");

// Both documents are "readme" jobs, which the renderer starts before all others: USAGE.md formats
// one snippet per operation and is the longest job of a large SDK, so started last it would
// keep the whole run waiting.
function docJobs(): TargetJob[] {
  return [
    { ID: "readme", FileName: "README.md", Context: { kind: "readme" } },
    { ID: "readme", FileName: "USAGE.md", Context: { kind: "usage" } },
  ];
}

function docRunJob(job: TargetJob): void {
  writeFile(job.FileName, job.Context.kind === "readme" ? readmeRender(tsReadmeLanguage, opMainSDK(), job.FileName) : docUsage());
}

/** USAGE.md: every operation's example, in SDK order. */
function docUsage(): string {
  const out: string[] = ["# Usage examples", ""];
  const contexts = usageAllExamples(opMainSDK());
  for (const u of contexts) {
    const op: any = u.Operation;
    if (!op) continue;
    out.push(`## ${tsUsageMethodPath(op)}`);
    out.push("");
    const summary = usageProse(op.Comments ? op.Comments.Summary || op.Comments.Description : "");
    if (summary !== "") {
      out.push(summary);
      out.push("");
    }
    if (op.Comments && op.Comments.Deprecated === true) {
      out.push("This operation is deprecated.");
      out.push("");
    }
    out.push(usageFence(tsUsageLanguage.fence, usageSnippet(tsUsageLanguage, u)));
    out.push("");
  }
  if (contexts.length === 0) out.push("The API has no operations.", "");
  return out.join("\n");
}
