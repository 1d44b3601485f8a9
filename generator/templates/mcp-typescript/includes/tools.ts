// The tools of the MCP server: one per operation of the SDK that `x-vantorel-mcp` does not
// disable. What the protocol lists of them (name, title, description, hints) and their scopes
// are a static catalog (src/mcp-server/catalog/part<N>.ts, in parts of `mcpCatalogPart` tools);
// per SDK class, their argument schemas are src/mcp-server/inputs/<class>.ts and their calls
// src/mcp-server/tools/<class>.ts, which the server imports only when it lists the tools or calls
// one of the class, so that a server of thousands of operations starts without loading them all
// (a call loads its SDK class, not the root SDK with every group). The zod schema of each
// named type their arguments use is a module of its own below src/mcp-server/schemas/, laid out
// as the SDK's models are (schemas/components/<type>.ts), and imported by the tools and schemas
// that use it, so that no schema module grows with the size of the API; inside one, a named type
// that reaches very many others stands for any object (`mcpSchemaWhole`).
//
// A tool's arguments are the operation's request as JSON (the wire names of its parameters and
// body fields); the SDK's own decoder turns them into the request of the SDK method, which the
// tool then calls. A request that is the body alone and no object is the argument "body".
//
// Outside input reaches code only as string literals (`tsString`), identifiers made by the
// sanitiser and casing, and tool names reduced to the protocol's characters.


var mcpServerFolder = "src/mcp-server";
var mcpSchemasFolder = "src/mcp-server/schemas";
var mcpRuntimeFile = "src/mcp-server/runtime.ts";

/** One tool: the operation, its SDK class and method, and what the protocol lists. */
interface McpTool {
  op: any;
  cls: OpClass;
  method: string;
  /** The property path from the root SDK to the method's class ("" for the root). */
  access: string;
  name: string;
  title: string;
  description: string;
  scopes: string[];
  hints: { readOnlyHint: boolean; destructiveHint: boolean; idempotentHint: boolean; openWorldHint: boolean };
}

/** The tools of one SDK class and the file they are written to. */
interface McpToolFile {
  /** The module of the calls (tools/<class>.ts). */
  file: string;
  /** The module of the argument schemas (inputs/<class>.ts). */
  inputs: string;
  cls: OpClass;
  tools: McpTool[];
}

var mcpToolsCache: McpToolFile[] | null = null;

/** The operation's `x-vantorel-mcp` settings as a plain record, or null. */
function mcpSettings(op: any): any {
  const ext: any = op && op.Extensions ? op.Extensions.MCP : null;
  if (!ext) return null;
  const v: any = ext.Value;
  return v && typeof v === "object" ? v : null;
}

/** The longest tool name the server gives (clients commonly refuse longer ones). */
var mcpToolNameLimit = 64;

/** A tool name: letters, digits, "_", "-" and "." only, other runs made "_", never empty. */
function mcpSanitizeToolName(text: string): string {
  let s = String(text).replace(/[^A-Za-z0-9_.-]+/g, "_").replace(/^[_.-]+|[_.-]+$/g, "");
  if (s === "") s = "tool";
  return s.slice(0, mcpToolNameLimit);
}

/** A text of the document as plain prose of one paragraph block (line breaks kept). */
function mcpText(v: unknown): string {
  if (v === null || v === undefined) return "";
  return String(v).replace(/\r\n?|[\u2028\u2029]/g, "\n").trim();
}

function mcpTexts(list: unknown): string[] {
  const out: string[] = [];
  for (const s of listOf(list as HostList<any>)) {
    const t = String(s).trim();
    if (t !== "") out.push(t);
  }
  return out;
}

/** The operation's id as the document gives it (the generator's id when it gives none). */
function mcpOperationID(op: any): string {
  const base: any = op.BaseOperation ? op.BaseOperation : op;
  return String(base.OriginalID || base.ID || op.GetID());
}

/** A title from a summary: its first line, at most 80 characters. */
function mcpTitle(summary: string): string {
  const line = (summary.split("\n")[0] ?? "").trim();
  return line.length <= 80 ? line : line.slice(0, 79).replace(/\s+\S*$/, "") + "\u2026";
}

/** The tools of the API, by SDK class, in SDK order; names unique across the server. */
function mcpToolFiles(): McpToolFile[] {
  if (mcpToolsCache !== null) return mcpToolsCache;
  const out: McpToolFile[] = [];
  const taken = new Set<string>();
  const files = new Set<string>();
  // An operation with several request body forms has one SDK method per form; its tool calls
  // the first (the preferred form).
  const operations = new Set<string>();
  const walk = (cls: OpClass, access: string) => {
    const tools: McpTool[] = [];
    for (const { op, method } of opClassMethods(cls)) {
      const mcp = mcpSettings(op);
      if (mcp && mcp.Disabled === true) continue;
      const key = String(op.Method || "").toUpperCase() + " " + String(op.Path || "");
      if (operations.has(key)) continue;
      operations.add(key);
      const own = mcp ? String(mcp.Name ?? "") : "";
      const stem = mcpSanitizeToolName(own !== "" ? own : mcpOperationID(op));
      let name = stem;
      for (let i = 2; taken.has(name.toLowerCase()); i++) {
        const suffix = "_" + i;
        name = stem.slice(0, mcpToolNameLimit - suffix.length) + suffix;
      }
      taken.add(name.toLowerCase());
      const comments: any = op.Comments || {};
      const verb = String(op.Method || "get").toUpperCase();
      const title = mcpText(mcp ? mcp.Title : "") || mcpTitle(mcpText(comments.Summary)) || name;
      const parts: string[] = [];
      const ownDescription = mcpText(mcp ? mcp.Description : "");
      if (ownDescription !== "") parts.push(ownDescription);
      else {
        const summary = mcpText(comments.Summary);
        const about = mcpText(comments.Description);
        if (summary !== "") parts.push(summary);
        if (about !== "" && about !== summary) parts.push(about);
      }
      if (parts.length === 0) parts.push(`Calls ${verb} ${String(op.Path || "/")}.`);
      if (comments.Deprecated === true) parts.push("Deprecated: this operation may be removed.");
      const scopes = mcp ? mcpTexts(mcp.Scopes) : [];
      const readOnly = verb === "GET" || verb === "HEAD" || verb === "OPTIONS";
      if (scopes.length === 0) scopes.push(readOnly ? "read" : "write");
      // A hint the extension leaves out follows from the method.
      const raw = opExtension(op, "x-vantorel-mcp");
      const given = (key: string, fallback: boolean): boolean =>
        raw && typeof raw === "object" && typeof raw[key] === "boolean" ? raw[key] === true : fallback;
      const hints = {
        readOnlyHint: given("readOnlyHint", readOnly),
        destructiveHint: given("destructiveHint", verb === "DELETE"),
        idempotentHint: given("idempotentHint", readOnly || verb === "PUT" || verb === "DELETE"),
        openWorldHint: given("openWorldHint", false),
      };
      tools.push({ op, cls, method, access, name, title, description: parts.join("\n\n"), scopes, hints });
    }
    if (tools.length > 0) {
      const base = cls.file.replace(/^.*\//, "").replace(/\.ts$/, "");
      let file = `${mcpServerFolder}/tools/${base}.ts`;
      for (let i = 2; files.has(file); i++) file = `${mcpServerFolder}/tools/${base}${i}.ts`;
      files.add(file);
      out.push({ file, inputs: file.replace(/\/tools\/([^/]*)$/, "/inputs/$1"), cls, tools });
    }
    for (const child of cls.children) walk(child, access + "." + child.property);
  };
  const root = opClasses();
  if (root !== null) walk(root, "");
  mcpToolsCache = out;
  return out;
}

function mcpAllTools(): McpTool[] {
  const out: McpTool[] = [];
  for (const f of mcpToolFiles()) out.push(...f.tools);
  return out;
}

// ---- argument schemas

/** The name a named type's schema is exported as. */
function mcpSchemaName(t: TypeDef): string {
  return tsFunctionStem(t) + "Schema";
}

/** The module of a named type's schema: its model's folder and file below the schemas folder. */
function mcpSchemaFile(t: TypeDef): string {
  const folder = tsModelFolder(t).replace(/^models(\/|$)/, "");
  return mcpSchemasFolder + "/" + (folder === "" ? "" : folder + "/") + tsModelFileStem(t) + ".ts";
}

/** A text as a `.describe(...)` call, or nothing for an empty text. */
function mcpDescribe(text: unknown): string {
  const s = mcpText(text);
  return s === "" ? "" : `.describe(${tsString(s)})`;
}

function mcpCommentText(c: any): string {
  if (!c) return "";
  const summary = mcpText(c.Summary);
  const about = mcpText(c.Description);
  if (summary !== "" && about !== "" && about !== summary) return summary + "\n\n" + about;
  return summary || about;
}

/**
 * The zod schema of a value of t in the JSON form the SDK's decoders read. `nested` is set
 * inside a named type's schema: there a named type that reaches too many others stands for any
 * object (or value) of its kind, so that what a tool lists stays a readable size however large
 * the API's graph of types is (the SDK's decoder still checks the whole value).
 */
function mcpZod(t: TypeDef | null | undefined, imports: TsImports, z: string, nested: boolean): string {
  if (t === null || t === undefined) return `${z}.any()`;
  if (tsIsNamedType(t)) {
    if (nested && !mcpSchemaWhole(t)) {
      const kind = String(t.Type);
      return kind === "class" || kind === "error" ? `${imports.use(mcpRuntimeFile, "objectSchema")}({}).passthrough()` : `${z}.any()`;
    }
    return imports.use(mcpSchemaFile(t), mcpSchemaName(t));
  }
  const item = () => {
    const inner = mcpZod(t.ItemType, imports, z, nested);
    return tsItemsNullable(t) ? `${inner}.nullable()` : inner;
  };
  switch (String(t.Type)) {
    case "string":
    case "date":
    case "date-time":
    case "request-stream":
      return `${z}.string()`;
    case "bytes":
      return `${z}.string().base64()`;
    case "integer":
    case "int32":
      return `${z}.number().int()`;
    case "number":
    case "float32":
    case "decimal":
      return `${z}.number()`;
    case "bigint":
      return `${z}.union([${z}.string(), ${z}.number().int()])`;
    case "boolean":
      return `${z}.boolean()`;
    case "map":
      return `${z}.record(${z}.string(), ${item()})`;
    case "array":
    case "set":
      return `${z}.array(${item()})`;
    default:
      return `${z}.any()`;
  }
}

/** The schema of a field: nullable and optional as the field allows, with its description. */
function mcpFieldZod(f: FieldDef, imports: TsImports, z: string, nested: boolean): string {
  let s = mcpZod(f.Type, imports, z, nested);
  if (f.Nullable === true || tsTypeHoldsNull(f.Type)) s += ".nullable()";
  if (f.Optional === true || f.IsAdditionalProperties === true) s += ".optional()";
  return s + mcpDescribe(mcpCommentText((f as any).Comments));
}

/** The shape of an object schema of a class's fields, by their JSON keys. */
function mcpShape(t: TypeDef, imports: TsImports, z: string, indent: string, nested: boolean): string {
  const lines: string[] = [];
  const seen = new Set<string>();
  for (const x of tsFieldNames(t)) {
    if (x.field.IsAdditionalProperties === true || seen.has(x.key)) continue;
    seen.add(x.key);
    lines.push(`${indent}${tsPropertyKey(x.key)}: ${mcpFieldZod(x.field, imports, z, nested)},`);
  }
  return lines.length === 0 ? "{}" : "{\n" + lines.join("\n") + "\n" + indent.slice(2) + "}";
}

var mcpSchemaTypesCache: Map<string, TypeDef> | null = null;
/** For each schema module, the modules of the named types its own schema refers to. */
var mcpSchemaEdges: Map<string, string[]> = new Map();
var mcpSchemaWholeCache: Map<string, boolean> = new Map();

/** How many named types a schema may reach, itself included, and still be listed whole inside another. */
var mcpSchemaReachLimit = 64;

/** Whether the schema of t is listed whole where another named type's schema refers to it. */
function mcpSchemaWhole(t: TypeDef): boolean {
  const start = mcpSchemaFile(t);
  const known = mcpSchemaWholeCache.get(start);
  if (known !== undefined) return known;
  mcpSchemaTypes();
  const seen = new Set<string>([start]);
  const queue = [start];
  for (let i = 0; i < queue.length && seen.size <= mcpSchemaReachLimit; i++) {
    for (const next of mcpSchemaEdges.get(queue[i] as string) ?? []) {
      if (seen.has(next)) continue;
      seen.add(next);
      queue.push(next);
    }
  }
  const whole = seen.size <= mcpSchemaReachLimit;
  mcpSchemaWholeCache.set(start, whole);
  return whole;
}

/**
 * The named types that the arguments of every tool reach, each once, by the module of its
 * schema, in the order of those modules.
 */
function mcpSchemaTypes(): Map<string, TypeDef> {
  if (mcpSchemaTypesCache !== null) return mcpSchemaTypesCache;
  const found = new Map<string, TypeDef>();
  // `from`: the module of the named type whose schema the value is part of ("" for a tool's).
  const visit = (t: TypeDef | null | undefined, depth: number, from: string) => {
    if (t === null || t === undefined || depth > 256) return;
    if (tsIsNamedType(t)) {
      const file = mcpSchemaFile(t);
      if (from !== "") {
        const edges = mcpSchemaEdges.get(from);
        if (edges !== undefined && edges.indexOf(file) < 0) edges.push(file);
      }
      if (found.has(file)) return;
      found.set(file, t);
      mcpSchemaEdges.set(file, []);
      for (const f of nmArray(t.Fields)) visit(f.Type, depth + 1, file);
      for (const m of nmArray(t.AssociatedTypes as HostList<TypeDef> | null)) visit(m, depth + 1, file);
      return;
    }
    visit(t.ItemType, depth + 1, from);
    for (const m of nmArray(t.AssociatedTypes as HostList<TypeDef> | null)) visit(m, depth + 1, from);
  };
  for (const tool of mcpAllTools()) {
    const shape = opRequestShape(tool.op);
    if (shape === null) continue;
    if (mcpArgsAreObject(shape)) {
      for (const f of nmArray(shape.type.Fields)) visit(f.Type, 0, "");
    } else {
      visit(shape.type, 0, "");
    }
  }
  const out = new Map<string, TypeDef>();
  for (const file of Array.from(found.keys()).sort()) out.set(file, found.get(file) as TypeDef);
  mcpSchemaTypesCache = out;
  return out;
}

/** Whether the tool's arguments are the request's own fields (else: the one argument "body"). */
function mcpArgsAreObject(shape: { type: any; bodyOnly: boolean }): boolean {
  const t: any = shape.type;
  if (!shape.bodyOnly) return true;
  return !!t && (String(t.Type) === "class" || String(t.Type) === "error") && !!t.Fields;
}

/** The schema of a named type, for its module. */
function mcpNamedSchema(t: TypeDef, imports: TsImports, z: string): string {
  const kind = String(t.Type);
  const about = mcpDescribe(mcpCommentText((t as any).Comments));
  if (kind === "class" || kind === "error") {
    return `${imports.use(mcpRuntimeFile, "objectSchema")}(${mcpShape(t, imports, z, "    ", true)}).passthrough()${about}`;
  }
  if (kind === "enum") {
    const e: any = t.Enum || {};
    const values = nmArray(e.Values as HostList<string> | null).map((v) => String(v));
    const base = tsEnumBase(t);
    if (e.Open === true || values.length === 0) return (base === "number" ? `${z}.number()` : `${z}.string()`) + about;
    if (base === "string") return `${z}.enum([${values.map(tsString).join(", ")}])${about}`;
    const literals = values.map((v) => {
      if (base === "number" && /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?$/.test(v) && Number.isFinite(Number(v))) return `${z}.literal(${Number(v)})`;
      if (base === "boolean" && (v === "true" || v === "false")) return `${z}.literal(${v})`;
      return `${z}.literal(${tsString(v)})`;
    });
    return (literals.length === 1 ? literals[0] : `${z}.union([${literals.join(", ")}])`) + about;
  }
  if (kind === "union") {
    const members = nmArray(t.AssociatedTypes as HostList<TypeDef> | null).map((m) => mcpZod(m, imports, z, true));
    let s = members.length === 0 ? `${z}.any()` : members.length === 1 ? String(members[0]) : `${z}.union([${members.join(", ")}])`;
    if (t.IsNullableUnion === true) s += ".nullable()";
    return s + about;
  }
  return `${z}.any()${about}`;
}

function mcpRenderSchema(file: string): string {
  const t = mcpSchemaTypes().get(file);
  if (t === undefined) throw new Error("no schema is written to " + file);
  const imports = tsImports(file);
  imports.declare("z");
  const name = mcpSchemaName(t);
  imports.declare(name);
  const schema = mcpNamedSchema(t, imports, "z");
  const lines: string[] = [];
  lines.push(`/** The argument schema of \`${tsTypeName(t)}\`, lazy so that schemas may refer to each other and to themselves. */`);
  lines.push(`export const ${name}: z.ZodType = z.lazy(() =>`);
  lines.push(`  ${schema},`);
  lines.push(");");
  const head = imports.render();
  return `import { z } from "zod";\n` + (head !== "" ? head + "\n" : "") + "\n" + lines.join("\n") + "\n";
}

// ---- tool files

/** The SDK class a tool file calls: the class itself, or for the root the class of its own operations. */
function mcpToolClass(tf: McpToolFile): { name: string; file: string } {
  if (tf.cls.property === "") {
    const rootOps = opRootOperations();
    if (rootOps !== null) return rootOps;
  }
  return { name: tf.cls.name, file: tf.cls.file };
}

/** The statements that call the tool's method and give its result. */
function mcpRenderCall(tool: McpTool, client: string, imports: TsImports): string[] {
  const op = tool.op;
  const lines: string[] = [];
  const shape = opRequestShape(op);
  const args: string[] = [];
  if (shape !== null) {
    const objectArgs = mcpArgsAreObject(shape);
    const source = objectArgs ? "args" : `args["body"]`;
    const decode = fromJSONExpr(shape.type, source, tsString("$"), imports);
    if (shape.optional) {
      const empty = objectArgs ? "Object.keys(args).length === 0" : `args["body"] === undefined`;
      lines.push(`    const $request = ${empty} ? undefined : ${decode};`);
    } else {
      lines.push(`    const $request = ${decode};`);
    }
    args.push("$request");
  }
  // An operation with credentials of its own gets them from the server's credentials.
  const own = mcpOwnSecurityType(op);
  if (own !== null) args.push(mcpSecurityExpr(own, "context.credentials", imports));
  args.push("{ signal: context.signal }");
  lines.push(`    const $result = await ${client}.${tool.method}(${args.join(", ")});`);
  lines.push(`    return ${imports.use(mcpRuntimeFile, "toolResult")}(${tsString(tool.name)}, ${mcpResultExpr(op, "$result", imports)});`);
  return lines;
}

/**
 * The JSON form of a call's result: the SDK's encoder of the success type when that is the
 * method's only result, else the value as the runtime makes it plain.
 */
function mcpResultExpr(op: any, value: string, imports: TsImports): string {
  const response: any = op.BaseOperation ? op.BaseOperation.Response : null;
  const ok = opSuccessType(response);
  if (!ok || tsEncodesAsIs(ok)) return value;
  const scratch = tsImports(imports.file);
  const result = opResultType(response, scratch);
  if (result.type !== tsTypeExpr(ok, scratch)) return value;
  return toJSONExpr(ok, value, imports);
}

/** The input schema of a tool: an object schema of its arguments. */
function mcpInputSchema(tool: McpTool, imports: TsImports): string {
  const z = "z";
  const shape = opRequestShape(tool.op);
  const object = imports.use(mcpRuntimeFile, "objectSchema");
  if (shape === null) return `${object}({})`;
  if (mcpArgsAreObject(shape)) return `${object}(${mcpShape(shape.type, imports, z, "    ", false)})`;
  let body = mcpZod(shape.type, imports, z, false);
  const reqField: any = tool.op.BaseOperation.Request.Field;
  if (reqField && reqField.Nullable === true) body += ".nullable()";
  if (shape.optional) body += ".optional()";
  return `${object}({ body: ${body}${mcpDescribe("The request body.")} })`;
}

/** The group a tool file holds the tools of, as its comments name it. */
function mcpGroupDoc(tf: McpToolFile): string {
  return tf.cls.property === "" ? "the root of the SDK" : `the group \`${tf.tools[0] ? tf.tools[0].access.slice(1) : ""}\``;
}

function mcpRenderInputsFile(index: number): string {
  const tf = mcpToolFiles()[index];
  if (!tf) return "export {};\n";
  const imports = tsImports(tf.inputs);
  imports.declare("z");
  imports.declare("inputs");
  const body: string[] = [];
  body.push(`/** The argument schemas of the tools of ${mcpGroupDoc(tf)}, in the order of the catalog. */`);
  body.push("export const inputs: readonly z.ZodType[] = [");
  for (const tool of tf.tools) {
    body.push(`  // ${tool.name}`);
    body.push(`  ${mcpInputSchema(tool, imports)},`);
  }
  body.push("];");
  const head = imports.render();
  return `import { z } from "zod";\n` + (head !== "" ? head + "\n" : "") + "\n" + body.join("\n") + "\n";
}

function mcpRenderToolFile(index: number): string {
  const tf = mcpToolFiles()[index];
  if (!tf) return "export {};\n";
  const imports = tsImports(tf.file);
  imports.declare("calls");
  imports.declare("client");
  const cls = mcpToolClass(tf);
  const clsName = imports.use(cls.file, cls.name);
  const security = imports.use(opSDKFile("shared"), "Security", true);
  const context = imports.use(mcpRuntimeFile, "SDKContext", true);
  const call = imports.use(mcpRuntimeFile, "ToolCall", true);
  const body: string[] = [];
  body.push(`/** The SDK class of the operations, one for each SDK context. */`);
  body.push(`function client(ctx: ${context}<${security}>): ${clsName} {`);
  body.push(`  return ctx.client(${clsName});`);
  body.push("}");
  body.push("");
  body.push(`/** The calls of the tools of ${mcpGroupDoc(tf)}, in the order of the catalog. */`);
  body.push(`export const calls: readonly ${call}<${security}>[] = [`);
  for (const tool of tf.tools) {
    body.push(`  // ${tool.name}`);
    body.push("  async (ctx, args, context) => {");
    if (opRequestShape(tool.op) === null) body.push("    void args;");
    body.push(...mcpRenderCall(tool, "client(ctx)", imports));
    body.push("  },");
  }
  body.push("];");
  const head = imports.render();
  return (head !== "" ? head + "\n" : "") + "\n" + body.join("\n") + "\n";
}

// ---- the catalog

/** How many tools one module of the catalog lists. */
var mcpCatalogPart = 500;

/** The catalog's modules, each with the tools it lists (in server order, with their group and place). */
function mcpCatalogParts(): { file: string; tools: { tool: McpTool; group: number; index: number }[] }[] {
  const parts: { file: string; tools: { tool: McpTool; group: number; index: number }[] }[] = [];
  mcpToolFiles().forEach((tf, group) => {
    tf.tools.forEach((tool, index) => {
      let part = parts[parts.length - 1];
      if (part === undefined || part.tools.length >= mcpCatalogPart) {
        part = { file: `${mcpServerFolder}/catalog/part${parts.length + 1}.ts`, tools: [] };
        parts.push(part);
      }
      part.tools.push({ tool, group, index });
    });
  });
  return parts;
}

function mcpRenderCatalogPart(index: number): string {
  const part = mcpCatalogParts()[index];
  if (!part) return "export {};\n";
  const imports = tsImports(part.file);
  imports.declare("tools");
  const entry = imports.use(mcpRuntimeFile, "ToolEntry", true);
  const lines: string[] = [];
  lines.push("/** What the server lists of its tools, their scopes, and the group (and place in it) of each. */");
  lines.push(`export const tools: readonly ${entry}[] = [`);
  for (const { tool, group, index: at } of part.tools) {
    const h = tool.hints;
    lines.push("  {");
    lines.push(`    name: ${tsString(tool.name)},`);
    lines.push(`    title: ${tsString(tool.title)},`);
    lines.push(`    description: ${tsString(tool.description)},`);
    lines.push(`    scopes: [${tool.scopes.map(tsString).join(", ")}],`);
    lines.push(`    annotations: { readOnlyHint: ${h.readOnlyHint}, destructiveHint: ${h.destructiveHint}, idempotentHint: ${h.idempotentHint}, openWorldHint: ${h.openWorldHint} },`);
    lines.push(`    group: ${group},`);
    lines.push(`    index: ${at},`);
    lines.push("  },");
  }
  lines.push("];");
  const head = imports.render();
  return (head !== "" ? head + "\n" : "") + "\n" + lines.join("\n") + "\n";
}

function mcpToolJobs(): TargetJob[] {
  const jobs: TargetJob[] = [];
  for (const file of mcpSchemaTypes().keys()) jobs.push({ ID: "mcp", FileName: file, Context: { kind: "schema" } });
  mcpToolFiles().forEach((f, i) => {
    jobs.push({ ID: "mcp", FileName: f.inputs, Context: { kind: "inputs", index: i } });
    jobs.push({ ID: "mcp", FileName: f.file, Context: { kind: "tools", index: i } });
  });
  mcpCatalogParts().forEach((p, i) => jobs.push({ ID: "mcp", FileName: p.file, Context: { kind: "catalog", index: i } }));
  return jobs;
}

function mcpRunToolJob(job: TargetJob): void {
  const kind = job.Context.kind;
  if (kind === "schema") renderText(job.FileName, mcpRenderSchema(job.FileName));
  else if (kind === "inputs") renderText(job.FileName, mcpRenderInputsFile(Number(job.Context.index)));
  else if (kind === "catalog") renderText(job.FileName, mcpRenderCatalogPart(Number(job.Context.index)));
  else renderText(job.FileName, mcpRenderToolFile(Number(job.Context.index)));
}
