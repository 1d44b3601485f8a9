// The README and the usage examples (USAGE.md: one example per operation). The README's
// sections and the snippets' layout are shared by every target (common/readme, common/usage);
// the Ruby side is in readme/language.ts and usage/language.ts. An example calls the
// operation's method with a value for each required argument: the document's example where it
// fits the type, else a placeholder of the type; nothing is random.

require("readme/language.ts");

function docJobs(): TargetJob[] {
  return [
    { ID: "readme", FileName: "README.md", Context: { kind: "readme" } },
    { ID: "usage", FileName: "USAGE.md", Context: { kind: "usage" } },
  ];
}

function docRunJob(job: TargetJob): void {
  if (job.Context.kind === "readme") {
    writeFile(job.FileName, readmeRender(rbReadmeLanguage, opMainSDK(), job.FileName));
    return;
  }
  writeFile(job.FileName, docUsage());
}

function docUsage(): string {
  const out: string[] = ["# Usage examples", ""];
  const contexts = usageAllExamples(opMainSDK());
  for (const u of contexts) {
    const op: any = u.Operation;
    if (!op) continue;
    out.push(`## ${rbUsageMethodPath(op)}`, "");
    const summary = usageProse(op.Comments ? op.Comments.Summary || op.Comments.Description : "");
    if (summary !== "") out.push(summary, "");
    if (op.Comments && op.Comments.Deprecated === true) out.push("This operation is deprecated.", "");
    out.push(usageFence(rbUsageLanguage.fence, usageSnippet(rbUsageLanguage, u)), "");
  }
  if (contexts.length === 0) out.push("The API has no operations.", "");
  return out.join("\n");
}
