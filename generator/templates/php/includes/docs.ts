// The README and the usage examples (USAGE.md: one example per operation). Examples use
// placeholder values of each parameter's type; nothing is random, so every generation writes
// the same text.

require("includes/operations.ts");
require("usage/usage.ts");

function docJobs(): TargetJob[] {
  return [
    { ID: "readme", FileName: "README.md", Context: { kind: "readme" } },
    { ID: "usage", FileName: "USAGE.md", Context: { kind: "usage" } },
  ];
}

function docRunJob(job: TargetJob): void {
  writeFile(job.FileName, job.Context.kind === "readme" ? docReadme() : docUsage());
}

/** A text of the document as one line of Markdown prose. */
function docProse(text: unknown): string {
  return String(text ?? "").replace(/[\r\n\u2028\u2029]+/g, " ").replace(/[<>`]/g, "").trim();
}

/** The method paths of the SDK's operations, in SDK order: [path from $sdk, operation]. */
function docMethods(): Array<{ path: string; op: any; args: OpArg[] }> {
  const out: Array<{ path: string; op: any; args: OpArg[] }> = [];
  const walk = (c: OpClass, prefix: string, depth: number) => {
    if (depth > 32) return;
    const ops = listOf((c.sdk as any).Operations as HostList<any>);
    const names = opMethodNames(c);
    ops.forEach((op, i) => out.push({ path: prefix + String(names[i]), op, args: opArgs(op) }));
    for (const child of c.children) walk(child, prefix + child.property + "->", depth + 1);
  };
  const root = opClasses();
  if (root !== null) walk(root, "", 0);
  return out;
}

/** A placeholder value of a type, as PHP. */
function docPlaceholder(t: TypeDef | null | undefined, depth: number): string {
  if (t === null || t === undefined || depth > 4) return "null";
  const kind = String(t.Type);
  if (kind === "enum" && phpIsNamedType(t)) {
    const m = phpEnumMembers(t)[0];
    if (phpEnumBacked(t)) return m ? `${phpFQCN(t)}::${m.key}` : "null";
    return `new ${phpFQCN(t)}(${m ? m.literal : phpEnumBase(t) === "int" ? "0" : "''"})`;
  }
  if (kind === "union" && phpIsNamedType(t)) {
    const first = nmArray(t.AssociatedTypes as HostList<TypeDef> | null)[0];
    return `new ${phpFQCN(t)}(${docPlaceholder(first, depth + 1)})`;
  }
  if ((kind === "class" || kind === "error") && phpIsNamedType(t)) {
    const args = phpFields(t).filter((f) => f.field.Optional !== true && f.field.IsAdditionalProperties !== true)
      .map((f) => `${f.name}: ${docPlaceholder(f.field.Type, depth + 1)}`);
    return `new ${phpFQCN(t)}(${args.join(", ")})`;
  }
  switch (kind) {
    case "string": case "bytes": return "'example'";
    case "date": return "new \\DateTimeImmutable('2024-01-01')";
    case "date-time": return "new \\DateTimeImmutable('2024-01-01T00:00:00Z')";
    case "integer": case "int32": case "bigint": return "1";
    case "number": case "float32": case "decimal": return "1.5";
    case "boolean": return "true";
    case "array": case "set": case "map": return "[]";
    case "request-stream": return "fopen('file.bin', 'rb')";
    default: return "null";
  }
}

function docCall(m: { path: string; op: any; args: OpArg[] }): string {
  const args = m.args.filter((a) => !a.optional).map((a) => `    ${a.name}: ${docPlaceholder(a.type, 0)},`);
  return args.length === 0 ? `$result = $sdk->${m.path}();` : `$result = $sdk->${m.path}(\n${args.join("\n")}\n);`;
}

/**
 * A credentials value of a security type: its required fields, or its first field when every one
 * is optional (one alternative of several), each with placeholders. With `tokenURL` every token
 * URL of a client-credentials login is that expression.
 */
function docCredentials(t: TypeDef | null | undefined, depth: number, tokenURL: string | null = null): string {
  if (!t || depth > 4) return "null";
  const kind = String(t.Type);
  if ((kind !== "class" && kind !== "error") || !phpIsNamedType(t)) return docPlaceholder(t, depth);
  const fields = phpFields(t).filter((f) => f.field.IsAdditionalProperties !== true);
  const required = fields.filter((f) => f.field.Optional !== true);
  const chosen = new Set((required.length > 0 ? required : fields.slice(0, 1)).map((f) => f.name));
  const args: string[] = [];
  for (const f of fields) {
    const ft: any = f.field.Type;
    if (tokenURL !== null && String(f.key).toLowerCase() === "tokenurl" && ft && String(ft.Type) === "string") {
      args.push(`${f.name}: ${tokenURL}`);
    } else if (chosen.has(f.name)) {
      args.push(`${f.name}: ${docCredentials(ft, depth + 1, tokenURL)}`);
    }
  }
  return `new ${phpFQCN(t)}(${args.join(", ")})`;
}

function docSetup(): string {
  const main: any = opMainSDK();
  const sec: any = main ? main.Security : null;
  const lines = ["<?php", "", "declare(strict_types=1);", "", "require 'vendor/autoload.php';", "",
    `$sdk = \\${phpNamespace()}\\${phpSDKClassName()}::builder()`];
  if (sec && sec.Type) lines.push(`    ->setSecurity(${docCredentials(sec.Type, 0)})`);
  lines.push("    ->build();");
  return lines.join("\n");
}

function docFence(code: string): string {
  return "```php\n" + code.replace(/```/g, "'''") + "\n```";
}

function docReadme(): string {
  const main: any = opMainSDK();
  const comments: any = main ? main.Comments : null;
  const out: string[] = ["# " + docProse(phpPackageName()), ""];
  out.push(`The PHP SDK \`${docProse(phpText("SDKName", phpSDKClassName()))}\`: a Composer package for PHP 8.1 or later on Guzzle.`);
  const about = comments ? docProse(comments.Description || comments.Summary || "") : "";
  if (about !== "") out.push("", about);
  out.push("", "## Installation", "", "```bash", `composer require ${phpPackageName()}`, "```", "");
  const methods = docMethods();
  out.push("## Usage", "");
  out.push(docFence(docSetup() + (methods.length > 0 ? "\n\n" + docCall(methods[0]) : "")), "");
  out.push("## Errors", "", `Error responses throw \\${phpNamespace()}\\Utils\\SDKException (status, headers and body), or the typed exception of the error the operation declares.`, "");
  out.push("## Retries", "", "A retry policy is set on the builder (`setRetryConfig`) or per call (`new RequestOptions(retryConfig: ...)`).", "");
  out.push("## Hooks", "", "Register hooks in `src/Hooks/HookRegistration.php`; the file is written once and kept.", "");
  out.push("## Operations", "");
  for (const m of methods) out.push(`- \`$sdk->${m.path}()\`${docProse(m.op.Comments ? m.op.Comments.Summary : "") !== "" ? " - " + docProse(m.op.Comments.Summary) : ""}`);
  if (methods.length === 0) out.push("The API has no operations.");
  out.push("");
  return out.join("\n");
}

function docUsage(): string {
  const out: string[] = ["# Usage examples", ""];
  const methods = docMethods();
  for (const m of methods) {
    out.push(`## ${m.path}`, "");
    const summary = docProse(m.op.Comments ? m.op.Comments.Summary || m.op.Comments.Description : "");
    if (summary !== "") out.push(summary, "");
    if (m.op.Comments && m.op.Comments.Deprecated === true) out.push("This operation is deprecated.", "");
    out.push(docFence(docSetup() + "\n\n" + docCall(m)), "");
  }
  if (methods.length === 0) out.push("The API has no operations.", "");
  return out.join("\n");
}

// ---- usage snippets of the shared snippet code (the standalone render)

/** A value of the document's examples as PHP of the type; null when it does not fit the type. */
function docExample(t: TypeDef | null | undefined, v: unknown): string | null {
  if (t === null || t === undefined || v === undefined) return null;
  const kind = String(t.Type);
  if (phpIsNamedType(t) && ["class", "error", "enum", "union"].indexOf(kind) >= 0) {
    return `${phpFQCN(t)}::fromJson(${phpUtil("Json")}::parse(${phpString(JSON.stringify(v))}))`;
  }
  switch (kind) {
    case "string": return typeof v === "string" ? phpString(v) : null;
    case "date": case "date-time": return typeof v === "string" ? `new \\DateTimeImmutable(${phpString(v)})` : null;
    case "integer": case "int32": case "bigint": return typeof v === "number" && Number.isInteger(v) ? phpLiteral(v) : null;
    case "number": case "float32": case "decimal": return typeof v === "number" ? phpLiteral(v) : null;
    case "boolean": return typeof v === "boolean" ? phpLiteral(v) : null;
    case "array": case "set": {
      if (!Array.isArray(v)) return null;
      const items = v.map((x) => docExample(t.ItemType, x));
      return items.every((x) => x !== null) ? "[" + items.join(", ") + "]" : null;
    }
    case "map": {
      if (v === null || typeof v !== "object" || Array.isArray(v)) return null;
      const parts: string[] = [];
      for (const k of Object.keys(v as Record<string, unknown>)) {
        const x = docExample(t.ItemType, (v as Record<string, unknown>)[k]);
        if (x === null) return null;
        parts.push(phpString(k) + " => " + x);
      }
      return "[" + parts.join(", ") + "]";
    }
    default: return null;
  }
}

/** The arguments of an operation's example: the document's example values, else placeholders of the required ones. */
function docExampleArgs(m: { path: string; op: any; args: OpArg[] }, everyBody: boolean = false): string[] {
  const examples = usageOperationExamples(m.op);
  const args: string[] = [];
  for (const a of m.args) {
    const given = a.isBody ? examples.body : examples.params.get(String(a.field ? a.field.Name : ""));
    const value = docExample(a.type, given);
    if (value !== null) args.push(`${a.name}: ${value}`);
    else if (!a.optional || (everyBody && a.isBody)) args.push(`${a.name}: ${docPlaceholder(a.type, 0)}`);
  }
  return args;
}

/**
 * The call of an operation with its example's arguments (and `extra` ones after them); with
 * `everyBody` an optional body without an example gets a placeholder too.
 */
function docExampleCall(m: { path: string; op: any; args: OpArg[] }, extra: string[] = [], everyBody: boolean = false): string {
  const args = [...docExampleArgs(m, everyBody), ...extra].map((a) => `    ${a},`);
  return args.length === 0 ? `$result = $sdk->${m.path}();` : `$result = $sdk->${m.path}(\n${args.join("\n")}\n);`;
}

var docMethodsByID: Map<string, { path: string; op: any; args: OpArg[] }> | null = null;

/** The SDK method of a usage context's operation. */
function docMethodOf(op: any): { path: string; op: any; args: OpArg[] } | null {
  if (docMethodsByID === null) {
    docMethodsByID = new Map();
    for (const m of docMethods()) docMethodsByID.set(String(m.op.GetID()), m);
  }
  return op ? docMethodsByID.get(String(op.GetID())) ?? null : null;
}

/** The PHP usage language of the shared snippet code. */
var phpUsageLanguage: UsageLanguage = {
  fence: "php",
  parts(usage: UsageContext): UsageSnippetParts {
    const setup = docSetup().split("\n");
    const at = setup.findIndex((l) => l.startsWith("$sdk = "));
    const m = docMethodOf(usage.Operation);
    return {
      imports: setup.slice(0, at).join("\n").replace(/\s*$/, ""),
      setup: setup.slice(at).join("\n"),
      body: m === null ? "var_dump($sdk);" : docExampleCall(m) + "\n\nvar_dump($result);",
    };
  },
};
