// Configuration of the Postman target: its gen.yaml fields and their checks. The files are
// data for an API client: there is nothing to compile, lint or test here.

// The collection's files are "<packageName>.postman_collection.json" and
// "<packageName>.postman_environment.json" in the output folder: the name is one file name.
const pmPackageNamePattern = "^[A-Za-z0-9][A-Za-z0-9._-]{0,99}$";
const pmPackageNameMessage =
  "Package name must be a file name of letters, digits and ._- that starts with a letter or digit (at most 100 characters)";

function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  const fields: Record<string, any> = Object.assign({}, common);
  fields.packageName = {
    name: "packageName",
    required: true,
    defaultValue: "openapi",
    description: "The name of the collection's files (<packageName>.postman_collection.json); its id is derived from it",
    validationRegex: pmPackageNamePattern,
    validationMessage: pmPackageNameMessage,
  };
  return fields;
}

// Normalises the section in place before a run: a name without surrounding blanks.
function resolveConfig(cfg: Record<string, any>): void {
  if (typeof cfg.packageName === "string") cfg.packageName = cfg.packageName.trim();
}

// The message of the first problem of the section, or "" when it is fine.
function validateConfig(cfg: Record<string, any>): string {
  const name = cfg.packageName;
  if (name !== undefined && name !== null) {
    if (typeof name !== "string" || !new RegExp(pmPackageNamePattern).test(name) || name.indexOf("..") >= 0) {
      return pmPackageNameMessage;
    }
  }
  return "";
}

// No compile, lint or test commands: a collection is loaded by the client, not built.
function getGeneratorConfig(initial: any): any {
  return {};
}
