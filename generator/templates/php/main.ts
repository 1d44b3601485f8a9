// The PHP SDK: composer.json, the runtime (auxiliary/src/Utils, rendered into the package's
// namespace), the models, the SDK class, its builder and one class per group with one method per
// operation, the README and usage examples, and the user's hook registration; with tests, the
// PHPUnit tests against the mock server, and the Composer projects of the usage examples.

require("common/templating.ts");
require("common/jobs.ts");
require("includes/package.ts");
require("includes/models.ts");
require("includes/operations.ts");
require("includes/docs.ts");
require("hooks/hooks.ts");
require("includes/tests.ts");
require("includes/testusage.ts");

function getJobs(_: unknown): TargetJob[] {
  const jobs: TargetJob[] = [];
  jobs.push(...pkJobs());
  jobs.push(...auxiliaryJobs("auxiliary", ""));
  jobs.push(...opJobs());
  jobs.push(...docJobs());
  jobs.push(...hkJobs());
  jobs.push(...tstJobs());
  jobs.push(...tuJobs());
  jobs.push(...(getModelJobs() as TargetJob[]));
  return jobs;
}

function runJobs(jobs: TargetJob[]): void {
  for (const job of jobs) {
    switch (job.ID) {
      case "package": pkRunJob(job); break;
      case "auxiliary": runAuxiliaryJob(job, { Namespace: phpNamespace() }); break;
      case "hooks": hkRunJob(job); break;
      case "tests": tstRunJob(job); break;
      case "testusage": tuRunJob(job); break;
      case "sdk": opRunJob(job); break;
      case "readme":
      case "usage": docRunJob(job); break;
      case "model": runModelJob(job as any); break;
      default: throw new Error("unknown job " + job.ID + " for " + job.FileName);
    }
  }
}
