// Which generated files carry the generated-file header: every Go source of the program. go.mod,
// Markdown, the release files and the install script stay as written.
function setupExclusions(sdkClassName: string): void {
  addHeaderPattern("\\.go$", false);
}
