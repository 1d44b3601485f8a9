// The C# side of the README (common/readme/readme.ts holds the sections): the package's names,
// its install command and the code of the feature sections. A target's readme/language.ts
// names the language it uses (`csReadmeLanguage`), this one or one with its own texts.

require("csharp/usage.ts");
require("readme/readme.ts");

/** A snippet of a feature section: the SDK made with `extra` option lines, then `body`. */
function csReadmeSnippet(extra: string[], body: string): string {
  return csUsageSnippet({ fence: "csharp", parts: () => csUsageParts(csUsageSetup(extra), body) }, createUsageContext());
}

function csReadmeCall(usage: UsageContext | null): string {
  const op: any = usage ? usage.Operation : null;
  return op ? csUsageCall(op) : "        System.Console.WriteLine(sdk);";
}

function csReadmeURL(servers: any[]): string {
  const url = servers.length > 0 ? String(servers[0].URL || "") : "";
  return /^[a-z]+:\/\//i.test(url) && url.indexOf("{") < 0 ? url : "https://api.example.com";
}

var csReadmeBase: ReadmeLanguage = {
  usage: csUsageLanguage,
  title(): string {
    return "# " + usageProse(csNamespace());
  },
  summary(): string {
    const sdkName = usageProse(csText("SDKName", opSDKName()));
    const main: any = opMainSDK();
    const comments: any = main ? main.Comments : null;
    const lines = [`The C# SDK \`${sdkName}\`: a .NET Standard 2.0 library (C# 7.2) over \`HttpClient\` and Newtonsoft.Json.`];
    const about = comments ? String(comments.Description || comments.Summary || "") : "";
    if (about.trim() !== "") lines.push("", readmeDocumentText(about));
    return lines.join("\n");
  },
  installation(): string {
    return ["Add the package to your project:", "", usageFence("bash", `dotnet add package ${csNamespace()}\n`)].join("\n");
  },
  methodName(op: Operation): string {
    return csUsageMethodPath(op);
  },
  securitySnippet(usage: UsageContext | null): string {
    return csReadmeSnippet([], csReadmeCall(usage));
  },
  paginationSnippet(usage: UsageContext): string {
    const op: any = usage.Operation;
    if (!op) return "";
    const args = csUsageArguments(op, "        ");
    return csReadmeSnippet([], [
      `        var res = await sdk.${csUsageMethodPath(op)}(${args.join(", ")});`,
      "        while (res != null)",
      "        {",
      "            System.Console.WriteLine(res.StatusCode);",
      "            res = await res.Next();",
      "        }",
    ].join("\n"));
  },
  retriesSnippet(usage: UsageContext | null): string {
    const ns = csNamespace();
    return csReadmeSnippet([`RetryConfig = new ${ns}.Utils.RetryConfig("backoff", new ${ns}.Utils.BackoffStrategy(500, 60000, 1.5, 300000), true),`], csReadmeCall(usage));
  },
  errorsSnippet(usage: UsageContext | null): string {
    const op: any = usage ? usage.Operation : null;
    if (!op) return "";
    const args = csUsageArguments(op, "            ");
    return csReadmeSnippet([], [
      "        try",
      "        {",
      `            await sdk.${csUsageMethodPath(op)}(${args.join(", ")});`,
      "        }",
      `        catch (${csNamespace()}.Models.Errors.SDKException e)`,
      "        {",
      "            System.Console.WriteLine(e.StatusCode + \" \" + e.Body);",
      "        }",
    ].join("\n"));
  },
  serverSnippet(usage: UsageContext | null): string {
    const main = opMainSDK();
    const servers = main && (main as any).Servers ? csList((main as any).Servers.Servers as HostList<any>) : [];
    return csReadmeSnippet([`ServerURL = ${csString(csReadmeURL(servers))},`], csReadmeCall(usage));
  },
  operationServerSnippet(usage: UsageContext): string {
    return usage.Operation ? csReadmeSnippet([], csReadmeCall(usage)) : "";
  },
  fileUploadSnippet(usage: UsageContext): string {
    return usage.Operation ? csReadmeSnippet([], csReadmeCall(usage)) : "";
  },
  httpClientSnippet(): string {
    return csReadmeSnippet(["Client = new System.Net.Http.HttpClient { Timeout = System.TimeSpan.FromSeconds(30) },"], "        System.Console.WriteLine(sdk);");
  },
  text(key: string): string {
    switch (key) {
      case "usage-more": return "An example of every operation is in [USAGE.md](USAGE.md).";
      case "root-group": return "The SDK";
      case "security-global": return "Give the credentials when the SDK is made, in `SDKOptions.Security`:";
      case "security-operation": return "Operations that take credentials of their own take them as the argument after the request:";
      case "pagination": return "The response of a paged operation has a `Next()` method that fetches the next page with the same request; it gives null after the last page.";
      case "retries": return "Operations retry as the document configures them. Set a default policy for every call in `SDKOptions.RetryConfig`; waits honour a `Retry-After` header and the call's CancellationToken:";
      case "errors": return "A response the operation does not declare throws an `SDKException` with the status code, headers and body; the error responses the document declares throw their own subclasses (in `Models.Errors`), whose `Payload` holds the decoded error. A cancelled CancellationToken ends the call with an `OperationCanceledException`, an expired time limit with a `TimeoutException`.";
      case "server-index": return "The SDK uses the first server of `ServerList` (when servers have ids, the first with an id). Pick another with `SDKOptions.ServerIndex`, or by its id with `SDKOptions.Server`; the variables of a server URL are set in `SDKOptions.ServerVariables` and otherwise take their defaults:";
      case "server-url": return "Any URL may replace the document's servers with `SDKOptions.ServerURL`:";
      case "server-operation": return "Operations with servers of their own use them unless `SDKOptions.ServerURL` is set:";
      case "file-upload": return "A file goes in the request as a `Stream` or as bytes. A streamed body is sent once and never retried.";
      case "http-client": return "Requests go through one shared `HttpClient`. Give the SDK a client of your own in `SDKOptions.Client` to add logging, a proxy or test doubles:";
      default: return "";
    }
  },
};
