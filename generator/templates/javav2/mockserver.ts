// Where the mock server of a Java SDK is generated: beside the SDK's tests.
function getMockServerDirectory(): string {
  return "src/test" + "/mockserver";
}
