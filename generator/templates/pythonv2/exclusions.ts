// Which generated files carry the generated-file header: every Python source of the package.
// Package metadata, Markdown and scripts stay as written.
function setupExclusions(sdkClassName: string): void {
  addHeaderPattern("^src/.*\\.py$", false);
}
