// The folder of the generated mock server that the server's tests run against: below the
// test folder.
const mcpTestFolder = "tests";

function getMockServerDirectory(): string {
  return mcpTestFolder + "/mockserver";
}
