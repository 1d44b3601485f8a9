// Which generated files carry the generated-file header: every Ruby source and signature file
// of the gem. The hook registration belongs to the user: written once, never tracked, so no
// later run removes or rewrites it.
function setupExclusions(sdkClassName: string): void {
  addHeaderPattern("^lib/.*\\.rb$", false);
  addHeaderPattern("^rbi/.*\\.rbi$", false);
  addUntrackedPattern("^lib/[^/]+/hooks/registration\\.rb$");
}
