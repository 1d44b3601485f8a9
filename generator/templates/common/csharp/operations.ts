// The SDK classes: the root class (its options, servers and security) and one class per group
// of operations (a property of its parent), each in its own file of the root namespace, with
// one `async Task<…>` method per operation. A method builds its request (path, query, header
// and cookie parameters in their styles, the body in its content type), sends it through the
// hooks and the retry policy under the caller's CancellationToken and the call's time limit,
// and reads the response of its status and content type into the operation's response class,
// or throws the declared error's exception or an SDKException.
//
// Outside input reaches code only as string literals (`csString`), identifiers made by the
// sanitiser and the casing, and escaped XML comments (`csDoc`).

require("csharp/names.ts");
require("csharp/models.ts");
require("common/security.ts");

interface OpClass {
  sdk: SDK;
  name: string;
  file: string;
  property: string; // the property of the parent class ("" for the root)
  children: OpClass[];
  ops: OpMethod[];
}

/** An operation's method on its class and the name of its response class. */
interface OpMethod {
  op: any;
  method: string;
  response: string;
}

var opClassesCache: OpClass | null = null;
var opRootTaken: Set<string> | null = null;

function opMainSDK(): SDK | null {
  const tree: any = context.Global.AST;
  return tree && tree.MainSDK ? (tree.MainSDK as SDK) : null;
}

/** The names of the root namespace the SDK declares itself or must leave free ("Tests": its tests). */
var opRootNames: string[] = ["SDKOptions", "SDKContext", "System", "Newtonsoft", "Microsoft", "Models", "Utils", "Hooks", "Tests"];

function opTaken(): Set<string> {
  if (opRootTaken === null) opRootTaken = csTaken([...opRootNames, ...csNamespace().split(".")]);
  return opRootTaken;
}

/** The name of the root SDK class. */
function opSDKName(): string {
  return csPascal(csText("SDKName", "SDK"), "SDK");
}

var JT = "global::System.Threading.Tasks.Task";
var CT = "global::System.Threading.CancellationToken";

/** The runtime's namespace. */
function opUtils(): string {
  return "global::" + csNamespace() + ".Utils";
}

function opMethodName(op: any): string {
  const override = op.Extensions && op.Extensions.MethodNameOverride ? String(op.Extensions.MethodNameOverride) : "";
  if (override !== "") return override;
  return String(op.GetID ? op.GetID() : op.BaseOperation.ID);
}

function opClasses(): OpClass | null {
  if (opClassesCache !== null) return opClassesCache;
  const main = opMainSDK();
  if (main === null) return null;
  const taken = opTaken();
  const rootName = csUnique(opSDKName(), taken);
  const visit = (sdk: SDK, name: string, property: string, depth: number): OpClass => {
    const node: OpClass = { sdk, name, file: csProjectFolder() + "/" + name + ".cs", property, children: [], ops: [] };
    if (depth > 32) return node;
    const props = csTaken([name, ...csObjectMembers]);
    for (const child of csList((sdk as any).SubSDKs as HostList<SDK>)) {
      const label = String((child as any).FieldName || (child.Type ? child.Type.Name : "") || "group");
      const childName = csUnique(csPascal(label, "Group"), taken);
      const childProperty = csUnique(csPascal(label, "Group"), props);
      node.children.push(visit(child, childName, childProperty, depth + 1));
    }
    (node as any).props = props;
    return node;
  };
  const root = visit(main, rootName, "", 0);
  const walk = (node: OpClass) => {
    const methods: Set<string> = (node as any).props;
    for (const op of csList((node.sdk as any).Operations as HostList<any>)) {
      const method = csUnique(csPascal(opMethodName(op), "Call") + "Async", methods);
      const base = method.replace(/Async$/, "");
      const response = csUnique(node === root ? base + "Response" : node.name + base + "Response", taken);
      node.ops.push({ op, method, response });
    }
    for (const child of node.children) walk(child);
  };
  walk(root);
  opClassesCache = root;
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
  const classes = opAllClasses();
  if (classes.length === 0) return [{ ID: "sdk", FileName: csProjectFolder() + "/" + opSDKName() + ".cs", Context: { index: -1 } }];
  return classes.map((c, i) => ({ ID: "sdk", FileName: c.file, Context: { index: i } }));
}

function opRunJob(job: TargetJob): void {
  const body = opRenderClass(Number(job.Context.index));
  csWriteSource(job.FileName, csFilePrelude() + `namespace ${csNamespace()}\n{\n${body}}\n`);
}

// ---- values from the document

/** A value of the AST (a generic value or a script value) as a plain script value. */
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

// ---- servers

interface OpServer {
  id: string;
  url: string;
  variables: Array<{ name: string; def: string; values: string[] }>;
}

function opServers(servers: any): OpServer[] {
  const out: OpServer[] = [];
  if (!servers) return out;
  for (const s of csList(servers.Servers as HostList<any>)) {
    const variables: OpServer["variables"] = [];
    for (const v of csList(s.Variables as HostList<any>)) {
      const e: any = v.Type && v.Type.Enum ? v.Type.Enum : null;
      const values = e ? csList(e.Values as HostList<string>).map(String) : [];
      variables.push({ name: String(v.Name), def: String(v.Default ?? ""), values });
    }
    out.push({ id: String(s.ID || ""), url: String(s.URL || ""), variables });
  }
  return out;
}

function opDefaultServerID(servers: any): string {
  if (!servers) return "";
  const d = String(servers.Default || "");
  if (d !== "") return d;
  const first = opServers(servers).find((s) => s.id !== "");
  return first ? first.id : "";
}

function opServerURL(s: { url: string; variables: Array<{ name: string; def: string }> }): string {
  let url = s.url;
  for (const v of s.variables) url = url.split("{" + v.name + "}").join(v.def);
  return url;
}

/** A C# expression of a Dictionary<string, string> of a server's variable defaults. */
function opDefaults(s: OpServer): string {
  const entries = s.variables.map((v) => `{ ${csString(v.name)}, ${csString(v.def)} }`);
  return `new global::System.Collections.Generic.Dictionary<string, string> {${entries.length > 0 ? " " + entries.join(", ") + " " : ""}}`;
}

// ---- globals

interface OpGlobal {
  name: string;
  paramType: string;
  property: string;
  type: any;
}

var opGlobalsCache: OpGlobal[] | null = null;

var opOptionNames: string[] = ["ServerURL", "ServerIndex", "Server", "ServerVariables", "Client", "Timeout", "RetryConfig", "Security", "SDKOptions"];

function opGlobals(): OpGlobal[] {
  if (opGlobalsCache !== null) return opGlobalsCache;
  const out: OpGlobal[] = [];
  const main: any = opMainSDK();
  const t: any = main ? main.Globals : null;
  if (t && t.Fields) {
    const props = csTaken([...opOptionNames, ...csObjectMembers]);
    for (const x of csFields(t)) {
      const a = opParamAnnotation(x.field);
      if (a === null || opParamWhere(String(a.ParamType)) === "") continue;
      out.push({ name: String(x.field.Name), paramType: String(a.ParamType), property: csUnique(x.name, props), type: x.field.Type });
    }
  }
  opGlobalsCache = out;
  return out;
}

function opGlobalOf(field: any, a: any): OpGlobal | null {
  if (a.HasGlobal !== true) return null;
  for (const g of opGlobals()) {
    if (g.name === String(field.Name) && g.paramType === String(a.ParamType)) return g;
  }
  return null;
}

// ---- annotations

function opAnnotation(f: any, test: (a: any) => boolean): any {
  for (const a of csList(f && f.Annotations ? (f.Annotations as HostList<any>) : null)) {
    try {
      if (test(a)) return a;
    } catch (e) {
      // not this kind
    }
  }
  return null;
}

function opParamAnnotation(f: any): any {
  return opAnnotation(f, (a) => a.ParamType !== undefined && String(a.ParamType) !== "");
}

function opParamWhere(paramType: string): string {
  switch (paramType) {
    case "pathParam": return "path";
    case "queryParam": return "query";
    case "header": case "headerParam": return "header";
    case "cookie": case "cookieParam": return "cookie";
    default: return "";
  }
}

function opBodyMediaType(f: any, fallback: string): string {
  const a = opAnnotation(f, (x) => x.MediaType !== undefined && String(x.MediaType) !== "");
  return a ? String(a.MediaType) : fallback;
}

/** How a method takes its request: its type, whether it is the body alone, whether optional. */
function opRequestShape(op: any): { type: any; bodyOnly: boolean; optional: boolean } | null {
  const request: any = op.BaseOperation ? op.BaseOperation.Request : null;
  const reqField: any = request ? request.Field : null;
  if (!reqField || !reqField.Type) return null;
  const bodyField: any = request.RequestBody;
  const reqType: any = reqField.Type;
  const bodyOnly = !!bodyField && (reqField === bodyField || (!!bodyField.Type && reqType === bodyField.Type) ||
    (!reqType.Fields || csList(reqType.Fields).every((f: any) => opParamAnnotation(f) === null)));
  const optional = reqField.Optional === true || (bodyOnly && request.IsRequestBodyRequired !== true);
  return { type: reqType, bodyOnly, optional };
}

// ---- security

function opSecurityAnnotation(f: any): any {
  return opAnnotation(f, (a) => a.SecType !== undefined && (a.SecType !== "" || a.Option === true || a.FieldName !== undefined));
}

/** A `string` expression for field `f` of the credentials at `holder` (null-safe). */
function opText(f: CsField, holder: string): string {
  return `(${holder} == null ? null : ${opUtils()}.SecurityHelper.TextOf(${holder}.${f.name}))`;
}

/** The SecurityInput initialiser of the scheme field `f` of the credentials at `holder`. */
function opSecurityInput(f: CsField, holder: string): string {
  const a = opSecurityAnnotation(f.field);
  const kind = a ? String(a.SecType || "") : "";
  const sub = a ? String(a.SubType || "") : "";
  const t: any = f.field.Type;
  const inner = (name: string): string => {
    if (!t || !t.Fields) return "null";
    for (const x of csFields(t)) {
      if (String(x.key).toLowerCase() === name.toLowerCase()) return opText(x, `(${holder} == null ? null : ${holder}.${f.name})`);
    }
    return "null";
  };
  const input = (parts: string[]) => `new ${opUtils()}.SecurityInput { ${parts.join(", ")} }`;
  if (kind === "apiKey") {
    const where = sub === "query" || sub === "cookie" ? sub : "header";
    return input([`Kind = "apiKey"`, `In = ${csString(where)}`, `Name = ${csString(String(a.FieldName || f.field.OriginalName || f.field.Name))}`, `Value = ${opText(f, holder)}`]);
  }
  if (kind === "http" && sub === "basic") {
    return input([`Kind = "http:basic"`, `Username = ${inner("username")}`, `Password = ${inner("password")}`]);
  }
  if (kind === "oauth2" && sub === "client_credentials") {
    let tokenURL = `""`;
    if (t && t.Fields) {
      for (const x of csFields(t)) {
        if (String(x.key).toLowerCase() !== "tokenurl") continue;
        const fallback = x.field.Default ? String(opPlain(x.field.Default) ?? "") : "";
        tokenURL = `(${inner("tokenURL")} ?? ${csString(fallback)})`;
      }
    }
    return input([`Kind = "oauth2:client_credentials"`, `ClientID = ${inner("clientID")}`, `ClientSecret = ${inner("clientSecret")}`, `TokenURL = ${tokenURL}`]);
  }
  const k = kind === "oauth2" || kind === "openIdConnect" ? "oauth2" : "http:bearer";
  return input([`Kind = ${csString(k)}`, `Value = ${opText(f, holder)}`]);
}

/** The SecurityInput initialisers of the scheme fields of the credentials at `holder`. */
function opSchemeInputs(fields: CsField[], holder: string): string[] {
  const out: string[] = [];
  const parts = new Map<string, SchemeParts>();
  for (const y of fields) {
    const hit = schemeFieldPart(opSecurityAnnotation(y.field), y.field.Type, String(y.key), parts, out);
    if (hit === null) {
      out.push(opSecurityInput(y, holder));
      continue;
    }
    if (hit.part !== "scopes") hit.entry.values[hit.part] = opText(y, holder);
  }
  return out.map((item) => {
    if (!item.startsWith("$scheme:")) return item;
    const entry = parts.get(item.slice("$scheme:".length));
    if (entry === undefined) return "";
    const v = (k: string) => entry.values[k] ?? "null";
    const input = (p: string[]) => `new ${opUtils()}.SecurityInput { ${p.join(", ")} }`;
    if (entry.kind === "basic") return input([`Kind = "http:basic"`, `Username = ${v("username")}`, `Password = ${v("password")}`]);
    return input([`Kind = "oauth2:client_credentials"`, `ClientID = ${v("clientID")}`, `ClientSecret = ${v("clientSecret")}`, `TokenURL = (${v("tokenURL")} ?? "")`]);
  }).filter((x) => x !== "");
}

/** The alternatives of a credentials type at `value`, as a C# array of SecurityInput arrays. */
function opSecurityAlternatives(t: any, value: string): string {
  const u = opUtils();
  if (!t || !t.Fields) return `new ${u}.SecurityInput[0][]`;
  const alternatives: string[] = [];
  const loose: CsField[] = [];
  for (const x of csFields(t)) {
    const a = opSecurityAnnotation(x.field);
    const inner: any = x.field.Type;
    if (a && a.Option === true && inner && inner.Fields) {
      const holder = `${value}.${x.name}`;
      const schemes = csFields(inner).filter((y) => opSecurityAnnotation(y.field) !== null);
      alternatives.push(`(${holder} == null ? null : new ${u}.SecurityInput[] { ${opSchemeInputs(schemes, holder).join(", ")} })`);
    } else if (a) {
      loose.push(x);
    }
  }
  for (const input of opSchemeInputs(loose, value)) alternatives.push(`new ${u}.SecurityInput[] { ${input} }`);
  return `new ${u}.SecurityInput[][] { ${alternatives.join(", ")} }`;
}

// ---- retries, timeouts, pagination

/** The retry policy of an operation as a RetryConfig expression ("" for the SDK's) and its codes. */
function opRetries(op: any): { config: string; codes: string[]; fallback?: boolean } {
  const r: any = op.Extensions && op.Extensions.Retries ? op.Extensions.Retries.Value : null;
  if (!r || typeof r !== "object") return { config: "", codes: [] };
  const u = opUtils();
  if (r.Disabled === true) return { config: `${u}.RetryConfig.None()`, codes: [] };
  const strategy = String(r.Strategy ?? "");
  if (strategy === "" && r.DefaultApplied === true) {
    const codes = csList(r.StatusCodes as HostList<string>).map(String);
    return { config: `new ${u}.RetryConfig("backoff", null, true)`, codes, fallback: true };
  }
  if (strategy !== "backoff" && strategy !== "attempt-count-backoff") return { config: "", codes: [] };
  const b: any = r.Backoff;
  const num = (v: any) => (v === null || v === undefined || !isFinite(Number(v)) ? 0 : Math.max(0, Number(v)));
  const backoff = b
    ? `new ${u}.BackoffStrategy(${Math.floor(num(b.InitialInterval))}L, ${Math.floor(num(b.MaxInterval))}L, ${csNumber(Math.round(num(b.Exponent) * 1e6) / 1e6, "D")}, ${Math.floor(num(b.MaxElapsedTime))}L)`
    : "null";
  const max = Number(r.MaxRetries);
  const maxRetries = r.MaxRetries !== null && r.MaxRetries !== undefined && isFinite(max) && max > 0 ? Math.min(Math.floor(max), 1000000) : 0;
  const codes = csList(r.StatusCodes as HostList<string>).map(String);
  return { config: `new ${u}.RetryConfig("backoff", ${backoff}, ${r.RetryConnectionErrors === false ? "false" : "true"}, ${maxRetries})`, codes };
}

function opTimeout(op: any): number {
  const all = op.Extensions ? op.Extensions.All : null;
  let v: any;
  try {
    v = all ? opPlain(all["x-vantorel-timeout"]) : undefined;
  } catch (e) {
    v = undefined;
  }
  const n = typeof v === "number" ? v : Number(v);
  return isFinite(n) && n > 0 ? Math.min(Math.floor(n), 2147483647) : 0;
}

/** A JSONPath of the pagination settings ("$.data.next") as a dotted path ("data.next"). */
function opDotted(path: string): string {
  return String(path || "").replace(/^\$\.?/, "").replace(/\[(\d+)\]/g, ".$1");
}

interface OpPaging {
  kind: string;
  field: CsField | null;
  limit: CsField | null;
  output: string;
}

function opIsNumber(f: CsField | null): boolean {
  if (f === null || !f.field.Type) return false;
  const k = String(f.field.Type.Type);
  return k === "integer" || k === "int32" || k === "number";
}

function opPaging(pg: any, shape: any, fields: Map<string, CsField>, contents: OpContent[]): OpPaging | null {
  if (!pg || !contents.some((c) => c.kind === "json")) return null;
  const kind = String(pg.Type || "");
  const outputs: any = pg.Outputs || {};
  const inputs = csList(pg.Inputs as HostList<any>).map((i: any) => ({ name: String(i.Name || ""), where: String(i.In || ""), type: String(i.Type || "") }));
  const find = (type: string): CsField | null => {
    const input = inputs.find((i) => i.type === type && i.where !== "requestBody");
    return input ? fields.get(input.name) ?? null : null;
  };
  if (kind === "url") {
    const next = opDotted(String(outputs.NextURL || ""));
    return next === "" ? null : { kind, field: null, limit: null, output: next };
  }
  if (!shape || shape.bodyOnly) return null;
  if (kind === "cursor") {
    const cursor = find("cursor");
    const next = opDotted(String(outputs.NextCursor || ""));
    return cursor === null || next === "" ? null : { kind, field: cursor, limit: null, output: next };
  }
  if (kind === "offsetLimit") {
    const offset = find("offset");
    const page = find("page");
    const given = String(outputs.Results || "");
    const field = offset ?? page;
    if (given === "" || field === null || !opIsNumber(field)) return null;
    const limit = find("limit");
    return { kind: offset !== null ? "offset" : "page", field, limit: opIsNumber(limit) ? limit : null, output: opDotted(given) };
  }
  return null;
}

// ---- responses

interface OpContent {
  codes: string[];
  contentType: string;
  kind: string; // "json", "stream", "text"
  property: string;
  type: string;
}

function opIsErrorResponse(sub: any, codes: string[]): boolean {
  return sub.Error === true || codes.every((c) => /^[45]/.test(c) || c === "default");
}

function opContents(response: any): OpContent[] {
  const out: OpContent[] = [];
  const names = new Map<string, string>();
  const taken = csTaken(["StatusCode", "ContentType", "RawResponse", "Next", ...(opDownloadsToFile() ? ["DownloadPath"] : []), ...csObjectMembers]);
  for (const sub of csList(response ? (response.Responses as HostList<any>) : null)) {
    const codes = csList(sub.Code as HostList<string>).map(String);
    if (codes.length === 0 || opIsErrorResponse(sub, codes)) continue;
    for (const content of csList(sub.Content as HostList<any>)) {
      const ct = String(content.ContentType || "");
      const field: any = content.Content;
      const t: any = field ? field.Type : null;
      const method = String(content.SerializationMethod || "");
      let kind: string;
      let type: string;
      let label: string;
      if ((t && String(t.Type) === "response-stream") || method === "binary" || /octet-stream/.test(ct)) {
        kind = "stream";
        type = "global::System.IO.Stream";
        label = "Stream";
      } else if (/json/i.test(ct) || method === "json") {
        kind = "json";
        type = csNullableTypeExpr(t);
        label = t ? csMemberLabel(t, csNames()) : "Any";
        if (label === "Any") label = "Object";
      } else {
        kind = "text";
        type = "string";
        label = "Res";
      }
      const key = kind + "\u0000" + type;
      let name = names.get(key);
      if (name === undefined) {
        name = csUnique(label, taken);
        names.set(key, name);
      }
      out.push({ codes, contentType: ct, kind, property: name, type });
    }
  }
  return out;
}

// ---- the classes

function opRenderClass(index: number): string {
  const classes = opAllClasses();
  const node = index >= 0 ? classes[index] : undefined;
  const name = node ? node.name : opSDKName();
  const isRoot = !node || node.property === "";
  const out: string[] = [];
  if (isRoot) out.push(opRenderOptions());
  const doc = node ? csDoc((node.sdk as any).Comments, "    ") : "";
  out.push((doc !== "" ? doc : csSummary(`The operations${isRoot ? " of the API" : ""}.`, "    ")) + `    public class ${name}`, "    {");
  const ctxType = `global::${csNamespace()}.SDKContext`;
  if (isRoot) {
    const main = opMainSDK();
    const servers = main ? opServers((main as any).Servers) : [];
    out.push("        /// <summary>The servers of the API, their variables at their defaults; SDKOptions.ServerIndex picks one.</summary>");
    out.push(`        public static readonly string[] ServerList = new string[] { ${servers.map((s) => csString(opServerURL(s))).join(", ")} };`, "");
    const ids = new Set<string>();
    const consts = csTaken([name, "ServerList", ...csObjectMembers, ...(node ? node.children.map((c) => c.property) : []), ...(node ? node.ops.map((m) => m.method) : [])]);
    for (const s of servers) {
      if (s.id === "" || ids.has(s.id)) continue;
      ids.add(s.id);
      out.push(csSummary(`The id of the server ${opServerURL(s)}; SDKOptions.Server picks it.`, "        ") + `        public const string Server${csUnique(csPascal(s.id, "Server"), consts)} = ${csString(s.id)};`, "");
    }
  }
  out.push(`        internal readonly ${ctxType} context;`, "");
  for (const child of node ? node.children : []) {
    out.push(csDoc((child.sdk as any).Comments, "        ") + `        public global::${csNamespace()}.${child.name} ${child.property} { get; private set; }`, "");
  }
  if (isRoot) {
    out.push(csSummary("Makes the SDK with the options (the API's first server, no credentials, no retries when not given).", "        "));
    out.push(`        public ${name}(global::${csNamespace()}.SDKOptions options = null)`, "            : this(new " + ctxType + "(options ?? new global::" + csNamespace() + ".SDKOptions()))", "        {", "        }", "");
  }
  out.push(`        internal ${name}(${ctxType} context)`, "        {", "            this.context = context;");
  for (const child of node ? node.children : []) out.push(`            ${child.property} = new global::${csNamespace()}.${child.name}(context);`);
  out.push("        }", "");
  for (const m of node ? node.ops : []) out.push(opRenderMethod(m.op, m.method, m.response));
  // The formatter's layout: no blank line before a closing brace.
  while (out.length > 0 && /^\s*$/.test(out[out.length - 1] as string)) out.pop();
  out[out.length - 1] = (out[out.length - 1] as string).replace(/\n+$/, "");
  out.push("    }", "");
  for (const m of node ? node.ops : []) out.push(opRenderResponseClass(m.op, m.response));
  return out.join("\n");
}

/** The options of the SDK and the context every class of the SDK shares (the root file). */
function opRenderOptions(): string {
  const main = opMainSDK();
  const servers = main ? opServers((main as any).Servers) : [];
  const sec: any = main ? (main as any).Security : null;
  const secType = sec && sec.Type ? csTypeExpr(sec.Type) : "";
  const u = opUtils();
  const out: string[] = [];
  out.push("    /// <summary>The options of an SDK object.</summary>", "    public sealed class SDKOptions", "    {");
  out.push("        /// <summary>Sends every request to this server instead of the API's own.</summary>", "        public string ServerURL { get; set; }", "");
  out.push("        /// <summary>The index of the server in ServerList (0: the first).</summary>", "        public int ServerIndex { get; set; }", "");
  out.push("        /// <summary>The id of the server to use (one of the Server constants); before ServerIndex.</summary>", `        public string Server { get; set; } = ${csString(opDefaultServerID(main ? (main as any).Servers : null))};`, "");
  out.push("        /// <summary>Values of the server URL's variables; the others keep their defaults.</summary>", "        public global::System.Collections.Generic.Dictionary<string, string> ServerVariables { get; set; } = new global::System.Collections.Generic.Dictionary<string, string>();", "");
  out.push("        /// <summary>The client that sends the requests (a new one when not set).</summary>", `        public ${csLayoutClientType()} Client { get; set; }`, "");
  out.push("        /// <summary>The time limit of every call that has none of its own.</summary>", "        public global::System.TimeSpan? Timeout { get; set; }", "");
  out.push("        /// <summary>The retry policy of the calls whose operations have none of their own.</summary>", `        public ${u}.RetryConfig RetryConfig { get; set; }`, "");
  if (secType !== "") out.push("        /// <summary>The credentials of every call.</summary>", `        public ${secType} Security { get; set; }`, "");
  for (const g of opGlobals()) {
    out.push(csSummary(`The ${opParamWhere(g.paramType)} parameter ${g.name} of every operation that takes it and is not given its own.`, "        "));
    out.push(`        public ${csNullableTypeExpr(g.type)} ${g.property} { get; set; }`, "");
  }
  out.pop();
  out.push("    }", "");
  out.push("    /// <summary>What the classes of one SDK object share: options, client, hooks and tokens.</summary>");
  out.push("    internal sealed class SDKContext", "    {");
  if (csLayoutSharedClient()) out.push(`        private static readonly ${csLayoutClientType()} sharedClient = new ${csLayoutClientType()}();`, "");
  out.push(`        internal readonly global::${csNamespace()}.SDKOptions Options;`);
  out.push(`        internal readonly ${csLayoutClientType()} Client;`);
  out.push(`        internal readonly global::${csNamespace()}.Hooks.SDKHooks Hooks = new global::${csNamespace()}.Hooks.SDKHooks();`);
  out.push(`        internal readonly ${u}.TokenCache Tokens = new ${u}.TokenCache();`, "");
  out.push(`        internal SDKContext(global::${csNamespace()}.SDKOptions options)`, "        {", "            Options = options;", `            Client = options.Client ?? ${csLayoutSharedClient() ? "sharedClient" : "new " + csLayoutClientType() + "()"};`, "        }", "");
  out.push("        private static readonly string[] serverTemplates = new string[] { " + servers.map((s) => csString(s.url)).join(", ") + " };");
  out.push("        private static readonly string[] serverIDs = new string[] { " + servers.map((s) => csString(s.id)).join(", ") + " };", "");
  out.push("        /// <summary>The URL of the server the options pick, its variables filled in.</summary>", "        internal string ServerURL()", "        {");
  out.push("            if (!string.IsNullOrEmpty(Options.ServerURL)) return Options.ServerURL;");
  out.push("            var index = Options.ServerIndex;");
  out.push("            if (!string.IsNullOrEmpty(Options.Server))", "            {", "                index = global::System.Array.IndexOf(serverIDs, Options.Server);");
  out.push(`                if (index < 0) throw new global::System.ArgumentException("unknown server id: " + Options.Server);`, "            }");
  out.push(`            if (index < 0 || index >= serverTemplates.Length) throw new global::System.ArgumentException("no server has the index " + index);`);
  out.push("            switch (index)", "            {");
  servers.forEach((s, i) => out.push(`                case ${i}:`, `                    return ${u}.RequestHelper.ServerURL(serverTemplates[${i}], ${opDefaults(s)}, Options.ServerVariables);`));
  out.push("            }", "            return serverTemplates[index];", "        }", "");
  out.push("        /// <summary>A call of an operation on the server the options pick (or the operation's own).</summary>");
  out.push(`        internal ${u}.Call Call(string operationID, string method, string path, string ownServer)`, "        {");
  out.push("            var baseURL = ownServer != null && string.IsNullOrEmpty(Options.ServerURL) ? ownServer : ServerURL();");
  out.push(`            return new ${u}.Call(Client, Hooks, Tokens, operationID, method, baseURL, path, Options.Timeout, Options.RetryConfig);`, "        }");
  if (secType !== "") {
    out.push("", "        /// <summary>The alternatives of the SDK's credentials.</summary>");
    out.push(`        internal ${u}.SecurityInput[][] Security()`, "        {");
    out.push("            var security = Options.Security;", `            if (security == null) return new ${u}.SecurityInput[0][];`);
    out.push(`            return ${opSecurityAlternatives(sec.Type, "security")};`, "        }");
  }
  out.push("    }", "");
  return out.join("\n");
}

/**
 * Whether a streamed response may be downloaded to a file the caller names: the target's layout
 * says so with `csLayoutDownloadsToFile` (a target without it keeps streams in memory).
 */
function opDownloadsToFile(): boolean {
  return typeof csLayoutDownloadsToFile === "function" && csLayoutDownloadsToFile() === true;
}

/** The documentation of a streamed operation's download parameter. */
var opDownloadParamDoc =
  "The file to write a streamed response's body to (its folder made when missing), in place of memory; the response's DownloadPath names it then. " +
  "The file is replaced only by the download itself, never by an error response. Without it, or where there is no file system (WebGL), the body is in the response's Stream.";

interface OpParam {
  where: string;
  wire: string;
  value: string;
  style: string;
  explode: boolean;
  reserved: boolean;
}

function opRenderMethod(op: any, method: string, responseName: string): string {
  const base = op.BaseOperation;
  const request: any = base.Request;
  const bodyField: any = request ? request.RequestBody : null;
  const u = opUtils();
  const ns = csNamespace();
  const resp = `global::${ns}.${responseName}`;
  const params: OpParam[] = [];
  const requestFields = new Map<string, CsField>();
  let bodyExpr = "";
  let bodyType: any = null;
  const args: string[] = [];
  const passed: string[] = [];
  const shape = opRequestShape(op);
  const opSecurity: any = op.Security;
  const ownSecurity = opSecurity && opSecurity.Type && !(op.GlobalSecurity && opSecurity.Type === op.GlobalSecurity.Type);
  if (shape) {
    const type = shape.optional ? csNullableTypeExpr(shape.type) : csTypeExpr(shape.type);
    args.push(`${type} request${shape.optional && !ownSecurity ? " = null" : ""}`);
    passed.push("request");
    if (shape.bodyOnly) {
      bodyExpr = "request";
      bodyType = shape.type;
    } else {
      for (const x of csFields(shape.type)) {
        const access = "request." + x.name;
        const a = opParamAnnotation(x.field);
        if (a === null) {
          if (bodyField && bodyExpr === "") {
            bodyExpr = access;
            bodyType = x.field.Type;
          }
          continue;
        }
        const where = opParamWhere(String(a.ParamType));
        if (where === "") continue;
        const wire = String(a.Name || x.key);
        requestFields.set(wire, x);
        const global = opGlobalOf(x.field, a);
        const value = global === null ? access : `(object)${access} ?? context.Options.${global.property}`;
        params.push({ where, wire, value, style: String(a.Style || ""), explode: a.Explode === true, reserved: a.AllowReserved === true });
      }
    }
  }
  if (ownSecurity) {
    args.push(`${csTypeExpr(opSecurity.Type)} security`);
    passed.push("security");
  }
  const contents = opContents(base.Response);
  const download = opDownloadsToFile() && contents.some((c) => c.kind === "stream");
  if (download) {
    args.push("string downloadPath = null");
    passed.push("downloadPath");
  }
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  const paging = opPaging(pg, shape, requestFields, contents);
  const lines: string[] = [];
  let doc = csDoc(op.Comments, "        ");
  if (download) {
    const param = csDocLines("param", opDownloadParamDoc, "        ", ' name="downloadPath"');
    const attribute = doc.indexOf("        [global::System.Obsolete(");
    doc = attribute < 0 ? doc + param : doc.slice(0, attribute) + param + doc.slice(attribute);
  }
  const signature = [...args, `${CT} cancellationToken = default(${CT})`].join(", ");
  const urlPaging = paging !== null && paging.kind === "url";
  const I = "            ";
  if (urlPaging) {
    lines.push(doc + `        public ${JT}<${resp}> ${method}(${signature})`, "        {");
    lines.push(`${I}return ${method}Page(${[...passed, "null", "cancellationToken"].join(", ")});`, "        }", "");
    lines.push(`        private async ${JT}<${resp}> ${method}Page(${[...args.map((a) => a.replace(/ = null$/, "")), "string pageURL", `${CT} cancellationToken`].join(", ")})`, "        {");
  } else {
    lines.push(doc + `        public async ${JT}<${resp}> ${method}(${signature})`, "        {");
  }
  if (shape && !shape.optional && !csIsValueType(shape.type)) lines.push(`${I}if (request == null) throw new global::System.ArgumentNullException("request");`);
  if (shape && shape.optional && !shape.bodyOnly) lines.push(`${I}if (request == null) request = new ${csTypeExpr(shape.type)}();`);
  const ownServers = opServers(op.Servers);
  const server = ownServers.length > 0 ? csString(opServerURL(ownServers[0] as OpServer)) : "null";
  lines.push(`${I}var call = context.Call(${csString(String(op.GetID ? op.GetID() : ""))}, ${csString(String(op.Method || "get").toUpperCase())}, ${csString(String(op.Path || "/"))}, ${server});`);
  for (const p of params) {
    switch (p.where) {
      case "path": lines.push(`${I}call.Path(${csString(p.wire)}, ${p.value}, ${csString(p.style || "simple")}, ${p.explode});`); break;
      case "query": lines.push(`${I}call.Query(${csString(p.wire)}, ${p.value}, ${csString(p.style || "form")}, ${p.explode}${p.reserved ? ", true" : ""});`); break;
      case "header": lines.push(`${I}call.Header(${csString(p.wire)}, ${p.value}, ${p.explode});`); break;
      case "cookie": lines.push(`${I}call.Cookie(${csString(p.wire)}, ${p.value}, ${p.explode});`); break;
    }
  }
  const accepts = Array.from(new Set(contents.map((c) => c.contentType).filter((c) => c !== "")));
  if (accepts.length > 0) lines.push(`${I}call.Accept(${csString(accepts.join(", "))});`);
  if (download) {
    for (const c of contents) {
      if (c.kind === "stream") lines.push(`${I}call.Download(downloadPath, ${[csString(c.contentType), ...c.codes.map(csString)].join(", ")});`);
    }
  }
  if (bodyExpr !== "" && bodyField) {
    const matched = csList(request.MatchedContentTypes as HostList<string>).map(String);
    const contentType = opBodyMediaType(bodyField, matched[0] || "application/json");
    const b = opBodyContent(bodyExpr, bodyType, contentType);
    lines.push(`${I}if (${bodyExpr} != null) call.Body(() => ${b.expr}, ${b.stream});`);
  }
  const main = opMainSDK();
  const globalSec: any = main ? (main as any).Security : null;
  if (ownSecurity) lines.push(`${I}call.Security(${opSecurityAlternatives(opSecurity.Type, "security")});`);
  else if (globalSec && globalSec.Type) lines.push(`${I}call.Security(context.Security());`);
  const retries = opRetries(op);
  const codes = retries.codes.map(csString);
  if (retries.fallback === true) lines.push(`${I}call.DefaultRetries(${codes.join(", ")});`);
  else if (retries.config !== "") lines.push(`${I}call.Retries(${[retries.config, ...codes].join(", ")});`);
  const timeout = opTimeout(op);
  if (timeout > 0) lines.push(`${I}call.TimeoutMs(${timeout});`);
  if (urlPaging) lines.push(`${I}call.Page(pageURL);`);
  lines.push(`${I}var response = await call.SendAsync(cancellationToken).ConfigureAwait(false);`);
  lines.push(...opResponseLines(base.Response, resp, contents, paging, method, passed, download));
  lines.push("        }", "");
  return lines.join("\n");
}

/** The HttpContent expression of the request body; whether it streams. */
function opBodyContent(value: string, t: any, contentType: string): { expr: string; stream: boolean } {
  const u = opUtils();
  const kind = t ? String(t.Type) : "";
  const ct = contentType.toLowerCase();
  if (kind === "request-stream") return { expr: `${u}.RequestHelper.StreamBody(${value}, ${csString(contentType)})`, stream: true };
  if (kind === "bytes") return { expr: `${u}.RequestHelper.BytesBody(${value}, ${csString(contentType)})`, stream: false };
  if (/x-www-form-urlencoded/.test(ct)) {
    const styled = formStyledFields(t).map((f) => `{ ${csString(f.name)}, new ${u}.FormStyle(${csString(f.style)}, ${f.explode}) }`);
    const styles = styled.length > 0 ? `new global::System.Collections.Generic.Dictionary<string, ${u}.FormStyle> { ${styled.join(", ")} }` : "null";
    return { expr: `${u}.RequestHelper.FormBody(${value}, ${styles})`, stream: false };
  }
  if (/^multipart\//.test(ct)) return { expr: `${u}.RequestHelper.MultipartBody(${value})`, stream: false };
  if (/^text\//.test(ct)) return { expr: `${u}.RequestHelper.TextBody(${value}, ${csString(contentType)})`, stream: false };
  return { expr: `${u}.RequestHelper.JsonBody(${value}, ${csString(contentType)})`, stream: false };
}

/** The statements that read the response into the response class or throw its error. */
function opResponseLines(response: any, resp: string, contents: OpContent[], paging: OpPaging | null, method: string, passed: string[], download: boolean = false): string[] {
  const out: string[] = [];
  const I = "            ";
  const codeList = (codes: string[]) => codes.map(csString).join(", ");
  const AW = ".ConfigureAwait(false)";
  for (const c of contents) {
    out.push(`${I}if (response.Is(${csString(c.contentType)}, ${codeList(c.codes)}))`, `${I}{`);
    if (c.kind === "stream" && download) {
      out.push(`${I}    if (response.DownloadPath != null) result.DownloadPath = response.DownloadPath;`);
      out.push(`${I}    else result.${c.property} = await response.ReadStream()${AW};`);
    } else if (c.kind === "stream") out.push(`${I}    result.${c.property} = await response.ReadStream()${AW};`);
    else if (c.kind === "json") {
      out.push(`${I}    result.${c.property} = await response.Json<${c.type}>()${AW};`);
      if (paging !== null) out.push(...opNextLines(paging, method, passed, I + "    "));
    } else out.push(`${I}    result.${c.property} = await response.ReadText()${AW};`);
    out.push(`${I}    return result;`, `${I}}`);
  }
  for (const sub of csList(response ? (response.Responses as HostList<any>) : null)) {
    const codes = csList(sub.Code as HostList<string>).map(String);
    if (codes.length === 0 || opIsErrorResponse(sub, codes) || csList(sub.Content as HostList<any>).length > 0) continue;
    out.push(`${I}if (response.Is("", ${codeList(codes)})) return result;`);
  }
  for (const sub of csList(response ? (response.Responses as HostList<any>) : null)) {
    const codes = csList(sub.Code as HostList<string>).map(String);
    if (codes.length === 0) continue;
    for (const content of csList(sub.Content as HostList<any>)) {
      const field: any = content.Content;
      const t: any = field ? field.Type : null;
      if (!t || String(t.Type) !== "error" || !csIsNamed(t)) continue;
      const exception = `global::${csTypeNamespace(t)}.${csDerived(t).exception ?? csName(t) + "Exception"}`;
      out.push(`${I}await response.ThrowIf<${csFullName(t)}>(${csString(String(content.ContentType || ""))}, new string[] { ${codeList(codes)} }, (p, r, b) => new ${exception}(p, r, b))${AW};`);
    }
  }
  out.push(`${I}throw await response.Unexpected()${AW};`);
  const head: string[] = [];
  if (out.some((l) => /\bresult\b/.test(l))) head.push(`${I}var result = response.Result<${resp}>();`);
  return head.concat(out);
}

/** The statements (after the page's body was read) that set the response's next page. */
function opNextLines(p: OpPaging, method: string, passed: string[], I: string): string[] {
  const u = opUtils();
  const out: string[] = [];
  if (p.kind === "url") {
    out.push(`${I}var nextURL = ${u}.RequestHelper.ValueAt(response.Text, ${csString(p.output)});`);
    out.push(`${I}if (nextURL != null && nextURL.Type == global::Newtonsoft.Json.Linq.JTokenType.String && (string)nextURL != "")`, `${I}{`);
    out.push(`${I}    var nextPageURL = ${u}.RequestHelper.ResolveURL(response.URL, (string)nextURL);`);
    out.push(`${I}    result.next = () => ${method}Page(${[...passed, "nextPageURL", "cancellationToken"].join(", ")});`, `${I}}`);
    return out;
  }
  const field = p.field as CsField;
  const rest = passed.slice(1);
  const call = (req: string) => `${method}(${[req, ...rest, "cancellationToken"].join(", ")})`;
  if (p.kind === "cursor") {
    const ty = csFieldType(field);
    out.push(`${I}var nextCursor = ${u}.RequestHelper.ValueAt(response.Text, ${csString(p.output)});`);
    out.push(`${I}if (nextCursor != null && !(nextCursor.Type == global::Newtonsoft.Json.Linq.JTokenType.String && (string)nextCursor == ""))`, `${I}{`);
    out.push(`${I}    var nextRequest = ${u}.ClientHelper.Copy(request);`);
    out.push(`${I}    try`, `${I}    {`, `${I}        nextRequest.${field.name} = nextCursor.ToObject<${ty}>(${u}.JsonHelper.Serializer);`);
    out.push(`${I}        result.next = () => ${call("nextRequest")};`, `${I}    }`);
    out.push(`${I}    catch (global::System.Exception)`, `${I}    {`, `${I}    }`, `${I}}`);
    return out;
  }
  const nullable = field.field.Optional === true || field.field.Nullable === true;
  const baseType = csTypeExpr(field.field.Type);
  const current = nullable ? `(request.${field.name} ?? ${p.kind === "offset" ? "0" : "1"})` : `request.${field.name}`;
  const step = p.kind === "offset" ? "count" : "1";
  let short = "false";
  if (p.limit !== null) {
    const limitNullable = p.limit.field.Optional === true || p.limit.field.Nullable === true;
    short = limitNullable ? `(request.${p.limit.name} != null && count < request.${p.limit.name})` : `count < request.${p.limit.name}`;
  }
  out.push(`${I}var count = ${u}.RequestHelper.CountAt(response.Text, ${csString(p.output)});`);
  out.push(`${I}if (count > 0 && !${short})`, `${I}{`);
  out.push(`${I}    var nextRequest = ${u}.ClientHelper.Copy(request);`);
  out.push(`${I}    nextRequest.${field.name} = (${baseType})(${current} + ${step});`);
  out.push(`${I}    result.next = () => ${call("nextRequest")};`, `${I}}`);
  return out;
}

/** The response class of an operation: status, content type, the raw response and a property per content. */
function opRenderResponseClass(op: any, responseName: string): string {
  const contents = opContents(op.BaseOperation.Response);
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  const shape = opRequestShape(op);
  const fields = new Map<string, CsField>();
  if (shape && !shape.bodyOnly) {
    for (const x of csFields(shape.type)) {
      const a = opParamAnnotation(x.field);
      if (a !== null) fields.set(String(a.Name || x.key), x);
    }
  }
  const paging = opPaging(pg, shape, fields, contents);
  const out: string[] = [];
  out.push(csSummary(`The response of ${opMethodName(op)}.`, "    ") + `    public class ${responseName} : ${opUtils()}.OperationResponse`, "    {");
  const seen = new Set<string>();
  for (const c of contents) {
    if (seen.has(c.property)) continue;
    seen.add(c.property);
    out.push(`        public ${c.type} ${c.property} { get; set; }`, "");
  }
  if (opDownloadsToFile() && contents.some((c) => c.kind === "stream")) {
    out.push("        /// <summary>The file the body was downloaded to, when the call named one; null when the body is in Stream.</summary>");
    out.push("        public string DownloadPath { get; set; }", "");
  }
  if (paging !== null) {
    out.push(`        internal global::System.Func<${JT}<global::${csNamespace()}.${responseName}>> next;`, "");
    out.push("        /// <summary>Fetches the next page with the same request; null after the last page.</summary>");
    out.push(`        public ${JT}<global::${csNamespace()}.${responseName}> Next()`, "        {");
    out.push(`            return next == null ? ${JT}.FromResult<global::${csNamespace()}.${responseName}>(null) : next();`, "        }", "");
  }
  if (out[out.length - 1] === "") out.pop();
  out.push("    }", "");
  return out.join("\n");
}
