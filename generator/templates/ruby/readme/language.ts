// The Ruby side of the README (common/readme/readme.ts holds the sections): the gem's names, its
// install commands and the code of the feature sections.

require("usage/language.ts");
require("readme/readme.ts");

/** A README snippet: the require, the SDK made with `extra` keywords and the code `body` gives. */
function rbReadmeSnippet(extra: string[], body: string): string {
  return usageSnippet({ fence: "ruby", parts: () => ({ imports: rbUsageRequire(), setup: rbUsageSetup(extra), body }) },
    createUsageContext());
}

/** The server URL a snippet shows: the first server's when it is absolute and has no variables. */
function rbReadmeURL(servers: any[]): string {
  const url = servers.length > 0 ? String(servers[0].URL || "") : "";
  return /^[a-z]+:\/\//i.test(url) && url.indexOf("{") < 0 ? url : "https://api.example.com";
}

function rbReadmeCall(usage: UsageContext | null, extra: string[] = []): string {
  const op: any = usage ? usage.Operation : null;
  return op ? rbUsageCall(op, extra) : "p sdk";
}

var rbReadmeRetryPolicy = "{ strategy: 'backoff', initial_interval: 500, max_interval: 60_000, exponent: 1.5, max_elapsed_time: 300_000, retry_connection_errors: true }";

var rbReadmeLanguage: ReadmeLanguage = {
  usage: rbUsageLanguage,
  title(): string {
    return "# " + usageProse(rbGemName());
  },
  summary(): string {
    const sdkName = usageProse(rbSDKClassName());
    const main: any = opMainSDK();
    const comments: any = main ? main.Comments : null;
    const lines = [`The Ruby SDK \`${sdkName}\`: a gem for Ruby 3.0 or later that needs only Ruby's standard library (\`net/http\`, \`json\`), with \`.rbi\` signatures of its classes.`];
    const about = comments ? String(comments.Description || comments.Summary || "") : "";
    if (about.trim() !== "") lines.push("", readmeDocumentText(about));
    return lines.join("\n");
  },
  installation(): string {
    const name = rbGemName();
    return ["Install the gem, or add it to your Gemfile:", "", usageFence("bash", `gem install ${name}\n`), "",
      usageFence("ruby", `gem '${name}'\n`)].join("\n");
  },
  methodName(op: Operation): string {
    return rbUsageMethodPath(op);
  },
  securitySnippet(usage: UsageContext | null): string {
    return rbReadmeSnippet([], rbReadmeCall(usage));
  },
  paginationSnippet(usage: UsageContext): string {
    const op: any = usage.Operation;
    if (!op) return "";
    return rbReadmeSnippet([], `${rbUsageCallText(op, [], "_pages")}.each do |page|\n  p page\nend`);
  },
  retriesSnippet(usage: UsageContext | null): string {
    const perCall = "options: { retries: { strategy: 'backoff', initial_interval: 1, max_interval: 50, exponent: 1.1, max_elapsed_time: 100 } }";
    return rbReadmeSnippet([`retry_config: ${rbReadmeRetryPolicy}`], rbReadmeCall(usage, usage && usage.Operation ? [perCall] : []));
  },
  errorsSnippet(usage: UsageContext | null): string {
    const op: any = usage ? usage.Operation : null;
    if (!op) return "";
    const call = rbUsageCall(op).split("\n").map((l) => "  " + l).join("\n");
    return rbReadmeSnippet([], [
      "begin",
      call,
      `rescue ::${rbModule()}::Runtime::NetworkError, ::${rbModule()}::Runtime::TimeoutError => e`,
      "  p e.message",
      `rescue ::${rbModule()}::Runtime::SDKError => e`,
      "  p e.status_code, e.headers, e.body",
      "end",
    ].join("\n"));
  },
  serverSnippet(usage: UsageContext | null): string {
    const main = opMainSDK();
    const servers = main && (main as any).Servers ? rbArray((main as any).Servers.Servers as HostList<any>) : [];
    return rbReadmeSnippet([`server_url: ${rbString(rbReadmeURL(servers))}`], rbReadmeCall(usage));
  },
  operationServerSnippet(usage: UsageContext): string {
    const op: any = usage.Operation;
    if (!op) return "";
    const servers = op.Servers ? rbArray(op.Servers.Servers as HostList<any>) : [];
    return rbReadmeSnippet([], rbUsageCall(op, [`options: { server_url: ${rbString(rbReadmeURL(servers))} }`]));
  },
  fileUploadSnippet(usage: UsageContext): string {
    const op: any = usage.Operation;
    return op ? rbReadmeSnippet([], rbUsageCall(op)) : "";
  },
  httpClientSnippet(): string {
    return "";  // requests go through Net::HTTP; the SDK takes no client of the user's
  },
  text(key: string): string {
    const m = "::" + rbModule() + "::Runtime";
    switch (key) {
      case "usage-more": return "An example of every operation is in [USAGE.md](USAGE.md).";
      case "root-group": return "The SDK";
      case "security-global": return "Give the credentials when the SDK is made, in its `security:` keyword (or as a Proc that returns them for each request):";
      case "security-operation": return "Operations that take credentials of their own take them in their `security:` keyword:";
      case "pagination": return "A paged operation has a companion method ending in `_pages` that takes the same keywords and returns an `Enumerator` of the pages: each page is fetched as the enumerator is read, until the last one.";
      case "retries": return "Operations retry as the document configures them. Set a default policy for every call with the SDK's `retry_config:` keyword, or give one call its own in the `retries:` of its `options:`; `timeout_ms:` works the same way:";
      case "errors": return `A response the operation does not declare raises \`${m}::SDKError\` with \`status_code\`, \`headers\` and \`body\`; the error responses the document declares raise their own classes (in \`Models::Errors\`), which derive from it. A network failure raises \`${m}::NetworkError\` and a time-out \`${m}::TimeoutError\`.`;
      case "server-index": return "The SDK uses the first server of the document. Pick another with the `server_idx:` keyword, and fill its variables with `server_variables:`:";
      case "server-url": return "Any URL may replace the document's servers with the `server_url:` keyword (or for one call, with `server_url:` in its `options:`):";
      case "server-operation": return "Operations with servers of their own use them; `server_url:` in a call's `options:` replaces them for that call:";
      case "file-upload": return "A file goes in the request as a String of bytes or an IO (`File.open(path, 'rb')`). A streamed body is sent once and never retried.";
      case "http-client": return "";
      default: return "";
    }
  },
};
