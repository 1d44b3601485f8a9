// The SDK classes: the root class (src/sdk/sdk.ts), one class per group of operations
// (src/sdk/<group>.ts, nested groups reached from their parent), and what they share
// (src/sdk/shared.ts: the servers and the SDK's security). Every operation becomes one async
// method that builds its request (path, query, header and cookie parameters in their styles,
// the body in its content type), sends it through the runtime's ClientSDK, and decodes the
// response of its status and content type, or throws the declared error or SDKError.
//
// Outside input reaches code only as string literals (`tsString`), identifiers made by the
// sanitiser and casing (`tsCamel`, `tsPascal`) and comments with "*/" broken (`tsDocComment`).

require("typescript/naming.ts");
require("common/security.ts");

/** The SDK (or sub-SDK) classes to write, depth first from the root. */
interface OpClass {
  sdk: SDK;
  name: string;      // exported class name
  file: string;      // package-relative .ts path
  property: string;  // property of the parent class ("" for the root)
  children: OpClass[];
}

var opClassesCache: OpClass | null = null;

/**
 * With the global `tsRootOperations` set (a server that loads SDK classes one by one), the root
 * class's own operations are a class of their own that the root class extends, so that they can
 * be used without loading every group the root class reaches; null otherwise.
 */
function opRootOperations(): { name: string; file: string } | null {
  if ((globalThis as any).tsRootOperations !== true) return null;
  return { name: pkSDKClassName() + "Operations", file: opSDKFile("sdkoperations") };
}

/** The package path of the SDK class file `stem` ("sdk", "shared", a group's name). */
function opSDKFile(stem: string): string {
  return tsSourceRoot() + "/sdk/" + stem + ".ts";
}

function opMainSDK(): SDK | null {
  const tree: any = context.Global.AST;
  return tree && tree.MainSDK ? (tree.MainSDK as SDK) : null;
}

/** The keys of the runtime's SDK options, which a global parameter cannot take. */
const opOptionKeys = new Set<string>(["serverURL", "serverIdx", "serverVariables", "security", "retryConfig",
  "timeoutMs", "fetch", "userAgent"]);

interface OpGlobal {
  name: string;       // the field's name in the AST
  paramType: string;  // "queryParam", "header", "pathParam"
  prop: string;       // the property of the SDK options
}

var opGlobalsCache: OpGlobal[] | null = null;

/**
 * The document's global parameters that the SDK options take: each has a property of the
 * options named like the operations' request property (one that an option of the runtime
 * already uses stays a parameter of each call only).
 */
function opGlobals(): OpGlobal[] {
  if (opGlobalsCache !== null) return opGlobalsCache;
  const out: OpGlobal[] = [];
  const main: any = opMainSDK();
  const t: any = main ? main.Globals : null;
  if (t && t.Fields) {
    for (const x of tsFieldNames(t)) {
      if (opOptionKeys.has(x.name)) continue;
      const a = opParamAnnotation(x.field);
      if (a === null) continue;
      out.push({ name: String(x.field.Name), paramType: String(a.ParamType), prop: x.name });
    }
  }
  opGlobalsCache = out;
  return out;
}

/** The global that a request field stands for (its parameter is marked as having one), or null. */
function opGlobalOf(field: any, a: any): OpGlobal | null {
  if (a.HasGlobal !== true) return null;
  for (const g of opGlobals()) {
    if (g.name === String(field.Name) && g.paramType === String(a.ParamType)) return g;
  }
  return null;
}

/** The tree of SDK classes with their unique names and files. */
function opClasses(): OpClass | null {
  if (opClassesCache !== null) return opClassesCache;
  const main = opMainSDK();
  if (main === null) return null;
  const taken = new Set<string>([pkSDKClassName()]);
  const files = new Set<string>([opSDKFile("sdk"), opSDKFile("shared")]);
  const rootOps = opRootOperations();
  if (rootOps !== null) {
    taken.add(rootOps.name);
    files.add(rootOps.file);
  }
  const visit = (sdk: SDK, name: string, file: string, property: string, depth: number): OpClass => {
    const node: OpClass = { sdk, name, file, property, children: [] };
    if (depth > 32) return node;
    const properties = new Set<string>();
    for (const child of listOf((sdk as any).SubSDKs as HostList<SDK>)) {
      const label = String((child as any).FieldName || (child.Type ? child.Type.Name : "") || "group");
      let childName = tsPascal(label);
      if (childName === "SDK" || nmReservedTypeNames.has(childName)) childName += "SDK";
      for (let i = 2; taken.has(childName); i++) childName = tsPascal(label) + i;
      taken.add(childName);
      let stem = childName.toLowerCase();
      let childFile = opSDKFile(stem);
      for (let i = 2; files.has(childFile); i++) childFile = opSDKFile(stem + i);
      files.add(childFile);
      let prop = tsCamel(label);
      for (let i = 2; properties.has(prop); i++) prop = tsCamel(label) + i;
      properties.add(prop);
      node.children.push(visit(child, childName, childFile, prop, depth + 1));
    }
    return node;
  };
  opClassesCache = visit(main, pkSDKClassName(), opSDKFile("sdk"), "", 0);
  return opClassesCache;
}

function opAllClasses(): OpClass[] {
  const out: OpClass[] = [];
  const walk = (c: OpClass | null) => {
    if (c === null) return;
    out.push(c);
    for (const k of c.children) walk(k);
  };
  walk(opClasses());
  return out;
}

function opJobs(): TargetJob[] {
  const jobs: TargetJob[] = [{ ID: "sdk", FileName: opSDKFile("shared"), Context: { kind: "shared" } }];
  const classes = opAllClasses();
  if (classes.length === 0) {
    jobs.push({ ID: "sdk", FileName: opSDKFile("sdk"), Context: { kind: "class", index: -1 } });
  }
  classes.forEach((c, i) => jobs.push({ ID: "sdk", FileName: c.file, Context: { kind: "class", index: i } }));
  const rootOps = opRootOperations();
  if (rootOps !== null && classes.length > 0) jobs.push({ ID: "sdk", FileName: rootOps.file, Context: { kind: "root operations" } });
  return jobs;
}

function opRunJob(job: TargetJob): void {
  if (job.Context.kind === "shared") renderText(job.FileName, opRenderShared(job.FileName));
  else if (job.Context.kind === "root operations") renderText(job.FileName, opRenderRootOperations(job.FileName));
  else renderText(job.FileName, opRenderClass(job.FileName, Number(job.Context.index)));
}

// ---- values from the document

/** A value of the AST (a generic value, a YAML node or a script value) as a plain script value. */
function opPlain(v: any): any {
  if (v === null || v === undefined) return undefined;
  if (typeof v !== "object") return v;
  if (v.Value !== undefined && typeof v.Value !== "object") return v.Value;
  try {
    return JSON.parse(JSON.stringify(v));
  } catch (e) {
    return undefined;
  }
}

/** A value as a TypeScript literal: JSON text with the line separators escaped. */
function opLiteral(v: unknown): string {
  const text = JSON.stringify(v === undefined ? null : v);
  return String(text).replace(/\u2028/g, "\\u2028").replace(/\u2029/g, "\\u2029");
}

// ---- servers

function opServerList(servers: any): any[] {
  const out: any[] = [];
  if (!servers) return out;
  for (const s of listOf(servers.Servers as HostList<any>)) {
    const def: any = { url: String(s.URL || "") };
    if (s.ID) def.id = String(s.ID);
    const vars: Record<string, any> = {};
    let any = false;
    for (const v of listOf(s.Variables as HostList<any>)) {
      const entry: any = { default: String(v.Default ?? "") };
      const e = v.Type && v.Type.Enum ? listOf(v.Type.Enum.Values as HostList<string>).map(String) : [];
      if (e.length > 0) entry.enum = e;
      vars[String(v.Name)] = entry;
      any = true;
    }
    if (any) def.variables = vars;
    out.push(def);
  }
  return out;
}

// ---- security

function opAnnotation(f: any, test: (a: any) => boolean): any {
  for (const a of listOf(f && f.Annotations ? (f.Annotations as HostList<any>) : null)) {
    try {
      if (test(a)) return a;
    } catch (e) {
      // not this kind
    }
  }
  return null;
}

function opSecurityAnnotation(f: any): any {
  return opAnnotation(f, (a) => a.SecType !== undefined && (a.SecType !== "" || a.Option === true || a.FieldName !== undefined));
}

/** The expression of a `SecurityInput` for the scheme field `f` whose value is `value`. */
function opSecurityInput(f: FieldDef, value: string): string {
  const a = opSecurityAnnotation(f);
  const kind = a ? String(a.SecType || "") : "";
  const sub = a ? String(a.SubType || "") : "";
  const t: any = f.Type;
  const prop = (name: string): string => {
    if (!t || !t.Fields) return tsCamel(name);
    for (const x of tsFieldNames(t)) if (String(x.key).toLowerCase() === name.toLowerCase()) return x.name;
    return tsCamel(name);
  };
  if (kind === "apiKey") {
    const where = sub === "query" || sub === "cookie" ? sub : "header";
    return `{ type: "apiKey", in: ${tsString(where)}, name: ${tsString(String(a.FieldName || f.OriginalName || f.Name))}, value: ${value} }`;
  }
  if (kind === "http" && sub === "basic") {
    return `{ type: "http:basic", value: ${value} == null ? undefined : { username: ${value}.${prop("username")}, password: ${value}.${prop("password")} } }`;
  }
  if (kind === "oauth2" && sub === "client_credentials") {
    let urlExpr = `${value}.${prop("tokenURL")}`;
    if (t && t.Fields) {
      for (const x of tsFieldNames(t)) {
        if (String(x.key).toLowerCase() !== "tokenurl" || x.field.Optional !== true) continue;
        const fallback = x.field.Default ? String(opPlain(x.field.Default) ?? "") : "";
        urlExpr = `${urlExpr} ?? ${tsString(fallback)}`;
      }
    }
    return `{ type: "oauth2:client_credentials", value: ${value} == null ? undefined : { clientID: ${value}.${prop("clientID")}, clientSecret: ${value}.${prop("clientSecret")}, tokenURL: ${urlExpr} } }`;
  }
  if (kind === "oauth2" || kind === "openIdConnect") return `{ type: "oauth2", value: ${value} }`;
  return `{ type: "http:bearer", value: ${value} }`;
}

/**
 * The alternatives of a security type as an expression over the value `value` (of that type):
 * each option field is one alternative of all its schemes; each scheme field one of itself.
 */
function opSecurityAlternatives(t: TypeDef | null, value: string): string {
  if (!t || !t.Fields) return "[]";
  const alternatives: string[] = [];
  const loose: TsField[] = [];
  for (const x of tsFieldNames(t)) {
    const a = opSecurityAnnotation(x.field);
    const inner: any = x.field.Type;
    if (a && a.Option === true && inner && inner.Fields) {
      alternatives.push(`[${opSchemeInputs(tsFieldNames(inner), `${value}.${x.name}`, "?.").join(", ")}]`);
    } else {
      loose.push(x);
    }
  }
  for (const input of opSchemeInputs(loose, value, ".")) alternatives.push(`[${input}]`);
  return `[${alternatives.join(", ")}]`;
}

/**
 * The inputs of the scheme fields `fields` of the value `value`, one per scheme. The parts of
 * an HTTP basic or OAuth2 client-credentials scheme may stand as fields of their own (named by
 * the scheme key); they make one input.
 */
function opSchemeInputs(fields: TsField[], value: string, dot: string): string[] {
  const out: string[] = [];
  const parts = new Map<string, SchemeParts>();
  for (const y of fields) {
    const hit = schemeFieldPart(opSecurityAnnotation(y.field), y.field.Type, String(y.key), parts, out);
    if (hit === null) {
      out.push(opSecurityInput(y.field, `${value}${dot}${y.name}`));
      continue;
    }
    hit.entry.values[hit.part] = `${value}${dot}${y.name}`;
  }
  return out.map((item) => {
    if (!item.startsWith("$scheme:")) return item;
    const entry = parts.get(item.slice("$scheme:".length));
    if (entry === undefined) return "";
    const v = (k: string) => entry.values[k] ?? "undefined";
    if (entry.kind === "basic") {
      return `{ type: "http:basic", value: ${v("username")} === undefined && ${v("password")} === undefined ? undefined : { username: ${v("username")}, password: ${v("password")} } }`;
    }
    const scopes = entry.values.scopes !== undefined ? `, scopes: ${entry.values.scopes}` : "";
    const text = (k: string) => entry.values[k] !== undefined ? `((${entry.values[k]}) as string | null | undefined) ?? ""` : `""`;
    return `{ type: "oauth2:client_credentials", value: ${v("clientID")} === undefined ? undefined : { clientID: ${text("clientID")}, clientSecret: ${text("clientSecret")}, tokenURL: ${text("tokenURL")}${scopes} } }`;
  }).filter((x) => x !== "");
}

// ---- shared.ts

function opRenderShared(file: string): string {
  const imports = tsImports(file);
  const main = opMainSDK();
  const servers = main ? opServerList((main as any).Servers) : [];
  const sec: any = main ? (main as any).Security : null;
  const body: string[] = [];
  const serverDef = imports.lib("config", "ServerDefinition", true);
  body.push("/** The servers of the API; `serverIdx` in the SDK options picks one. */");
  body.push(`export const ServerList: readonly ${serverDef}[] = ${opLiteral(servers)};`);
  body.push("");
  const input = imports.lib("security", "SecurityInput", true);
  imports.declare("Security");
  imports.declare("Globals");
  imports.declare("Options");
  const globalsType: any = main ? (main as any).Globals : null;
  const globals = opGlobals();
  const options = imports.lib("config", "SDKOptions", true);
  if (globals.length > 0 && globalsType) {
    const model = tsTypeExpr(globalsType, imports);
    const keys = globals.map((g) => tsString(g.prop)).join(" | ");
    body.push("/**");
    body.push(" * The global parameters: set once in the SDK options, each applies to every operation that");
    body.push(" * takes it; a value given to a call wins over the options' one.");
    body.push(" */");
    body.push(`export type Globals = Pick<${model}, ${keys}>;`);
  } else {
    body.push("/** The API has no global parameters. */");
    body.push("export type Globals = Record<never, never>;");
  }
  body.push("");
  body.push("/** The options of the SDK: the runtime's options and the global parameters. */");
  body.push(`export type Options = ${options}<Security> & Globals;`);
  body.push("");
  if (sec && sec.Type) {
    const type = tsTypeExpr(sec.Type, imports);
    body.push("/** The credentials of the SDK. */");
    body.push(`export type Security = ${type};`);
    body.push("");
    body.push("/** The alternatives of the SDK's credentials, in the document's order. */");
    body.push(`export function securityInputs(security: Security): (readonly ${input}[])[] {`);
    body.push(`  return ${opSecurityAlternatives(sec.Type, "security")};`);
    body.push("}");
  } else {
    body.push("/** The API takes no credentials. */");
    body.push("export type Security = never;");
    body.push("");
    body.push(`export function securityInputs(_security: Security): (readonly ${input}[])[] {`);
    body.push("  return [];");
    body.push("}");
  }
  const head = imports.render();
  return (head !== "" ? head + "\n\n" : "") + body.join("\n") + "\n";
}

// ---- classes

function opRenderClass(file: string, index: number): string {
  const classes = opAllClasses();
  const node = index >= 0 ? classes[index] : undefined;
  const imports = tsImports(file);
  const name = node ? node.name : pkSDKClassName();
  imports.declare(name);
  // In an SDK of many models a class's model modules load on its first call, so that importing
  // the package opens only the SDK classes and the runtime.
  if (typeof (globalThis as any).mdManyModels === "function" && mdManyModels() && imports.deferModels) imports.deferModels();
  const shared = opSDKFile("shared");
  const lines: string[] = [];
  const isRoot = !node || node.property === "";
  const doc = node ? tsDocComment((node.sdk as any).Comments) : "";
  if (doc !== "") lines.push(doc.replace(/\n$/, ""));
  const rootOps = isRoot && node ? opRootOperations() : null;
  if (rootOps !== null) lines.push(`export class ${name} extends ${imports.use(rootOps.file, rootOps.name)} {`);
  else lines.push(`export class ${name} extends ${imports.lib("sdks", "ClientSDK")}<${imports.use(shared, "Security", true)}> {`);
  if (isRoot) {
    const options = imports.use(shared, "Options", true);
    const serverList = imports.use(shared, "ServerList");
    const inputs = imports.use(shared, "securityInputs");
    lines.push(`  constructor(options: ${options} = {}) {`);
    lines.push(`    super(options, ${serverList}, ${inputs});`);
    lines.push("  }");
  }
  for (const child of node ? node.children : []) {
    const cls = imports.use(child.file, child.name);
    const field = "$" + child.property;
    lines.push("");
    lines.push(`  private ${field}?: ${cls};`);
    const childDoc = tsDocComment((child.sdk as any).Comments, "  ");
    if (childDoc !== "") lines.push(childDoc.replace(/\n$/, ""));
    lines.push(`  get ${child.property}(): ${cls} {`);
    lines.push(`    return (this.${field} ??= new ${cls}(this._options, this._servers, this._securityInputs, this._tokens));`);
    lines.push("  }");
  }
  for (const { op, method } of rootOps !== null ? [] : opClassMethods(node)) {
    lines.push("");
    lines.push(opRenderMethod(op, method, imports));
  }
  // Code a user writes between these markers is kept (with enableCustomCodeRegions).
  lines.push("");
  lines.push("  // #region sdk-class-body");
  lines.push("  // #endregion sdk-class-body");
  lines.push("}");
  const head = imports.render();
  const regions = "// #region imports\n// #endregion imports\n";
  return (head !== "" ? head + "\n" : "") + regions + "\n" + lines.join("\n") + "\n";
}

/** The class of the root's own operations (see `opRootOperations`), which the root class extends. */
function opRenderRootOperations(file: string): string {
  const rootOps = opRootOperations();
  const root = opClasses();
  const imports = tsImports(file);
  const name = rootOps ? rootOps.name : pkSDKClassName() + "Operations";
  imports.declare(name);
  if (typeof (globalThis as any).mdManyModels === "function" && mdManyModels() && imports.deferModels) imports.deferModels();
  const client = imports.lib("sdks", "ClientSDK");
  const security = imports.use(opSDKFile("shared"), "Security", true);
  const lines: string[] = [];
  lines.push("/** The operations of the root of the SDK, without its groups. */");
  lines.push(`export class ${name} extends ${client}<${security}> {`);
  const methods = root ? opClassMethods(root) : [];
  methods.forEach(({ op, method }, i) => {
    if (i > 0) lines.push("");
    lines.push(opRenderMethod(op, method, imports));
  });
  lines.push("}");
  const head = imports.render();
  return (head !== "" ? head + "\n\n" : "") + lines.join("\n") + "\n";
}

/**
 * The operations of an SDK class with the names of their methods, in class order: the
 * operation's name in camel case, kept clear of the class's own members and its groups'
 * properties, and unique.
 */
function opClassMethods(node: OpClass | undefined): { op: any; method: string }[] {
  const out: { op: any; method: string }[] = [];
  if (!node) return out;
  const members = new Set<string>(["constructor", "options"]);
  for (const child of node.children) members.add(child.property);
  for (const op of listOf((node.sdk as any).Operations as HostList<any>)) {
    let method = tsCamel(opMethodName(op));
    if (members.has(method) || method.startsWith("_")) method = method + "Op";
    for (let i = 2; members.has(method); i++) method = tsCamel(opMethodName(op)) + i;
    members.add(method);
    out.push({ op, method });
  }
  return out;
}

function opMethodName(op: any): string {
  const override = op.Extensions && op.Extensions.MethodNameOverride ? String(op.Extensions.MethodNameOverride) : "";
  if (override !== "") return override;
  return String(op.GetID ? op.GetID() : op.BaseOperation.ID);
}

// ---- one operation

interface OpParam {
  where: string;      // "path", "query", "header", "cookie"
  wire: string;       // the name on the wire
  value: string;      // expression of the value
  style: string;
  explode: boolean;
  allowReserved: boolean;
  type: TypeDef | null;
  prop: string;       // the property of the request object
}

function opParamWhere(paramType: string): string {
  switch (paramType) {
    case "pathParam": return "path";
    case "queryParam": return "query";
    case "header": return "header";
    case "headerParam": return "header";
    case "cookie": return "cookie";
    case "cookieParam": return "cookie";
    default: return "";
  }
}

function opParamAnnotation(f: any): any {
  return opAnnotation(f, (a) => a.ParamType !== undefined && String(a.ParamType) !== "");
}

/** The MIME type of a request body field (its request annotation). */
function opBodyMediaType(f: any, fallback: string): string {
  const a = opAnnotation(f, (x) => x.MediaType !== undefined && String(x.MediaType) !== "");
  return a ? String(a.MediaType) : fallback;
}

/** How an operation's method takes its request: the request type, whether the request is the
 * body alone (no parameters), and whether it may be left out; null without a request. The
 * methods and the usage snippets both read it, so that a snippet calls the method as declared. */
function opRequestShape(op: any): { type: any; bodyOnly: boolean; optional: boolean } | null {
  const request: any = op.BaseOperation ? op.BaseOperation.Request : null;
  const reqField: any = request ? request.Field : null;
  if (!reqField || !reqField.Type) return null;
  const bodyField: any = request.RequestBody;
  const reqType: any = reqField.Type;
  const bodyOnly = !!bodyField && (reqField === bodyField || (!!bodyField.Type && reqType === bodyField.Type) ||
    (!reqType.Fields || listOf(reqType.Fields).every((f: any) => opParamAnnotation(f) === null)));
  const optional = reqField.Optional === true || (bodyOnly && request.IsRequestBodyRequired !== true);
  return { type: reqType, bodyOnly, optional };
}

function opRenderMethod(op: any, method: string, imports: TsImports): string {
  const base = op.BaseOperation;
  const request: any = base.Request;
  const reqField: any = request ? request.Field : null;
  const bodyField: any = request ? request.RequestBody : null;
  const lines: string[] = [];
  const args: string[] = [];
  const params: OpParam[] = [];
  let bodyExpr = "";
  let requestOptional = false;
  let requestType = "";
  const shape = opRequestShape(op);
  if (shape) {
    const reqType: any = shape.type;
    const bodyOnly = shape.bodyOnly;
    requestOptional = shape.optional;
    let type = tsTypeExpr(reqType, imports);
    if (reqField.Nullable === true && bodyOnly) type += " | null";
    requestType = type;
    args.push(requestOptional ? `request?: ${type}` : `request: ${type}`);
    const access = requestOptional ? "request?." : "request.";
    if (bodyOnly) {
      bodyExpr = "request";
    } else {
      for (const x of tsFieldNames(reqType)) {
        const a = opParamAnnotation(x.field);
        if (a === null) {
          if (bodyField && (x.field === bodyField || String(x.field.Name) === String(bodyField.Name))) bodyExpr = access + x.name;
          else if (bodyField && bodyExpr === "") bodyExpr = access + x.name;
          continue;
        }
        const where = opParamWhere(String(a.ParamType));
        if (where === "") continue;
        const global = opGlobalOf(x.field, a);
        const value = global === null ? access + x.name
          : `(${access}${x.name} ?? (this._options as ${imports.use(opSDKFile("shared"), "Options", true)}).${global.prop})`;
        params.push({
          where,
          wire: String(a.Name || x.key),
          value,
          style: String(a.Style || ""),
          explode: a.Explode === true,
          allowReserved: a.AllowReserved === true,
          type: x.field.Type,
          prop: x.name,
        });
      }
    }
  }
  const opSecurity: any = op.Security;
  const ownSecurity = opSecurity && opSecurity.Type && !(op.GlobalSecurity && opSecurity.Type === op.GlobalSecurity.Type);
  if (ownSecurity) args.push(`security?: ${tsTypeExpr(opSecurity.Type, imports)}`);
  args.push(`options?: ${imports.lib("sdks", "RequestOptions", true)}`);

  const result = opResultType(base.Response, imports);
  const doc = tsDocComment(op.Comments, "  ");
  if (doc !== "") lines.push(doc.replace(/\n$/, ""));
  // An operation paged by next-page URLs sends its request from a twin method that can be
  // pointed at a page's URL and tells the URL it sent to; the method itself calls the twin.
  const urlPaged = opURLPaging(op) !== null && result.type !== "void";
  const at = urlPaged ? opAtMethod(method) : "";
  if (urlPaged) {
    const location = imports.lib("pagination", "PageLocation", true);
    const names = args.map((a) => a.replace(/[?:].*$/, ""));
    lines.push(`  async ${method}(${args.join(", ")}): Promise<${result.type}> {`);
    lines.push(`    return this.${at}(undefined, ${names.join(", ")});`);
    lines.push("  }");
    lines.push("");
    lines.push(`  private async ${at}($at: ${location} | undefined, ${args.join(", ")}): Promise<${result.type}> {`);
  } else {
    lines.push(`  async ${method}(${args.join(", ")}): Promise<${result.type}> {`);
  }
  if (typeof (globalThis as any).mdManyModels === "function" && mdManyModels()) lines.push(`    await ${tsLoadModels}();`);

  // Parameters.
  const enc = (p: OpParam) => toJSONExpr(p.type, p.value, imports);
  const pathParams = params.filter((p) => p.where === "path");
  const path = String(op.Path || "/");
  if (pathParams.length > 0) {
    const encodePath = imports.lib("encodings", "encodePathParam");
    const buildPath = imports.lib("encodings", "buildPath");
    const entries = pathParams.map((p) => {
      const style = p.style === "label" || p.style === "matrix" ? p.style : "simple";
      return `${tsPropertyKey(p.wire)}: ${encodePath}(${tsString(p.wire)}, ${enc(p)}, { style: ${tsString(style)}, explode: ${p.explode} })`;
    });
    lines.push(`    const $path = ${buildPath}(${tsString(path)}, { ${entries.join(", ")} });`);
  } else {
    lines.push(`    const $path = ${tsString(path)};`);
  }
  const queryParams = params.filter((p) => p.where === "query");
  if (queryParams.length > 0) {
    const encodeQuery = imports.lib("encodings", "encodeQueryParam");
    const joinQuery = imports.lib("encodings", "joinQuery");
    const pieces = queryParams.map((p) => {
      const style = ["form", "spaceDelimited", "pipeDelimited", "deepObject"].indexOf(p.style) >= 0 ? p.style : "form";
      const reserved = p.allowReserved ? ", allowReserved: true" : "";
      return `      ...${encodeQuery}(${tsString(p.wire)}, ${enc(p)}, { style: ${tsString(style)}, explode: ${p.explode}${reserved} }),`;
    });
    lines.push(`    const $query = ${joinQuery}([`);
    lines.push(...pieces);
    lines.push("    ]);");
  }
  const headerParams = params.filter((p) => p.where === "header");
  if (headerParams.length > 0) {
    const encodeHeader = imports.lib("encodings", "encodeHeaderParam");
    lines.push("    const $headers: Record<string, string | undefined> = {");
    for (const p of headerParams) lines.push(`      ${tsString(p.wire)}: ${encodeHeader}(${enc(p)}, ${p.explode}),`);
    lines.push("    };");
  }
  const cookieParams = params.filter((p) => p.where === "cookie");
  if (cookieParams.length > 0) {
    const encodeCookie = imports.lib("encodings", "encodeCookieParam");
    lines.push("    const $cookies: string[] = [");
    for (const p of cookieParams) lines.push(`      ...${encodeCookie}(${tsString(p.wire)}, ${enc(p)}, ${p.explode}),`);
    lines.push("    ];");
  }

  // Body.
  let contentType = "";
  if (bodyExpr !== "" && bodyField) {
    const matched = listOf(request.MatchedContentTypes as HostList<string>).map(String);
    contentType = opBodyMediaType(bodyField, matched[0] || "application/json");
    lines.push(`    const $body = ${opBodyExpr(bodyField, bodyExpr, contentType, imports)};`);
  }

  // The request.
  const spec: string[] = [`method: ${tsString(String(op.Method || "get").toUpperCase())}`, "path: $path"];
  if (queryParams.length > 0) spec.push("query: $query");
  if (headerParams.length > 0) spec.push("headers: $headers");
  if (cookieParams.length > 0) spec.push("cookies: $cookies");
  if (contentType !== "") {
    spec.push("body: $body");
    if (!/^multipart\//i.test(contentType)) spec.push(`contentType: ${tsString(contentType)}`);
  }
  if (result.accept !== "") spec.push(`accept: ${tsString(result.accept)}`);
  const opServers = opServerList(op.Servers);
  if (opServers.length > 0) spec.push(`servers: ${opLiteral(opServers)}`);
  if (ownSecurity) {
    spec.push(`security: security === undefined ? undefined : ${opSecurityAlternatives(opSecurity.Type, "security")}`);
  }
  const retries = opRetries(op);
  if (retries.config !== "") spec.push(`retryConfig: ${retries.config}`);
  if (retries.codes !== "") spec.push(`retryCodes: ${retries.codes}`);
  const timeout = opTimeout(op);
  if (timeout > 0) spec.push(`timeoutMs: ${timeout}`);
  if (urlPaged) spec.push("url: $at?.url");
  lines.push(`    const $response = await this._request({ ${spec.join(", ")} }, options);`);
  if (urlPaged) lines.push(`    if ($at !== undefined) $at.sent = ${imports.lib("sdks", "requestURL")}($response);`);

  // The response.
  lines.push(...result.lines);
  lines.push("  }");
  const pages = opRenderPages(op, method, requestType, requestOptional, ownSecurity ? opSecurity : null, params, result.type, base.Response, imports, at);
  if (pages !== "") lines.push("", pages);
  return lines.join("\n");
}

/** The next-URL output of an operation paged by URL ("links.next"), or null. */
function opURLPaging(op: any): string | null {
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  if (!pg || String(pg.Type || "") !== "url") return null;
  const next = String((pg.Outputs && pg.Outputs.NextURL) || "");
  return next === "" ? null : opDotted(next);
}

/** The twin of a URL-paged method that sends to a page's URL. */
function opAtMethod(method: string): string {
  return "_" + method + "At";
}

/** A JSONPath of the pagination settings ("$.data.next") as a dotted path ("data.next"). */
function opDotted(path: string): string {
  return String(path || "").replace(/^\$\.?/, "").replace(/\[(\d+)\]/g, ".$1");
}

/**
 * The page iterator of a paginated operation: `<method>Pages` gives the pages as an async
 * iterable, asking for the next page by offset, page number or cursor as the settings say.
 */
function opRenderPages(op: any, method: string, requestType: string, optional: boolean, security: any,
                       params: OpParam[], resultType: string, response: any, imports: TsImports, at: string): string {
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  if (!pg || resultType === "void") return "";
  if (String(pg.Type || "") === "url") {
    return opRenderURLPages(op, method, requestType, optional, security, resultType, response, imports, at);
  }
  if (requestType === "") return "";
  const kind = String(pg.Type || "");
  const inputs = listOf(pg.Inputs as HostList<any>).map((i: any) => ({
    name: String(i.Name || ""), where: String(i.In || ""), type: String(i.Type || ""),
  }));
  const find = (type: string) => {
    const input = inputs.find((i) => i.type === type && i.where !== "requestBody");
    return input ? params.find((p) => p.wire === input.name) : undefined;
  };
  const outputs: any = pg.Outputs || {};
  const okType = opSuccessType(response);
  const json = okType ? toJSONExpr(okType, "$page", imports) : "$page";
  const paginate = imports.lib("pagination", "paginate");
  const options = imports.lib("sdks", "RequestOptions", true);
  const sig = [`request${optional ? "?" : ""}: ${requestType}`];
  if (security) sig.push(`security?: ${tsTypeExpr(security.Type, imports)}`);
  sig.push(`options?: ${options}`);
  const call = `this.${method}($current${security ? ", security" : ""}, options)`;
  const body: string[] = [];
  const next = (prop: string, value: string) => `{ ...$current, ${prop}: ${value} } as ${requestType}`;
  if (kind === "cursor") {
    const cursor = find("cursor");
    if (!cursor || !outputs.NextCursor) return "";
    const nextCursor = imports.lib("pagination", "nextCursor");
    body.push(`      const $next = ${nextCursor}(${json}, ${tsString(opDotted(outputs.NextCursor))});`);
    body.push("      if ($next === null) return null;");
    body.push(`      $current = ${next(cursor.prop, "$next")};`);
  } else if (kind === "offsetLimit") {
    const offset = find("offset") || find("page");
    if (!offset || !outputs.Results) return "";
    const limit = find("limit");
    const pageKind = find("offset") ? "offset" : "page";
    const nextOffset = imports.lib("pagination", "nextOffset");
    const valueAtPath = imports.lib("pagination", "valueAtPath");
    const current = `Number($current?.${offset.prop} ?? ${pageKind === "page" ? 1 : 0})`;
    const limitExpr = limit ? `($current?.${limit.prop} === undefined ? undefined : Number($current.${limit.prop}))` : "undefined";
    const numPages = outputs.NumPages ? `, numPages: Number(${valueAtPath}(${json}, ${tsString(opDotted(outputs.NumPages))}) ?? 0) || undefined` : "";
    body.push(`      const $next = ${nextOffset}({ current: ${current}, limit: ${limitExpr}, results: ${valueAtPath}(${json}, ${tsString(opDotted(outputs.Results))}), kind: ${tsString(pageKind)}${numPages} });`);
    body.push("      if ($next === null) return null;");
    body.push(`      $current = ${next(offset.prop, "$next")};`);
  } else {
    return "";
  }
  body.push(`      return () => ${call};`);
  const lines: string[] = [];
  lines.push(`  /** The pages of \`${method}\`, fetched one after the other as the loop asks for them. */`);
  lines.push(`  ${method}Pages(${sig.join(", ")}): AsyncIterable<${resultType}> {`);
  lines.push(`    let $current${optional ? "" : ""}: ${requestType}${optional ? " | undefined" : ""} = request;`);
  lines.push(`    return ${paginate}(() => {`);
  lines.push("      $current = request;");
  lines.push(`      return ${call};`);
  lines.push("    }, ($page) => {");
  lines.push(...body);
  lines.push("    });");
  lines.push("  }");
  return lines.join("\n");
}

/**
 * The page iterator of an operation paged by URL: the first page is the operation's request,
 * each next one the same request sent to the URL the page before names (resolved against that
 * page's URL, and on its origin), with the operation's headers, credentials and retries.
 */
function opRenderURLPages(op: any, method: string, requestType: string, optional: boolean, security: any,
                          resultType: string, response: any, imports: TsImports, at: string): string {
  const dotted = opURLPaging(op);
  if (dotted === null || at === "") return "";
  const okType = opSuccessType(response);
  const page = okType ? `($page as ${tsTypeExpr(okType, imports)})` : "$page";
  const json = okType ? toJSONExpr(okType, page, imports) : "$page";
  const paginate = imports.lib("pagination", "paginate");
  const nextURL = imports.lib("pagination", "nextURL");
  const location = imports.lib("pagination", "PageLocation", true);
  const options = imports.lib("sdks", "RequestOptions", true);
  const sig: string[] = [];
  const pass: string[] = [];
  if (requestType !== "") {
    sig.push(`request${optional ? "?" : ""}: ${requestType}`);
    pass.push("request");
  }
  if (security) {
    sig.push(`security?: ${tsTypeExpr(security.Type, imports)}`);
    pass.push("security");
  }
  sig.push(`options?: ${options}`);
  pass.push("options");
  const call = (where: string) => `this.${at}(${[where, ...pass].join(", ")})`;
  const lines: string[] = [];
  lines.push(`  /** The pages of \`${method}\`, each fetched from the URL the page before names, as the loop asks for them. */`);
  lines.push(`  ${method}Pages(${sig.join(", ")}): AsyncIterable<${resultType}> {`);
  lines.push(`    let $at: ${location} = {};`);
  lines.push(`    return ${paginate}(() => {`);
  lines.push("      $at = {};");
  lines.push(`      return ${call("$at")};`);
  lines.push("    }, ($page) => {");
  lines.push("      if (typeof $page !== \"object\" || $page === null || $at.sent === undefined) return null;");
  lines.push(`      const $next = ${nextURL}(${json}, ${tsString(dotted)}, $at.sent);`);
  lines.push("      if ($next === null) return null;");
  lines.push("      const $where: " + location + " = { url: $next };");
  lines.push("      $at = $where;");
  lines.push(`      return () => ${call("$where")};`);
  lines.push("    });");
  lines.push("  }");
  return lines.join("\n");
}

/** The type of the first JSON success response, for reading its fields when paging. */
function opSuccessType(response: any): TypeDef | null {
  for (const sub of listOf(response ? (response.Responses as HostList<any>) : null)) {
    if (sub.Error === true) continue;
    const codes = listOf(sub.Code as HostList<string>).map(String);
    if (!codes.some((c) => /^2/.test(c))) continue;
    for (const content of listOf(sub.Content as HostList<any>)) {
      if (/json/i.test(String(content.ContentType || "")) && content.Content) return content.Content.Type;
    }
  }
  return null;
}

/** The expression of the encoded body of content type `contentType`. */
function opBodyExpr(field: any, value: string, contentType: string, imports: TsImports): string {
  const t: any = field.Type;
  const kind = t ? String(t.Type) : "";
  const ct = contentType.toLowerCase();
  if (kind === "request-stream" || kind === "bytes" || /octet-stream/.test(ct) || /^(image|audio|video)\//.test(ct)) {
    return `${value} as BodyInit | null | undefined`;
  }
  if (/^multipart\//.test(ct)) {
    return `${value} == null ? undefined : ${imports.lib("encodings", "encodeMultipart")}(${value} as unknown as Record<string, unknown>)`;
  }
  if (/x-www-form-urlencoded/.test(ct)) {
    const json = toJSONExpr(t, value, imports);
    const styled = formStyledFields(t).map((f) => `${tsString(f.name)}: { style: ${tsString(f.style)}, explode: ${f.explode} }`);
    const styles = styled.length > 0 ? `, { ${styled.join(", ")} }` : "";
    return `${value} == null ? undefined : ${imports.lib("encodings", "encodeFormBody")}(${json} as Record<string, unknown>${styles})`;
  }
  if (/json/.test(ct)) {
    return `${value} === undefined ? undefined : ${imports.lib("encodings", "encodeJSON")}(${toJSONExpr(t, value, imports)})`;
  }
  return `${value} == null ? undefined : String(${value})`;
}

interface OpResult {
  type: string;
  accept: string;
  lines: string[];
}

/** The method's result type, its Accept header and the statements that decode or throw. */
function opResultType(response: any, imports: TsImports): OpResult {
  const lines: string[] = [];
  const types: string[] = [];
  const accepts: string[] = [];
  const matchResponse = () => imports.lib("matchers", "matchResponse");
  let voidResult = false;
  for (const sub of listOf(response ? (response.Responses as HostList<any>) : null)) {
    const codes = listOf(sub.Code as HostList<string>).map(String);
    if (codes.length === 0) continue;
    const codeList = opLiteral(codes);
    const contents = listOf(sub.Content as HostList<any>);
    const isError = sub.Error === true || codes.every((c) => /^[45]/.test(c) || c === "default");
    if (contents.length === 0) {
      if (isError) continue;
      voidResult = true;
      lines.push(`    if (${matchResponse()}($response, ${codeList})) return;`);
      continue;
    }
    for (const content of contents) {
      const ct = String(content.ContentType || "");
      const field: any = content.Content;
      const t: any = field ? field.Type : null;
      const method = String(content.SerializationMethod || "");
      if (ct !== "" && accepts.indexOf(ct) < 0) accepts.push(ct);
      const match = `${matchResponse()}($response, ${codeList}, ${tsString(ct)})`;
      if (isError) {
        if (t && String(t.Type) === "error") {
          const readBody = imports.lib("errors", "readBodyText");
          lines.push(`    if (${match}) throw ${tsErrorFromResponseExpr(t, "$response", `await ${readBody}($response)`, imports)};`);
        }
        continue;
      }
      const kind = t ? String(t.Type) : "";
      if (kind === "response-stream" || method === "binary" || /octet-stream/.test(ct)) {
        types.push("ReadableStream<Uint8Array>");
        lines.push(`    if (${match}) {`);
        lines.push("      if ($response.body === null) return new ReadableStream<Uint8Array>({ start(c) { c.close(); } });");
        lines.push("      return $response.body;");
        lines.push("    }");
      } else if (/json/i.test(ct) || method === "json") {
        const type = t ? tsTypeExpr(t, imports) + (field.Nullable === true || tsTypeHoldsNull(t) ? " | null" : "") : "unknown";
        types.push(type);
        lines.push(`    if (${match}) {`);
        lines.push("      const $json: unknown = await $response.json();");
        lines.push(`      return ${fromJSONExpr(t, "$json", tsString("$"), imports)};`);
        lines.push("    }");
      } else {
        types.push("string");
        lines.push(`    if (${match}) return await $response.text();`);
      }
    }
  }
  const sdkError = imports.lib("errors", "SDKError");
  lines.push(`    throw await ${sdkError}.fromResponse($response);`);
  const unique = Array.from(new Set(types));
  if (voidResult) unique.push("void");
  return { type: unique.length === 0 ? "void" : unique.join(" | "), accept: accepts.join(", "), lines };
}

// ---- retries and timeouts

function opExtension(op: any, name: string): any {
  const all = op.Extensions ? op.Extensions.All : null;
  if (!all) return undefined;
  try {
    return opPlain(all[name]);
  } catch (e) {
    return undefined;
  }
}

/** A number of a host record's optional field, or undefined. */
function opNumber(v: any): number | undefined {
  if (v === null || v === undefined) return undefined;
  const n = Number(v);
  return isFinite(n) ? n : undefined;
}

// The operation's retry policy (the builder's record, which also carries the document-wide
// policy) as a RetryConfig literal, and its status codes.
function opRetries(op: any): { config: string; codes: string } {
  const r: any = op.Extensions && op.Extensions.Retries ? op.Extensions.Retries.Value : null;
  if (!r || typeof r !== "object") return { config: "", codes: "" };
  const strategy = String(r.Strategy ?? "");
  if (r.Disabled === true) return { config: opLiteral({ strategy: "none" }), codes: "" };
  if (strategy !== "backoff" && strategy !== "attempt-count-backoff") return { config: "", codes: "" };
  const config: any = { strategy: "backoff" };
  const b: any = r.Backoff;
  if (b) {
    const backoff: any = {};
    const pairs: [string, string][] = [["initialInterval", "InitialInterval"], ["maxInterval", "MaxInterval"],
      ["exponent", "Exponent"], ["maxElapsedTime", "MaxElapsedTime"]];
    for (const [key, field] of pairs) {
      const n = opNumber(b[field]);
      if (n !== undefined) backoff[key] = key === "exponent" ? Math.round(n * 1e6) / 1e6 : n;
    }
    config.backoff = backoff;
  }
  if (r.RetryConnectionErrors === true || r.RetryConnectionErrors === false) config.retryConnectionErrors = r.RetryConnectionErrors;
  const max = opNumber(r.MaxRetries);
  if (max !== undefined) config.maxRetries = max;
  const codes = listOf(r.StatusCodes as HostList<string>).map((c) => String(c));
  return { config: opLiteral(config), codes: codes.length > 0 ? opLiteral(codes) : "" };
}

function opTimeout(op: any): number {
  const v = opExtension(op, "x-vantorel-timeout");
  const n = typeof v === "number" ? v : Number(v);
  return isFinite(n) && n > 0 ? Math.floor(n) : 0;
}
