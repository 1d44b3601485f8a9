function getJobs(_: unknown): unknown[] {
  return [];
}

function runJobs(_: unknown[]): void {
  throw new Error("runJobs must not run without jobs");
}

function postJobs(_: unknown): void {
  throw new Error("postJobs must not run without jobs");
}
