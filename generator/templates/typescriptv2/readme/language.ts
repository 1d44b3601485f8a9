// The TypeScript side of the README (common/readme/readme.ts holds the sections): the
// package's names, its install commands and the code of the feature sections.

require("usage/language.ts");
require("readme/readme.ts");

/** The snippet around code of the feature sections: imports, the client, and `run`. */
function tsReadmeSnippet(names: string[], setupExtra: string[], inner: string): string {
  return usageSnippet({ fence: "typescript", parts: () => ({
    imports: tsUsageImport(names),
    setup: tsUsageSetup(setupExtra),
    body: tsUsageRun(inner),
  }) }, createUsageContext());
}

var tsReadmeLanguage: ReadmeLanguage = {
  usage: tsUsageLanguage,
  title(): string {
    return "# " + usageProse(pkText("PackageName", "openapi"));
  },
  summary(): string {
    const sdkName = usageProse(pkText("SDKName", pkSDKClassName()));
    const main: any = opMainSDK();
    const comments: any = main ? main.Comments : null;
    const lines = [`The TypeScript SDK \`${sdkName}\`: an ES module package for Node.js 18 or later and browsers, without runtime dependencies.`];
    const about = comments ? String(comments.Description || comments.Summary || "") : "";
    if (about.trim() !== "") lines.push("", readmeDocumentText(about));
    return lines.join("\n");
  },
  installation(): string {
    const pkg = pkText("PackageName", "openapi");
    return ["The SDK can be installed with npm, pnpm or yarn:", "",
      usageFence("bash", `npm add ${pkg}\n`), "", usageFence("bash", `pnpm add ${pkg}\n`), "", usageFence("bash", `yarn add ${pkg}\n`)].join("\n");
  },
  methodName(op: Operation): string {
    return tsUsageMethodPath(op);
  },
  securitySnippet(usage: UsageContext | null): string {
    const op: any = usage ? usage.Operation : null;
    return tsReadmeSnippet([], [], op ? tsUsageCall(op, "  ") : "  console.log(sdk);");
  },
  paginationSnippet(usage: UsageContext): string {
    const op: any = usage.Operation;
    if (!op) return "";
    const args = tsUsageArguments(op, "  ");
    const inner = [`  for await (const page of sdk.${tsUsageMethodPath(op)}Pages(${args.join(", ")})) {`, "    console.log(page);", "  }"].join("\n");
    return tsReadmeSnippet([], [], inner);
  },
  retriesSnippet(usage: UsageContext | null): string {
    const op: any = usage ? usage.Operation : null;
    const policy = `{\n    strategy: "backoff",\n    backoff: { initialInterval: 500, maxInterval: 60000, exponent: 1.5, maxElapsedTime: 300000 },\n    retryConnectionErrors: true,\n  }`;
    const perCall = op ? tsReadmeCallWithOptions(op, `{\n      retries: {\n        strategy: "backoff",\n        backoff: { initialInterval: 1, maxInterval: 50, exponent: 1.1, maxElapsedTime: 100 },\n        retryConnectionErrors: false,\n      },\n    }`) : "  console.log(sdk);";
    return tsReadmeSnippet([], [`retryConfig: ${policy},`], perCall);
  },
  errorsSnippet(usage: UsageContext | null): string {
    const op: any = usage ? usage.Operation : null;
    if (!op) return "";
    const inner = [
      "  try {",
      tsUsageCall(op, "    "),
      "  } catch (err) {",
      "    if (err instanceof SDKError) {",
      "      console.log(err.statusCode, err.headers, err.body);",
      "    } else if (err instanceof SDKValidationError) {",
      "      console.log(err.message);",
      "    } else {",
      "      throw err;",
      "    }",
      "  }",
    ].join("\n");
    return tsReadmeSnippet(["SDKError", "SDKValidationError"], [], inner);
  },
  serverSnippet(usage: UsageContext | null): string {
    const op: any = usage ? usage.Operation : null;
    const main = opMainSDK();
    const servers = main && (main as any).Servers ? listOf((main as any).Servers.Servers as HostList<any>) : [];
    const url = servers.length > 0 ? String(servers[0].URL || "") : "https://api.example.com";
    const chosen = /^[a-z]+:\/\//i.test(url) && url.indexOf("{") < 0 ? url : "https://api.example.com";
    const extra = [`serverURL: ${tsString(chosen)},`];
    return tsReadmeSnippet([], extra, op ? tsUsageCall(op, "  ") : "  console.log(sdk);");
  },
  operationServerSnippet(usage: UsageContext): string {
    const op: any = usage.Operation;
    if (!op) return "";
    const servers = op.Servers ? listOf(op.Servers.Servers as HostList<any>) : [];
    const url = servers.length > 0 ? String(servers[0].URL || "") : "";
    const chosen = /^[a-z]+:\/\//i.test(url) && url.indexOf("{") < 0 ? url : "https://api.example.com";
    return tsReadmeSnippet([], [], tsReadmeCallWithOptions(op, `{ serverURL: ${tsString(chosen)} }`));
  },
  fileUploadSnippet(usage: UsageContext): string {
    const op: any = usage.Operation;
    return op ? tsReadmeSnippet([], [], tsUsageCall(op, "  ")) : "";
  },
  httpClientSnippet(): string {
    const inner = "  console.log(sdk);";
    const setup = [
      "fetch: async (request: Request): Promise<Response> => {",
      "    console.log(request.method, request.url);",
      "    return fetch(request);",
      "  },",
    ];
    return tsReadmeSnippet([], setup, inner);
  },
  text(key: string): string {
    switch (key) {
      case "usage-more": return "An example of every operation is in [USAGE.md](USAGE.md).";
      case "root-group": return "The SDK";
      case "security-global": return "Give the credentials when the SDK is constructed, in its `security` option (or as a function that returns them for each request):";
      case "security-operation": return "Operations that take credentials of their own take them as the argument after the request:";
      case "pagination": return "A paged operation has a companion method ending in `Pages` that gives the pages as an async iterable: each loop iteration fetches the next page until the last one.";
      case "retries": return "Operations retry as the document configures them. Set a default policy for every call with the SDK's `retryConfig` option, or give one call its own in the `retries` of its options:";
      case "errors": return "A response the operation does not declare raises `SDKError` with the status code, headers and body; the error responses the document declares raise their own classes (under `errors`), which extend it. A response body that does not match its model raises `SDKValidationError`, a network failure `ConnectionError`, a time-out `RequestTimeoutError` and an aborted call `RequestAbortedError`.";
      case "server-index": return "The SDK uses the first server of the document. Pick another with the `serverIdx` option, and fill its variables with `serverVariables`:";
      case "server-url": return "Any URL may replace the document's servers with the `serverURL` option (or for one call, with `serverURL` in its options):";
      case "server-operation": return "Operations with servers of their own use them; `serverURL` in a call's options replaces them for that call:";
      case "file-upload": return "A file goes in the request as a `Blob` (a `File` too), a `ReadableStream` of bytes or a `Uint8Array`; in a browser a file input's `File` serves as it is. A streamed body is sent once and never retried.";
      case "http-client": return "Requests go through the platform's `fetch`. Give the SDK a function of your own in its `fetch` option to add logging, a proxy or test doubles:";
      default: return "";
    }
  },
};

/** The call of the operation with call options (`options` as an object literal). */
function tsReadmeCallWithOptions(op: any, options: string): string {
  const args = tsUsageArguments(op, "    ");
  const base = op.BaseOperation;
  const hasRequest = base && base.Request && base.Request.Field && base.Request.Field.Type;
  const opSecurity: any = op.Security;
  const ownSecurity = opSecurity && opSecurity.Type && !(op.GlobalSecurity && opSecurity.Type === op.GlobalSecurity.Type);
  const need = (hasRequest ? 1 : 0) + (ownSecurity ? 1 : 0);
  while (args.length < need) args.push("undefined");
  args.push(options);
  return `  const result = await sdk.${tsUsageMethodPath(op)}(${args.join(", ")});\n  console.log(result);`;
}
