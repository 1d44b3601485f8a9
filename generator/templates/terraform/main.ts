// The Terraform provider: go.mod, main.go, internal/provider (the provider and one file per
// resource of the model, with the fixed helpers of provider/ and the tests of tests/),
// internal/planmodifier, the registry manifest and release settings (auxiliary/, boilerplate/),
// the HCL examples and the docs made from them, the README, and last the Go SDK the provider
// calls, rendered by the Go target into internal/sdk.

require("common/templating.ts");
require("common/jobs.ts");
require("includes/tf_examples.ts");
require("readme/provider.ts");

function getJobs(_: unknown): TargetJob[] {
  const jobs: TargetJob[] = [
    { ID: "text", FileName: "go.mod", Context: { kind: "go.mod" } },
    { ID: "text", FileName: "main.go", Context: { kind: "main.go" } },
    { ID: "text", FileName: "internal/provider/provider.go", Context: { kind: "provider" } },
    { ID: "text", FileName: "README.md", Context: { kind: "readme" } },
    { ID: "text", FileName: "examples/provider/provider.tf", Context: { kind: "provider.tf" } },
    { ID: "text", FileName: "docs/index.md", Context: { kind: "docs-index" } },
  ];
  jobs.push(...auxiliaryJobs("auxiliary", ""));
  jobs.push(...auxiliaryJobs("boilerplate", ""));
  jobs.push(...auxiliaryJobs("provider", "internal/provider"));
  jobs.push(...auxiliaryJobs("planmodifier", "internal/planmodifier"));
  jobs.push(...auxiliaryJobs("tests", "internal/provider"));
  jobs.push(...auxiliaryJobs("examples", "examples"));
  tfSymbolStructs().forEach((t, i) => jobs.push({ ID: "symbol", FileName: t.file, Context: { index: i } }));
  tfEntities().forEach((e, i) => {
    jobs.push({ ID: "entity", FileName: e.file, Context: { index: i } });
    jobs.push({ ID: "example", FileName: tfExamplePath(e), Context: { index: i } });
    jobs.push({ ID: "doc", FileName: tfDocPath(e), Context: { index: i } });
    if (e.kind === "resource") {
      jobs.push({ ID: "import", FileName: tfExamplePath(e).replace(/resource\.tf$/, "import.sh"), Context: { index: i } });
    }
  });
  return jobs;
}

function runJobs(jobs: TargetJob[]): void {
  for (const job of jobs) {
    const entity = () => tfEntities()[Number(job.Context.index)] as TfEntity;
    switch (job.ID) {
      case "text":
        switch (job.Context.kind) {
          case "go.mod": writeFile(job.FileName, tfGoMod()); break;
          case "main.go": renderText(job.FileName, tfMainGo()); break;
          case "provider": renderText(job.FileName, tfProviderGo()); break;
          case "readme": writeFile(job.FileName, tfReadme()); break;
          case "provider.tf": renderText(job.FileName, tfProviderExample()); break;
          case "docs-index": writeFile(job.FileName, tfDocIndex()); break;
        }
        break;
      case "auxiliary": runAuxiliaryJob(job, {}); break;
      case "entity": renderText(job.FileName, tfRenderEntity(entity())); break;
      case "symbol": renderText(job.FileName, tfRenderSymbol(tfSymbolStructs()[Number(job.Context.index)] as TfSymbolType)); break;
      case "example": renderText(job.FileName, tfExample(entity())); break;
      case "doc": writeFile(job.FileName, tfDocPage(entity())); break;
      case "import": writeFile(job.FileName, tfImportScript(entity()), 0o755); break;
      default: throw new Error("unknown job " + job.ID + " for " + job.FileName);
    }
  }
}

// The SDK: the Go target's templates over the same AST, its module below the provider's.
function postJobs(): void {
  const config: Record<string, any> = Object.assign({}, getTargetDefaultTemplateConfig("go"));
  const own = gnConfig();
  for (const key of ["SDKVersion", "Version", "SDKName", "EnableCustomCodeRegions"]) {
    if (own[key] !== undefined && own[key] !== null) config[key] = own[key];
  }
  config.PackageName = tfModule() + "/internal/sdk";
  config.GoVersion = "1.19";
  interoptTemplateTarget("go", "internal/sdk", context.Global.AST, config);
}
