function getCommonConfigFields(newSDK: boolean): Record<string, any> {
  return { version: { name: "version", defaultValue: "0.0.1" } };
}
