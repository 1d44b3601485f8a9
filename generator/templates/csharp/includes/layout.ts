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
