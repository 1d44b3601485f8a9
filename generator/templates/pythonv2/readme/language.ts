// The Python side of the README (common/readme/readme.ts holds the sections): the package's
// names, its install commands and the code of the feature sections.

require("usage/language.ts");
require("readme/readme.ts");

/** A README snippet: imports, the SDK's construction and the code `inner` writes. */
function pyReadmeSnippet(names: string[], setupExtra: string[], inner: (imports: PyUsageImports) => string): string {
  return usageSnippet({ fence: "python", parts: () => {
    const imports = pyUsageImports();
    const body = inner(imports);
    const setup = pyUsageSetup(imports, setupExtra);
    return { imports: pyUsageImportLines(imports, names), setup, body };
  } }, createUsageContext());
}

/** The server URL a snippet shows: the first server's when it is absolute and has no variables. */
function pyReadmeURL(servers: any[]): string {
  const url = servers.length > 0 ? String(servers[0].URL || "") : "";
  return /^[a-z]+:\/\//i.test(url) && url.indexOf("{") < 0 ? url : "https://api.example.com";
}

var pyReadmeLanguage: ReadmeLanguage = {
  usage: pyUsageLanguage,
  title(): string {
    return "# " + usageProse(pyDistributionName());
  },
  summary(): string {
    const sdkName = usageProse(pkText("SDKName", pkSDKClassName()));
    const main: any = opMainSDK();
    const comments: any = main ? main.Comments : null;
    const lines = [`The Python SDK \`${sdkName}\`: a typed package for Python 3.9 or later whose only dependency is httpx.`];
    const about = comments ? String(comments.Description || comments.Summary || "") : "";
    if (about.trim() !== "") lines.push("", readmeDocumentText(about));
    return lines.join("\n");
  },
  installation(): string {
    const pkg = pyDistributionName();
    return ["The SDK can be installed with pip or poetry:", "",
      usageFence("bash", `pip install ${pkg}\n`), "", usageFence("bash", `poetry add ${pkg}\n`)].join("\n");
  },
  methodName(op: Operation): string {
    return pyUsageMethodPath(op);
  },
  securitySnippet(usage: UsageContext | null): string {
    const op: any = usage ? usage.Operation : null;
    return pyReadmeSnippet([], [], (imports) => (op ? pyUsageCall(op, "", imports) : "print(sdk)"));
  },
  paginationSnippet(usage: UsageContext): string {
    const op: any = usage.Operation;
    if (!op) return "";
    return pyReadmeSnippet([], [], (imports) => {
      const args = pyUsageArguments(op, "    ", imports);
      return `for page in sdk.${pyUsageMethodPath(op)}_pages(${args.join(", ")}):\n    print(page)`;
    });
  },
  retriesSnippet(usage: UsageContext | null): string {
    const op: any = usage ? usage.Operation : null;
    const policy = "retry_config=RetryConfig(\n        strategy=\"backoff\",\n        backoff=BackoffStrategy(initial_interval=500, max_interval=60000, exponent=1.5, max_elapsed_time=300000),\n        retry_connection_errors=True,\n    ),";
    return pyReadmeSnippet(["BackoffStrategy", "RequestOptions", "RetryConfig"], [policy], (imports) => {
      if (!op) return "print(sdk)";
      const perCall = "options=RequestOptions(retries=RetryConfig(strategy=\"backoff\", backoff=BackoffStrategy(initial_interval=1, max_interval=50, exponent=1.1, max_elapsed_time=100)))";
      return pyUsageCall(op, "", imports, [perCall]);
    });
  },
  errorsSnippet(usage: UsageContext | null): string {
    const op: any = usage ? usage.Operation : null;
    if (!op) return "";
    return pyReadmeSnippet(["SDKError", "SDKValidationError"], [], (imports) => [
      "try:",
      pyUsageCall(op, "    ", imports),
      "except SDKError as err:",
      "    print(err.status_code, err.headers, err.body)",
      "except SDKValidationError as err:",
      "    print(err)",
    ].join("\n"));
  },
  serverSnippet(usage: UsageContext | null): string {
    const op: any = usage ? usage.Operation : null;
    const main = opMainSDK();
    const servers = main && (main as any).Servers ? listOf((main as any).Servers.Servers as HostList<any>) : [];
    return pyReadmeSnippet([], [`server_url=${pyString(pyReadmeURL(servers))},`], (imports) => (op ? pyUsageCall(op, "", imports) : "print(sdk)"));
  },
  operationServerSnippet(usage: UsageContext): string {
    const op: any = usage.Operation;
    if (!op) return "";
    const servers = op.Servers ? listOf(op.Servers.Servers as HostList<any>) : [];
    return pyReadmeSnippet(["RequestOptions"], [], (imports) => pyUsageCall(op, "", imports, [`options=RequestOptions(server_url=${pyString(pyReadmeURL(servers))})`]));
  },
  fileUploadSnippet(usage: UsageContext): string {
    const op: any = usage.Operation;
    return op ? pyReadmeSnippet([], [], (imports) => pyUsageCall(op, "", imports)) : "";
  },
  httpClientSnippet(): string {
    return usageSnippet({ fence: "python", parts: () => {
      const imports = pyUsageImports();
      const setup = pyUsageSetup(imports, ["client=httpx.Client(event_hooks={\"request\": [lambda request: print(request.method, request.url)]}),"]);
      return { imports: "import httpx\n\n" + pyUsageImportLines(imports), setup, body: "print(sdk)" };
    } }, createUsageContext());
  },
  text(key: string): string {
    switch (key) {
      case "usage-more": return "An example of every operation is in [USAGE.md](USAGE.md).";
      case "root-group": return "The SDK";
      case "security-global": return "Give the credentials when the SDK is made, in its `security` keyword (or as a function that returns them for each request):";
      case "security-operation": return "Operations that take credentials of their own take them in their `security` keyword:";
      case "pagination": return "A paged operation has a companion method ending in `_pages` that takes the same keywords and yields the pages: each loop iteration fetches the next page until the last one.";
      case "retries": return "Operations retry as the document configures them. Set a default policy for every call with the SDK's `retry_config` keyword, or give one call its own in the `retries` of its `options`:";
      case "errors": return "A response the operation does not declare raises `SDKError` with the status code, headers and body; the error responses the document declares raise their own classes (in `errors`), which derive from it. A response body that does not match its model raises `SDKValidationError`, a network failure `NetworkError` and a time-out `RequestTimeoutError`.";
      case "server-index": return "The SDK uses the first server of the document. Pick another with the `server_idx` keyword, and fill its variables with `server_variables`:";
      case "server-url": return "Any URL may replace the document's servers with the `server_url` keyword (or for one call, with `server_url` in its `options`):";
      case "server-operation": return "Operations with servers of their own use them; `server_url` in a call's `options` replaces them for that call:";
      case "file-upload": return "A file goes in the request as bytes, a binary file object or, in a multipart body, a `(file name, content)` tuple. A streamed body is sent once and never retried.";
      case "http-client": return "Requests go through an `httpx.Client`. Give the SDK one of your own in its `client` keyword to add logging, proxies or test transports:";
      default: return "";
    }
  },
};
