// Which generated files carry the generated-file header: every Go source of the module. go.mod,
// Markdown and other files stay as written.
function setupExclusions(sdkClassName: string): void {
  addHeaderPattern("\\.go$", false);
}
