// The toy target: configuration fields, its tool chain and the configuration hooks.
function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  const fields: Record<string, any> = Object.assign({}, common);
  fields.templateVersion = { name: "templateVersion", defaultValue: "" };
  fields.moduleName = { name: "moduleName" };
  fields.maxMethodParams = { name: "maxMethodParams", defaultValue: 4 };
  fields.flavour = { name: "flavour", defaultValue: newSDK ? "fresh" : "classic" };
  return fields;
}

function getGeneratorConfig(initial: any): any {
  const tools = initial.Env["TOY_TOOLS"] || "";
  const runner = (tool: string, args: string[]) => ({
    commands: [{ command: tool, args: args, environmentVariables: { TOY_OUT: initial.OutDir } }],
    dependencies: {
      commands: [
        {
          command: tool,
          installDocumentation: "install the toy tools",
          version: { args: ["--version"], regex: "toy (\\d+\\.\\d+\\.\\d+)", minVersion: "1.0.0" },
        },
      ],
    },
  });
  if (tools === "none") return {};
  const out: any = {
    compile: { runner: runner("toy-compile", ["{{ .PackageVersion }}", "{{ .Usage }}"]) },
    lint: { runner: runner("toy-lint", []) },
  };
  // The SDK's own tests, when a test names their runner.
  const tester = initial.Env["TOY_TEST_RUNNER"] || "";
  if (tester) out.testing = { runner: runner(tester, []) };
  return out;
}

function getConfigOverlay(): Record<string, any> {
  return { overlaid: true };
}

function validateConfig(cfg: Record<string, any>): string {
  if (cfg.packageName === "forbidden") return "packageName may not be forbidden";
  return "";
}

function upgradeConfig(from: string, to: string, section: Record<string, any>, defaults: Record<string, any>) {
  const out = Object.assign({}, section);
  out.upgradedFrom = from + "->" + to;
  return out;
}

function resolveConfig(section: Record<string, any>) {
  section.resolvedFlavour = section.flavour || "none";
}
