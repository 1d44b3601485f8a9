// Which generated files carry the generated-file header: every TypeScript source of the
// package. Package metadata, Markdown and JSON files stay as written.
function setupExclusions(sdkClassName: string): void {
  addHeaderPattern("^src/.*\\.ts$", false);
}
