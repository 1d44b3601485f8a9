// The Java side of the usage snippets (common/usage/usage.ts lays them out): a class with a
// `main` that builds the SDK, calls an operation's method with example values and prints the
// status of the response.
//
// A value reaches a snippet only as an escaped Java literal (`jvString`), a number or boolean
// checked here, or the SDK's builders and factories over such literals; a value of the document
// that does not fit its type is replaced by a placeholder of the type, so every snippet compiles.

require("includes/names.ts");
require("includes/operations.ts");
require("usage/usage.ts");

/** How deep example values are written; a deeper required object is left `null`. */
var jvUsageMaxDepth = 3;

/** Every operation with the chain of group accessors that reaches it, by operation id. */
var jvUsageMethodsCache: Map<string, { c: OpClass; m: OpMethod; chain: string }> | null = null;

function jvUsageMethods(): Map<string, { c: OpClass; m: OpMethod; chain: string }> {
  if (jvUsageMethodsCache !== null) return jvUsageMethodsCache;
  const out = new Map<string, { c: OpClass; m: OpMethod; chain: string }>();
  const walk = (c: OpClass, chain: string, depth: number) => {
    if (depth > 32) return;
    for (const m of c.ops) {
      const id = jvUsageOpKey(m.op);
      if (!out.has(id)) out.set(id, { c, m, chain });
    }
    for (const k of c.children) walk(k, chain + "." + k.accessor + "()", depth + 1);
  };
  const root = opClasses();
  if (root !== null) walk(root, "", 0);
  jvUsageMethodsCache = out;
  return out;
}

function jvUsageOpKey(op: any): string {
  return String(op.GetID ? op.GetID() : op.BaseOperation ? op.BaseOperation.ID : "") + " " + String(op.Method || "") + " " +
    String(op.Path || "");
}

/** The operation's method and how it is reached from the SDK value, or null. */
function jvUsageMethod(op: any): { c: OpClass; m: OpMethod; chain: string } | null {
  return op ? jvUsageMethods().get(jvUsageOpKey(op)) ?? null : null;
}

/** The method path from the SDK value (`pets().listPets`). */
function jvUsageMethodPath(op: any): string {
  const d = jvUsageMethod(op);
  if (d === null) return "";
  return (d.chain.startsWith(".") ? d.chain.slice(1) + "." : "") + d.m.method;
}

function jvUsageIsObject(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

/** A long literal of an integer example, else 1. */
function jvUsageInteger(v: unknown): string {
  return typeof v === "number" && Number.isInteger(v) && Math.abs(v) < 1e15 ? String(v) : "1";
}

/** A double literal of a number example, else 1.0. */
function jvUsageNumber(v: unknown): string {
  if (typeof v !== "number" || !isFinite(v)) return "1.0";
  const s = String(v);
  return /[.eE]/.test(s) ? s : s + ".0";
}

/**
 * The Java expression of a value of type `t`: the document's example `v` where it fits, a
 * placeholder of the type where it does not. Objects set their required fields, and the optional
 * ones the example gives.
 */
function jvUsageLiteral(t: TypeDef | null | undefined, v: unknown, name: string, indent: string, depth: number,
                        imports: Set<string>): string {
  if (!t) return jvString(typeof v === "string" ? v : name === "" ? "value" : name);
  if (v === undefined) v = usageTypeExample(t);
  if (jnIsNamed(t)) imports.add(jnQualified(t));
  switch (String(t.Type)) {
    case "string": return jvString(typeof v === "string" ? v : name === "" ? "value" : name);
    case "integer": return jvUsageInteger(v) + "L";
    case "int32": {
      const n = typeof v === "number" && Number.isInteger(v) && Math.abs(v) <= 2147483647 ? String(v) : "1";
      return n;
    }
    case "number": return jvUsageNumber(v) + "d";
    case "float32": return jvUsageNumber(v) + "f";
    case "boolean": return typeof v === "boolean" ? String(v) : "true";
    case "decimal":
      imports.add("java.math.BigDecimal");
      return `new BigDecimal(${jvString(typeof v === "number" && isFinite(v) ? String(v) : "1")})`;
    case "bigint":
      imports.add("java.math.BigInteger");
      return `new BigInteger(${jvString(typeof v === "number" && Number.isInteger(v) && Math.abs(v) < 1e15 ? String(v) : "1")})`;
    case "date":
      imports.add("java.time.LocalDate");
      return `LocalDate.parse(${jvString(typeof v === "string" && /^\d{4}-\d{2}-\d{2}$/.test(v) ? v : "2024-01-01")})`;
    case "date-time": {
      imports.add("java.time.OffsetDateTime");
      const ok = typeof v === "string" && /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/.test(v);
      return `OffsetDateTime.parse(${jvString(ok ? (v as string) : "2024-01-01T00:00:00Z")})`;
    }
    case "bytes": {
      imports.add("java.nio.charset.StandardCharsets");
      return `${jvString(typeof v === "string" ? v : "example")}.getBytes(StandardCharsets.UTF_8)`;
    }
    case "map": {
      imports.add("java.util.Map");
      if (!jvUsageIsObject(v) || depth > jvUsageMaxDepth) return "Map.of()";
      const keys = Object.keys(v).filter((k) => (v as any)[k] !== null).slice(0, 3);
      const entries = keys.map((k) => `${jvString(k)}, ${jvUsageLiteral(t.ItemType, (v as any)[k], k, indent, depth + 1, imports)}`);
      return `Map.of(${entries.join(", ")})`;
    }
    case "array": case "set": {
      imports.add("java.util.List");
      if (!Array.isArray(v) || depth > jvUsageMaxDepth) return "List.of()";
      const items = v.filter((x) => x !== null).slice(0, 3);
      return `List.of(${items.map((x) => jvUsageLiteral(t.ItemType, x, name, indent, depth + 1, imports)).join(", ")})`;
    }
    case "request-stream": {
      imports.add("java.io.ByteArrayInputStream");
      imports.add("java.nio.charset.StandardCharsets");
      return `new ByteArrayInputStream(${jvString(typeof v === "string" ? v : "example")}.getBytes(StandardCharsets.UTF_8))`;
    }
    case "enum": {
      const members = mdEnumMembers(t);
      const e: any = t.Enum;
      const values = jvList(e ? (e.Values as HostList<string>) : null).map(String);
      const chosen = members.find((m) => v !== undefined && v !== null && values[m.index] === String(v)) ?? members[0];
      if (chosen !== undefined) return jnName(t) + "." + chosen.name;
      return e && e.Open === true ? jnName(t) + ".of(" + jvString("value") + ")" : "null";
    }
    case "union": {
      const members = mdUnionMembers(t);
      if (members.length === 0 || depth > jvUsageMaxDepth) return "null";
      const m = members[0] as { type: TypeDef; tag: string };
      return `${jnName(t)}.of${mdMemberLabel(m.type)}(${jvUsageLiteral(m.type, undefined, name, indent, depth + 1, imports)})`;
    }
    case "class": case "error": {
      if (depth > jvUsageMaxDepth) return "null";
      const given = jvUsageIsObject(v) ? v : undefined;
      const inner = indent + "        ";
      let expr = jnName(t) + ".builder()";
      for (const f of jnFields(t)) {
        if (f.additional) continue;
        const value = given !== undefined && Object.prototype.hasOwnProperty.call(given, f.key) ? given[f.key] : undefined;
        if (f.optional || f.nullable) {
          if (value === undefined || value === null) continue;
        }
        const literal = jvUsageLiteral(f.field.Type, value === null ? undefined : value, f.key, inner, depth + 1, imports);
        // An optional field too deep to write is left out: null would be ambiguous between its setters.
        if (literal === "null" && (f.optional || f.nullable)) continue;
        expr += `\n${inner}.${f.name}(${literal})`;
      }
      return expr + `\n${inner}.build()`;
    }
    default: return jvString("value");
  }
}

/** The arguments of an operation's method: the request (with the document's examples), its own credentials. */
function jvUsageArguments(op: any, indent: string, imports: Set<string>): string[] {
  const examples = usageOperationExamples(op);
  const args: string[] = [];
  const shape = opRequestShape(op);
  if (shape) {
    const t: any = shape.type;
    if (shape.bodyOnly || !(t.Fields && jnIsNamed(t))) {
      args.push(jvUsageLiteral(t, examples.body, "request", indent, 0, imports));
    } else {
      // A request of parameters and a body: each field from the parameter's example, the body's
      // field from the body's.
      const given: Record<string, unknown> = {};
      for (const f of jnFields(t)) {
        const field: any = f.field;
        const param = examples.params.get(String(field.Name));
        if (param !== undefined) given[f.key] = param;
        else if (opParamAnnotation(field) === null && examples.body !== undefined) given[f.key] = examples.body;
      }
      args.push(jvUsageLiteral(t, given, "request", indent, 0, imports));
    }
  }
  const opSecurity: any = op.Security;
  if (opSecurity && opSecurity.Type && jnIsNamed(opSecurity.Type) && !(op.GlobalSecurity && opSecurity.Type === op.GlobalSecurity.Type)) {
    args.push(jvUsageLiteral(opSecurity.Type, jvUsageCredentials(opSecurity.Type), "security", indent, 0, imports));
  }
  return args;
}

/**
 * Placeholder credentials of a scheme's type: "<YOUR_NAME>" in every required field, or in the
 * first one when all are optional (one of several schemes); an object field gets its own.
 */
function jvUsageCredentials(t: TypeDef, depth: number = 0): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  const fields = jnFields(t).filter((f) => !f.additional);
  const required = fields.filter((f) => !f.optional);
  for (const f of required.length > 0 ? required : fields.slice(0, 1)) {
    const ty: any = f.field.Type;
    if (ty && String(ty.Type) === "string") out[f.key] = "<YOUR_" + caser().ToSNAKE(sanitizeName(f.key)).replace(/[^A-Z0-9_]/g, "") + ">";
    else if (ty && jnIsNamed(ty) && String(ty.Type) === "class" && depth < 2) out[f.key] = jvUsageCredentials(ty, depth + 1);
  }
  return out;
}

/** The building of the SDK value `sdk`, with further builder calls. */
function jvUsageSetup(imports: Set<string>, extra: string[] = []): string {
  const sdk = opSDKName();
  imports.add(jnPackage() + "." + sdk);
  const main: any = opMainSDK();
  const sec: any = main ? main.Security : null;
  const calls = [...extra];
  if (sec && sec.Type && jnIsNamed(sec.Type)) {
    calls.push(`.security(${jvUsageLiteral(sec.Type, jvUsageCredentials(sec.Type), "security", "                ", 0, imports)})`);
  }
  const lines = ["public class Application {", "    public static void main(String[] args) throws Exception {"];
  if (calls.length === 0) {
    lines.push(`        ${sdk} sdk = ${sdk}.builder().build();`);
  } else {
    lines.push(`        ${sdk} sdk = ${sdk}.builder()`, ...calls.map((c) => "                " + c), "                .build();");
  }
  return lines.join("\n");
}

/** The call of the operation's method (with further arguments) into `res`. */
function jvUsageCall(op: any, imports: Set<string>, extraArgs: string[] = []): string {
  const d = jvUsageMethod(op);
  if (d === null) return "        System.out.println(sdk);";
  imports.add(opResponsePackage() + "." + d.m.response);
  const args = [...jvUsageArguments(op, "        ", imports), ...extraArgs];
  return `        ${d.m.response} res = sdk.${jvUsageMethodPath(op)}(${args.join(", ")});\n        System.out.println(res.statusCode());`;
}

/** The parts of a snippet whose body is `body`; `imports` gathered while both were written. */
function jvUsageParts(imports: Set<string>, setup: string, body: string): UsageSnippetParts {
  const lines = Array.from(imports).sort().map((i) => `import ${i};`);
  return { imports: lines.join("\n"), setup, body: body + "\n    }\n}" };
}

/** The Java usage language of the shared snippet code. */
var jvUsageLanguage: UsageLanguage = {
  fence: "java",
  parts(usage: UsageContext): UsageSnippetParts {
    const imports = new Set<string>();
    const setup = jvUsageSetup(imports);
    const body = jvUsageCall(usage.Operation, imports);
    return jvUsageParts(imports, setup, body);
  },
};
