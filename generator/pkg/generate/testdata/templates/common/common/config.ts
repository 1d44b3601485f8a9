// Fields every target of the fixture tree declares.
function getCommonConfigFields(newSDK: boolean): Record<string, any> {
  return {
    version: { name: "version", defaultValue: "0.0.1" },
    packageName: { name: "packageName", defaultValue: newSDK ? "toy-sdk" : "toy" },
    imports: {
      name: "imports",
      defaultValue: { option: "openapi", paths: { shared: "models", operations: "ops" } },
    },
  };
}
