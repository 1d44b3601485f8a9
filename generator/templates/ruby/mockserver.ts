// The folder of the mock server generated beside this SDK: the SDK's test folder.
function getMockServerDirectory(): string {
  return "tests/mockserver";
}
