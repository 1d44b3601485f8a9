// Fixture target in its second template generation.
function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  const fields: Record<string, any> = Object.assign({}, common);
  fields.templateVersion = { name: "templateVersion", defaultValue: "v2" };
  return fields;
}

// Turns options on from what the output folder holds and from the configured version.
function resolveConfig(cfg: Record<string, any>): void {
  const pkg = readFile("package.json");
  cfg.hasPackageJson = pkg !== null;
  if (pkg !== null) cfg.packageJsonText = pkg;
  if (cfg.probe) cfg.probed = readFile(cfg.probe);
  cfg.newerThanOne = compareVersions(cfg.version || "0.0.0", "1.0.0");
  if (cfg.compareWith) cfg.comparison = compareVersions(cfg.compareWith[0], cfg.compareWith[1]);
}
