// Where the toy SDK's mock server goes: its test folder followed by "/mockserver". A test may
// name another answer in "mockserver-dir.txt" of the output folder: a folder, or "undefined"
// and "number" for the answers that are no folder.
function getMockServerDirectory(): any {
  let dir = "test/mockserver";
  try {
    dir = readFile("mockserver-dir.txt").trim();
  } catch (e) {}
  if (dir === "undefined") return undefined;
  if (dir === "number") return 42;
  return dir;
}
