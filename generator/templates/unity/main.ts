// The Unity SDK: a Unity package with its manifest and runtime assembly definition, the runtime
// (auxiliary: Utils, Hooks and the SDKException, rendered into the package's namespace, requests
// sent with UnityWebRequest), the models, the SDK classes with one method per operation, the
// README and usage examples, the tests (a test assembly for Unity's test runner) when the run
// asks for them, a .meta file beside every file and folder Unity imports, and the Unity project
// beside the package in which a test group's usage examples run.

require("common/templating.ts");
require("common/jobs.ts");
require("includes/package.ts");
require("csharp/models.ts");
require("csharp/operations.ts");
require("csharp/docs.ts");
require("csharp/tests.ts");
require("csharp/testusage.ts");

function getJobs(_: unknown): TargetJob[] {
  const jobs: TargetJob[] = [];
  jobs.push(...pkJobs());
  jobs.push(...auxiliaryJobs("auxiliary", ""));
  jobs.push(...(getModelJobs() as TargetJob[]));
  jobs.push(...opJobs());
  jobs.push(...docJobs());
  jobs.push(...tstJobs());
  jobs.push(...pkMetaJobs(jobs));
  jobs.push(...tuJobs());
  return jobs;
}

function runJobs(jobs: TargetJob[]): void {
  for (const job of jobs) {
    switch (job.ID) {
      case "package": pkRunJob(job); break;
      case "auxiliary": runAuxiliaryJob(job, { ns: csNamespace(), client: "WebRequestClient" }); break;
      case "model": runModelJob(job as any); break;
      case "sdk": opRunJob(job); break;
      case "tests": tstRunJob(job); break;
      case "testusage": tuRunJob(job); break;
      case "meta": pkRunMetaJob(job); break;
      case "readme":
      case "usage": docRunJob(job); break;
      default: throw new Error("unknown job " + job.ID + " for " + job.FileName);
    }
  }
}
