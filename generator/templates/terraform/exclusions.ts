// Which generated files carry the generated-file header: every Go source of the provider and
// of its SDK. go.mod, HCL, Markdown and other files stay as written.
function setupExclusions(_sdkClassName: string): void {
  addHeaderPattern("\\.go$", false);
}
