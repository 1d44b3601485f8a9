const versions: Record<string, string> = { core: "1.0.0" };
function isFeatureSupported(feature: string): boolean {
  return feature in versions;
}
function getFeatureVersion(feature: string): string | undefined {
  return versions[feature];
}
function allSupportedFeatures(): string[] {
  return Object.keys(versions);
}
function getStaticallyUsedFeatures(): string[] {
  return ["core"];
}
