// The Go side of the usage snippets (common/usage/usage.ts lays them out): a main package that
// makes the SDK, calls an operation's method with example values and looks at the result.
//
// A value of the document becomes Go only through `goString` (texts), number and boolean text
// checked here, or the SDK's constructors over such literals; a value that does not fit its
// type is replaced by a placeholder of the type, so that every snippet compiles.

require("go/models.ts");
require("go/operations.ts");
require("usage/usage.ts");

/** How deep example values are written before the rest is left out (cycles end here). */
var goUsageMaxDepth = 5;

/** The SDK's methods by operation: the field path from the SDK value (`Pets.ListPets`). */
var goUsagePathsCache: Map<string, string> | null = null;

function goUsageOpKey(op: any): string {
  return String(op.GetID ? op.GetID() : "") + " " + String(op.Method || "") + " " + String(op.Path || "");
}

function goUsagePaths(): Map<string, string> {
  if (goUsagePathsCache !== null) return goUsagePathsCache;
  const out = new Map<string, string>();
  const walk = (c: OpStruct, prefix: string, depth: number) => {
    if (depth > 32) return;
    for (const m of c.ops) {
      const key = goUsageOpKey(m.op);
      if (!out.has(key)) out.set(key, prefix + m.method);
    }
    for (const child of c.children) walk(child, prefix + child.field + ".", depth + 1);
  };
  const root = opStructs();
  if (root !== null) walk(root, "", 0);
  goUsagePathsCache = out;
  return out;
}

/** The field path of the operation's method from the SDK value. */
function goUsageMethodPath(op: any): string {
  return goUsagePaths().get(goUsageOpKey(op)) ?? goPascal(opMethodName(op), "Call");
}

function goUsageIsObject(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

/** The plain value of an AST value holder (a default or constant), or undefined. */
function goUsageHeld(v: unknown): unknown {
  if (v === null || v === undefined) return undefined;
  const value = (v as Record<string, unknown>).Value;
  if (value === undefined) return undefined;
  try {
    return JSON.parse(JSON.stringify(value));
  } catch (_) {
    return undefined;
  }
}

/** The root package's local name in a snippet. */
function goUsageRoot(imports: GoImports): string {
  return imports.own(gnModule(), gnRootPackage());
}

/** Whether `v` is a value of type `t` as the literal writer would keep it. */
function goUsageFits(t: TypeDef | null | undefined, v: unknown, depth: number): boolean {
  if (v === undefined) return false;
  if (t === null || t === undefined || depth > goUsageMaxDepth) return true;
  switch (String(t.Type)) {
    case "string": case "date": return typeof v === "string";
    case "date-time": return typeof v === "string" && !isNaN(Date.parse(v));
    case "integer": case "int32": case "bigint": return typeof v === "number" && Number.isInteger(v);
    case "number": case "float32": case "decimal": return typeof v === "number" && isFinite(v);
    case "boolean": return typeof v === "boolean";
    case "enum": return goUsageEnumConst(t, v) !== null;
    case "array": case "set": return Array.isArray(v) && v.every((x) => x !== null && goUsageFits(t.ItemType, x, depth + 1));
    case "map": return goUsageIsObject(v);
    case "class": case "error": {
      if (!goUsageIsObject(v)) return false;
      for (const x of gnFields(t)) {
        if (x.field.Optional === true || x.additional) continue;
        if (!Object.prototype.hasOwnProperty.call(v, x.key)) return false;
      }
      return true;
    }
    case "union": return gnUnionMembers(t).some((m) => goUsageFits(m.type, v, depth + 1));
    default: return true;
  }
}

/** The constant of an enum for the value (the first one when `v` is undefined), or null. */
function goUsageEnumConst(t: TypeDef, v: unknown): string | null {
  const e: any = t.Enum;
  const values = goList(e ? (e.Values as HostList<string>) : null).map(String);
  const consts: string[] = gnDerived(t).consts ?? [];
  const base = mdEnumBase(t);
  for (let i = 0; i < values.length; i++) {
    const value = values[i] as string;
    if (mdEnumLiteral(base, value) === null) continue;
    if (v === undefined || (v !== null && String(v) === value)) return consts[i] ?? null;
  }
  return null;
}

/** A JSON value as a Go expression of type any. */
function goUsageAny(v: unknown, indent: string, depth: number): string {
  if (v === undefined || v === null || depth > goUsageMaxDepth) return "nil";
  if (typeof v === "string") return goString(v);
  if (typeof v === "number") return isFinite(v) ? String(v) : "0";
  if (typeof v === "boolean") return String(v);
  if (Array.isArray(v)) return `[]any{${v.slice(0, 3).map((x) => goUsageAny(x, indent, depth + 1)).join(", ")}}`;
  if (goUsageIsObject(v)) {
    const keys = Object.keys(v).slice(0, 4);
    if (keys.length === 0) return "map[string]any{}";
    const inner = indent + "\t";
    return `map[string]any{\n${keys.map((k) => `${inner}${goString(k)}: ${goUsageAny(v[k], inner, depth + 1)},`).join("\n")}\n${indent}}`;
  }
  return "nil";
}

/** The date-time of an example as a time.Date call (UTC). */
function goUsageTime(v: unknown, imports: GoImports): string {
  const time = imports.use("time");
  let d = new Date(Date.UTC(2025, 0, 1));
  if (typeof v === "string" && !isNaN(Date.parse(v))) d = new Date(Date.parse(v));
  return `${time}.Date(${d.getUTCFullYear()}, ${d.getUTCMonth() + 1}, ${d.getUTCDate()}, ${d.getUTCHours()}, ${d.getUTCMinutes()}, ${d.getUTCSeconds()}, 0, ${time}.UTC)`;
}

/**
 * The Go expression of a value of type `t`: the example `v` where it fits, a placeholder of the
 * type where it does not.
 */
function goUsageLiteral(t: TypeDef | null | undefined, v: unknown, hint: string, indent: string, depth: number, imports: GoImports): string {
  if (t === null || t === undefined) return goUsageAny(v, indent, depth);
  if (v === undefined) v = usageTypeExample(t);
  const kind = String(t.Type);
  const typeOf = () => gnTypeExpr(t, imports, "main");
  if (depth > goUsageMaxDepth && (kind === "class" || kind === "union" || kind === "error")) return `${typeOf()}{}`;
  switch (kind) {
    case "string":
      return goString(typeof v === "string" ? v : "<" + hint.replace(/[^A-Za-z0-9_-]/g, "") + ">");
    case "date":
      return goString(typeof v === "string" ? v : "2025-01-01");
    case "date-time":
      return goUsageTime(v, imports);
    case "integer": case "int32":
      return typeof v === "number" && Number.isInteger(v) && Math.abs(v) < 1e15 ? String(v) : "1";
    case "number": case "float32":
      return typeof v === "number" && isFinite(v) ? String(v) : "1.5";
    case "decimal":
      return `${imports.use("encoding/json")}.Number(${goString(typeof v === "number" && isFinite(v) ? String(v) : "1.5")})`;
    case "bigint":
      return `${imports.use("math/big")}.NewInt(${typeof v === "number" && Number.isInteger(v) && Math.abs(v) < 1e15 ? v : 1})`;
    case "boolean":
      return typeof v === "boolean" ? String(v) : "true";
    case "bytes":
      return `[]byte(${goString(typeof v === "string" ? v : "example")})`;
    case "request-stream":
      return `${imports.use("strings")}.NewReader(${goString(typeof v === "string" ? v : "example")})`;
    case "response-stream":
      return "nil";
    case "enum": {
      const c = goUsageEnumConst(t, v) ?? goUsageEnumConst(t, undefined);
      if (c === null) return `${typeOf()}(${mdEnumBase(t) === "string" ? '""' : mdEnumBase(t) === "bool" ? "false" : "0"})`;
      const folder = gnFolder(t);
      return `${gnUseFolder(imports, folder)}.${c}`;
    }
    case "array": case "set": {
      const items = Array.isArray(v) ? v.filter((x) => x !== null).slice(0, 3) : [undefined];
      const nullable = t.ContainsNull === true && !gnHasNil(t.ItemType);
      const parts = items.map((item) => {
        const lit = goUsageLiteral(t.ItemType, item, hint, indent, depth + 1, imports);
        return nullable ? goUsagePointer(t.ItemType, lit, imports) : lit;
      });
      return `${typeOf()}{${parts.join(", ")}}`;
    }
    case "map": {
      const keys = goUsageIsObject(v) ? Object.keys(v).filter((k) => (v as any)[k] !== null).slice(0, 3) : ["key"];
      if (keys.length === 0) return `${typeOf()}{}`;
      const inner = indent + "\t";
      const nullable = t.ContainsNull === true && !gnHasNil(t.ItemType);
      const lines = keys.map((k) => {
        const item = goUsageIsObject(v) ? v[k] : undefined;
        const lit = goUsageLiteral(t.ItemType, item, k, inner, depth + 1, imports);
        return `${inner}${goString(k)}: ${nullable ? goUsagePointer(t.ItemType, lit, imports) : lit},`;
      });
      return `${typeOf()}{\n${lines.join("\n")}\n${indent}}`;
    }
    case "class": case "error":
      if (gnIsFreeForm(t)) return goUsageAny(goUsageIsObject(v) ? v : {}, indent, depth);
      return goUsageObject(t, goUsageIsObject(v) ? v : undefined, indent, depth, null, imports);
    case "union": {
      const members = gnUnionMembers(t);
      const d = gnDerived(t);
      const i = Math.max(0, members.findIndex((m) => goUsageFits(m.type, v, depth + 1)));
      const m = members[i];
      if (m === undefined) return `${typeOf()}{}`;
      const fits = goUsageFits(m.type, v, depth + 1);
      const folder = gnFolder(t);
      return `${gnUseFolder(imports, folder)}.${d.creators[i]}(${goUsageLiteral(m.type, fits ? v : undefined, hint, indent, depth + 1, imports)})`;
    }
    default:
      return goUsageAny(v, indent, depth);
  }
}

/** A pointer to the value of expression `lit` (of type t). */
function goUsagePointer(t: TypeDef | null | undefined, lit: string, imports: GoImports): string {
  if (t && (String(t.Type) === "class" || String(t.Type) === "error") && gnIsNamed(t) && lit.indexOf("{") > 0) return "&" + lit;
  const root = goUsageRoot(imports);
  const kind = t ? String(t.Type) : "";
  if (t && String(t.Type) === "enum" && gnIsNamed(t) && /^[A-Za-z0-9_]+\.[A-Za-z0-9_]+$/.test(lit)) return lit + ".ToPointer()";
  if (kind === "string" || kind === "date") return `${root}.String(${lit})`;
  if (kind === "integer") return `${root}.Int64(${lit})`;
  if (kind === "number") return `${root}.Float64(${lit})`;
  if (kind === "boolean") return `${root}.Bool(${lit})`;
  return `${root}.Pointer[${gnTypeExpr(t, imports, "main")}](${lit})`;
}

/**
 * A struct literal of the class `t`: every required field, and the optional ones the example
 * `v` gives. With `pick`, each field's value comes from it instead (undefined leaves an optional
 * field out).
 */
function goUsageObject(t: TypeDef, v: Record<string, unknown> | undefined, indent: string, depth: number,
                       pick: ((x: GnField) => unknown) | null, imports: GoImports): string {
  const inner = indent + "\t";
  const lines: string[] = [];
  for (const x of gnFields(t)) {
    const f: any = x.field;
    if (x.additional) continue;
    let value: unknown = pick !== null ? pick(x) : v !== undefined && Object.prototype.hasOwnProperty.call(v, x.key) ? v[x.key] : undefined;
    if (value === undefined && f.Optional === true) continue;
    if (value === null) {
      if (f.Optional === true && f.Nullable === true) {
        lines.push(`${inner}${x.name}: ${imports.own(gnImportPath("types"), "types")}.NewNull[${gnTypeExpr(f.Type, imports, "main")}](),`);
      }
      if (f.Optional === true || f.Nullable === true) continue;
      value = undefined;
    }
    const lit = goUsageLiteral(f.Type, value, x.key, inner, depth + 1, imports);
    const ty = mdFieldType(t, x, imports, "main");
    let text = lit;
    if (ty.type.indexOf(".Nullable[") >= 0) {
      text = `${imports.own(gnImportPath("types"), "types")}.NewNullable[${gnTypeExpr(f.Type, imports, "main")}](${lit})`;
    } else if (ty.type.startsWith("*") && !gnHasNil(f.Type)) {
      text = goUsagePointer(f.Type, lit, imports);
    }
    lines.push(`${inner}${x.name}: ${text},`);
  }
  const type = gnTypeExpr(t, imports, "main");
  if (lines.length === 0) return `${type}{}`;
  return `${type}{\n${lines.join("\n")}\n${indent}}`;
}

// ---- the call

/** The arguments of the operation's method after the context (request, security). */
function goUsageArguments(op: any, indent: string, imports: GoImports): string[] {
  const examples = usageOperationExamples(op);
  const args: string[] = [];
  const shape = opRequestShape(op);
  if (shape) {
    const reqType: any = shape.type;
    let text: string;
    if (shape.bodyOnly) {
      text = goUsageLiteral(reqType, examples.body, "body", indent, 0, imports);
    } else if (reqType.Fields && gnIsNamed(reqType)) {
      text = goUsageObject(reqType, undefined, indent, 0, (x: GnField) => {
        const f: any = x.field;
        if (opParamAnnotation(f) === null) {
          if (examples.body !== undefined) return examples.body;
          return f.Optional === true ? undefined : usageTypeExample(f.Type);
        }
        const given = examples.params.get(String(f.Name));
        if (given !== undefined) return given;
        return f.Optional === true ? undefined : usageTypeExample(f.Type);
      }, imports);
    } else {
      text = goUsageLiteral(reqType, examples.body, "request", indent, 0, imports);
    }
    if (shape.optional && !gnHasNil(reqType)) {
      text = gnIsStruct(reqType) && text.indexOf("{") > 0 && !/^[a-z0-9_]+\.Create/.test(text) ? "&" + text : goUsagePointer(reqType, text, imports);
    }
    args.push(text);
  }
  const opSecurity: any = op.Security;
  const ownSecurity = opSecurity && opSecurity.Type && !(op.GlobalSecurity && opSecurity.Type === op.GlobalSecurity.Type);
  if (ownSecurity) args.push(goUsageSecurity(opSecurity.Type, indent, imports));
  return args;
}

/** A credentials value: its required fields, or the first one when all are optional. */
function goUsageSecurity(t: TypeDef, indent: string, imports: GoImports): string {
  const fields = gnFields(t);
  const required = fields.filter((x) => x.field.Optional !== true);
  const chosen = new Set((required.length > 0 ? required : fields.slice(0, 1)).map((x) => x.name));
  return goUsageObject(t, undefined, indent, 0, (x: GnField) => (chosen.has(x.name) ? goUsageCredential(x.field.Type, x.key) : undefined), imports);
}

/** Placeholder credentials of a scheme's type (a text, or an object of texts). */
function goUsageCredential(t: TypeDef | null, key: string): unknown {
  if (t && t.Fields) {
    const out: Record<string, unknown> = {};
    for (const x of gnFields(t)) {
      if (x.field.Optional === true) continue;
      out[x.key] = goUsageCredential(x.field.Type, x.key);
    }
    return out;
  }
  return "<YOUR_" + caser().ToSNAKE(sanitizeName(key)).replace(/[^A-Z0-9_]/g, "") + ">";
}

/** The making of the SDK value `s`, with further options. */
function goUsageSetup(imports: GoImports, extra: string[] = []): string {
  const root = goUsageRoot(imports);
  const main = opMainSDK();
  const sec: any = main ? (main as any).Security : null;
  const options = [...extra];
  if (sec && sec.Type) options.push(`${root}.WithSecurity(${goUsageSecurity(sec.Type, "\t\t", imports)}),`);
  if (options.length === 0) return `func main() {\n\ts := ${root}.New()`;
  return `func main() {\n\ts := ${root}.New(\n${options.map((o) => "\t\t" + o).join("\n")}\n\t)`;
}

/** The call of the operation's method and the look at its result. */
function goUsageCall(op: any, imports: GoImports, extraArgs: string[] = []): string {
  const ctx = imports.use("context");
  const log = imports.use("log");
  const args = [`${ctx}.Background()`, ...goUsageArguments(op, "\t", imports), ...extraArgs];
  return [
    `\tres, err := s.${goUsageMethodPath(op)}(${args.join(", ")})`,
    "\tif err != nil {",
    `\t\t${log}.Fatal(err)`,
    "\t}",
    `\t${log}.Println(res.StatusCode)`,
  ].join("\n");
}

/** The parts of a snippet whose body is `body` (made with `imports`). */
function goUsageParts(imports: GoImports, setup: string, body: string): UsageSnippetParts {
  const head = imports.render(setup + "\n" + body);
  return { imports: "package main\n\n" + head.replace(/\n$/, ""), setup, body: body + "\n}" };
}

/**
 * The snippet of one usage context as formatted code (no fence): the shared snippet's layout
 * (common/usage/usage_snippet.stmpl) written here, without a template run per snippet, then
 * gofmt's layout as for every snippet.
 */
function goUsageSnippet(usage: UsageContext): string {
  const parts = goUsageLanguage.parts(usage);
  const text = parts.imports + "\n\n" + parts.setup + "\n\n" + parts.body + "\n";
  const code = text.replace(/\n{3,}/g, "\n\n").replace(/^\n+/, "").replace(/\s*$/, "\n");
  return String(formatUsageSnippetOutput(code)).replace(/\s*$/, "\n");
}

/** The Go usage language of the shared snippet code. */
var goUsageLanguage: UsageLanguage = {
  fence: "go",
  parts(usage: UsageContext): UsageSnippetParts {
    const op: any = usage.Operation;
    const imports = goImports();
    const setup = goUsageSetup(imports);
    const body = op ? goUsageCall(op, imports) : `\t${imports.use("log")}.Println(s)`;
    return goUsageParts(imports, setup, body);
  },
};
