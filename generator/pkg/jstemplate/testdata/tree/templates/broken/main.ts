class ValidationError extends Error {}

function getJobs(_: unknown) {
  const jobs = [];
  for (let i = 0; i < 8; i++) jobs.push({ ID: "templateFile", FileName: `f${i}.txt` });
  return jobs;
}

function runJobs(jobs: { FileName: string }[]): void {
  for (const job of jobs) {
    if (job.FileName === "f3.txt") throw new Error("cannot render f3.txt");
    // The other shares spin until the failure interrupts them.
    for (;;) {}
  }
}

function postJobs(_: unknown): void {
  throw new Error("postJobs must not run after a failed share");
}
