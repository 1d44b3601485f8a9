function getSupportedFeatures(): Record<string, string> {
  return { core: "1.0.0" };
}
function getStaticFeatures(): string[] {
  return ["core"];
}
