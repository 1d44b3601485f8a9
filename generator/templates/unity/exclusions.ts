// Which generated files carry the generated-file header: every C# source of the package. The
// package manifest, assembly definition, .meta files and Markdown stay as written.
function setupExclusions(sdkClassName: string): void {
  addHeaderPattern("^Runtime/.*\\.cs$", false);
}
