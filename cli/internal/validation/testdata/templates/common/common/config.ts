// Fields every target of this test tree declares.
function getCommonConfigFields(newSDK: boolean): Record<string, any> {
  return {
    version: { name: "version", required: true, defaultValue: "0.0.1" },
  };
}
