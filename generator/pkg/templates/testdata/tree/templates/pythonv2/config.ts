// Fixture target in its second template generation.
function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  const fields: Record<string, any> = Object.assign({}, common);
  fields.templateVersion = { name: "templateVersion", defaultValue: "v2" };
  return fields;
}
