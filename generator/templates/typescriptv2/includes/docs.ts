// The README and the usage examples (USAGE.md: one example per operation). Examples use the
// values of the document's examples where it gives them and a placeholder of the parameter's
// type otherwise; nothing is random, so every generation writes the same text.

function docJobs(): TargetJob[] {
  return [
    { ID: "readme", FileName: "README.md", Context: { kind: "readme" } },
    { ID: "usage", FileName: "USAGE.md", Context: { kind: "usage" } },
  ];
}

function docRunJob(job: TargetJob): void {
  writeFile(job.FileName, job.Context.kind === "readme" ? docReadme() : docUsage());
}

/** Text for Markdown prose: one line, no HTML. */
function docText(text: unknown): string {
  return String(text ?? "").replace(/[\r\n\u2028\u2029]+/g, " ").replace(/[<>]/g, "").trim();
}

/** The first sentence of a text, for one-line lists. */
function docSummary(text: unknown): string {
  const t = docText(text);
  const m = /^(.{1,200}?[.!?])(\s|$)/.exec(t);
  const first = m && m[1] ? m[1] : t;
  return first.length > 200 ? first.slice(0, 197) + "..." : first;
}

/** A code fence that the text cannot close. */
function docFence(lang: string, code: string): string {
  let fence = "```";
  while (code.indexOf(fence) >= 0) fence += "`";
  return fence + lang + "\n" + code + (code.endsWith("\n") ? "" : "\n") + fence;
}

/** A placeholder value of a type, as TypeScript source (depth-limited). */
function docPlaceholder(t: any, imports: TsImports, depth: number): string {
  if (!t || depth > 3) return "undefined";
  const kind = String(t.Type);
  switch (kind) {
    case "string": return tsString("string");
    case "date": return tsString("2025-01-01");
    case "date-time": return `new Date("2025-01-01T00:00:00Z")`;
    case "integer": case "int32": case "number": case "float32": case "decimal": return "1";
    case "bigint": return "1n";
    case "boolean": return "true";
    case "array": case "set": return `[${docPlaceholder(t.ItemType, imports, depth + 1)}]`;
    case "map": return "{}";
    case "enum": {
      const values = listOf(t.Enum ? (t.Enum.Values as HostList<string>) : null);
      return values.length > 0 ? opLiteral(opPlain(values[0])) : "undefined";
    }
    case "class": {
      const parts: string[] = [];
      for (const x of tsFieldNames(t)) {
        if (x.field.Optional === true) continue;
        parts.push(`${x.name}: ${docPlaceholder(x.field.Type, imports, depth + 1)}`);
      }
      return `{ ${parts.join(", ")} }`;
    }
    default: return "undefined";
  }
}

/** The example call of one operation: its import-free TypeScript statements. */
function docExample(op: any, path: string): string {
  const imports = tsImports("src/example.ts");
  const base = op.BaseOperation;
  const reqField: any = base.Request ? base.Request.Field : null;
  const args: string[] = [];
  if (reqField && reqField.Type) {
    const value = docPlaceholder(reqField.Type, imports, 0);
    if (!(reqField.Optional === true && value === "{  }")) args.push(value);
  }
  return `const result = await sdk.${path}(${args.join(", ")});\nconsole.log(result);\n`;
}

/** Every operation with the property path that reaches its method from the root SDK. */
function docOperations(): { op: any; path: string; group: string }[] {
  const out: { op: any; path: string; group: string }[] = [];
  const walk = (c: OpClass, prefix: string, group: string, depth: number) => {
    if (depth > 32) return;
    const members = new Set<string>(["constructor", "options"]);
    for (const child of c.children) members.add(child.property);
    for (const op of listOf((c.sdk as any).Operations as HostList<any>)) {
      let method = tsCamel(opMethodName(op));
      if (members.has(method) || method.startsWith("_")) method = method + "Op";
      for (let i = 2; members.has(method); i++) method = tsCamel(opMethodName(op)) + i;
      members.add(method);
      out.push({ op, path: prefix + method, group });
    }
    for (const child of c.children) walk(child, prefix + child.property + ".", group === "" ? child.property : group + "." + child.property, depth + 1);
  };
  const root = opClasses();
  if (root !== null) walk(root, "", "", 0);
  return out;
}

function docSetup(): string {
  return `import { ${pkSDKClassName()} } from ${tsString(pkText("PackageName", "openapi"))};\n\nconst sdk = new ${pkSDKClassName()}();\n\n`;
}

function docReadme(): string {
  const pkg = pkText("PackageName", "openapi");
  const title = docText(pkText("SDKName", "SDK"));
  const out: string[] = [];
  out.push(`# ${docText(pkg)}`);
  out.push("");
  out.push(`The TypeScript SDK \`${title}\`: an ES module package for Node.js 18 or later and browsers, without runtime dependencies.`);
  out.push("");
  out.push("## Installation");
  out.push("");
  out.push(docFence("sh", `npm install ${pkg}\n`));
  out.push("");
  const ops = docOperations();
  out.push("## Usage");
  out.push("");
  if (ops.length > 0) {
    out.push(docFence("typescript", docSetup() + docExample(ops[0].op, ops[0].path)));
  } else {
    out.push(docFence("typescript", docSetup()));
  }
  out.push("");
  out.push("Every operation's example is in [USAGE.md](USAGE.md).");
  out.push("");
  out.push("## Operations");
  out.push("");
  for (const o of ops) {
    const summary = docSummary(o.op.Comments ? o.op.Comments.Summary || o.op.Comments.Description : "");
    out.push(`- \`${o.path}\`` + (summary !== "" ? ` - ${summary}` : ""));
  }
  if (ops.length === 0) out.push("The API has no operations.");
  out.push("");
  out.push("## Servers");
  out.push("");
  out.push("The SDK uses the document's first server. Pick another with `serverIdx`, fill its variables with `serverVariables`, or give any URL with `serverURL`:");
  out.push("");
  out.push(docFence("typescript", `const sdk = new ${pkSDKClassName()}({ serverURL: "https://api.example.com" });\n`));
  out.push("");
  out.push("## Retries and timeouts");
  out.push("");
  out.push("Operations retry as the document configures them. Set a policy for every call with `retryConfig`, or for one call in its options:");
  out.push("");
  out.push(docFence("typescript", `const sdk = new ${pkSDKClassName()}({\n  retryConfig: { strategy: "backoff", backoff: { initialInterval: 500, maxInterval: 60000, exponent: 1.5, maxElapsedTime: 300000 } },\n  timeoutMs: 30000,\n});\n`));
  out.push("");
  out.push("## Errors");
  out.push("");
  out.push("A response the operation does not declare raises `SDKError` with the status code, headers and body; declared error responses raise their own error classes, which extend it. Network failures raise `ConnectionError`, time-outs `RequestTimeoutError`.");
  out.push("");
  return out.join("\n");
}

function docUsage(): string {
  const out: string[] = ["# Usage examples", ""];
  for (const o of docOperations()) {
    out.push(`## ${o.path}`);
    out.push("");
    const summary = docText(o.op.Comments ? o.op.Comments.Summary || o.op.Comments.Description : "");
    if (summary !== "") {
      out.push(summary);
      out.push("");
    }
    out.push(docFence("typescript", docSetup() + docExample(o.op, o.path)));
    out.push("");
  }
  return out.join("\n");
}
