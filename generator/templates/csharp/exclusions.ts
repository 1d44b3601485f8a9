// Which generated files carry the generated-file header: every C# source of the project and of
// its test project. The project files, Markdown and other files stay as written. The hook
// registration belongs to the user: written once, never tracked, so no later run removes or
// rewrites it.
function setupExclusions(sdkClassName: string): void {
  addHeaderPattern("^src/.*\\.cs$", false);
  addHeaderPattern("^tests/[^/]+\\.Tests/.*\\.cs$", false);
  addUntrackedPattern("^src/[^/]+/Hooks/HookRegistration\\.cs$");
}
