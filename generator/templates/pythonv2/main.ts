// The Python SDK: package files, the runtime library (auxiliary/src/_package/_lib, copied
// into the package), the models, the SDK classes with one method per operation, the README
// and usage examples, the hook files; the development container when gen.yaml asks for it.

require("common/templating.ts");
require("common/jobs.ts");
require("includes/package.ts");
require("includes/models.ts");
require("includes/operations.ts");
require("includes/docs.ts");
require("includes/devcontainers.ts");
require("hooks/hooks.ts");

function getJobs(_: unknown): TargetJob[] {
  const jobs: TargetJob[] = [];
  jobs.push(...pkJobs());
  // The runtime goes into the package's own folder, whatever the package is called.
  for (const job of auxiliaryJobs("auxiliary", "")) {
    job.FileName = String(job.FileName).replace(/^src\/_package\//, "src/" + pyImportName() + "/");
    jobs.push(job);
  }
  jobs.push(...opJobs());
  jobs.push(...docJobs());
  jobs.push(...dcJobs());
  jobs.push(...hkJobs());
  jobs.push(...(getModelJobs() as TargetJob[]));
  return jobs;
}

function runJobs(jobs: TargetJob[]): void {
  for (const job of jobs) {
    switch (job.ID) {
      case "package": pkRunJob(job); break;
      case "auxiliary": runAuxiliaryJob(job, {}); break;
      case "devcontainer": dcRunJob(job); break;
      case "hooks": hkRunJob(job); break;
      case "sdk": opRunJob(job); break;
      case "readme":
      case "usage": docRunJob(job); break;
      case "model": runModelJob(job as any); break;
      default: throw new Error("unknown job " + job.ID + " for " + job.FileName);
    }
  }
}
