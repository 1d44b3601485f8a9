// Configuration of the Go target: its gen.yaml fields, their checks, and the commands that
// build, vet and test a generated module.

// A module path: elements of letters, digits and "-._~" separated by "/", none empty, none
// starting or ending with a dot, the first not starting with "-".
const goModulePathPattern =
  "^[A-Za-z0-9_~][A-Za-z0-9._~-]*(/[A-Za-z0-9_~-][A-Za-z0-9._~-]*)*$";
const goModulePathMessage =
  "Package name must be a Go module path (elements of letters, digits and -._~ separated by /, e.g. github.com/acme/sdk)";

function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  const fields: Record<string, any> = Object.assign({}, common);
  fields.packageName = {
    name: "packageName",
    required: true,
    defaultValue: "openapi",
    description: "The Go module path of the SDK (the module line of go.mod)",
    validationRegex: goModulePathPattern,
    validationMessage: goModulePathMessage,
  };
  fields.goVersion = {
    name: "goVersion",
    defaultValue: "1.19",
    description: "The Go version of go.mod's go line (1.19 or later)",
    validationRegex: "^1\\.(19|[2-9][0-9])(\\.[0-9]+)?$",
    validationMessage: "Go version must be 1.19 or later (1.19, 1.21.3)",
  };
  fields.enableCustomCodeRegions = {
    name: "enableCustomCodeRegions",
    defaultValue: false,
    description: "Keep code written between region markers (// #region NAME ... // #endregion NAME) of the SDK files",
  };
  return fields;
}

/** Whether a module path is one the go command accepts. */
function goModulePathValid(path: string): boolean {
  if (!new RegExp(goModulePathPattern).test(path) || path.length > 256) return false;
  for (const element of path.split("/")) {
    if (element === "" || element.startsWith(".") || element.endsWith(".") || element.indexOf("..") >= 0) return false;
    // Names Windows keeps for devices cannot be file names anywhere.
    if (/^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\.|$)/i.test(element)) return false;
  }
  return true;
}

// Normalises the section in place before a run: a module path without surrounding blanks.
function resolveConfig(cfg: Record<string, any>): void {
  if (typeof cfg.packageName === "string") cfg.packageName = cfg.packageName.trim();
  if (typeof cfg.goVersion === "string") cfg.goVersion = cfg.goVersion.trim();
}

// The message of the first problem of the section, or "" when it is fine.
function validateConfig(cfg: Record<string, any>): string {
  const name = cfg.packageName;
  if (name !== undefined && name !== null) {
    if (typeof name !== "string" || !goModulePathValid(name)) return goModulePathMessage;
  }
  const version = cfg.goVersion;
  if (version !== undefined && version !== null && version !== "") {
    if (typeof version !== "string" || !/^1\.(19|[2-9][0-9])(\.[0-9]+)?$/.test(version)) {
      return "Go version must be 1.19 or later (1.19, 1.21.3)";
    }
  }
  return "";
}

function goRunner(commands: any[]): any {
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

// Compiling builds every package; linting vets them; the tests are the module's own.
function getGeneratorConfig(initial: any): any {
  return {
    compile: { runner: goRunner([{ command: "go", args: ["build", "./..."] }]) },
    lint: { runner: goRunner([{ command: "go", args: ["vet", "./..."] }]) },
    testing: {
      compile: { runner: goRunner([{ command: "go", args: ["test", "-run", "^$", "./..."] }]) },
      runner: goRunner([{ command: "go", args: ["test", "./..."] }]),
    },
  };
}
