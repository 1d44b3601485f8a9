// The Ruby SDK: the gem's files, the runtime (auxiliary/lib/_gem/runtime, copied into the gem's
// folder), the models with their signatures, the SDK classes with one method per operation and
// their signatures (with the runtime's, from crystalline/), the README and usage examples, and
// the user's hook registration file.

require("common/templating.ts");
require("common/jobs.ts");
require("includes/package.ts");
require("includes/models.ts");
require("includes/operations.ts");
require("includes/docs.ts");
require("includes/signatures.ts");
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
      default: throw new Error("unknown job " + job.ID + " for " + job.FileName);
    }
  }
}
