// A target name without a version resolves to the "v2" folder through this field.
function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  return {
    templateVersion: {
      name: "templateVersion",
      defaultValue: "v2",
      validationRegex: "^v2$",
      validationMessage: "Template version must be v2",
    },
  };
}
