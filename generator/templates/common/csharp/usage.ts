// The C# side of the usage snippets (common/usage/usage.ts lays them out): a program that makes
// the SDK, awaits an operation's method with example values and looks at the result.
//
// A value of the document becomes C# only through `csString` (texts), number and boolean text
// checked here, or the SDK's own members over such literals; a value that does not fit its
// type is replaced by a placeholder of the type, so that every snippet compiles.

require("csharp/models.ts");
require("csharp/operations.ts");
require("usage/usage.ts");

/** How deep example values are written before the rest is left out (cycles end here). */
var csUsageMaxDepth = 5;

var csUsagePathsCache: Map<string, string> | null = null;

function csUsageOpKey(op: any): string {
  return String(op.GetID ? op.GetID() : "") + " " + String(op.Method || "") + " " + String(op.Path || "");
}

/** The SDK's methods by operation: the property path from the SDK object (`Pets.ListPetsAsync`). */
function csUsagePaths(): Map<string, string> {
  if (csUsagePathsCache !== null) return csUsagePathsCache;
  const out = new Map<string, string>();
  const walk = (c: OpClass, prefix: string, depth: number) => {
    if (depth > 32) return;
    for (const m of c.ops) {
      const key = csUsageOpKey(m.op);
      if (!out.has(key)) out.set(key, prefix + m.method);
    }
    for (const child of c.children) walk(child, prefix + child.property + ".", depth + 1);
  };
  const root = opClasses();
  if (root !== null) walk(root, "", 0);
  csUsagePathsCache = out;
  return out;
}

function csUsageMethodPath(op: any): string {
  return csUsagePaths().get(csUsageOpKey(op)) ?? csPascal(opMethodName(op), "Call") + "Async";
}

/** A type as a snippet names it (without the `global::` prefix). */
function csUsageType(t: TypeDef | null | undefined): string {
  return csTypeExpr(t).replace(/global::/g, "");
}

function csUsageIsObject(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

function csUsageFits(t: TypeDef | null | undefined, v: unknown, depth: number): boolean {
  if (v === undefined) return false;
  if (t === null || t === undefined || depth > csUsageMaxDepth) return true;
  switch (String(t.Type)) {
    case "string": case "date": return typeof v === "string";
    case "date-time": return typeof v === "string" && !isNaN(Date.parse(v));
    case "integer": case "int32": case "bigint": return typeof v === "number" && Number.isInteger(v);
    case "number": case "float32": case "decimal": return typeof v === "number" && isFinite(v);
    case "boolean": return typeof v === "boolean";
    case "enum": return mdLiteral(v, t) !== null;
    case "array": case "set": return Array.isArray(v) && v.every((x) => x !== null && csUsageFits(t.ItemType, x, depth + 1));
    case "map": return csUsageIsObject(v);
    case "class": case "error": {
      if (!csUsageIsObject(v)) return false;
      for (const x of csFields(t)) {
        if (x.field.Optional === true || x.additional) continue;
        if (!Object.prototype.hasOwnProperty.call(v, x.key)) return false;
      }
      return true;
    }
    case "union": return csUnionMembers(t).some((m) => csUsageFits(m.type, v, depth + 1));
    default: return true;
  }
}

/** A JSON value as a C# expression of type object. */
function csUsageAny(v: unknown, depth: number): string {
  if (v === undefined || v === null || depth > csUsageMaxDepth) return "null";
  if (typeof v === "string") return csString(v);
  if (typeof v === "number") return isFinite(v) ? csNumber(v, Number.isInteger(v) ? "" : "D") : "0";
  if (typeof v === "boolean") return String(v);
  if (Array.isArray(v)) return `new System.Collections.Generic.List<object> { ${v.slice(0, 3).map((x) => csUsageAny(x, depth + 1)).join(", ")} }`;
  if (csUsageIsObject(v)) {
    const keys = Object.keys(v).slice(0, 4);
    return `new System.Collections.Generic.Dictionary<string, object> { ${keys.map((k) => `{ ${csString(k)}, ${csUsageAny(v[k], depth + 1)} }`).join(", ")} }`;
  }
  return "null";
}

/** The C# expression of a value of type `t`: the example `v` where it fits, a placeholder where not. */
function csUsageLiteral(t: TypeDef | null | undefined, v: unknown, hint: string, indent: string, depth: number): string {
  if (t === null || t === undefined) return csUsageAny(v, depth);
  if (v === undefined) v = usageTypeExample(t);
  const kind = String(t.Type);
  if (depth > csUsageMaxDepth && (kind === "class" || kind === "error")) return `new ${csUsageType(t)}()`;
  switch (kind) {
    case "string":
      return csString(typeof v === "string" ? v : "<" + hint.replace(/[^A-Za-z0-9_-]/g, "") + ">");
    case "date": {
      const d = typeof v === "string" && !isNaN(Date.parse(v)) ? new Date(Date.parse(v)) : new Date(Date.UTC(2025, 0, 1));
      return `new System.DateTime(${d.getUTCFullYear()}, ${d.getUTCMonth() + 1}, ${d.getUTCDate()})`;
    }
    case "date-time": {
      const d = typeof v === "string" && !isNaN(Date.parse(v)) ? new Date(Date.parse(v)) : new Date(Date.UTC(2025, 0, 1));
      return `new System.DateTimeOffset(${d.getUTCFullYear()}, ${d.getUTCMonth() + 1}, ${d.getUTCDate()}, ${d.getUTCHours()}, ${d.getUTCMinutes()}, ${d.getUTCSeconds()}, System.TimeSpan.Zero)`;
    }
    case "integer":
      return typeof v === "number" && Number.isInteger(v) && Math.abs(v) < 1e15 ? csNumber(v, "L") : "1L";
    case "int32":
      return typeof v === "number" && Number.isInteger(v) && Math.abs(v) < 2147483648 ? csNumber(v, "") : "1";
    case "number":
      return typeof v === "number" && isFinite(v) ? csNumber(v, "D") : "1.5D";
    case "float32":
      return typeof v === "number" && isFinite(v) && Math.abs(v) < 1e30 ? csNumber(v, "F") : "1.5F";
    case "decimal":
      return typeof v === "number" && isFinite(v) && Math.abs(v) < 1e20 ? csNumber(v, "M") : "1.5M";
    case "bigint":
      return `new System.Numerics.BigInteger(${typeof v === "number" && Number.isInteger(v) && Math.abs(v) < 1e15 ? v : 1})`;
    case "boolean":
      return typeof v === "boolean" ? String(v) : "true";
    case "bytes":
      return `System.Text.Encoding.UTF8.GetBytes(${csString(typeof v === "string" ? v : "example")})`;
    case "request-stream":
      return `new System.IO.MemoryStream(System.Text.Encoding.UTF8.GetBytes(${csString(typeof v === "string" ? v : "example")}))`;
    case "response-stream":
      return "null";
    case "enum": {
      const lit = mdLiteral(v, t) ?? mdLiteral(mdEnumValues(t)[0], t);
      return lit === null ? `default(${csUsageType(t)})` : lit.replace(/global::/g, "");
    }
    case "array": case "set": {
      const items = Array.isArray(v) ? v.filter((x) => x !== null).slice(0, 3) : [undefined];
      return `new ${csUsageType(t)} { ${items.map((item) => csUsageLiteral(t.ItemType, item, hint, indent, depth + 1)).join(", ")} }`;
    }
    case "map": {
      const keys = csUsageIsObject(v) ? Object.keys(v).filter((k) => (v as any)[k] !== null).slice(0, 3) : ["key"];
      const entries = keys.map((k) => `{ ${csString(k)}, ${csUsageLiteral(t.ItemType, csUsageIsObject(v) ? v[k] : undefined, k, indent, depth + 1)} }`);
      return `new ${csUsageType(t)} { ${entries.join(", ")} }`;
    }
    case "class": case "error":
      return csUsageObject(t, csUsageIsObject(v) ? v : undefined, indent, depth, null);
    case "union": {
      const members = csUnionMembers(t);
      const d = csDerived(t);
      const i = Math.max(0, members.findIndex((m) => csUsageFits(m.type, v, depth + 1)));
      const m = members[i];
      if (m === undefined || depth > csUsageMaxDepth) return "null";
      const fits = csUsageFits(m.type, v, depth + 1);
      return `${csUsageType(t)}.${d.creators[i]}(${csUsageLiteral(m.type, fits ? v : undefined, hint, indent, depth + 1)})`;
    }
    default:
      return csUsageAny(v, depth);
  }
}

/** An object initialiser of class `t`: every required field and the optional ones `v` gives. */
function csUsageObject(t: TypeDef, v: Record<string, unknown> | undefined, indent: string, depth: number,
                       pick: ((x: CsField) => unknown) | null): string {
  const inner = indent + "    ";
  const lines: string[] = [];
  for (const x of csFields(t)) {
    const f: any = x.field;
    if (x.additional) continue;
    let value: unknown = pick !== null ? pick(x) : v !== undefined && Object.prototype.hasOwnProperty.call(v, x.key) ? v[x.key] : undefined;
    if (value === undefined && f.Optional === true) continue;
    if (value === null) {
      if (f.Nullable === true) {
        lines.push(`${inner}${x.name} = null,`);
        continue;
      }
      if (f.Optional === true) continue;
      value = undefined;
    }
    lines.push(`${inner}${x.name} = ${csUsageLiteral(f.Type, value, x.key, inner, depth + 1)},`);
  }
  const type = csUsageType(t);
  if (lines.length === 0) return `new ${type}()`;
  return `new ${type}\n${indent}{\n${lines.join("\n")}\n${indent}}`;
}

/** The arguments of the operation's method (request, security). */
function csUsageArguments(op: any, indent: string): string[] {
  const examples = usageOperationExamples(op);
  const args: string[] = [];
  const shape = opRequestShape(op);
  if (shape) {
    const reqType: any = shape.type;
    if (shape.bodyOnly) {
      args.push(csUsageLiteral(reqType, examples.body, "body", indent, 0));
    } else if (reqType.Fields && csIsNamed(reqType)) {
      args.push(csUsageObject(reqType, undefined, indent, 0, (x: CsField) => {
        const f: any = x.field;
        if (opParamAnnotation(f) === null) {
          if (examples.body !== undefined) return examples.body;
          return f.Optional === true ? undefined : usageTypeExample(f.Type);
        }
        const given = examples.params.get(String(f.Name));
        if (given !== undefined) return given;
        return f.Optional === true ? undefined : usageTypeExample(f.Type);
      }));
    } else {
      args.push(csUsageLiteral(reqType, examples.body, "request", indent, 0));
    }
  }
  const opSecurity: any = op.Security;
  const ownSecurity = opSecurity && opSecurity.Type && !(op.GlobalSecurity && opSecurity.Type === op.GlobalSecurity.Type);
  if (ownSecurity) args.push(csUsageSecurity(opSecurity.Type, indent));
  return args;
}

/** A credentials value: its required fields, or the first one when all are optional. */
function csUsageSecurity(t: TypeDef, indent: string): string {
  const fields = csFields(t);
  const required = fields.filter((x) => x.field.Optional !== true);
  const chosen = new Set((required.length > 0 ? required : fields.slice(0, 1)).map((x) => x.name));
  return csUsageObject(t, undefined, indent, 0, (x: CsField) => (chosen.has(x.name) ? csUsageCredential(x.field.Type, x.key) : undefined));
}

function csUsageCredential(t: TypeDef | null, key: string): unknown {
  if (t && t.Fields) {
    const out: Record<string, unknown> = {};
    for (const x of csFields(t)) {
      if (x.field.Optional === true) continue;
      out[x.key] = csUsageCredential(x.field.Type, x.key);
    }
    return out;
  }
  return "<YOUR_" + caser().ToSNAKE(sanitizeName(key)).replace(/[^A-Z0-9_]/g, "") + ">";
}

/** The making of the SDK object `sdk`, with further option lines ("Name = value,"). */
function csUsageSetup(extra: string[] = []): string {
  const main = opMainSDK();
  const sec: any = main ? (main as any).Security : null;
  const options = [...extra];
  if (sec && sec.Type) options.push(`Security = ${csUsageSecurity(sec.Type, "            ")},`);
  const root = (opClasses() ?? { name: opSDKName() }).name;
  const ns = csNamespace();
  if (options.length === 0) return `        var sdk = new ${ns}.${root}();`;
  return `        var sdk = new ${ns}.${root}(new ${ns}.SDKOptions\n        {\n${options.map((o) => "            " + o).join("\n")}\n        });`;
}

/** The call of the operation's method and the look at its result. */
function csUsageCall(op: any, extraArgs: string[] = []): string {
  const args = [...csUsageArguments(op, "        "), ...extraArgs];
  return [`        var res = await sdk.${csUsageMethodPath(op)}(${args.join(", ")});`, "        System.Console.WriteLine(res.StatusCode);"].join("\n");
}

function csUsageParts(setup: string, body: string): UsageSnippetParts {
  return {
    imports: "using System.Threading.Tasks;",
    setup: "public static class Program\n{\n    public static async Task Main()\n    {\n" + setup,
    body: body + "\n    }\n}",
  };
}

/**
 * The snippet of one usage context as code (no fence), laid out by the scripts themselves: the
 * formatter's run per snippet would cost more than the rest of USAGE.md.
 */
function csUsageSnippet(lang: UsageLanguage, usage: UsageContext): string {
  // The layout of common/usage/usage_snippet.stmpl, without a template run per snippet.
  const parts = lang.parts(usage);
  const text = parts.imports + "\n\n" + parts.setup + "\n\n" + parts.body + "\n";
  return text.replace(/\n{3,}/g, "\n\n").replace(/^\n+/, "").replace(/\s*$/, "\n");
}

var csUsageLanguage: UsageLanguage = {
  fence: "csharp",
  parts(usage: UsageContext): UsageSnippetParts {
    const op: any = usage.Operation;
    const body = op ? csUsageCall(op) : "        System.Console.WriteLine(sdk);";
    return csUsageParts(csUsageSetup(), body);
  },
};
