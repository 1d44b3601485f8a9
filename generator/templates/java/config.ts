// The Java target under its plain name: its templates live in "javav2", which a configuration
// without a template version resolves to through this field.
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

function validateConfig(cfg: Record<string, any>): string {
  const version = cfg.templateVersion;
  if (version !== undefined && version !== null && version !== "v2") return "Template version must be v2";
  return "";
}
