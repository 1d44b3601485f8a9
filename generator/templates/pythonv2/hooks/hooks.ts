// The SDK's hook files: `_hooks/__init__.py`, rewritten on every run, and `_hooks/registration.py`,
// where the user registers hooks — written only when the package has none yet, never tracked,
// so that regeneration keeps the user's version.

function hkFolder(): string {
  return "src/" + pyImportName() + "/_hooks";
}

/** The module the root SDK imports to register the user's hooks. */
function hkRegistrationFile(): string {
  return hkFolder() + "/registration.py";
}

function hkJobs(): TargetJob[] {
  const jobs: TargetJob[] = [{ ID: "hooks", FileName: hkFolder() + "/__init__.py", Context: { source: "hooks/__init__.py.stmpl" } }];
  if (!fileExists(hkRegistrationFile())) {
    jobs.push({ ID: "hooks", FileName: hkRegistrationFile(), Context: { source: "hooks/registration.py.stmpl" } });
  }
  return jobs;
}

function hkRunJob(job: TargetJob): void {
  templateFile(job.Context.source, job.FileName, {});
}
