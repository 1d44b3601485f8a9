// The PHP side of the usage snippets (common/usage/usage.ts lays out those of the standalone
// render): the Composer autoloader and the SDK's construction, the call of an operation's method
// with named arguments, and the literals of their values. README.md, USAGE.md, the tests and the
// test projects write their examples with the same helpers.
//
// A value of the document becomes PHP only through `phpString` (single-quoted, escaped),
// `phpLiteral` or constructors over such literals; a value that does not fit its type is left
// out, or replaced by a placeholder of the type where the argument is required. Nothing is
// random, so every generation writes the same text.

require("includes/operations.ts");
require("usage/usage.ts");

/** A text of the document as one line of Markdown prose. */
function phpUsageProse(text: unknown): string {
  return String(text ?? "").replace(/[\r\n\u2028\u2029]+/g, " ").replace(/[<>`]/g, "").trim();
}

/** The method paths of the SDK's operations, in SDK order: [path from $sdk, operation]. */
function phpUsageMethods(): Array<{ path: string; op: any; args: OpArg[] }> {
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
function phpUsagePlaceholder(t: TypeDef | null | undefined, depth: number): string {
  if (t === null || t === undefined || depth > 4) return "null";
  const kind = String(t.Type);
  if (kind === "enum" && phpIsNamedType(t)) {
    const m = phpEnumMembers(t)[0];
    if (phpEnumBacked(t)) return m ? `${phpFQCN(t)}::${m.key}` : "null";
    return `new ${phpFQCN(t)}(${m ? m.literal : phpEnumBase(t) === "int" ? "0" : "''"})`;
  }
  if (kind === "union" && phpIsNamedType(t)) {
    const first = nmArray(t.AssociatedTypes as HostList<TypeDef> | null)[0];
    return `new ${phpFQCN(t)}(${phpUsagePlaceholder(first, depth + 1)})`;
  }
  if ((kind === "class" || kind === "error") && phpIsNamedType(t)) {
    const args = phpFields(t).filter((f) => f.field.Optional !== true && f.field.IsAdditionalProperties !== true)
      .map((f) => `${f.name}: ${phpUsagePlaceholder(f.field.Type, depth + 1)}`);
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

function phpUsageCall(m: { path: string; op: any; args: OpArg[] }): string {
  const args = m.args.filter((a) => !a.optional).map((a) => `    ${a.name}: ${phpUsagePlaceholder(a.type, 0)},`);
  return args.length === 0 ? `$result = $sdk->${m.path}();` : `$result = $sdk->${m.path}(\n${args.join("\n")}\n);`;
}

/**
 * A credentials value of a security type: its required fields, or its first field when every one
 * is optional (one alternative of several), each with placeholders. With `tokenURL` every token
 * URL of a client-credentials login is that expression.
 */
function phpUsageCredentials(t: TypeDef | null | undefined, depth: number, tokenURL: string | null = null): string {
  if (!t || depth > 4) return "null";
  const kind = String(t.Type);
  if ((kind !== "class" && kind !== "error") || !phpIsNamedType(t)) return phpUsagePlaceholder(t, depth);
  const fields = phpFields(t).filter((f) => f.field.IsAdditionalProperties !== true);
  const required = fields.filter((f) => f.field.Optional !== true);
  const chosen = new Set((required.length > 0 ? required : fields.slice(0, 1)).map((f) => f.name));
  const args: string[] = [];
  for (const f of fields) {
    const ft: any = f.field.Type;
    if (tokenURL !== null && String(f.key).toLowerCase() === "tokenurl" && ft && String(ft.Type) === "string") {
      args.push(`${f.name}: ${tokenURL}`);
    } else if (chosen.has(f.name)) {
      args.push(`${f.name}: ${phpUsageCredentials(ft, depth + 1, tokenURL)}`);
    }
  }
  return `new ${phpFQCN(t)}(${args.join(", ")})`;
}

function phpUsageSetup(): string {
  const main: any = opMainSDK();
  const sec: any = main ? main.Security : null;
  const lines = ["<?php", "", "declare(strict_types=1);", "", "require 'vendor/autoload.php';", "",
    `$sdk = \\${phpNamespace()}\\${phpSDKClassName()}::builder()`];
  if (sec && sec.Type) lines.push(`    ->setSecurity(${phpUsageCredentials(sec.Type, 0)})`);
  lines.push("    ->build();");
  return lines.join("\n");
}

function phpUsageFence(code: string): string {
  return "```php\n" + code.replace(/```/g, "'''") + "\n```";
}

/** A value of the document's examples as PHP of the type; null when it does not fit the type. */
function phpUsageExample(t: TypeDef | null | undefined, v: unknown): string | null {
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
      const items = v.map((x) => phpUsageExample(t.ItemType, x));
      return items.every((x) => x !== null) ? "[" + items.join(", ") + "]" : null;
    }
    case "map": {
      if (v === null || typeof v !== "object" || Array.isArray(v)) return null;
      const parts: string[] = [];
      for (const k of Object.keys(v as Record<string, unknown>)) {
        const x = phpUsageExample(t.ItemType, (v as Record<string, unknown>)[k]);
        if (x === null) return null;
        parts.push(phpString(k) + " => " + x);
      }
      return "[" + parts.join(", ") + "]";
    }
    default: return null;
  }
}

/** The arguments of an operation's example: the document's example values, else placeholders of the required ones. */
function phpUsageExampleArgs(m: { path: string; op: any; args: OpArg[] }, everyBody: boolean = false): string[] {
  const examples = usageOperationExamples(m.op);
  const args: string[] = [];
  for (const a of m.args) {
    const given = a.isBody ? examples.body : examples.params.get(String(a.field ? a.field.Name : ""));
    const value = phpUsageExample(a.type, given);
    if (value !== null) args.push(`${a.name}: ${value}`);
    else if (!a.optional || (everyBody && a.isBody)) args.push(`${a.name}: ${phpUsagePlaceholder(a.type, 0)}`);
  }
  return args;
}

/**
 * The call of an operation with its example's arguments (and `extra` ones after them); with
 * `everyBody` an optional body without an example gets a placeholder too.
 */
function phpUsageExampleCall(m: { path: string; op: any; args: OpArg[] }, extra: string[] = [], everyBody: boolean = false): string {
  const args = [...phpUsageExampleArgs(m, everyBody), ...extra].map((a) => `    ${a},`);
  return args.length === 0 ? `$result = $sdk->${m.path}();` : `$result = $sdk->${m.path}(\n${args.join("\n")}\n);`;
}

var phpUsageMethodsByID: Map<string, { path: string; op: any; args: OpArg[] }> | null = null;

/** The SDK method of a usage context's operation. */
function phpUsageMethodOf(op: any): { path: string; op: any; args: OpArg[] } | null {
  if (phpUsageMethodsByID === null) {
    phpUsageMethodsByID = new Map();
    for (const m of phpUsageMethods()) phpUsageMethodsByID.set(String(m.op.GetID()), m);
  }
  return op ? phpUsageMethodsByID.get(String(op.GetID())) ?? null : null;
}

/** The PHP usage language of the shared snippet code. */
var phpUsageLanguage: UsageLanguage = {
  fence: "php",
  parts(usage: UsageContext): UsageSnippetParts {
    const setup = phpUsageSetup().split("\n");
    const at = setup.findIndex((l) => l.startsWith("$sdk = "));
    const m = phpUsageMethodOf(usage.Operation);
    return {
      imports: setup.slice(0, at).join("\n").replace(/\s*$/, ""),
      setup: setup.slice(at).join("\n"),
      body: m === null ? "var_dump($sdk);" : phpUsageExampleCall(m) + "\n\nvar_dump($result);",
    };
  },
};
