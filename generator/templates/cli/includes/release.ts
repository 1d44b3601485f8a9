// The release files: a workflow for the user's CI that builds the archives of a tag, the
// script it runs, and the install script that checks a downloaded archive before installing.

require("includes/program.ts");

function cliReleaseJobs(): TargetJob[] {
  return [
    { ID: "release", FileName: "release/build.sh", Context: { kind: "build" } },
    { ID: "release", FileName: "release/install.sh", Context: { kind: "install" } },
    { ID: "release", FileName: ".github/workflows/release.yaml", Context: { kind: "workflow" } },
  ];
}

function cliRunReleaseJob(job: TargetJob): void {
  const data = { bin: cliBinaryName(), env: cliEnvPrefix() };
  switch (job.Context.kind) {
    case "build": templateFile("release/build.sh.stmpl", job.FileName, data); break;
    case "install": templateFile("release/install.sh.stmpl", job.FileName, data); break;
    case "workflow": templateFile("release/release.yaml.stmpl", job.FileName, data); break;
  }
}
