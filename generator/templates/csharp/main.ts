// The C# SDK: the solution and project files, the runtime (auxiliary: Utils, Hooks and the
// SDKException, rendered into the project's namespace), the models, the SDK classes with one
// method per operation, the README and usage examples, the user's hook registration, the tests
// against the mock server when the run asks for them, and the projects beside the SDK in which
// usage examples compile and run (a usage-snippet request's test project, a test group's usage).

require("common/templating.ts");
require("common/jobs.ts");
require("includes/package.ts");
require("csharp/models.ts");
require("csharp/operations.ts");
require("csharp/docs.ts");
require("csharp/tests.ts");
require("csharp/testusage.ts");
require("hooks/hooks.ts");

function getJobs(_: unknown): TargetJob[] {
  const jobs: TargetJob[] = [];
  jobs.push(...pkJobs());
  // The runtime goes into the project's own folder, whatever the namespace is called.
  for (const job of auxiliaryJobs("auxiliary", "")) {
    job.FileName = String(job.FileName).replace(/^src\/_package\//, csProjectFolder() + "/");
    jobs.push(job);
  }
  jobs.push(...(getModelJobs() as TargetJob[]));
  jobs.push(...opJobs());
  jobs.push(...docJobs());
  jobs.push(...tstJobs());
  jobs.push(...hkJobs());
  jobs.push(...tuJobs());
  return jobs;
}

function runJobs(jobs: TargetJob[]): void {
  for (const job of jobs) {
    switch (job.ID) {
      case "package": pkRunJob(job); break;
      case "auxiliary": runAuxiliaryJob(job, { ns: csNamespace(), client: "HttpClient" }); break;
      case "model": runModelJob(job as any); break;
      case "sdk": opRunJob(job); break;
      case "tests": tstRunJob(job); break;
      case "testusage": tuRunJob(job); break;
      case "hooks": hkRunJob(job); break;
      case "readme":
      case "usage": docRunJob(job); break;
      default: throw new Error("unknown job " + job.ID + " for " + job.FileName);
    }
  }
}
