// The Ruby side of the usage snippets (common/usage/usage.ts lays them out): the gem's require
// and the SDK's construction, the call of an operation's method with keyword arguments, and the
// literals of their values.
//
// A value of the document becomes Ruby only through `rbString` (single-quoted, escaped), number
// and boolean text checked here, or constructors over such literals; a value that does not fit
// its type is replaced by a placeholder of the type. Nothing is random.

require("includes/naming.ts");
require("includes/operations.ts");
require("usage/usage.ts");

var rbUsageMaxDepth = 4;

var rbUsagePathsCache: Map<string, string> | null = null;

function rbUsageOpKey(op: any): string {
  return String(op.GetID ? op.GetID() : "") + " " + String(op.Method || "") + " " + String(op.Path || "");
}

/** The SDK's methods by operation: the reader path from the SDK object (`pets.list_pets`). */
function rbUsageMethodPath(op: any): string {
  if (rbUsagePathsCache === null) {
    const out = new Map<string, string>();
    const walk = (c: OpClass, prefix: string, depth: number) => {
      if (depth > 32) return;
      const ops = rbArray((c.sdk as any).Operations as HostList<any>);
      const names = opMethodNames(c);
      ops.forEach((o, i) => {
        if (!out.has(rbUsageOpKey(o))) out.set(rbUsageOpKey(o), prefix + String(names[i]));
      });
      for (const child of c.children) walk(child, prefix + child.property + ".", depth + 1);
    };
    const root = opClasses();
    if (root !== null) walk(root, "", 0);
    rbUsagePathsCache = out;
  }
  return rbUsagePathsCache.get(rbUsageOpKey(op)) ?? rbSnake(opMethodName(op));
}

function rbUsageIsObject(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

/** A Ruby value of type `t`: `v` where it fits, else a placeholder. */
function rbUsageValue(t: TypeDef | null | undefined, v: unknown, depth: number): string {
  if (t === null || t === undefined || depth > rbUsageMaxDepth) return "nil";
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
    case "array": case "set": return `[${rbUsageValue(t.ItemType, Array.isArray(v) ? v[0] : undefined, depth + 1)}]`;
    case "map": return "{}";
    case "enum": {
      const members = rbEnumMembers(t);
      const hit = members.find((m) => m.value === String(v)) ?? members[0];
      return hit ? `::${rbModule()}::${rbConstPath(t)}::${hit.key}` : "nil";
    }
    case "union": {
      const first = rbArray(t.AssociatedTypes as HostList<TypeDef> | null)[0];
      return first ? rbUsageValue(first, v, depth + 1) : "nil";
    }
    case "class": case "error": {
      if (!rbIsNamedType(t)) return "{}";
      const o = rbUsageIsObject(v) ? v : {};
      const args: string[] = [];
      for (const f of rbFieldNames(t)) {
        if (f.field.Optional === true || f.field.IsAdditionalProperties === true) continue;
        args.push(`${f.name}: ${rbUsageValue(f.field.Type, o[f.key], depth + 1)}`);
      }
      return `${rbUsageClass(t)}.new(${args.join(", ")})`;
    }
    default: return "nil";
  }
}

/** The full constant of a named type's class (an error type's data class for errors). */
function rbUsageClass(t: TypeDef): string {
  const name = String(t.Type) === "error" ? [...rbModelModules(t), rbErrorDataName(t)].join("::") : rbConstPath(t);
  return `::${rbModule()}::${name}`;
}

/** A credential placeholder named after its field: '<YOUR_API_KEY>'. */
function rbUsageCredential(key: string): string {
  return rbString("<YOUR_" + String(caser().ToSNAKE(sanitizeName(key))).replace(/[^A-Z0-9_]/g, "") + ">");
}

/**
 * A security value: its required fields, or, when all are optional (alternatives), the first one.
 * `fills` gives Ruby expressions for fields by their wire key (a token URL of the tests), which
 * are set wherever the chosen value has such a field, required or not.
 */
function rbUsageSecurity(t: TypeDef | null, depth: number = 0, fills: Map<string, string> | null = null): string {
  if (!t || !rbIsNamedType(t) || depth > rbUsageMaxDepth) return rbUsageCredential("token");
  const fields = rbFieldNames(t).filter((x) => x.field.IsAdditionalProperties !== true);
  const required = fields.filter((x) => x.field.Optional !== true);
  const chosen = required.length > 0 ? required : fields.slice(0, 1);
  if (fills !== null) {
    for (const x of fields) if (fills.has(String(x.key)) && !chosen.includes(x)) chosen.push(x);
  }
  const args = chosen.map((x) => {
    const inner: any = x.field.Type;
    const fill = fills !== null ? fills.get(String(x.key)) : undefined;
    const value =
      inner && inner.Fields && rbIsNamedType(inner)
        ? rbUsageSecurity(inner, depth + 1, fills)
        : fill !== undefined
          ? fill
          : rbUsageCredential(String(x.key));
    return `${x.name}: ${value}`;
  });
  return `${rbUsageClass(t)}.new(${args.join(", ")})`;
}

/** The keyword arguments of an operation's call: its required arguments and its own security. */
function rbUsageArguments(op: any, fills: Map<string, string> | null = null): string[] {
  const examples = usageOperationExamples(op);
  const out: string[] = [];
  for (const a of opArgs(op)) {
    if (a.optional) continue;
    const v = a.isBody ? examples.body : examples.params.get(String(a.field.Name));
    out.push(`${a.name}: ${rbUsageValue(a.type, v, 0)}`);
  }
  const own = opOwnSecurity(op);
  if (own) out.push(`security: ${rbUsageSecurity(own.Type, 0, fills)}`);
  return out;
}

/** The require line of the gem. */
function rbUsageRequire(): string {
  return `require '${rbGemFolder()}'`;
}

/** The construction of the SDK object (`sdk`), with further keyword arguments. */
function rbUsageSetup(extra: string[] = [], fills: Map<string, string> | null = null): string {
  const main: any = opMainSDK();
  const sec: any = main ? main.Security : null;
  const args: string[] = [];
  if (sec && sec.Type) args.push(`security: ${rbUsageSecurity(sec.Type, 0, fills)}`);
  args.push(...extra);
  const cls = `::${rbModule()}::${rbSDKClassName()}`;
  if (args.length === 0) return `sdk = ${cls}.new`;
  return `sdk = ${cls}.new(\n${args.map((a) => "  " + a).join(",\n")}\n)`;
}

/** The call of an operation's method (`method` in place of its own name) with further keywords. */
function rbUsageCallText(op: any, extra: string[] = [], suffix: string = ""): string {
  const args = [...rbUsageArguments(op), ...extra];
  const path = rbUsageMethodPath(op) + suffix;
  if (args.length === 0) return `sdk.${path}`;
  if (args.length === 1 && args[0].length < 60) return `sdk.${path}(${args[0]})`;
  return `sdk.${path}(\n${args.map((a) => "  " + a).join(",\n")}\n)`;
}

/** The call of an operation and what is done with its result. */
function rbUsageCall(op: any, extra: string[] = []): string {
  return `result = ${rbUsageCallText(op, extra)}\np result`;
}

var rbUsageLanguage: UsageLanguage = {
  fence: "ruby",
  parts(usage: UsageContext): UsageSnippetParts {
    const op: any = usage.Operation;
    return { imports: rbUsageRequire(), setup: rbUsageSetup(), body: op ? rbUsageCall(op) : "p sdk" };
  },
};
