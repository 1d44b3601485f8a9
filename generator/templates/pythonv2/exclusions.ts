// Which generated files carry the generated-file header: every Python source of the package.
// Package metadata, Markdown and scripts stay as written. The hook registration belongs to the
// user: written once, never tracked, so no later run removes or rewrites it.
function setupExclusions(sdkClassName: string): void {
  addHeaderPattern("^src/.*\\.py$", false);
  addUntrackedPattern("^src/[^/]+/_hooks/registration\\.py$");
}
