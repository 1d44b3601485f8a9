// Which generated files carry the generated-file header: every TypeScript source of the
// package (the server and the SDK it calls through). Package metadata, the command's launcher,
// Markdown and JSON files stay as written.
function setupExclusions(sdkClassName: string): void {
  addHeaderPattern("^src/.*\\.ts$", false);
  // The hook registration file is the user's after the first generation.
  addUntrackedPattern("src/hooks/registration.ts");
}
