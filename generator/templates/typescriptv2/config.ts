// Configuration of the TypeScript target: its gen.yaml fields, their checks, and the commands
// that compile and lint a generated SDK.

const tsPackageNamePattern = "^(@[a-z0-9][a-z0-9._~-]*/)?[a-z0-9][a-z0-9._~-]*$";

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
    description: "The npm package name, optionally scoped (@scope/name)",
    validationRegex: tsPackageNamePattern,
    validationMessage: "Package name must be a lowercase npm package name, optionally scoped (@scope/name)",
  };
  fields.author = {
    name: "author",
    defaultValue: "",
    description: "The author in package.json",
  };
  fields.enableCustomCodeRegions = {
    name: "enableCustomCodeRegions",
    defaultValue: false,
    description: "Keep code written between region markers (// #region NAME ... // #endregion NAME) of the SDK classes",
  };
  fields.license = {
    name: "license",
    defaultValue: "",
    description: "The SPDX license identifier in package.json (none when empty)",
  };
  return fields;
}

// Normalises the section in place before a run: the template version every run of this folder
// has, and a package name without surrounding blanks.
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
    if (typeof name !== "string" || !new RegExp(tsPackageNamePattern).test(name) || name.length > 214) {
      return "Package name must be a lowercase npm package name, optionally scoped (@scope/name)";
    }
  }
  return "";
}

function tsRunner(commands: any[]): any {
  return {
    commands: commands,
    dependencies: {
      commands: [
        {
          command: "node",
          installDocumentation: "Install Node.js 18 or later: https://nodejs.org/",
          version: { args: ["--version"], regex: "v?(\\d+\\.\\d+\\.\\d+)", minVersion: "18.0.0" },
        },
        {
          command: "npm",
          installDocumentation: "npm comes with Node.js: https://nodejs.org/",
        },
      ],
    },
  };
}

// Compiling installs the package's development dependencies (without running their install
// scripts) and type-checks the sources; linting type-checks with the stricter checks on.
function getGeneratorConfig(initial: any): any {
  const install = { command: "npm", args: ["install", "--ignore-scripts", "--no-audit", "--no-fund"] };
  const tsc = (extra: string[]) => ({ command: "npm", args: ["exec", "--no", "--", "tsc", "--noEmit", "-p", "."].concat(extra) });
  return {
    compile: { runner: tsRunner([install, tsc([])]) },
    lint: {
      runner: tsRunner([install, tsc(["--noImplicitReturns", "--noFallthroughCasesInSwitch", "--noImplicitOverride"])]),
    },
  };
}
