// The Postman target: <packageName>.postman_collection.json, a collection of every operation's
// request, and <packageName>.postman_environment.json, its variables as an environment. Both
// are built as values by includes/collection.ts; one job writes them.

require("common/templating.ts");
require("common/jobs.ts");
require("includes/collection.ts");

function getJobs(_: unknown): TargetJob[] {
  const name = pmPackageName();
  return [{ ID: "collection", FileName: name + ".postman_collection.json" }];
}

function runJobs(jobs: TargetJob[]): void {
  for (const job of jobs) {
    if (job.ID !== "collection") throw new Error("unknown job " + job.ID + " for " + job.FileName);
    const built = pmBuild();
    const name = pmPackageName();
    writeFile(name + ".postman_collection.json", JSON.stringify(built.collection, null, 2) + "\n");
    writeFile(name + ".postman_environment.json", JSON.stringify(built.environment, null, 2) + "\n");
  }
}
