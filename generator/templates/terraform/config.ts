// Configuration of the Terraform target: its own gen.yaml fields (the common ones are added by
// the catalogue), their checks, and the commands that build, vet and test a provider.

// A module path: elements of letters, digits and "-._~" separated by "/", none empty, none
// starting or ending with a dot, the first not starting with "-".
const tfModulePathPattern = "^[A-Za-z0-9_~][A-Za-z0-9._~-]*(/[A-Za-z0-9_~-][A-Za-z0-9._~-]*)*$";
const tfModulePathMessage =
  "Package name must be a Go module path (elements of letters, digits and -._~ separated by /, e.g. github.com/acme/terraform-provider-acme)";
const tfTypeNamePattern = "^[a-z][a-z0-9_-]*$";
const tfTypeNameMessage = "Provider type name must be lower case letters, digits, - and _, starting with a letter";

function getConfigFields(_common: Record<string, any>, _newSDK: boolean): Record<string, any> {
  return {
    packageName: {
      name: "packageName",
      required: true,
      defaultValue: "github.com/example/terraform-provider-example",
      description: "The Go module path of the provider (the module line of go.mod); its last element names the provider",
      validationRegex: tfModulePathPattern,
      validationMessage: tfModulePathMessage,
    },
    providerTypeNameOverride: {
      name: "providerTypeNameOverride",
      defaultValue: "",
      description: "The provider's type name (the prefix of every resource type) when it is not taken from the package name",
      validationRegex: "^$|" + tfTypeNamePattern,
      validationMessage: tfTypeNameMessage,
    },
    excludeEmptyObjectSchemas: {
      name: "excludeEmptyObjectSchemas",
      defaultValue: false,
      description: "Leave out attributes whose type is an object without properties",
    },
    enableTypeDeduplication: {
      name: "enableTypeDeduplication",
      defaultValue: false,
      description: "Let nested types of the same structure share one type name",
    },
    enableOperationSecurity: {
      name: "enableOperationSecurity",
      defaultValue: false,
      description: "Give resources whose operations have their own security the attributes of that security",
    },
    enableOperationServers: {
      name: "enableOperationServers",
      defaultValue: false,
      description: "Give resources whose operations have their own servers an attribute for the server URL",
    },
    environmentVariablePrefix: {
      name: "environmentVariablePrefix",
      defaultValue: "",
      description: "The prefix of the environment variables the provider reads its settings from (default: the type name in upper case)",
      validationRegex: "^$|^[A-Z][A-Z0-9_]*$",
      validationMessage: "Environment variable prefix must be upper case letters, digits and _",
    },
    enableCustomCodeRegions: {
      name: "enableCustomCodeRegions",
      defaultValue: false,
      description: "Keep code written between region markers (// #region NAME ... // #endregion NAME) of the provider files",
    },
  };
}

/** Whether a module path is one the go command accepts. */
function tfModulePathValid(path: string): boolean {
  if (!new RegExp(tfModulePathPattern).test(path) || path.length > 256) return false;
  for (const element of path.split("/")) {
    if (element === "" || element.startsWith(".") || element.endsWith(".") || element.indexOf("..") >= 0) return false;
    if (/^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\.|$)/i.test(element)) return false;
  }
  return true;
}

// Normalises the section in place before a run: names without surrounding blanks, and, when
// the provider's type name is not given, the one its module path names
// (github.com/acme/terraform-provider-petstore gives petstore), so that the resources are
// petstore_... rather than named after the whole path.
function resolveConfig(cfg: Record<string, any>): void {
  for (const key of ["packageName", "providerTypeNameOverride", "environmentVariablePrefix"]) {
    if (typeof cfg[key] === "string") cfg[key] = cfg[key].trim();
  }
  const given = cfg.providerTypeNameOverride;
  if ((given === undefined || given === null || given === "") && typeof cfg.packageName === "string" &&
      tfModulePathValid(cfg.packageName)) {
    const last = cfg.packageName.split("/").pop() ?? "";
    const name = last.replace(/^terraform-provider-/, "").toLowerCase().replace(/[^a-z0-9]+/g, "");
    if (/^[a-z][a-z0-9]*$/.test(name)) cfg.providerTypeNameOverride = name;
  }
}

// The message of the first problem of the section, or "" when it is fine.
function validateConfig(cfg: Record<string, any>): string {
  const name = cfg.packageName;
  if (name !== undefined && name !== null) {
    if (typeof name !== "string" || !tfModulePathValid(name)) return tfModulePathMessage;
  }
  const type = cfg.providerTypeNameOverride;
  if (type !== undefined && type !== null && type !== "") {
    if (typeof type !== "string" || !new RegExp(tfTypeNamePattern).test(type)) return tfTypeNameMessage;
  }
  return "";
}

function tfRunner(commands: any[]): any {
  return {
    commands: commands,
    dependencies: {
      commands: [
        {
          command: "go",
          installDocumentation: "Install Go 1.22 or later: https://go.dev/doc/install",
          version: { args: ["version"], regex: "go(\\d+\\.\\d+(\\.\\d+)?)", minVersion: "1.22.0" },
        },
      ],
    },
  };
}

// Compiling builds the provider (its modules come from the network on the first build); linting
// vets it; the tests are the provider's own.
function getGeneratorConfig(_initial: any): any {
  return {
    compile: { runner: tfRunner([{ command: "go", args: ["build", "./..."] }]) },
    lint: { runner: tfRunner([{ command: "go", args: ["vet", "./..."] }]) },
    testing: {
      compile: { runner: tfRunner([{ command: "go", args: ["test", "-run", "^$", "./..."] }]) },
      runner: tfRunner([{ command: "go", args: ["test", "./..."] }]),
    },
  };
}
