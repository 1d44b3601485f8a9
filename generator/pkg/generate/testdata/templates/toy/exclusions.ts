// Hand-edited hook files are not tracked; Markdown gets the generated-file header, the README
// does not.
function setupExclusions(sdkClassName: string) {
  addUntrackedPattern("^src/hooks/");
  addHeaderPattern("\\.md$");
  addHeaderPattern("^README\\.md$", true);
}
