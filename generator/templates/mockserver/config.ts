// Configuration of the mock server target: the fields every target shares, and the commands
// that build and vet a generated server (the Go standard library only, so nothing is fetched).

function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  return Object.assign({}, common);
}

function resolveConfig(cfg: Record<string, any>): void {}

function validateConfig(cfg: Record<string, any>): string {
  return "";
}

function mockGoRunner(commands: any[]): any {
  return {
    commands: commands,
    dependencies: {
      commands: [
        {
          command: "go",
          installDocumentation: "Install Go 1.19 or later: https://go.dev/doc/install",
          version: { args: ["version"], regex: "go(\\d+\\.\\d+(\\.\\d+)?)", minVersion: "1.19.0" },
        },
      ],
    },
  };
}

function getGeneratorConfig(initial: any): any {
  return {
    compile: { runner: mockGoRunner([{ command: "go", args: ["build", "./..."], environmentVariables: { GOFLAGS: "-mod=mod" } }]) },
    lint: { runner: mockGoRunner([{ command: "go", args: ["vet", "./..."], environmentVariables: { GOFLAGS: "-mod=mod" } }]) },
  };
}
