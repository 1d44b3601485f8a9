// The README and USAGE.md (one example call per tool).

require("readme/language.ts");
require("usage/language.ts");

// "readme" jobs, which the renderer starts before all others (the usage examples of every tool
// are among the longest jobs of a large server).
function mcpDocJobs(): TargetJob[] {
  return [
    { ID: "readme", FileName: "README.md", Context: { kind: "readme" } },
    { ID: "readme", FileName: "USAGE.md", Context: { kind: "usage" } },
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
