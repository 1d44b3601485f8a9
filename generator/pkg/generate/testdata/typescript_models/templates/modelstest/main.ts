// A target of the model scripts alone: the jobs are the model files.
require("typescript/models.ts");

function getJobs(_: unknown): ModelJob[] {
  return getModelJobs();
}

function runJobs(jobs: ModelJob[]): void {
  for (const job of jobs) runModelJob(job);
}
