// The MCP server: an npm package whose command serves one tool per operation over stdio. The
// tools call through the TypeScript SDK, which is rendered here below src/sdk by the TypeScript
// target's own scripts (common/typescript); the server's sources are in src/mcp-server, its
// request hooks in src/hooks.

// The SDK's sources go below the server's own.
(globalThis as any).tsSDKRoot = "src/sdk";
// The root class's own operations are a class of their own, which a tool loads without the
// root class and every group it reaches.
(globalThis as any).tsRootOperations = true;

require("common/templating.ts");
require("common/jobs.ts");
require("typescript/package.ts");
require("typescript/operations.ts");
require("typescript/models.ts");
require("typescript/runtime.ts");
require("includes/project.ts");
require("includes/tools.ts");
require("includes/server.ts");
require("includes/docs.ts");
require("hooks/hooks.ts");

function getJobs(_: unknown): TargetJob[] {
  const jobs: TargetJob[] = [];
  jobs.push(...mcpProjectJobs());
  jobs.push(...auxiliaryJobs("auxiliary", ""));
  jobs.push(...auxiliaryJobs("mcp-server", "src/mcp-server"));
  jobs.push(...auxiliaryJobs("tests", "tests"));
  jobs.push(...mcpHookJobs());
  jobs.push(...tsRuntimeJobs());
  jobs.push(...opJobs());
  jobs.push(...(getModelJobs() as TargetJob[]));
  jobs.push(...mcpToolJobs());
  jobs.push(...mcpServerJobs());
  jobs.push(...mcpDocJobs());
  return jobs;
}

function runJobs(jobs: TargetJob[]): void {
  for (const job of jobs) {
    switch (job.ID) {
      case "project": mcpRunProjectJob(job); break;
      case "auxiliary": runAuxiliaryJob(job, {}); break;
      case "hooks": mcpRunHookJob(job); break;
      case "runtime": tsRunRuntimeJob(job); break;
      case "sdk": opRunJob(job); break;
      case "model": runModelJob(job as any); break;
      case "mcp":
        if (!mcpRunServerJob(job)) mcpRunToolJob(job);
        break;
      case "readme": mcpRunDocJob(job); break;
      default: throw new Error("unknown job " + job.ID + " for " + job.FileName);
    }
  }
}
