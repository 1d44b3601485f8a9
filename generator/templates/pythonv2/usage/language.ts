// The Python side of the usage snippets (common/usage/usage.ts lays them out): the SDK's import
// and construction, the call of an operation's method with example values, and the literals of
// those values.
//
// A value of the document becomes Python only through `pyString` (strings), number and boolean
// text checked here, or constructors over such literals; a value that does not fit its type is
// replaced by a placeholder of the type, so that every snippet type-checks.

require("includes/naming.ts");
require("usage/usage.ts");

var pyUsageMaxDepth = 6;

var pyUsagePathsCache: Map<string, string> | null = null;

function pyUsageOpKey(op: any): string {
  return String(op.GetID ? op.GetID() : "") + " " + String(op.Method || "") + " " + String(op.Path || "");
}

/** The SDK's methods by operation: the attribute path from the SDK object (`pets.list_pets`). */
function pyUsagePaths(): Map<string, string> {
  if (pyUsagePathsCache !== null) return pyUsagePathsCache;
  const out = new Map<string, string>();
  const walk = (c: OpClass, prefix: string, depth: number) => {
    if (depth > 32) return;
    const ops = listOf((c.sdk as any).Operations as HostList<any>);
    const names = opMethodNames(c);
    ops.forEach((op, i) => {
      const key = pyUsageOpKey(op);
      if (!out.has(key)) out.set(key, prefix + String(names[i]));
    });
    for (const child of c.children) walk(child, prefix + child.property + ".", depth + 1);
  };
  const root = opClasses();
  if (root !== null) walk(root, "", 0);
  pyUsagePathsCache = out;
  return out;
}

function pyUsageMethodPath(op: any): string {
  return pyUsagePaths().get(pyUsageOpKey(op)) ?? pySnake(opMethodName(op));
}

/** The names a snippet imports from the package's modules, with their local names. */
interface PyUsageImports {
  /** The local name of a named type's class (imported from its module). */
  use(t: TypeDef): string;
  needDatetime: boolean;
  needDecimal: boolean;
  lines(): string[];
}

function pyUsageImports(): PyUsageImports {
  const byModule = new Map<string, Map<string, string>>();
  const taken = new Set<string>([pkSDKClassName(), "sdk", "result", "page", "datetime", "decimal"]);
  const self: PyUsageImports = {
    needDatetime: false,
    needDecimal: false,
    use(t: TypeDef): string {
      const module = pyPackageOf(pyModelFile(t)) + "." + pyModelStem(t);
      const name = String(t.Type) === "error" ? pyErrorDataName(t) : pyTypeName(t);
      let names = byModule.get(module);
      if (names === undefined) {
        names = new Map();
        byModule.set(module, names);
      }
      const known = names.get(name);
      if (known !== undefined) return known;
      let local = name;
      for (let i = 2; taken.has(local); i++) local = name + String(i);
      taken.add(local);
      names.set(name, local);
      return local;
    },
    lines(): string[] {
      const out: string[] = [];
      if (self.needDatetime) out.push("import datetime");
      if (self.needDecimal) out.push("import decimal");
      for (const module of Array.from(byModule.keys()).sort()) {
        const names = byModule.get(module);
        if (names === undefined) continue;
        const parts = Array.from(names.keys()).sort().map((n) => (names.get(n) === n ? n : `${n} as ${names.get(n)}`));
        out.push(`from ${module} import ${parts.join(", ")}`);
      }
      return out;
    },
  };
  return self;
}

function pyUsagePlaceholder(hint: string): string {
  return hint !== "" ? "<" + hint.replace(/[^A-Za-z0-9_-]/g, "") + ">" : "<value>";
}

function pyUsageIsObject(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

function pyUsageHeld(v: unknown): unknown {
  if (v === null || v === undefined) return undefined;
  const value = (v as Record<string, unknown>).Value;
  if (value === undefined) return undefined;
  try {
    return JSON.parse(JSON.stringify(value));
  } catch (_) {
    return undefined;
  }
}

/** Whether `v` is a value of type `t` as the literal writer would keep it. */
function pyUsageFits(t: TypeDef | null | undefined, v: unknown, depth: number): boolean {
  if (v === undefined) return false;
  if (t === null || t === undefined || depth > pyUsageMaxDepth) return true;
  switch (String(t.Type)) {
    case "string": case "date": return typeof v === "string";
    case "date-time": return typeof v === "string" && !isNaN(Date.parse(v));
    case "integer": case "int32": case "bigint": return typeof v === "number" && Number.isInteger(v);
    case "number": case "float32": case "decimal": return typeof v === "number" && isFinite(v);
    case "boolean": return typeof v === "boolean";
    case "enum": return pyEnumMembers(t).some((m) => m.value === String(v));
    case "array": case "set": return Array.isArray(v) && v.every((x) => x === null || pyUsageFits(t.ItemType, x, depth + 1));
    case "map": return pyUsageIsObject(v);
    case "class": case "error": {
      if (!pyUsageIsObject(v)) return false;
      for (const x of pyFieldNames(t)) {
        if (x.field.Optional === true || x.field.IsAdditionalProperties === true) continue;
        if (pyUsageHeld(x.field.Const) !== undefined) continue;
        if (!Object.prototype.hasOwnProperty.call(v, x.key)) return false;
      }
      return true;
    }
    case "union": return nmArray(t.AssociatedTypes as HostList<TypeDef> | null).some((m) => pyUsageFits(m, v, depth + 1));
    default: return true;
  }
}

function pyUsageDateTime(text: string, imports: PyUsageImports): string {
  imports.needDatetime = true;
  const d = new Date(Date.parse(text));
  if (isNaN(d.getTime())) return "datetime.datetime(2025, 1, 1, tzinfo=datetime.timezone.utc)";
  const parts = [d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate(), d.getUTCHours(), d.getUTCMinutes(), d.getUTCSeconds()];
  return `datetime.datetime(${parts.join(", ")}, tzinfo=datetime.timezone.utc)`;
}

function pyUsageDate(text: unknown, imports: PyUsageImports): string {
  imports.needDatetime = true;
  const m = typeof text === "string" ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(text) : null;
  if (m !== null && Number(m[2]) >= 1 && Number(m[2]) <= 12 && Number(m[3]) >= 1 && Number(m[3]) <= 28) {
    return `datetime.date(${Number(m[1])}, ${Number(m[2])}, ${Number(m[3])})`;
  }
  return "datetime.date(2025, 1, 1)";
}

/** A number as Python text of the kind (an int or a float), or null when it is not finite. */
function pyUsageNumber(v: unknown, real: boolean): string | null {
  if (typeof v !== "number" || !isFinite(v)) return null;
  const text = String(v);
  return real && !/[.eE]/.test(text) ? text + ".0" : text;
}

/** The Python literal of a value of type `t`: the example where it fits, a placeholder otherwise. */
function pyUsageLiteral(t: TypeDef | null | undefined, v: unknown, hint: string, indent: string, depth: number, imports: PyUsageImports): string {
  if (t === null || t === undefined) return v === undefined ? "{}" : pyJSONLiteral(v);
  if (depth > pyUsageMaxDepth) return "None";
  if (v === undefined) v = usageTypeExample(t);
  switch (String(t.Type)) {
    case "string": return pyString(typeof v === "string" ? v : pyUsagePlaceholder(hint));
    case "date": return pyUsageDate(v, imports);
    case "date-time": return pyUsageDateTime(typeof v === "string" ? v : "2025-01-01T00:00:00Z", imports);
    case "integer": case "int32": case "bigint": return typeof v === "number" && Number.isInteger(v) ? String(v) : "1";
    case "number": case "float32": return pyUsageNumber(v, true) ?? "1.5";
    case "decimal":
      imports.needDecimal = true;
      return `decimal.Decimal(${pyString(pyUsageNumber(v, false) ?? "1.5")})`;
    case "boolean": return typeof v === "boolean" ? (v ? "True" : "False") : "True";
    case "bytes": case "request-stream": return `${pyString(typeof v === "string" ? v : "example")}.encode("utf-8")`;
    case "response-stream": return "None";
    case "enum": {
      const members = pyEnumMembers(t);
      const chosen = members.find((m) => v !== undefined && v !== null && m.value === String(v)) ?? members[0];
      if (chosen === undefined) return "None";
      return `${imports.use(t)}.${chosen.key}`;
    }
    case "array": case "set": {
      const items = Array.isArray(v) ? v.slice(0, 3) : [undefined];
      const parts = items.map((item) =>
        item === null && pyItemsNullable(t) ? "None" : pyUsageLiteral(t.ItemType, item === null ? undefined : item, hint, indent, depth + 1, imports));
      return `[${parts.join(", ")}]`;
    }
    case "map": {
      const keys = pyUsageIsObject(v) ? Object.keys(v).slice(0, 3) : ["key"];
      if (keys.length === 0) return "{}";
      const inner = indent + "    ";
      const lines = keys.map((k) => {
        const item = pyUsageIsObject(v) ? v[k] : undefined;
        const value = item === null && pyItemsNullable(t) ? "None" : pyUsageLiteral(t.ItemType, item === null ? undefined : item, k, inner, depth + 1, imports);
        return `${inner}${pyString(k)}: ${value},`;
      });
      return `{\n${lines.join("\n")}\n${indent}}`;
    }
    case "class": case "error":
      return pyUsageObject(t, pyUsageIsObject(v) ? v : undefined, indent, depth, null, imports);
    case "union": {
      const members = nmArray(t.AssociatedTypes as HostList<TypeDef> | null);
      const disc = (t.Discriminator ?? null) as Record<string, unknown> | null;
      const mapping = nmArray((disc?.Mapping ?? null) as HostList<DiscriminatorMapping> | null).filter((m) => m.Type);
      const candidates = members.length > 0 ? members : mapping.map((m) => m.Type as TypeDef);
      if (v === null && t.IsNullableUnion === true) return "None";
      const fit = candidates.find((m) => pyUsageFits(m, v, depth + 1));
      const first = fit ?? candidates[0];
      if (first === undefined) return v === undefined ? "{}" : pyJSONLiteral(v);
      return pyUsageLiteral(first, fit ? v : undefined, hint, indent, depth + 1, imports);
    }
    default: return v === undefined ? "{}" : pyJSONLiteral(v);
  }
}

/** A constructor call of the class `t` with its required fields and the example's optional ones. */
function pyUsageObject(t: TypeDef, v: Record<string, unknown> | undefined, indent: string, depth: number,
                       pick: ((x: PyField) => unknown) | null, imports: PyUsageImports): string {
  const inner = indent + "    ";
  const lines: string[] = [];
  for (const x of pyFieldNames(t)) {
    const f: any = x.field;
    if (f.IsAdditionalProperties === true) continue;
    const constant = pyUsageHeld(f.Const);
    let value: unknown = pick !== null ? pick(x) : v !== undefined && Object.prototype.hasOwnProperty.call(v, x.key) ? v[x.key] : undefined;
    if (value === undefined && pick === null && v === undefined && f.Optional === true && depth < 3) value = usageTypeExample(f.Type);
    if (value === undefined && f.Optional === true) continue;
    let text: string;
    if (constant !== undefined) text = pyJSONLiteral(constant);
    else if (value === null && (f.Nullable === true || pyTypeHoldsNull(f.Type))) text = "None";
    else text = pyUsageLiteral(f.Type, value === null ? undefined : value, x.key, inner, depth + 1, imports);
    lines.push(`${inner}${x.name}=${text},`);
  }
  const cls = imports.use(t);
  if (lines.length === 0) return `${cls}()`;
  return `${cls}(\n${lines.join("\n")}\n${indent})`;
}

/** The keyword arguments of an operation's call, as the snippet passes them. */
function pyUsageArguments(op: any, indent: string, imports: PyUsageImports): string[] {
  const examples = usageOperationExamples(op);
  const out: string[] = [];
  for (const a of opArgs(op)) {
    let value: unknown;
    if (a.isBody) {
      value = examples.body;
      if (value === undefined && a.optional) continue;
    } else {
      value = examples.params.get(String(a.field.Name));
      if (value === undefined && a.optional) continue;
    }
    out.push(`${a.name}=${pyUsageLiteral(a.type, value, a.name, indent, 0, imports)}`);
  }
  const own = opOwnSecurity(op);
  if (own) out.push(`security=${pyUsageSecurity(own.Type, indent, imports)}`);
  return out;
}

/** A security value: its required fields, or, when all are optional (alternatives), the first one. */
function pyUsageSecurity(t: TypeDef, indent: string, imports: PyUsageImports): string {
  if (!pyIsNamedType(t)) return pyString("<YOUR_TOKEN>");
  const fields = pyFieldNames(t);
  const required = fields.filter((x) => x.field.Optional !== true);
  const chosen = required.length > 0 ? required : fields.slice(0, 1);
  const names = new Set(chosen.map((x) => x.name));
  return pyUsageObject(t, undefined, indent, 0, (x: PyField) => (names.has(x.name) ? pyUsageCredential(x.field.Type, x.key) : undefined), imports);
}

function pyUsageCredential(t: TypeDef | null, key: string): unknown {
  if (t && t.Fields) {
    const out: Record<string, unknown> = {};
    for (const x of pyFieldNames(t)) {
      if (x.field.Optional === true) continue;
      out[x.key] = pyUsageCredential(x.field.Type, x.key);
    }
    return out;
  }
  return "<YOUR_" + String(caser().ToSNAKE(sanitizeName(key))).replace(/[^A-Z0-9_]/g, "") + ">";
}

/** The construction of the SDK object (`sdk`), with further keyword lines. */
function pyUsageSetup(imports: PyUsageImports, extra: string[] = []): string {
  const main = opMainSDK();
  const sec: any = main ? (main as any).Security : null;
  const lines = [...extra];
  if (sec && sec.Type) lines.push(`security=${pyUsageSecurity(sec.Type, "    ", imports)},`);
  if (lines.length === 0) return `sdk = ${pkSDKClassName()}()`;
  return `sdk = ${pkSDKClassName()}(\n${lines.map((l) => "    " + l).join("\n")}\n)`;
}

/** The import lines of a snippet: the SDK class (and further names of the package) and the models used. */
function pyUsageImportLines(imports: PyUsageImports, names: string[] = []): string {
  const lines = imports.lines();
  const own = [pkSDKClassName(), ...names].join(", ");
  const std = lines.filter((l) => l.startsWith("import "));
  const rest = lines.filter((l) => !l.startsWith("import "));
  return [...std, ...(std.length > 0 ? [""] : []), `from ${pyImportName()} import ${own}`, ...rest].join("\n");
}

/** The call of the operation's method and what is done with its result. */
function pyUsageCall(op: any, indent: string, imports: PyUsageImports, extra: string[] = []): string {
  const args = [...pyUsageArguments(op, indent + "    ", imports), ...extra];
  const call = args.length === 0 ? `sdk.${pyUsageMethodPath(op)}()` : `sdk.${pyUsageMethodPath(op)}(\n${args.map((a) => indent + "    " + a + ",").join("\n")}\n${indent})`;
  return `${indent}result = ${call}\n${indent}print(result)`;
}

var pyUsageLanguage: UsageLanguage = {
  fence: "python",
  parts(usage: UsageContext): UsageSnippetParts {
    const op: any = usage.Operation;
    const imports = pyUsageImports();
    const body = op ? pyUsageCall(op, "", imports) : "print(sdk)";
    const setup = pyUsageSetup(imports);
    return { imports: pyUsageImportLines(imports), setup, body };
  },
};
