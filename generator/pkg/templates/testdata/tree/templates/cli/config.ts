// Fixture target that declares only its own fields.
function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  return { binaryName: { name: "binaryName", defaultValue: "cli" } };
}
