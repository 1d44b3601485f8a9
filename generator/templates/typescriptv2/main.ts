// The TypeScript SDK: package files, the runtime library (auxiliary/src/lib, copied), the
// models, the SDK classes with one method per operation, the README and usage examples.

require("common/templating.ts");
require("common/jobs.ts");
require("includes/package.ts");
require("includes/operations.ts");
require("includes/docs.ts");
// The model scripts, when this tree has them.
if (getDirectoryFiles("includes").indexOf("includes/models.ts") >= 0) require("includes/models.ts");

function getJobs(_: unknown): TargetJob[] {
  const jobs: TargetJob[] = [];
  jobs.push(...pkJobs());
  jobs.push(...auxiliaryJobs("auxiliary", ""));
  jobs.push(...opJobs());
  jobs.push(...docJobs());
  if (pkHasModels()) jobs.push(...(getModelJobs() as TargetJob[]));
  return jobs;
}

function runJobs(jobs: TargetJob[]): void {
  for (const job of jobs) {
    switch (job.ID) {
      case "package": pkRunJob(job); break;
      case "auxiliary": runAuxiliaryJob(job, {}); break;
      case "sdk": opRunJob(job); break;
      case "readme":
      case "usage": docRunJob(job); break;
      case "model": runModelJob(job as any); break;
      default: throw new Error("unknown job " + job.ID + " for " + job.FileName);
    }
  }
}
