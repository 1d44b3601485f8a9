// The Java SDK: the build files, the runtime (auxiliary: utils and the SDK's error, rendered
// into the library's package; the Gradle launcher scripts, copied; in the null-friendly builder
// style the files of null-friendly/ in place of the runtime's of the same path), the models, the SDK classes
// with one method per operation and their response classes, the README and USAGE.md, and the
// tests against the mock server and the projects in which usage examples compile when the run
// asks for them.

require("common/templating.ts");
require("common/jobs.ts");
require("includes/package.ts");
require("includes/models.ts");
require("includes/operations.ts");
require("includes/docs.ts");
require("includes/tests.ts");
require("includes/testusage.ts");

function getJobs(_: unknown): TargetJob[] {
  const jobs: TargetJob[] = [];
  jobs.push(...pkJobs());
  // The runtime's sources go into the library's own package, whatever it is called. The
  // null-friendly builder style's files take the place of the runtime's of the same path.
  const runtime = new Map<string, TargetJob>();
  for (const job of auxiliaryJobs("auxiliary", "").concat(jnNullFriendly() ? auxiliaryJobs("null-friendly", "") : [])) {
    job.FileName = String(job.FileName).replace(/^src\/main\/java\//, jnPackagePath(jnPackage()) + "/");
    job.ID = "auxiliary";
    runtime.set(String(job.FileName), job);
  }
  jobs.push(...runtime.values());
  jobs.push(...(getModelJobs() as TargetJob[]));
  jobs.push(...opJobs());
  jobs.push(...docJobs());
  jobs.push(...tsJobs());
  jobs.push(...tuJobs());
  // The build files compile a large library in parts: they are told how many sources it has.
  const sources = jobs.filter((j) => /^src\/main\/java\/.*\.java$/.test(String(j.FileName))).length;
  for (const job of jobs) if (job.ID === "package") job.Context.sources = sources;
  return jobs;
}

function runJobs(jobs: TargetJob[]): void {
  for (const job of jobs) {
    switch (job.ID) {
      case "package": pkRunJob(job); break;
      case "auxiliary": runAuxiliaryJob(job, { pkg: jnPackage() }); break;
      case "model": runModelJob(job as any); break;
      case "sdk": opRunJob(job); break;
      case "readme":
      case "usage": docRunJob(job); break;
      case "tests": tsRunJob(job); break;
      case "testusage": tuRunJob(job); break;
      default: throw new Error("unknown job " + job.ID + " for " + job.FileName);
    }
  }
}
