// The SDK's hook registration, `Hooks/HookRegistration.cs`: written only when the project has
// none yet and never tracked, so that regeneration keeps the user's version. The hook types
// themselves (Hooks/SDKHooks.cs) are part of the runtime and rewritten on every run.

function hkRegistrationFile(): string {
  return csProjectFolder() + "/Hooks/HookRegistration.cs";
}

function hkJobs(): TargetJob[] {
  if (fileExists(hkRegistrationFile())) return [];
  return [{ ID: "hooks", FileName: hkRegistrationFile(), Context: { source: "hooks/HookRegistration.cs.stmpl" } }];
}

function hkRunJob(job: TargetJob): void {
  templateFile(job.Context.source, job.FileName, { ns: csNamespace() });
}
