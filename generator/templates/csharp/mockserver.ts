// The folder of the generated mock server: below the SDK's test folder.
function getMockServerDirectory(): string {
  return "tests/mockserver";
}
