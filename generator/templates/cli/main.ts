// The command-line client: a Go module with the Go SDK (common/go: models, the SDK struct and
// its runtime, copied from auxiliary), the program in cmd/<name>/ (one command per operation),
// its runtime (auxiliary/internal/cli), the README, the release files and, for a test group,
// the folder in which its usage examples run (testusage).

require("common/templating.ts");
require("common/jobs.ts");
require("go/models.ts");
require("go/operations.ts");
require("includes/program.ts");
require("readme/program.ts");
require("includes/release.ts");
require("includes/testusage.ts");

function getJobs(_: unknown): TargetJob[] {
  const jobs: TargetJob[] = [];
  jobs.push(...cliProgramJobs());
  jobs.push(...auxiliaryJobs("auxiliary", ""));
  jobs.push(...(getModelJobs() as TargetJob[]));
  jobs.push(...opJobs());
  jobs.push({ ID: "readme", FileName: "README.md" });
  jobs.push(...cliReleaseJobs());
  jobs.push(...cliTestUsageJobs());
  return jobs;
}

function runJobs(jobs: TargetJob[]): void {
  for (const job of jobs) {
    switch (job.ID) {
      case "module":
      case "program": cliRunProgramJob(job); break;
      case "auxiliary": runAuxiliaryJob(job, {}); break;
      case "model": runModelJob(job as any); break;
      case "sdk": opRunJob(job); break;
      case "readme": writeFile(job.FileName, cliReadme()); break;
      case "release": cliRunReleaseJob(job); break;
      case "testusage": cliRunTestUsageJob(job); break;
      default: throw new Error("unknown job " + job.ID + " for " + job.FileName);
    }
  }
}
