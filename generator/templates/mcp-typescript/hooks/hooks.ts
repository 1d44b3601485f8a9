// The request hooks of the server (src/hooks): their types and runner, written every time, and
// the registration file, written only when the package does not have it yet: it is the user's.

var mcpHookRegistration = "src/hooks/registration.ts";

function mcpHookJobs(): TargetJob[] {
  const jobs: TargetJob[] = [{ ID: "hooks", FileName: "src/hooks/types.ts", Context: { source: "hooks/types.ts" } }];
  if (!fileExists(mcpHookRegistration)) {
    jobs.push({ ID: "hooks", FileName: mcpHookRegistration, Context: { source: "hooks/registration.ts" } });
  }
  return jobs;
}

function mcpRunHookJob(job: TargetJob): void {
  copy(job.Context.source, job.FileName);
}
