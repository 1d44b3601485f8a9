// Which generated files carry the generated-file header: the Go sources of the server. go.mod,
// the Dockerfile and the log viewer's page stay as written.
function setupExclusions(sdkClassName: string): void {
  addHeaderPattern("\\.go$", false);
}
