// Configuration of the MCP server target: its gen.yaml fields, their checks, and the commands
// that install and type-check a generated server.

const mcpPackageNamePattern = "^(@[a-z0-9][a-z0-9._~-]*/)?[a-z0-9][a-z0-9._~-]*$";
const mcpPackageNameMessage = "Package name must be a lowercase npm package name, optionally scoped (@scope/name)";

function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  const fields: Record<string, any> = Object.assign({}, common);
  fields.packageName = {
    name: "packageName",
    required: true,
    defaultValue: "mcp-server",
    description: "The npm package name of the MCP server, optionally scoped (@scope/name)",
    validationRegex: mcpPackageNamePattern,
    validationMessage: mcpPackageNameMessage,
  };
  fields.author = {
    name: "author",
    defaultValue: "",
    description: "The author in package.json",
  };
  fields.license = {
    name: "license",
    defaultValue: "",
    description: "The SPDX license identifier in package.json (none when empty)",
  };
  fields.binName = {
    name: "binName",
    defaultValue: "",
    description: "The name of the server's command (the package name without its scope when empty)",
    validationRegex: "^([a-z0-9][a-z0-9._-]*)?$",
    validationMessage: "The command name must be lowercase letters, digits, '.', '_' or '-'",
  };
  return fields;
}

// Normalises the section in place before a run: a package name without surrounding blanks.
function resolveConfig(cfg: Record<string, any>): void {
  if (typeof cfg.packageName === "string") cfg.packageName = cfg.packageName.trim();
}

// The message of the first problem of the section, or "" when it is fine.
function validateConfig(cfg: Record<string, any>): string {
  const name = cfg.packageName;
  if (name !== undefined && name !== null) {
    if (typeof name !== "string" || !new RegExp(mcpPackageNamePattern).test(name) || name.length > 214) {
      return mcpPackageNameMessage;
    }
  }
  const bin = cfg.binName;
  if (bin !== undefined && bin !== null && bin !== "" && !/^[a-z0-9][a-z0-9._-]*$/.test(String(bin))) {
    return "The command name must be lowercase letters, digits, '.', '_' or '-'";
  }
  return "";
}

function mcpRunner(commands: any[]): any {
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

// Compiling installs the server's dependencies (without running their install scripts) and
// type-checks the sources; linting type-checks with the stricter checks on.
function getGeneratorConfig(initial: any): any {
  const install = { command: "npm", args: ["install", "--ignore-scripts", "--no-audit", "--no-fund"] };
  const tsc = (extra: string[]) => ({ command: "npm", args: ["exec", "--no", "--", "tsc", "--noEmit", "-p", "."].concat(extra) });
  return {
    compile: { runner: mcpRunner([install, tsc([])]) },
    lint: {
      runner: mcpRunner([install, tsc(["--noImplicitReturns", "--noFallthroughCasesInSwitch", "--noImplicitOverride"])]),
    },
  };
}
