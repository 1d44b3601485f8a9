// Fields every fixture target shares.
function getCommonConfigFields(newSDK: boolean): Record<string, any> {
  return {
    version: { name: "version", required: true, defaultValue: "0.0.1", description: "The SDK version" },
    inferUnionDiscriminators: { name: "inferUnionDiscriminators", defaultValue: newSDK },
    apiKey: { Name: "apiKey", SECRETNAME: "API_KEY", RequiredForPublishing: true },
  };
}
