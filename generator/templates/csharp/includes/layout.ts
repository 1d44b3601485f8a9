// Where the C# project lives and what sends its requests: the parts of the shared C# scripts
// (common/csharp) that differ between the targets written in C#.

/** The folder of the project below the output folder ("src/<Namespace>"). */
function csLayoutProjectFolder(ns: string): string {
  return "src/" + ns;
}

/** The configured root namespace, before it is checked. */
function csLayoutNamespaceText(): string {
  return csText("PackageName", "Openapi");
}

/** The type of the client that sends the requests. */
function csLayoutClientType(): string {
  return "global::System.Net.Http.HttpClient";
}

/** Whether SDK objects share one static client (else each SDK object makes its own). */
function csLayoutSharedClient(): boolean {
  return true;
}

/** The folder of the test project, beside the mock server's ("tests/<Namespace>.Tests"). */
function csLayoutTestsFolder(): string {
  return "tests/" + csNamespace() + ".Tests";
}

/** A test of an operation: an async NUnit test that awaits the call of `call`. */
function csLayoutTestMethod(name: string, call: string): string {
  return [
    "        [global::NUnit.Framework.Test]",
    `        public async global::System.Threading.Tasks.Task ${name}()`,
    "        {",
    `            TestServer.ExpectSuccess(await ${call}());`,
    "        }",
  ].join("\n");
}

/** The examples file of a usage folder, at its top, with a console program that runs them. */
function csLayoutUsageExamples(): { file: string; program: boolean } {
  return { file: "Examples.cs", program: true };
}

/** The name the SDK is published under (its package id). */
function csLayoutUsagePackageName(): string {
  return csNamespace();
}
