// The README and USAGE.md (one example call per tool).

require("readme/language.ts");
require("usage/language.ts");

function mcpDocJobs(): TargetJob[] {
  return [
    { ID: "docs", FileName: "README.md", Context: { kind: "readme" } },
    { ID: "docs", FileName: "USAGE.md", Context: { kind: "usage" } },
  ];
}

function mcpUsage(): string {
  const out: string[] = ["# Usage examples", ""];
  const tools = mcpAllTools();
  for (const t of tools) {
    out.push(`## ${t.name}`, "");
    out.push(mcpProse(t.description), "");
    out.push(mcpFence("json", mcpUsageExample(t) + "\n"), "");
  }
  if (tools.length === 0) out.push("The API has no operations.", "");
  return out.join("\n");
}

function mcpRunDocJob(job: TargetJob): void {
  writeFile(job.FileName, job.Context.kind === "readme" ? mcpReadme() : mcpUsage());
}
