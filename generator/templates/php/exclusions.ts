// Which generated files carry the generated-file header: every PHP source of the package and of
// its tests. composer.json, Markdown and other files stay as written. The hook registration
// belongs to the user: written once, never tracked, so no later run removes or rewrites it.
function setupExclusions(sdkClassName: string): void {
  addHeaderPattern("^src/.*\\.php$", false);
  addHeaderPattern("^tests/.*\\.php$", false);
  addUntrackedPattern("^src/Hooks/HookRegistration\\.php$");
}
