// Fixture: a script that answers everything wrongly; the shortcuts must not ask it.
function isReadmeSectionIgnored(section: string): boolean {
  return false;
}
function isTestSkipped(test: string): boolean {
  return false;
}
function isUnionWrapper(): string {
  return "yes";
}
function allSupportedFeatures(): any[] {
  return ["core", 7];
}
function getFeatureVersion(feature: string): number {
  return 3;
}
