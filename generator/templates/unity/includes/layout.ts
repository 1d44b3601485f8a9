// Where the Unity package's sources live and what sends their requests: the parts of the shared
// C# scripts (common/csharp) that differ from the C# target.

/** The sources are the package's runtime assembly, under "Runtime". */
function csLayoutProjectFolder(_ns: string): string {
  return "Runtime";
}

/**
 * The root namespace: gen.yaml's `namespace`, else one made from the package name
 * ("com.acme.petstore" gives "Acme.Petstore": the reverse domain's first part dropped).
 */
function csLayoutNamespaceText(): string {
  const given = csText("Namespace", "");
  if (given !== "") return given;
  const parts = csText("PackageName", "com.openapi.sdk").split(".").filter((p) => p !== "");
  const kept = parts.length >= 3 ? parts.slice(1) : parts;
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
