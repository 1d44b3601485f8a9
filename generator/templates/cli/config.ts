// Configuration of the command-line client target: its gen.yaml fields (only its own: the
// common fields do not apply to a program), their checks, and the commands that build and vet
// the generated program.

// A module path: elements of letters, digits and "-._~" separated by "/", none empty, none
// starting or ending with a dot, the first not starting with "-".
const cliModulePathPattern =
  "^[A-Za-z0-9_~][A-Za-z0-9._~-]*(/[A-Za-z0-9_~-][A-Za-z0-9._~-]*)*$";
const cliModulePathMessage =
  "Package name must be a Go module path (elements of letters, digits and -._~ separated by /, e.g. github.com/acme/acme-cli)";
const cliBinaryNamePattern = "^[a-z][a-z0-9-]{0,63}$";
const cliBinaryNameMessage =
  "Binary name must be lower-case letters, digits and dashes, starting with a letter (e.g. acme)";

function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  return {
    packageName: {
      name: "packageName",
      required: true,
      defaultValue: "openapi",
      description: "The Go module path of the program (the module line of go.mod)",
      validationRegex: cliModulePathPattern,
      validationMessage: cliModulePathMessage,
    },
    binaryName: {
      name: "binaryName",
      defaultValue: "",
      description: "The name of the command (and of cmd/<name>); by default the last element of the module path",
      validationRegex: "^$|" + cliBinaryNamePattern,
      validationMessage: cliBinaryNameMessage,
    },
    enableCustomCodeRegions: {
      name: "enableCustomCodeRegions",
      defaultValue: false,
      description: "Keep code written between region markers (// #region NAME ... // #endregion NAME) of the generated files",
    },
  };
}

/** Whether a module path is one the go command accepts. */
function cliModulePathValid(path: string): boolean {
  if (!new RegExp(cliModulePathPattern).test(path) || path.length > 256) return false;
  for (const element of path.split("/")) {
    if (element === "" || element.startsWith(".") || element.endsWith(".") || element.indexOf("..") >= 0) return false;
    if (/^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\.|$)/i.test(element)) return false;
  }
  return true;
}

// Normalises the section in place before a run: names without surrounding blanks.
function resolveConfig(cfg: Record<string, any>): void {
  if (typeof cfg.packageName === "string") cfg.packageName = cfg.packageName.trim();
  if (typeof cfg.binaryName === "string") cfg.binaryName = cfg.binaryName.trim();
}

// The message of the first problem of the section, or "" when it is fine.
function validateConfig(cfg: Record<string, any>): string {
  const name = cfg.packageName;
  if (name !== undefined && name !== null) {
    if (typeof name !== "string" || !cliModulePathValid(name)) return cliModulePathMessage;
  }
  const bin = cfg.binaryName;
  if (bin !== undefined && bin !== null && bin !== "") {
    if (typeof bin !== "string" || !new RegExp(cliBinaryNamePattern).test(bin)) return cliBinaryNameMessage;
  }
  return "";
}

function cliRunner(commands: any[]): any {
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

// Compiling builds the program and its packages; linting vets them; the tests are the program's own.
function getGeneratorConfig(initial: any): any {
  return {
    compile: { runner: cliRunner([{ command: "go", args: ["build", "./..."] }]) },
    lint: { runner: cliRunner([{ command: "go", args: ["vet", "./..."] }]) },
    testing: {
      compile: { runner: cliRunner([{ command: "go", args: ["test", "-run", "^$", "./..."] }]) },
      runner: cliRunner([{ command: "go", args: ["test", "./..."] }]),
    },
  };
}
