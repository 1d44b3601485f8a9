// The README and the usage examples (USAGE.md: one example per operation). An example calls the
// operation's method with a value for each required argument: the document's example where it
// fits the type, else a placeholder of the type. Values become Ruby only through `rbString`,
// numbers and booleans checked here, or constructors over such values; nothing is random.

require("usage/usage.ts");
require("includes/operations.ts");

var docPathsCache: Map<string, string> | null = null;

function docOpKey(op: any): string {
  return String(op.GetID ? op.GetID() : "") + " " + String(op.Method || "") + " " + String(op.Path || "");
}

/** The SDK's methods by operation: the reader path from the SDK object (`pets.list_pets`). */
function docMethodPath(op: any): string {
  if (docPathsCache === null) {
    const out = new Map<string, string>();
    const walk = (c: OpClass, prefix: string, depth: number) => {
      if (depth > 32) return;
      const ops = rbArray((c.sdk as any).Operations as HostList<any>);
      const names = opMethodNames(c);
      ops.forEach((o, i) => {
        if (!out.has(docOpKey(o))) out.set(docOpKey(o), prefix + String(names[i]));
      });
      for (const child of c.children) walk(child, prefix + child.property + ".", depth + 1);
    };
    const root = opClasses();
    if (root !== null) walk(root, "", 0);
    docPathsCache = out;
  }
  return docPathsCache.get(docOpKey(op)) ?? rbSnake(opMethodName(op));
}

/** A Ruby value of type `t`: `v` where it fits, else a placeholder. */
function docValue(t: TypeDef | null | undefined, v: unknown, depth: number): string {
  if (t === null || t === undefined || depth > 4) return "nil";
  const kind = String(t.Type);
  switch (kind) {
    case "string": return rbString(typeof v === "string" ? v : "example");
    case "date": return `Date.parse(${rbString(typeof v === "string" && /^\d{4}-\d{2}-\d{2}$/.test(v) ? v : "2024-01-01")})`;
    case "date-time": return `DateTime.parse(${rbString(typeof v === "string" && !isNaN(Date.parse(v)) ? v : "2024-01-01T00:00:00Z")})`;
    case "integer": case "int32": case "bigint": return typeof v === "number" && Number.isInteger(v) ? String(v) : "1";
    case "number": case "float32": case "decimal": return typeof v === "number" && isFinite(v) ? String(v) : "1.5";
    case "boolean": return typeof v === "boolean" ? String(v) : "true";
    case "bytes": return rbString("example");
    case "request-stream": return "File.open('example.file', 'rb')";
    case "array": case "set": return `[${docValue(t.ItemType, Array.isArray(v) ? v[0] : undefined, depth + 1)}]`;
    case "map": return "{}";
    case "enum": {
      const members = rbEnumMembers(t);
      const hit = members.find((m) => m.value === String(v)) ?? members[0];
      return hit ? `::${rbModule()}::${rbConstPath(t)}::${hit.key}` : "nil";
    }
    case "union": {
      const first = rbArray(t.AssociatedTypes as HostList<TypeDef> | null)[0];
      return first ? docValue(first, v, depth + 1) : "nil";
    }
    case "class": case "error": {
      if (!rbIsNamedType(t)) return "{}";
      const o = v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
      const args: string[] = [];
      for (const f of rbFieldNames(t)) {
        if (f.field.Optional === true || f.field.IsAdditionalProperties === true) continue;
        args.push(`${f.name}: ${docValue(f.field.Type, o[f.key], depth + 1)}`);
      }
      const name = kind === "error" ? [...rbModelModules(t), rbErrorDataName(t)].join("::") : rbConstPath(t);
      return `::${rbModule()}::${name}.new(${args.join(", ")})`;
    }
    default: return "nil";
  }
}

/** The example of one operation. */
function docSnippet(op: any): string {
  const examples = usageOperationExamples(op);
  const args: string[] = [];
  for (const a of opArgs(op)) {
    if (a.optional) continue;
    const v = a.isBody ? examples.body : examples.params.get(String(a.field.Name));
    args.push(`${a.name}: ${docValue(a.type, v, 0)}`);
  }
  const lines = [`require '${rbGemName()}'`, "", `sdk = ::${rbModule()}::${rbSDKClassName()}.new`];
  lines.push(`result = sdk.${docMethodPath(op)}(${args.join(", ")})`, "p result");
  return lines.join("\n") + "\n";
}

function docJobs(): TargetJob[] {
  return [
    { ID: "readme", FileName: "README.md", Context: { kind: "readme" } },
    { ID: "usage", FileName: "USAGE.md", Context: { kind: "usage" } },
  ];
}

function docRunJob(job: TargetJob): void {
  writeFile(job.FileName, job.Context.kind === "readme" ? docReadme() : docUsage());
}

function docReadme(): string {
  const name = rbGemName();
  const out = [`# ${name}`, ""];
  const main = usageMainExample(opMainSDK());
  out.push("## Installation", "", "```bash", `gem install ${name}`, "```", "");
  out.push("Ruby 3.0 or later; the gem needs only Ruby's standard library.", "");
  if (main !== null && main.Operation) out.push("## Usage", "", usageFence("ruby", docSnippet(main.Operation)), "");
  out.push("## Errors", "", `An error response raises \`::${rbModule()}::Runtime::SDKError\` (with \`status_code\`, \`headers\` and \`body\`), or the error class the API declares for it.`, "");
  out.push("## Retries and timeouts", "", "`retry_config:` and `timeout_ms:` of the SDK apply to every call; `options: { retries:, timeout_ms:, server_url: }` of a call to that call.", "");
  out.push("More examples: [USAGE.md](USAGE.md).", "");
  return out.join("\n");
}

function docUsage(): string {
  const out: string[] = ["# Usage examples", ""];
  const contexts = usageAllExamples(opMainSDK());
  for (const u of contexts) {
    const op: any = u.Operation;
    if (!op) continue;
    out.push(`## ${docMethodPath(op)}`, "");
    const summary = usageProse(op.Comments ? op.Comments.Summary || op.Comments.Description : "");
    if (summary !== "") out.push(summary, "");
    out.push(usageFence("ruby", docSnippet(op)), "");
  }
  if (contexts.length === 0) out.push("The API has no operations.", "");
  return out.join("\n");
}
