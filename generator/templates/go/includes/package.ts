// The module files of the SDK: go.mod and .gitignore.

require("go/names.ts");

/** The version of the generated module (a leading "v" dropped). */
function pkVersion(): string {
  return gnText("SDKVersion", "0.0.1").replace(/^v/, "");
}

/** go.mod: the module path, the Go version, and no requirement (the runtime is the standard library). */
function pkGoMod(): string {
  const version = gnText("GoVersion", "1.19");
  const go = /^1\.(19|[2-9][0-9])(\.[0-9]+)?$/.test(version) ? version : "1.19";
  return `module ${gnModule()}\n\ngo ${go}\n`;
}

function pkGitIgnore(): string {
  return ["# Build and test output", "*.test", "*.out", "/vendor/", ".DS_Store", ""].join("\n");
}

function pkJobs(): TargetJob[] {
  return [
    { ID: "package", FileName: "go.mod", Context: { kind: "go.mod" } },
    { ID: "package", FileName: ".gitignore", Context: { kind: ".gitignore" } },
  ];
}

function pkRunJob(job: TargetJob): void {
  switch (job.Context.kind) {
    case "go.mod": writeFile(job.FileName, pkGoMod()); break;
    case ".gitignore": writeFile(job.FileName, pkGitIgnore()); break;
  }
}
