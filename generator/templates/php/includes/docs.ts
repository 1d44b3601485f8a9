// The README and the usage examples (USAGE.md: one example per operation). The README's
// sections are in readme/language.ts, the examples' code in usage/language.ts. Examples use
// placeholder values of each parameter's type; nothing is random, so every generation writes
// the same text.

require("readme/language.ts");

function docJobs(): TargetJob[] {
  return [
    { ID: "readme", FileName: "README.md", Context: { kind: "readme" } },
    { ID: "usage", FileName: "USAGE.md", Context: { kind: "usage" } },
  ];
}

function docRunJob(job: TargetJob): void {
  writeFile(job.FileName, job.Context.kind === "readme" ? phpReadmeText() : docUsage());
}

function docUsage(): string {
  const out: string[] = ["# Usage examples", ""];
  const methods = phpUsageMethods();
  for (const m of methods) {
    out.push(`## ${m.path}`, "");
    const summary = phpUsageProse(m.op.Comments ? m.op.Comments.Summary || m.op.Comments.Description : "");
    if (summary !== "") out.push(summary, "");
    if (m.op.Comments && m.op.Comments.Deprecated === true) out.push("This operation is deprecated.", "");
    out.push(phpUsageFence(phpUsageSetup() + "\n\n" + phpUsageCall(m)), "");
  }
  if (methods.length === 0) out.push("The API has no operations.", "");
  return out.join("\n");
}
