// A target whose fields exercise every check of gen.yaml.
function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  const fields: Record<string, any> = Object.assign({}, common);
  fields.packageName = { name: "packageName", required: true, description: "the package's name" };
  fields.author = { name: "author", requiredForPublishing: true };
  fields.homepage = {
    name: "homepage",
    validationRegex: "^https:\\u002f\\u002f",
    validationMessage: "must be an https address",
  };
  fields.additionalDependencies = { name: "additionalDependencies", validationRegex: "^never$" };
  return fields;
}
