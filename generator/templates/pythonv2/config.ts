// Configuration of the Python target: its gen.yaml fields, their checks, and the commands
// that compile and lint a generated SDK.

// A distribution name as package indexes take it (letters, digits, ".", "_", "-").
const pyPackageNamePattern = "^[A-Za-z0-9]([A-Za-z0-9._-]*[A-Za-z0-9])?$";
const pyPackageNameMessage = "Package name must be letters, digits, \".\", \"_\" and \"-\", starting and ending with a letter or digit";

function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  const fields: Record<string, any> = Object.assign({}, common);
  fields.templateVersion = {
    name: "templateVersion",
    defaultValue: "v2",
    validationRegex: "^v2$",
    validationMessage: "Template version must be v2",
  };
  fields.packageName = {
    name: "packageName",
    required: true,
    defaultValue: "openapi",
    description: "The distribution name in pyproject.toml; its import name is the same in lower case with \"_\" for \".\" and \"-\"",
    validationRegex: pyPackageNamePattern,
    validationMessage: pyPackageNameMessage,
  };
  fields.author = {
    name: "author",
    defaultValue: "",
    description: "The author in pyproject.toml",
  };
  fields.description = {
    name: "description",
    defaultValue: "",
    description: "The one-line description in pyproject.toml",
  };
  fields.enableCustomCodeRegions = {
    name: "enableCustomCodeRegions",
    defaultValue: false,
    description: "Keep code written between region markers (# region NAME ... # endregion NAME) of the SDK classes",
  };
  return fields;
}

// Normalises the section in place before a run.
function resolveConfig(cfg: Record<string, any>): void {
  if (cfg.templateVersion === undefined || cfg.templateVersion === null || cfg.templateVersion === "") {
    cfg.templateVersion = "v2";
  }
  if (typeof cfg.packageName === "string") cfg.packageName = cfg.packageName.trim();
}

// The message of the first problem of the section, or "" when it is fine.
function validateConfig(cfg: Record<string, any>): string {
  const version = cfg.templateVersion;
  if (version !== undefined && version !== null && version !== "" && version !== "v2") {
    return "Template version must be v2";
  }
  const name = cfg.packageName;
  if (name !== undefined && name !== null) {
    if (typeof name !== "string" || !new RegExp(pyPackageNamePattern).test(name) || name.length > 200) {
      return pyPackageNameMessage;
    }
  }
  return "";
}

function pyRunner(commands: any[]): any {
  return {
    commands: commands,
    dependencies: {
      commands: [
        {
          command: "python3",
          installDocumentation: "Install Python 3.9 or later: https://www.python.org/downloads/",
          version: { args: ["--version"], regex: "Python (\\d+\\.\\d+\\.\\d+)", minVersion: "3.9.0" },
        },
      ],
    },
  };
}

// The lint runner: mypy of the python3 on PATH. Without it the step is skipped with a warning
// that names the tool and how to install it; a type error still fails the generation.
function pyLintRunner(): any {
  const runner = pyRunner([{ command: "python3", args: ["-m", "mypy", "--strict", "src"] }]);
  runner.dependencies.commands.push({
    command: "python3",
    installDocumentation: "the SDK is type-checked with mypy, which the python3 on PATH does not have: " +
      "install it with `python3 -m pip install mypy` (or your system's mypy package) to lint the SDK",
    version: { args: ["-m", "mypy", "--version"], regex: "mypy (\\d+\\.\\d+(?:\\.\\d+)?)", minVersion: "0.900" },
  });
  return runner;
}

// Compiling byte-compiles every source of the package in memory (as py_compile does, without
// leaving .pyc files in the SDK); linting type-checks it strictly.
var pyCompileProgram =
  "import pathlib; [compile(p.read_bytes(), str(p), 'exec', dont_inherit=True) for p in sorted(pathlib.Path('src').rglob('*.py'))]";

function getGeneratorConfig(initial: any): any {
  return {
    compile: { runner: pyRunner([{ command: "python3", args: ["-c", pyCompileProgram] }]) },
    lint: { runner: pyLintRunner() },
  };
}
