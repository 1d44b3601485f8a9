// Configuration of the C# target: its gen.yaml fields, their checks, and the commands that
// build a generated project.

// A namespace: identifiers of letters, digits and "_" separated by dots, none a C# keyword.
const csNamespacePattern = "^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*$";
const csNamespaceMessage =
  "Package name must be a C# namespace (identifiers separated by dots, none a keyword, e.g. Acme.Petstore)";

var csConfigKeywords: string[] = [
  "abstract", "as", "base", "bool", "break", "byte", "case", "catch", "char", "checked", "class", "const", "continue",
  "decimal", "default", "delegate", "do", "double", "else", "enum", "event", "explicit", "extern", "false", "finally",
  "fixed", "float", "for", "foreach", "goto", "if", "implicit", "in", "int", "interface", "internal", "is", "lock",
  "long", "namespace", "new", "null", "object", "operator", "out", "override", "params", "private", "protected",
  "public", "readonly", "ref", "return", "sbyte", "sealed", "short", "sizeof", "stackalloc", "static", "string",
  "struct", "switch", "this", "throw", "true", "try", "typeof", "uint", "ulong", "unchecked", "unsafe", "ushort",
  "using", "virtual", "void", "volatile", "while", "System", "Newtonsoft",
];

function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  const fields: Record<string, any> = Object.assign({}, common);
  fields.packageName = {
    name: "packageName",
    required: true,
    defaultValue: "Openapi",
    description: "The root namespace of the SDK, also its assembly and package id",
    validationRegex: csNamespacePattern,
    validationMessage: csNamespaceMessage,
  };
  fields.packageTags = {
    name: "packageTags",
    defaultValue: "",
    description: "Tags of the package, separated by blanks",
  };
  fields.description = {
    name: "description",
    defaultValue: "",
    description: "The description of the package",
  };
  fields.enableFormatting = {
    name: "enableFormatting",
    defaultValue: newSDK,
    description: "Format the generated C# files",
  };
  return fields;
}

function csConfigNamespaceValid(ns: string): boolean {
  if (!new RegExp(csNamespacePattern).test(ns) || ns.length > 200) return false;
  return ns.split(".").every((p) => csConfigKeywords.indexOf(p) < 0);
}

// Normalises the section in place before a run: a namespace without surrounding blanks.
function resolveConfig(cfg: Record<string, any>): void {
  if (typeof cfg.packageName === "string") cfg.packageName = cfg.packageName.trim();
}

// The message of the first problem of the section, or "" when it is fine.
function validateConfig(cfg: Record<string, any>): string {
  const name = cfg.packageName;
  if (name !== undefined && name !== null) {
    if (typeof name !== "string" || !csConfigNamespaceValid(name)) return csNamespaceMessage;
  }
  return "";
}

function csRunner(commands: any[]): any {
  return {
    commands: commands,
    dependencies: {
      commands: [
        {
          command: "dotnet",
          installDocumentation: "Install the .NET SDK 6.0 or later: https://dotnet.microsoft.com/download",
          version: { args: ["--version"], regex: "(\\d+\\.\\d+\\.\\d+)", minVersion: "6.0.0" },
        },
      ],
    },
  };
}

// Compiling builds the solution; testing builds and runs its test project (written with
// --output-tests) against the mock server.
function getGeneratorConfig(initial: any): any {
  return {
    compile: { runner: csRunner([{ command: "dotnet", args: ["build"] }]) },
    testing: {
      compile: { runner: csRunner([{ command: "dotnet", args: ["build"] }]) },
      runner: csRunner([{ command: "dotnet", args: ["test"] }]),
    },
  };
}
