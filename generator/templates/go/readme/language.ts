// The Go side of the README (common/readme/readme.ts holds the sections): the module's names,
// its install command and the code of the feature sections.

require("usage/language.ts");
require("readme/readme.ts");

/** A snippet of a feature section: the SDK made with `extra` options, then `body(imports)`. */
function goReadmeSnippet(extra: (imports: GoImports) => string[], body: (imports: GoImports) => string): string {
  return usageSnippet({ fence: "go", parts: () => {
    const imports = goImports();
    const setup = goUsageSetup(imports, extra(imports));
    return goUsageParts(imports, setup, body(imports));
  } }, createUsageContext());
}

function goReadmeCall(usage: UsageContext | null, extraArgs: (imports: GoImports) => string[] = () => []): (imports: GoImports) => string {
  const op: any = usage ? usage.Operation : null;
  return (imports: GoImports) => op ? goUsageCall(op, imports, extraArgs(imports)) : `\t${imports.use("log")}.Println(s)`;
}

var goReadmeLanguage: ReadmeLanguage = {
  usage: goUsageLanguage,
  title(): string {
    return "# " + usageProse(gnModule());
  },
  summary(): string {
    const sdkName = usageProse(gnText("SDKName", opSDKName()));
    const main: any = opMainSDK();
    const comments: any = main ? main.Comments : null;
    const lines = [`The Go SDK \`${sdkName}\`: a module for Go 1.19 or later that needs nothing beyond the standard library.`];
    const about = comments ? String(comments.Description || comments.Summary || "") : "";
    if (about.trim() !== "") lines.push("", readmeDocumentText(about));
    return lines.join("\n");
  },
  installation(): string {
    return ["Add the module to yours:", "", usageFence("bash", `go get ${gnModule()}\n`)].join("\n");
  },
  methodName(op: Operation): string {
    return goUsageMethodPath(op);
  },
  securitySnippet(usage: UsageContext | null): string {
    return goReadmeSnippet(() => [], goReadmeCall(usage));
  },
  paginationSnippet(usage: UsageContext): string {
    const op: any = usage.Operation;
    if (!op) return "";
    return goReadmeSnippet(() => [], (imports) => {
      const ctx = imports.use("context");
      const log = imports.use("log");
      const args = [`${ctx}.Background()`, ...goUsageArguments(op, "\t", imports)];
      return [
        `\tres, err := s.${goUsageMethodPath(op)}(${args.join(", ")})`,
        "\tfor res != nil && err == nil {",
        `\t\t${log}.Println(res.StatusCode)`,
        "\t\tres, err = res.Next()",
        "\t}",
        "\tif err != nil {",
        `\t\t${log}.Fatal(err)`,
        "\t}",
      ].join("\n");
    });
  },
  retriesSnippet(usage: UsageContext | null): string {
    const policy = (imports: GoImports, backoff: string, connections: boolean) => {
      const retry = gnUseFolder(imports, "retry");
      return `${retry}.Config{Strategy: "backoff", Backoff: &${retry}.BackoffStrategy{${backoff}}, RetryConnectionErrors: ${connections}}`;
    };
    const root = (imports: GoImports) => goUsageRoot(imports);
    return goReadmeSnippet(
      (imports) => [`${root(imports)}.WithRetryConfig(${policy(imports, "InitialInterval: 500, MaxInterval: 60000, Exponent: 1.5, MaxElapsedTime: 300000", true)}),`],
      goReadmeCall(usage, (imports) => [`${root(imports)}.WithOperationRetries(${policy(imports, "InitialInterval: 1, MaxInterval: 50, Exponent: 1.1, MaxElapsedTime: 100", false)})`]),
    );
  },
  errorsSnippet(usage: UsageContext | null): string {
    const op: any = usage ? usage.Operation : null;
    if (!op) return "";
    return goReadmeSnippet(() => [], (imports) => {
      const ctx = imports.use("context");
      const log = imports.use("log");
      const errors = imports.use("errors");
      const apierrors = gnUseFolder(imports, "models/errors");
      const args = [`${ctx}.Background()`, ...goUsageArguments(op, "\t", imports)];
      return [
        `\t_, err := s.${goUsageMethodPath(op)}(${args.join(", ")})`,
        `\tvar apiErr *${apierrors}.APIError`,
        `\tif ${errors}.As(err, &apiErr) {`,
        `\t\t${log}.Println(apiErr.StatusCode, apiErr.Headers, apiErr.Body)`,
        "\t} else if err != nil {",
        `\t\t${log}.Fatal(err)`,
        "\t}",
      ].join("\n");
    });
  },
  serverSnippet(usage: UsageContext | null): string {
    const main = opMainSDK();
    const servers = main && (main as any).Servers ? goList((main as any).Servers.Servers as HostList<any>) : [];
    const url = servers.length > 0 ? String(servers[0].URL || "") : "";
    const chosen = /^[a-z]+:\/\//i.test(url) && url.indexOf("{") < 0 ? url : "https://api.example.com";
    return goReadmeSnippet((imports) => [`${goUsageRoot(imports)}.WithServerURL(${goString(chosen)}),`], goReadmeCall(usage));
  },
  operationServerSnippet(usage: UsageContext): string {
    const op: any = usage.Operation;
    if (!op) return "";
    const servers = op.Servers ? goList(op.Servers.Servers as HostList<any>) : [];
    const url = servers.length > 0 ? String(servers[0].URL || "") : "";
    const chosen = /^[a-z]+:\/\//i.test(url) && url.indexOf("{") < 0 ? url : "https://api.example.com";
    return goReadmeSnippet(() => [], goReadmeCall(usage, (imports) => [`${goUsageRoot(imports)}.WithOperationServerURL(${goString(chosen)})`]));
  },
  fileUploadSnippet(usage: UsageContext): string {
    return usage.Operation ? goReadmeSnippet(() => [], goReadmeCall(usage)) : "";
  },
  httpClientSnippet(): string {
    return goReadmeSnippet((imports) => {
      const http = imports.use("net/http");
      const time = imports.use("time");
      return [`${goUsageRoot(imports)}.WithClient(&${http}.Client{Timeout: 30 * ${time}.Second}),`];
    }, (imports) => `\t${imports.use("log")}.Println(s)`);
  },
  text(key: string): string {
    switch (key) {
      case "usage-more": return "An example of every operation is in [USAGE.md](USAGE.md).";
      case "root-group": return "The SDK";
      case "security-global": return "Give the credentials when the SDK is made, with the `WithSecurity` option:";
      case "security-operation": return "Operations that take credentials of their own take them as the argument after the request:";
      case "pagination": return "The response of a paged operation has a `Next` method that fetches the next page with the same request; it returns nil after the last page.";
      case "retries": return "Operations retry as the document configures them. Set a default policy for every call with the `WithRetryConfig` option, or give one call its own with `WithOperationRetries`; waits honour a `Retry-After` header and the context's deadline:";
      case "errors": return "A response the operation does not declare returns an `*apierrors.APIError` with the status code, headers and body; the error responses the document declares return their own types (in `models/errors`), which implement `error`. A cancelled or expired context ends the call with the context's error.";
      case "server-index": return "The SDK uses the first server of `ServerList` (when servers have ids, the first with an id). Pick another with the `WithServerIndex` option, or by its id with `WithServer`; the variables of a server URL have an option each and otherwise take their defaults:";
      case "server-url": return "Any URL may replace the document's servers with the `WithServerURL` option (or for one call, with `WithOperationServerURL`):";
      case "server-operation": return "Operations with servers of their own use them; `WithOperationServerURL` replaces them for one call:";
      case "file-upload": return "A file goes in the request as an `io.Reader` or as bytes. A streamed body is sent once and never retried.";
      case "http-client": return "Requests go through `http.DefaultClient`. Give the SDK a client of your own (any value with `Do(*http.Request) (*http.Response, error)`) with the `WithClient` option to add logging, a proxy or test doubles:";
      default: return "";
    }
  },
};
