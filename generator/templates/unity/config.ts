// Configuration of the Unity target: its gen.yaml fields, their checks, and how a generated
// package is checked.

// A Unity package name: lower-case, reverse-domain ("com.acme.petstore").
const unityPackagePattern = "^[a-z0-9][a-z0-9_-]*(\\.[a-z0-9][a-z0-9_-]*)+$";
const unityPackageMessage =
  "Package name must be a Unity package name (lower-case reverse-domain, e.g. com.acme.petstore)";
const unityNamespacePattern = "^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*$";
const unityNamespaceMessage =
  "Namespace must be a C# namespace (identifiers separated by dots, none a keyword, e.g. Acme.Petstore)";

var unityConfigKeywords: string[] = [
  "abstract", "as", "base", "bool", "break", "byte", "case", "catch", "char", "checked", "class", "const", "continue",
  "decimal", "default", "delegate", "do", "double", "else", "enum", "event", "explicit", "extern", "false", "finally",
  "fixed", "float", "for", "foreach", "goto", "if", "implicit", "in", "int", "interface", "internal", "is", "lock",
  "long", "namespace", "new", "null", "object", "operator", "out", "override", "params", "private", "protected",
  "public", "readonly", "ref", "return", "sbyte", "sealed", "short", "sizeof", "stackalloc", "static", "string",
  "struct", "switch", "this", "throw", "true", "try", "typeof", "uint", "ulong", "unchecked", "unsafe", "ushort",
  "using", "virtual", "void", "volatile", "while", "System", "Newtonsoft", "UnityEngine",
];

function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  const fields: Record<string, any> = Object.assign({}, common);
  fields.packageName = {
    name: "packageName",
    required: true,
    defaultValue: "com.openapi.sdk",
    description: "The Unity package name (package.json's name)",
    validationRegex: unityPackagePattern,
    validationMessage: unityPackageMessage,
  };
  fields.namespace = {
    name: "namespace",
    defaultValue: "",
    description: "The root namespace of the SDK's sources (made from the package name when empty)",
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

function unityNamespaceValid(ns: string): boolean {
  if (!new RegExp(unityNamespacePattern).test(ns) || ns.length > 200) return false;
  return ns.split(".").every((p) => unityConfigKeywords.indexOf(p) < 0);
}

// Normalises the section in place before a run: names without surrounding blanks.
function resolveConfig(cfg: Record<string, any>): void {
  if (typeof cfg.packageName === "string") cfg.packageName = cfg.packageName.trim();
  if (typeof cfg.namespace === "string") cfg.namespace = cfg.namespace.trim();
}

// The message of the first problem of the section, or "" when it is fine.
function validateConfig(cfg: Record<string, any>): string {
  const name = cfg.packageName;
  if (name !== undefined && name !== null) {
    if (typeof name !== "string" || !new RegExp(unityPackagePattern).test(name) || name.length > 214) return unityPackageMessage;
  }
  const ns = cfg.namespace;
  if (ns !== undefined && ns !== null && ns !== "") {
    if (typeof ns !== "string" || !unityNamespaceValid(ns)) return unityNamespaceMessage;
  }
  return "";
}

// A Unity package is built by the Unity editor of the project that adds it; nothing here
// compiles it.
function getGeneratorConfig(initial: any): any {
  return {};
}
