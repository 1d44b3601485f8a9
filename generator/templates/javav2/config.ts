// Configuration of the Java target: its gen.yaml fields, their checks, and the command that
// builds a generated library (./gradlew build, which runs the Gradle on PATH).

const jvPackagePattern = "^[a-z_][a-z0-9_]*(\\.[a-z_][a-z0-9_]*)*$";
const jvPackageMessage = "Package name must be a Java package name (lower-case parts of letters, digits and _ separated by dots, e.g. org.openapis.openapi)";
const jvCoordinatePattern = "^[A-Za-z0-9_.-]+$";

var jvConfigKeywords: string[] = [
  "abstract", "assert", "boolean", "break", "byte", "case", "catch", "char", "class", "const", "continue",
  "default", "do", "double", "else", "enum", "extends", "final", "finally", "float", "for", "goto", "if",
  "implements", "import", "instanceof", "int", "interface", "long", "native", "new", "package", "private",
  "protected", "public", "return", "short", "static", "strictfp", "super", "switch", "synchronized", "this",
  "throw", "throws", "transient", "try", "void", "volatile", "while", "true", "false", "null", "_",
];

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
    defaultValue: "org.openapis.openapi",
    description: "The Java package of the SDK's classes",
    validationRegex: jvPackagePattern,
    validationMessage: jvPackageMessage,
  };
  fields.groupID = {
    name: "groupID",
    required: true,
    defaultValue: "org.openapis",
    description: "The Maven group id of the library",
    validationRegex: jvCoordinatePattern,
    validationMessage: "Group ID must be letters, digits, \".\", \"_\" and \"-\"",
  };
  fields.artifactID = {
    name: "artifactID",
    required: true,
    defaultValue: "openapi",
    description: "The Maven artifact id of the library",
    validationRegex: jvCoordinatePattern,
    validationMessage: "Artifact ID must be letters, digits, \".\", \"_\" and \"-\"",
  };
  fields.description = {
    name: "description",
    defaultValue: "",
    description: "The description in the build files",
  };
  fields.builderStyle = {
    name: "builderStyle",
    defaultValue: "standard",
    description: "How the builders take values: standard (Optional overloads; null refused for required fields) or null-friendly (plain setters that take null; getters return null for absent values)",
    validationRegex: "^(standard|null-friendly)$",
    validationMessage: "Builder style must be standard or null-friendly",
  };
  fields.enableFormatting = {
    name: "enableFormatting",
    defaultValue: false,
    description: "Lay out the generated Java files with the built-in formatter",
  };
  fields.enableCustomCodeRegions = {
    name: "enableCustomCodeRegions",
    defaultValue: false,
    description: "Keep code written between region markers (// #region NAME ... // #endregion NAME) of the SDK classes",
  };
  return fields;
}

function resolveConfig(cfg: Record<string, any>): void {
  if (cfg.templateVersion === undefined || cfg.templateVersion === null || cfg.templateVersion === "") cfg.templateVersion = "v2";
  for (const key of ["packageName", "groupID", "artifactID"]) {
    if (typeof cfg[key] === "string") cfg[key] = cfg[key].trim();
  }
}

function validateConfig(cfg: Record<string, any>): string {
  const version = cfg.templateVersion;
  if (version !== undefined && version !== null && version !== "" && version !== "v2") return "Template version must be v2";
  const name = cfg.packageName;
  if (name !== undefined && name !== null) {
    if (typeof name !== "string" || !new RegExp(jvPackagePattern).test(name) || name.length > 200 ||
        name.split(".").some((p: string) => jvConfigKeywords.indexOf(p) >= 0)) {
      return jvPackageMessage;
    }
  }
  const style = cfg.builderStyle;
  if (style !== undefined && style !== null && style !== "" && style !== "standard" && style !== "null-friendly") {
    return "Builder style must be standard or null-friendly";
  }
  for (const [key, label] of [["groupID", "Group ID"], ["artifactID", "Artifact ID"]]) {
    const v = cfg[key as string];
    if (v !== undefined && v !== null && (typeof v !== "string" || !new RegExp(jvCoordinatePattern).test(v))) {
      return `${label} must be letters, digits, "." , "_" and "-"`.replace(" ,", ",");
    }
  }
  return "";
}

function jvRunner(commands: any[]): any {
  return {
    commands: commands,
    dependencies: {
      commands: [
        {
          command: "javac",
          installDocumentation: "Install a JDK 11 or later: https://adoptium.net/",
          version: { args: ["-version"], regex: "javac (\\d+(\\.\\d+)*)", minVersion: "11.0.0" },
        },
      ],
    },
  };
}

// Compiling and testing run Gradle through the project's gradlew, which starts the gradle on PATH.
function getGeneratorConfig(initial: any): any {
  return {
    compile: { runner: jvRunner([{ command: "./gradlew", args: ["build"] }]) },
    testing: {
      compile: { runner: jvRunner([{ command: "./gradlew", args: ["compileTestJava"] }]) },
      runner: jvRunner([{ command: "./gradlew", args: ["test"] }]),
    },
  };
}
