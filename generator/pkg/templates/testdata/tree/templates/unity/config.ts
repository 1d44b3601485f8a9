// Fixture target: the common fields and one of its own.
function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  const fields: Record<string, any> = Object.assign({}, common);
  fields.packageName = { name: "packageName", required: true, defaultValue: newSDK ? "new-unity" : "unity" };
  return fields;
}
