// The Java side of the README (common/readme/readme.ts holds the sections): the library's
// coordinates, its install lines and the code of the feature sections.

require("usage/language.ts");
require("readme/readme.ts");
require("includes/package.ts");

/** A snippet of a feature section: the SDK built with `extra` builder calls, then `body(imports)`. */
function jvReadmeSnippet(extra: (imports: Set<string>) => string[], body: (imports: Set<string>) => string): string {
  return usageSnippet({ fence: "java", parts: () => {
    const imports = new Set<string>();
    const setup = jvUsageSetup(imports, extra(imports));
    return jvUsageParts(imports, setup, body(imports));
  } }, createUsageContext());
}

/** The call of the usage's operation (with further arguments), or a print of the SDK. */
function jvReadmeCall(usage: UsageContext | null, extraArgs: (imports: Set<string>) => string[] = () => []): (imports: Set<string>) => string {
  const op: any = usage ? usage.Operation : null;
  return (imports: Set<string>) => (op ? jvUsageCall(op, imports, extraArgs(imports)) : "        System.out.println(sdk);");
}

/** A server URL of the list that can stand alone, else an example one. */
function jvReadmeServerURL(servers: any): string {
  const list = servers ? jvList(servers.Servers as HostList<any>) : [];
  const url = list.length > 0 ? String(list[0].URL || "") : "";
  return /^[a-z]+:\/\//i.test(url) && url.indexOf("{") < 0 ? url : "https://api.example.com";
}

/** `RequestOptions` of one call with these builder calls. */
function jvReadmeOptions(imports: Set<string>, calls: string): string {
  imports.add(jnPackage() + ".utils.RequestOptions");
  return `RequestOptions.builder()${calls}.build()`;
}

function jvReadmeRetryPolicy(imports: Set<string>, values: string, connections: boolean): string {
  imports.add(jnPackage() + ".utils.RetryConfig");
  return `RetryConfig.builder().strategy("backoff")${values}.retryConnectionErrors(${connections}).build()`;
}

var jvReadmeLanguage: ReadmeLanguage = {
  usage: jvUsageLanguage,
  title(): string {
    return "# " + usageProse(jnText("SDKName", "SDK"));
  },
  summary(): string {
    const main: any = opMainSDK();
    const comments: any = main ? main.Comments : null;
    const lines = [`The Java SDK \`${pkGroupID()}:${pkArtifactID()}\`: a library for Java 11 or later on the JDK's HTTP client and Jackson databind 2.14 or later.`];
    const about = comments ? String(comments.Description || comments.Summary || "") : "";
    if (about.trim() !== "") lines.push("", readmeDocumentText(about));
    return lines.join("\n");
  },
  installation(): string {
    const group = pkGroupID(), artifact = pkArtifactID(), version = pkVersion();
    return [
      "Gradle:", "", usageFence("groovy", `implementation '${group}:${artifact}:${version}'\n`), "",
      "Maven:", "",
      usageFence("xml", ["<dependency>", `    <groupId>${group}</groupId>`, `    <artifactId>${artifact}</artifactId>`,
        `    <version>${version}</version>`, "</dependency>", ""].join("\n")), "",
      "`./gradlew build` builds the library from its sources with the Gradle on your `PATH`; `mvn package` does the same with Maven.",
    ].join("\n");
  },
  methodName(op: Operation): string {
    return jvUsageMethodPath(op);
  },
  securitySnippet(usage: UsageContext | null): string {
    return jvReadmeSnippet(() => [], jvReadmeCall(usage));
  },
  paginationSnippet(usage: UsageContext): string {
    const op: any = usage.Operation;
    const d = jvUsageMethod(op);
    if (d === null) return "";
    return jvReadmeSnippet(() => [], (imports) => {
      imports.add(opResponsePackage() + "." + d.m.response);
      const args = jvUsageArguments(op, "        ", imports);
      return [
        `        for (${d.m.response} page : sdk.${jvUsageMethodPath(op)}(${args.join(", ")}).pages()) {`,
        "            System.out.println(page.statusCode());",
        "        }",
      ].join("\n");
    });
  },
  retriesSnippet(usage: UsageContext | null): string {
    return jvReadmeSnippet(
      (imports) => [`.retryConfig(${jvReadmeRetryPolicy(imports, ".initialInterval(500).maxInterval(60000).exponent(1.5).maxElapsedTime(300000)", true)})`],
      jvReadmeCall(usage, (imports) => [jvReadmeOptions(imports, `.retries(${jvReadmeRetryPolicy(imports, ".initialInterval(1).maxInterval(50).exponent(1.1).maxElapsedTime(100)", false)})`)]),
    );
  },
  errorsSnippet(usage: UsageContext | null): string {
    const op: any = usage ? usage.Operation : null;
    if (jvUsageMethod(op) === null) return "";
    return jvReadmeSnippet(() => [], (imports) => {
      imports.add(jnPackage() + ".models.errors.SDKError");
      const call = jvUsageCall(op, imports).split("\n").map((l) => "    " + l).join("\n");
      return [
        "        try {",
        call,
        "        } catch (SDKError e) {",
        "            System.out.println(e.statusCode() + \" \" + e.headers().map() + \" \" + e.body().length);",
        "        }",
      ].join("\n");
    });
  },
  serverSnippet(usage: UsageContext | null): string {
    const main: any = opMainSDK();
    const url = jvReadmeServerURL(main ? main.Servers : null);
    return jvReadmeSnippet(() => [`.serverURL(${jvString(url)})`], jvReadmeCall(usage));
  },
  operationServerSnippet(usage: UsageContext): string {
    const op: any = usage.Operation;
    if (jvUsageMethod(op) === null) return "";
    const url = jvReadmeServerURL(op.Servers);
    return jvReadmeSnippet(() => [], jvReadmeCall(usage, (imports) => [jvReadmeOptions(imports, `.serverURL(${jvString(url)})`)]));
  },
  fileUploadSnippet(usage: UsageContext): string {
    return jvUsageMethod(usage.Operation) !== null ? jvReadmeSnippet(() => [], jvReadmeCall(usage)) : "";
  },
  httpClientSnippet(): string {
    return jvReadmeSnippet((imports) => {
      imports.add("java.net.http.HttpClient");
      imports.add("java.net.http.HttpResponse");
      imports.add("java.time.Duration");
      return [
        ".client(request -> HttpClient.newBuilder().connectTimeout(Duration.ofSeconds(30)).build()",
        "        .send(request, HttpResponse.BodyHandlers.ofInputStream()))",
      ];
    }, () => "        System.out.println(sdk);");
  },
  text(key: string): string {
    switch (key) {
      case "usage-more": return "An example of every operation is in [USAGE.md](USAGE.md).";
      case "root-group": return "The SDK";
      case "security-global": return "Give the credentials when the SDK is built, with the builder's `security` method:";
      case "security-operation": return "Operations that take credentials of their own take them as the argument after the request:";
      case "pagination": return "The response of a paged operation has `next()`, which fetches the next page with the same request (empty after the last), and `pages()`, an `Iterable` of this page and every next one, each fetched when the iteration reaches it.";
      case "retries": return "Operations retry as the document configures them. Set a default policy for every call with the builder's `retryConfig`, or give one call its own with `RequestOptions`:";
      case "errors": return "A response the operation does not declare throws an `SDKError` with the status code, headers and body; the error responses the document declares throw their own exceptions (in `models.errors`). A network failure or a time-out throws the JDK's `IOException`.";
      case "server-index": return "The SDK uses the first server of the document. Pick another with the builder's `serverIndex`, or by its id with `server`; the variables of a server URL have a builder method each and otherwise take their defaults:";
      case "server-url": return "Any URL may replace the document's servers with the builder's `serverURL` (or for one call, with `serverURL` of its `RequestOptions`):";
      case "server-operation": return "Operations with servers of their own use them; `serverURL` of a call's `RequestOptions` replaces them for that call:";
      case "file-upload": return "A file goes in the request as bytes or as an `InputStream`. A streamed body is sent once and never retried.";
      case "http-client": return "Requests go through the JDK's `HttpClient`. Give the builder a client of your own (an `HTTPClient`, which sends an `HttpRequest` and returns its response) to add logging, a proxy or test doubles:";
      default: return "";
    }
  },
};
