// Which generated files carry the generated-file header: every C# source of the package and of
// its tests. The package manifest, assembly definitions, .meta files and Markdown stay as
// written.
function setupExclusions(sdkClassName: string): void {
  addHeaderPattern("^Runtime/.*\\.cs$", false);
  addHeaderPattern("^Tests/.*\\.cs$", false);
}
