// Where the Unity package's sources live and what sends their requests: the parts of the shared
// C# scripts (common/csharp) that differ from the C# target.

/** The sources are the package's runtime assembly, under "Runtime". */
function csLayoutProjectFolder(_ns: string): string {
  return "Runtime";
}

/**
 * The root namespace: gen.yaml's `namespace`, else one made from the package name: the reverse
 * domain's first part and a last part "sdk" dropped ("com.acme.petstore" and
 * "com.acme.petstore.sdk" give "Acme.Petstore", "com.openapi.sdk" gives "Openapi").
 */
function csLayoutNamespaceText(): string {
  const given = csText("Namespace", "");
  if (given !== "") return given;
  const parts = csText("PackageName", "com.openapi.sdk").split(".").filter((p) => p !== "");
  let kept = parts.length >= 3 ? parts.slice(1) : parts;
  if (kept.length > 1 && kept[kept.length - 1].toLowerCase() === "sdk") kept = kept.slice(0, -1);
  const ns = kept.map((p) => csPascal(p, "Sdk")).join(".");
  return ns === "" ? "Openapi" : ns;
}

function csLayoutClientType(): string {
  return "global::" + csNamespace() + ".Utils.WebRequestClient";
}

/** Each SDK object makes its own client, on the thread it is made on (Unity's main thread). */
function csLayoutSharedClient(): boolean {
  return false;
}

/** The package's tests, in their own assembly ("Tests/Runtime"), run by Unity's test runner. */
function csLayoutTestsFolder(): string {
  return "Tests/Runtime";
}

/**
 * A test of an operation: a coroutine the test runner steps once a frame on the main thread,
 * where the SDK's requests complete, until the call of `call` has ended.
 */
function csLayoutTestMethod(name: string, call: string): string {
  return [
    "        [global::UnityEngine.TestTools.UnityTest]",
    `        public global::System.Collections.IEnumerator ${name}()`,
    "        {",
    `            var call = ${call}();`,
    "            while (!call.IsCompleted)",
    "                yield return null;",
    "            TestServer.ExpectSuccess(call.GetAwaiter().GetResult());",
    "        }",
  ].join("\n");
}

/** The examples file of a usage project, among its assets; a scene's ExampleRunner runs them. */
function csLayoutUsageExamples(): { file: string; program: boolean } {
  return { file: "Assets/Examples.cs", program: false };
}

/** The name the package is published under (its manifest's name). */
function csLayoutUsagePackageName(): string {
  return pkName();
}

/**
 * A streamed response may be downloaded to a file the caller names, through DownloadHandlerFile
 * (kept in memory on WebGL, which has no file system).
 */
function csLayoutDownloadsToFile(): boolean {
  return true;
}
