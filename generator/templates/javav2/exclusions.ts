// Which generated files carry the generated-file header: every Java source of the library.
// Build files, scripts and Markdown stay as written.
function setupExclusions(sdkClassName: string): void {
  addHeaderPattern("\\.java$", false);
}
