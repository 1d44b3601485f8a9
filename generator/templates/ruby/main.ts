// The Ruby SDK: the gem's files, the runtime (auxiliary/lib/_gem/runtime, copied into the gem's
// folder), the models with their signatures, the SDK classes with one method per operation and
// their signatures (with the runtime's, from crystalline/), the README and usage examples, the
// user's hook registration file, the tests against the mock server when the run asks for them,
// and the folders beside the gem in which usage examples run (a usage-snippet request's test
// project, a test group's usage).

require("common/templating.ts");
require("common/jobs.ts");
require("includes/package.ts");
require("includes/models.ts");
require("includes/operations.ts");
require("includes/docs.ts");
require("includes/signatures.ts");
require("includes/tests.ts");
require("includes/testusage.ts");
require("hooks/hooks.ts");

function getJobs(_: unknown): TargetJob[] {
  const jobs: TargetJob[] = [];
  jobs.push(...pkJobs());
  const runtime: string[] = [];
  for (const job of auxiliaryJobs("auxiliary", "")) {
    job.FileName = String(job.FileName).replace(/^lib\/_gem\//, "lib/" + rbGemFolder() + "/");
    if (/^lib\/.*\.rb$/.test(job.FileName)) runtime.push(job.FileName);
    jobs.push(job);
  }
  const models = getModelJobs();
  const sdk = opJobs();
  jobs.push(...sdk);
  jobs.push(...docJobs());
  jobs.push(...hkJobs());
  jobs.push(...models);
  jobs.push(...sgJobs());
  // The runtime first (the models derive from it), then the models, the hooks and the SDK classes.
  const files: string[] = ["lib/" + rbGemFolder() + "/version.rb"];
  files.push(...runtime.sort());
  files.push(...models.map((j) => j.FileName).filter((f) => f.endsWith(".rb")).sort());
  files.push(hkRegistrationFile());
  files.push(...sdk.map((j) => j.FileName).filter((f) => f !== opRootFile()).sort(), opRootFile());
  jobs.push(pkEntryJob(files));
  jobs.push(...tstJobs());
  jobs.push(...tuJobs());
  return jobs;
}

function runJobs(jobs: TargetJob[]): void {
  for (const job of jobs) {
    switch (job.ID) {
      case "package": pkRunJob(job); break;
      case "auxiliary": runAuxiliaryJob(job, { Module: rbModule() }); break;
      case "signatures": sgRunJob(job); break;
      case "hooks": hkRunJob(job); break;
      case "sdk": opRunJob(job); break;
      case "readme":
      case "usage": docRunJob(job); break;
      case "model": runModelJob(job); break;
      case "tests": tstRunJob(job); break;
      case "testusage": tuRunJob(job); break;
      default: throw new Error("unknown job " + job.ID + " for " + job.FileName);
    }
  }
}
