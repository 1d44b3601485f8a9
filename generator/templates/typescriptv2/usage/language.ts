// The TypeScript side of the usage snippets (common/usage/usage.ts lays them out): the SDK's
// import and construction, the call of an operation's method with example values, and the
// literals of those values.
//
// A value of the document becomes TypeScript only through `tsString` (strings), number and
// boolean text checked here, or constructors over such literals; a value that does not fit its
// type is replaced by a placeholder of the type, so that every snippet type-checks.

require("typescript/naming.ts");
require("usage/usage.ts");

/** How deep example values are written before the rest is left out (cycles end here). */
var tsUsageMaxDepth = 6;

/** The SDK's methods by operation: the property path from the root SDK (`pets.list`). */
var tsUsagePathsCache: Map<string, string> | null = null;

function tsUsageOpKey(op: any): string {
  return String(op.GetID ? op.GetID() : "") + " " + String(op.Method || "") + " " + String(op.Path || "");
}

function tsUsagePaths(): Map<string, string> {
  if (tsUsagePathsCache !== null) return tsUsagePathsCache;
  const out = new Map<string, string>();
  const walk = (c: OpClass, prefix: string, depth: number) => {
    if (depth > 32) return;
    const members = new Set<string>(["constructor", "options"]);
    for (const child of c.children) members.add(child.property);
    for (const op of listOf((c.sdk as any).Operations as HostList<any>)) {
      let method = tsCamel(opMethodName(op));
      if (members.has(method) || method.startsWith("_")) method = method + "Op";
      for (let i = 2; members.has(method); i++) method = tsCamel(opMethodName(op)) + i;
      members.add(method);
      const key = tsUsageOpKey(op);
      if (!out.has(key)) out.set(key, prefix + method);
    }
    for (const child of c.children) walk(child, prefix + child.property + ".", depth + 1);
  };
  const root = opClasses();
  if (root !== null) walk(root, "", 0);
  tsUsagePathsCache = out;
  return out;
}

/** The property path of the operation's method from the SDK object. */
function tsUsageMethodPath(op: any): string {
  return tsUsagePaths().get(tsUsageOpKey(op)) ?? tsCamel(opMethodName(op));
}

// ---- literals

/** A placeholder text for a value named `hint`. */
function tsUsagePlaceholder(hint: string): string {
  return hint !== "" ? "<" + hint.replace(/[^A-Za-z0-9_-]/g, "") + ">" : "<value>";
}

function tsUsageIsObject(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

/** The plain value of an AST value holder (a default or constant), or undefined. */
function tsUsageHeld(v: unknown): unknown {
  if (v === null || v === undefined) return undefined;
  const holder = v as Record<string, unknown>;
  const value = holder.Value;
  if (value === undefined) return undefined;
  try {
    return JSON.parse(JSON.stringify(value));
  } catch (_) {
    return undefined;
  }
}

/** Whether `v` is a value of type `t` as the literal writer would keep it (no placeholder needed). */
function tsUsageFits(t: TypeDef | null | undefined, v: unknown, depth: number): boolean {
  if (v === undefined) return false;
  if (t === null || t === undefined || depth > tsUsageMaxDepth) return true;
  const kind = String(t.Type);
  switch (kind) {
    case "string": case "date": return typeof v === "string";
    case "date-time": return typeof v === "string" && !isNaN(Date.parse(v));
    case "integer": case "int32": return typeof v === "number" && Number.isInteger(v);
    case "number": case "float32": case "decimal": return typeof v === "number" && isFinite(v);
    case "bigint": return typeof v === "number" && Number.isInteger(v);
    case "boolean": return typeof v === "boolean";
    case "enum": return tsUsageEnumValues(t).values.some((x) => x === String(v));
    case "array": case "set": return Array.isArray(v) && v.every((x) => x === null || tsUsageFits(t.ItemType, x, depth + 1));
    case "map": return tsUsageIsObject(v);
    case "class": case "error": {
      if (!tsUsageIsObject(v)) return false;
      for (const x of tsFieldNames(t)) {
        if (x.field.Optional === true || x.field.IsAdditionalProperties === true) continue;
        if (tsUsageHeld(x.field.Const) !== undefined) continue;
        if (!Object.prototype.hasOwnProperty.call(v, x.key)) return false;
      }
      return true;
    }
    case "union": return nmArray(t.AssociatedTypes as HostList<TypeDef> | null).some((m) => tsUsageFits(m, v, depth + 1));
    default: return true;
  }
}

function tsUsageEnumValues(t: TypeDef): { values: string[]; base: string } {
  const e = (t.Enum ?? null) as Record<string, unknown> | null;
  const values = nmArray((e?.Values ?? null) as HostList<string> | null).map((v) => String(v));
  return { values, base: tsEnumBase(t) };
}

/** A JSON value as a TypeScript expression (for values of no particular type). */
function tsUsageJSON(v: unknown): string {
  if (v === undefined) return "undefined";
  return String(JSON.stringify(v)).replace(/\u2028/g, "\\u2028").replace(/\u2029/g, "\\u2029");
}

/** A number as TypeScript text, or null when it is not a finite number. */
function tsUsageNumber(v: unknown): string | null {
  return typeof v === "number" && isFinite(v) ? String(v) : null;
}

/**
 * The TypeScript literal of a value of type `t`: the example `v` where it fits, a placeholder
 * of the type where it does not. `hint` names the value (a field or parameter) for placeholders;
 * `indent` is the indentation of the line the literal starts on.
 */
function tsUsageLiteral(t: TypeDef | null | undefined, v: unknown, hint: string, indent: string, depth: number): string {
  if (t === null || t === undefined) return v === undefined ? "{}" : tsUsageJSON(v);
  if (depth > tsUsageMaxDepth) return "undefined as never";
  if (v === undefined) v = usageTypeExample(t);
  const kind = String(t.Type);
  switch (kind) {
    case "string":
      return tsString(typeof v === "string" ? v : tsUsagePlaceholder(hint));
    case "date":
      return tsString(typeof v === "string" ? v : "2025-01-01");
    case "date-time":
      return `new Date(${tsString(typeof v === "string" && !isNaN(Date.parse(v)) ? v : "2025-01-01T00:00:00Z")})`;
    case "integer": case "int32":
      return typeof v === "number" && Number.isInteger(v) ? String(v) : "1";
    case "number": case "float32": case "decimal":
      return tsUsageNumber(v) ?? "1.5";
    case "bigint":
      return (typeof v === "number" && Number.isInteger(v) ? String(v) : "1") + "n";
    case "boolean":
      return typeof v === "boolean" ? String(v) : "true";
    case "bytes":
      return `new TextEncoder().encode(${tsString(typeof v === "string" ? v : "example")})`;
    case "request-stream":
      return `new Blob([${tsString(typeof v === "string" ? v : "example")}])`;
    case "response-stream":
      return "new ReadableStream<Uint8Array>()";
    case "enum": {
      const { values, base } = tsUsageEnumValues(t);
      const chosen = values.find((x) => v !== undefined && v !== null && x === String(v)) ?? values[0];
      if (chosen === undefined) return "undefined as never";
      if (base === "number" && /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?$/.test(chosen)) return String(Number(chosen));
      if (base === "boolean" && (chosen === "true" || chosen === "false")) return chosen;
      return tsString(chosen);
    }
    case "array": case "set": {
      const items = Array.isArray(v) ? v.slice(0, 3) : [undefined];
      const nullable = tsItemsNullable(t);
      const parts = items.map((item) =>
        item === null && nullable ? "null" : tsUsageLiteral(t.ItemType, item === null ? undefined : item, hint, indent, depth + 1));
      return `[${parts.join(", ")}]`;
    }
    case "map": {
      const entries = tsUsageIsObject(v) ? Object.keys(v).slice(0, 3) : ["key"];
      if (entries.length === 0) return "{}";
      const inner = indent + "  ";
      const lines = entries.map((k) => {
        const item = tsUsageIsObject(v) ? v[k] : undefined;
        const value = item === null && tsItemsNullable(t) ? "null" : tsUsageLiteral(t.ItemType, item === null ? undefined : item, k, inner, depth + 1);
        return `${inner}${tsString(k)}: ${value},`;
      });
      return `{\n${lines.join("\n")}\n${indent}}`;
    }
    case "class": case "error":
      return tsUsageObject(t, tsUsageIsObject(v) ? v : undefined, indent, depth, null);
    case "union": {
      const members = nmArray(t.AssociatedTypes as HostList<TypeDef> | null);
      const disc = (t.Discriminator ?? null) as Record<string, unknown> | null;
      const mapping = nmArray((disc?.Mapping ?? null) as HostList<DiscriminatorMapping> | null).filter((m) => m.Type);
      const candidates = members.length > 0 ? members : mapping.map((m) => m.Type as TypeDef);
      if (v === null && t.IsNullableUnion === true) return "null";
      const fit = candidates.find((m) => tsUsageFits(m, v, depth + 1));
      const first = fit ?? candidates[0];
      if (first === undefined) return v === undefined ? "{}" : tsUsageJSON(v);
      return tsUsageLiteral(first, fit ? v : undefined, hint, indent, depth + 1);
    }
    default:
      return v === undefined ? "{}" : tsUsageJSON(v);
  }
}

/**
 * An object literal of the class `t`: every required field, and the optional ones the example
 * `v` (or, without one, the field's own schema) gives. With `pick`, each field's value comes
 * from it instead (undefined leaves an optional field out).
 */
function tsUsageObject(t: TypeDef, v: Record<string, unknown> | undefined, indent: string, depth: number,
                       pick: ((x: TsField) => unknown) | null): string {
  const inner = indent + "  ";
  const lines: string[] = [];
  for (const x of tsFieldNames(t)) {
    const f: any = x.field;
    if (f.IsAdditionalProperties === true) continue;
    const constant = tsUsageHeld(f.Const);
    let value: unknown = pick !== null ? pick(x) : v !== undefined && Object.prototype.hasOwnProperty.call(v, x.key) ? v[x.key] : undefined;
    // Without an example of the object, an optional field shows the example of its own schema.
    if (value === undefined && pick === null && v === undefined && f.Optional === true && depth < 3) value = usageTypeExample(f.Type);
    if (value === undefined && f.Optional === true) continue;
    let text: string;
    if (constant !== undefined) text = tsUsageJSON(constant);
    else if (value === null && (f.Nullable === true || tsTypeHoldsNull(f.Type))) text = "null";
    else text = tsUsageLiteral(f.Type, value === null ? undefined : value, x.key, inner, depth + 1);
    lines.push(`${inner}${x.name}: ${text},`);
  }
  if (lines.length === 0) return "{}";
  return `{\n${lines.join("\n")}\n${indent}}`;
}

// ---- the call

/** The arguments of the operation's method, as the snippet passes them (request, security). */
function tsUsageArguments(op: any, indent: string): string[] {
  const examples = usageOperationExamples(op);
  const args: string[] = [];
  const shape = opRequestShape(op);
  if (shape) {
    const reqType: any = shape.type;
    const bodyOnly = shape.bodyOnly;
    const optional = shape.optional;
    let text = "";
    if (bodyOnly) {
      text = tsUsageLiteral(reqType, examples.body, "body", indent, 0);
    } else if (reqType.Fields) {
      // A request object: parameters by their examples, the body by the body's example.
      text = tsUsageObject(reqType, undefined, indent, 0, (x: TsField) => {
        const f: any = x.field;
        if (opParamAnnotation(f) === null) {
          if (examples.body !== undefined) return examples.body;
          return f.Optional === true ? undefined : usageTypeExample(f.Type);
        }
        const given = examples.params.get(String(f.Name));
        if (given !== undefined) return given;
        return f.Optional === true ? undefined : usageTypeExample(f.Type);
      });
    } else {
      text = tsUsageLiteral(reqType, examples.body, "request", indent, 0);
    }
    if (!(optional && text === "{}")) args.push(text);
  }
  const opSecurity: any = op.Security;
  const ownSecurity = opSecurity && opSecurity.Type && !(op.GlobalSecurity && opSecurity.Type === op.GlobalSecurity.Type);
  if (ownSecurity) {
    if (args.length === 0 && shape) args.push("undefined");
    args.push(tsUsageSecurity(opSecurity.Type, indent));
  }
  return args;
}

/**
 * A security value: its required fields, or, when every field is optional (alternatives), the
 * first one; credentials are placeholders.
 */
function tsUsageSecurity(t: TypeDef, indent: string): string {
  const fields = tsFieldNames(t);
  const required = fields.filter((x) => x.field.Optional !== true);
  const chosen = required.length > 0 ? required : fields.slice(0, 1);
  const names = new Set(chosen.map((x) => x.name));
  return tsUsageObject(t, undefined, indent, 0, (x: TsField) => (names.has(x.name) ? tsUsageCredential(x.field.Type, x.key) : undefined));
}

/** Placeholder credentials of a scheme's type (a text, or an object of texts). */
function tsUsageCredential(t: TypeDef | null, key: string): unknown {
  if (t && t.Fields) {
    const out: Record<string, unknown> = {};
    for (const x of tsFieldNames(t)) {
      if (x.field.Optional === true) continue;
      out[x.key] = tsUsageCredential(x.field.Type, x.key);
    }
    return out;
  }
  return "<YOUR_" + caser().ToSNAKE(sanitizeName(key)).replace(/[^A-Z0-9_]/g, "") + ">";
}

/** The SDK's options in a snippet: the global credentials when the API takes some. */
function tsUsageClientOptions(indent: string, extra: string[] = []): string {
  const main = opMainSDK();
  const sec: any = main ? (main as any).Security : null;
  const lines = [...extra];
  if (sec && sec.Type) lines.push(`security: ${tsUsageSecurity(sec.Type, indent + "  ")},`);
  if (lines.length === 0) return "";
  return `{\n${lines.map((l) => indent + "  " + l).join("\n")}\n${indent}}`;
}

/** The import of the SDK class (and further names of the package). */
function tsUsageImport(names: string[] = []): string {
  const all = [pkSDKClassName(), ...names];
  return `import { ${all.join(", ")} } from ${tsString(pkText("PackageName", "openapi"))};`;
}

/** The construction of the SDK object (`sdk`), with further option lines. */
function tsUsageSetup(extra: string[] = []): string {
  const options = tsUsageClientOptions("", extra);
  return `const sdk = new ${pkSDKClassName()}(${options});`;
}

/** The call of the operation's method and what is done with its result, inside `run`. */
function tsUsageCall(op: any, indent: string): string {
  const args = tsUsageArguments(op, indent);
  const call = `await sdk.${tsUsageMethodPath(op)}(${args.join(", ")})`;
  return `${indent}const result = ${call};\n${indent}console.log(result);`;
}

/** The body of a snippet: an async `run` that holds `inner`, and its call. */
function tsUsageRun(inner: string): string {
  return `async function run() {\n${inner}\n}\n\nrun();`;
}

/** The TypeScript usage language of the shared snippet code. */
var tsUsageLanguage: UsageLanguage = {
  fence: "typescript",
  parts(usage: UsageContext): UsageSnippetParts {
    const op: any = usage.Operation;
    return {
      imports: tsUsageImport(),
      setup: tsUsageSetup(),
      body: tsUsageRun(op ? tsUsageCall(op, "  ") : "  console.log(sdk);"),
    };
  },
};
