// The TypeScript SDK: package files, the runtime library (common/typescript/runtime), the
// models, the SDK classes with one method per operation, the README and usage examples.

require("common/templating.ts");
require("common/jobs.ts");
require("typescript/package.ts");
require("typescript/operations.ts");
require("typescript/models.ts");
require("typescript/runtime.ts");
require("includes/docs.ts");

function getJobs(_: unknown): TargetJob[] {
  const jobs: TargetJob[] = [];
  jobs.push(...pkJobs());
  jobs.push(...auxiliaryJobs("auxiliary", ""));
  jobs.push(...tsRuntimeJobs());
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
      case "runtime": tsRunRuntimeJob(job); break;
      case "sdk": opRunJob(job); break;
      case "readme": docRunJob(job); break;
      case "model": runModelJob(job as any); break;
      default: throw new Error("unknown job " + job.ID + " for " + job.FileName);
    }
  }
}
