// Configuration fields every target shares; each target's `getConfigFields` starts from them.
function getCommonConfigFields(newSDK: boolean): Record<string, any> {
  return {
    version: {
      name: "version",
      required: true,
      defaultValue: "0.0.1",
      description: "The version of the generated SDK",
      validationRegex: "^v?[0-9]+\\.[0-9]+\\.[0-9]+(-[0-9A-Za-z.-]+)?(\\+[0-9A-Za-z.-]+)?$",
      validationMessage: "Version must be a semantic version (1.2.3)",
    },
    author: {
      name: "author",
      defaultValue: "",
      description: "The author named in the package metadata",
    },
    maxMethodParams: {
      name: "maxMethodParams",
      defaultValue: 4,
      description: "Operations with more parameters than this take them as one request object",
    },
    inferUnionDiscriminators: {
      name: "inferUnionDiscriminators",
      defaultValue: newSDK,
      description: "Infer discriminators of unions whose members share a constant field",
    },
  };
}
