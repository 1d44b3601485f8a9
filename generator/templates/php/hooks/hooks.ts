// The SDK's hook registration, src/Hooks/HookRegistration.php: the user's file, written only when
// the package has none yet and never tracked, so that regeneration keeps the user's version.

function hkRegistrationFile(): string {
  return "src/Hooks/HookRegistration.php";
}

function hkJobs(): TargetJob[] {
  if (fileExists(hkRegistrationFile())) return [];
  return [{ ID: "hooks", FileName: hkRegistrationFile(), Context: { source: "hooks/HookRegistration.php.stmpl" } }];
}

function hkRunJob(job: TargetJob): void {
  templateFile(job.Context.source, job.FileName, { Namespace: phpNamespace() });
}
