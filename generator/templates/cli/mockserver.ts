// Where the mock server of the program's tests is generated: below the test folder.
function getMockServerDirectory(): string {
  return "tests/mockserver";
}
