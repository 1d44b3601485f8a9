// The Go SDK: go.mod, the runtime (auxiliary: internal/utils and types, copied), the models,
// the SDK struct with one method per operation, the README, USAGE.md and docs/.

require("common/templating.ts");
require("common/jobs.ts");
require("includes/package.ts");
require("go/models.ts");
require("go/operations.ts");
require("includes/docs.ts");

function getJobs(_: unknown): TargetJob[] {
  const jobs: TargetJob[] = [];
  jobs.push(...pkJobs());
  jobs.push(...auxiliaryJobs("auxiliary", ""));
  jobs.push(...(getModelJobs() as TargetJob[]));
  jobs.push(...opJobs());
  jobs.push(...docJobs());
  return jobs;
}

function runJobs(jobs: TargetJob[]): void {
  for (const job of jobs) {
    switch (job.ID) {
      case "package": pkRunJob(job); break;
      case "auxiliary": runAuxiliaryJob(job, {}); break;
      case "model": runModelJob(job as any); break;
      case "sdk": opRunJob(job); break;
      case "readme":
      case "usage":
      case "docs": docRunJob(job); break;
      default: throw new Error("unknown job " + job.ID + " for " + job.FileName);
    }
  }
}
