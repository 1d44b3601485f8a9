// The SDK classes: the root class (lib/<gem>/sdk.rb), one class per group of operations
// (lib/<gem>/groups/<group>.rb, reached from their parent by a reader), and a method per
// operation with keyword arguments. Each method hands its arguments and the operation's frozen
// description (servers, parameters with their styles, body, responses, security, retries,
// timeout, pagination) to the runtime, which builds the request, sends it, and decodes the
// response of its status and content type, or raises the declared error or SDKError.
//
// Outside input reaches code only through `rbString`, `rbSnake`/`rbPascal` and `rbComment`.

require("includes/naming.ts");
require("common/security.ts");

interface OpClass {
  sdk: SDK;
  name: string;
  file: string;
  property: string;
  children: OpClass[];
}

var opClassesCache: OpClass | null = null;

function opMainSDK(): SDK | null {
  const tree: any = context.Global.AST;
  return tree && tree.MainSDK ? (tree.MainSDK as SDK) : null;
}

function opRootFile(): string {
  return "lib/" + rbGemFolder() + "/sdk.rb";
}

function opClasses(): OpClass | null {
  if (opClassesCache !== null) return opClassesCache;
  const main = opMainSDK();
  if (main === null) return null;
  const taken = new Set<string>([rbSDKClassName()]);
  const files = new Set<string>();
  const visit = (sdk: SDK, name: string, file: string, property: string, depth: number): OpClass => {
    const node: OpClass = { sdk, name, file, property, children: [] };
    if (depth > 32) return node;
    const properties = new Set<string>();
    for (const child of rbArray((sdk as any).SubSDKs as HostList<SDK>)) {
      const label = String((child as any).FieldName || (child.Type ? child.Type.Name : "") || "group");
      let childName = rbPascal(label);
      const stemName = childName;
      for (let i = 2; taken.has(childName); i++) childName = stemName + String(i);
      taken.add(childName);
      const stem = rbFileStem(childName);
      let childFile = "lib/" + rbGemFolder() + "/groups/" + stem + ".rb";
      for (let i = 2; files.has(childFile); i++) childFile = "lib/" + rbGemFolder() + "/groups/" + stem + "_" + i + ".rb";
      files.add(childFile);
      let prop = rbSnake(label);
      for (let i = 2; properties.has(prop); i++) prop = rbSnake(label) + "_" + i;
      properties.add(prop);
      node.children.push(visit(child, childName, childFile, prop, depth + 1));
    }
    return node;
  };
  opClassesCache = visit(main, rbSDKClassName(), opRootFile(), "", 0);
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

function opMethodName(op: any): string {
  const override = op.Extensions && op.Extensions.MethodNameOverride ? String(op.Extensions.MethodNameOverride) : "";
  if (override !== "") return override;
  return String(op.GetID ? op.GetID() : op.BaseOperation.ID);
}

function opMethodNames(node: OpClass): string[] {
  const members = new Set<string>();
  for (const child of node.children) members.add(child.property);
  const out: string[] = [];
  for (const op of rbArray((node.sdk as any).Operations as HostList<any>)) {
    const stem = rbSnake(opMethodName(op)) || "call";
    let method = stem;
    for (let i = 2; members.has(method) || members.has(method + "_pages"); i++) method = stem + "_" + i;
    members.add(method);
    members.add(method + "_pages");
    out.push(method);
  }
  return out;
}

function opJobs(): TargetJob[] {
  const jobs: TargetJob[] = [];
  const classes = opAllClasses();
  if (classes.length === 0) jobs.push({ ID: "sdk", FileName: opRootFile(), Context: { index: -1 } });
  classes.forEach((c, i) => jobs.push({ ID: "sdk", FileName: c.file, Context: { index: i } }));
  return jobs;
}

function opRunJob(job: TargetJob): void {
  renderText(job.FileName, opRenderClass(Number(job.Context.index)));
}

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

function opServerList(servers: any): string {
  if (!servers) return "[]";
  const out: string[] = [];
  for (const s of rbArray(servers.Servers as HostList<any>)) {
    const vars: string[] = [];
    for (const v of rbArray(s.Variables as HostList<any>)) {
      const e = v.Type && v.Type.Enum ? rbArray(v.Type.Enum.Values as HostList<string>).map(String) : [];
      vars.push(`${rbString(String(v.Name))} => { default: ${rbString(String(v.Default ?? ""))}, enum: [${e.map(rbString).join(", ")}] }`);
    }
    out.push(`{ url: ${rbString(String(s.URL || ""))}, id: ${s.ID ? rbString(String(s.ID)) : "nil"}, variables: {${vars.join(", ")}} }`);
  }
  return "[" + out.join(", ") + "]";
}

// ---- security

function opAnnotation(f: any, test: (a: any) => boolean): any {
  for (const a of rbArray(f && f.Annotations ? (f.Annotations as HostList<any>) : null)) {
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

function opSchemeProp(t: any, key: string): string | null {
  if (!t || !t.Fields) return null;
  for (const x of rbFieldNames(t)) if (String(x.key).toLowerCase() === key.toLowerCase()) return x.name;
  return null;
}

/** A scheme description: how the runtime reads a credential from the security object. */
function opScheme(f: FieldDef, path: string[]): string {
  const a = opSecurityAnnotation(f);
  const kind = a ? String(a.SecType || "") : "";
  const sub = a ? String(a.SubType || "") : "";
  const t: any = f.Type;
  const at = `[${path.map((p) => ":" + p).join(", ")}]`;
  const part = (key: string) => {
    const prop = opSchemeProp(t, key);
    return prop === null ? "nil" : ":" + prop;
  };
  if (kind === "apiKey") {
    const where = sub === "query" || sub === "cookie" ? sub : "header";
    return `{ type: 'apiKey', at: ${at}, in: ${rbString(where)}, name: ${rbString(String(a.FieldName || f.OriginalName || f.Name))} }`;
  }
  if (kind === "http" && sub === "basic") return `{ type: 'basic', at: ${at}, username: ${part("username")}, password: ${part("password")} }`;
  if (kind === "oauth2" && sub === "client_credentials") {
    let fallback = "";
    if (t && t.Fields) {
      for (const x of rbFieldNames(t)) {
        if (String(x.key).toLowerCase() === "tokenurl" && x.field.Default) fallback = String(opPlain(x.field.Default) ?? "");
      }
    }
    return `{ type: 'client_credentials', at: ${at}, client_id: ${part("clientID")}, client_secret: ${part("clientSecret")}, token_url: ${part("tokenURL")}, token_url_default: ${rbString(fallback)} }`;
  }
  return `{ type: 'bearer', at: ${at} }`;
}

/** The alternatives of a security type: each option field all its schemes, each scheme itself. */
function opSecurityAlternatives(t: TypeDef | null): string {
  if (!t || !t.Fields) return "[]";
  const alternatives: string[] = [];
  const loose: RbField[] = [];
  for (const x of rbFieldNames(t)) {
    const a = opSecurityAnnotation(x.field);
    const inner: any = x.field.Type;
    if (a && a.Option === true && inner && inner.Fields) {
      alternatives.push(`[${opSchemeInputs(rbFieldNames(inner), [x.name]).join(", ")}]`);
    } else {
      loose.push(x);
    }
  }
  for (const input of opSchemeInputs(loose, [])) alternatives.push(`[${input}]`);
  return `[${alternatives.join(", ")}]`;
}

/** The schemes of fields below `prefix`, one per scheme: the parts of a split HTTP basic or
 * client-credentials scheme (fields of their own) are read from the object that holds them. */
function opSchemeInputs(fields: RbField[], prefix: string[]): string[] {
  const out: string[] = [];
  const parts = new Map<string, SchemeParts>();
  for (const y of fields) {
    const hit = schemeFieldPart(opSecurityAnnotation(y.field), y.field.Type, String(y.key), parts, out);
    if (hit === null) {
      out.push(opScheme(y.field, [...prefix, y.name]));
      continue;
    }
    hit.entry.values[hit.part] = ":" + y.name;
  }
  const at = `[${prefix.map((p) => ":" + p).join(", ")}]`;
  return out.map((item) => {
    if (!item.startsWith("$scheme:")) return item;
    const entry = parts.get(item.slice("$scheme:".length));
    if (entry === undefined) return "";
    const v = (k: string) => entry.values[k] ?? "nil";
    if (entry.kind === "basic") return `{ type: 'basic', at: ${at}, username: ${v("username")}, password: ${v("password")} }`;
    return `{ type: 'client_credentials', at: ${at}, client_id: ${v("clientID")}, client_secret: ${v("clientSecret")}, token_url: ${v("tokenURL")}, token_url_default: '' }`;
  }).filter((x) => x !== "");
}

// ---- classes

function opRenderClass(index: number): string {
  const classes = opAllClasses();
  const node = index >= 0 ? classes[index] : undefined;
  const name = node ? node.name : rbSDKClassName();
  const isRoot = !node || node.property === "";
  const main: any = opMainSDK();
  const lines: string[] = [];
  const doc = node ? rbComment((node.sdk as any).Comments) : "";
  if (doc !== "") lines.push(doc.replace(/\n$/, ""));
  lines.push(`class ${name} < ::${rbModule()}::Runtime::BaseSDK`);
  if (isRoot) {
    const sec: any = main ? main.Security : null;
    lines.push(`  SERVERS = ${opServerList(main ? main.Servers : null)}.freeze`);
    lines.push(`  SECURITY = ${sec && sec.Type ? opSecurityAlternatives(sec.Type) : "[]"}.freeze`);
    lines.push("");
    lines.push("  # Makes the SDK. `security` holds the credentials (or a Proc that gives them for each request);");
    lines.push("  # `server_url` replaces the servers, `server_idx` and `server_variables` choose and fill one;");
    lines.push("  # `retry_config` and `timeout_ms` apply to every operation that sets none; `globals` gives");
    lines.push("  # the values of the API's global parameters by their wire names.");
    lines.push("  def initialize(security: nil, server_url: nil, server_idx: nil, server_variables: nil, retry_config: nil, timeout_ms: nil, globals: {})");
    lines.push(`    super(::${rbModule()}::Runtime::Context.new(servers: SERVERS, security: security, security_schemes: SECURITY, server_url: server_url, server_idx: server_idx, server_variables: server_variables, retry_config: retry_config, timeout_ms: timeout_ms, globals: globals))`);
    lines.push(`    ::${rbModule()}::Hooks.init_hooks(@context.hooks)`);
  } else {
    lines.push("  def initialize(context)");
    lines.push("    super(context)");
  }
  for (const child of node ? node.children : []) lines.push(`    @${child.property} = ::${rbModule()}::Groups::${child.name}.new(@context)`);
  lines.push("  end");
  for (const child of node ? node.children : []) lines.push("", `  attr_reader :${child.property}`);
  const ops = node ? rbArray((node.sdk as any).Operations as HostList<any>) : [];
  const names = node ? opMethodNames(node) : [];
  ops.forEach((op, i) => {
    lines.push("");
    lines.push(...opRenderMethod(op, String(names[i]), i));
  });
  lines.push("end");
  return rbWrap(isRoot ? [] : ["Groups"], lines.join("\n") + "\n");
}

// ---- one operation

function opParamWhere(paramType: string): string {
  switch (paramType) {
    case "pathParam": return "path";
    case "queryParam": return "query";
    case "header": case "headerParam": return "header";
    case "cookie": case "cookieParam": return "cookie";
    default: return "";
  }
}

function opParamAnnotation(f: any): any {
  return opAnnotation(f, (a) => a.ParamType !== undefined && String(a.ParamType) !== "");
}

function opBodyMediaType(f: any, fallback: string): string {
  const a = opAnnotation(f, (x) => x.MediaType !== undefined && String(x.MediaType) !== "");
  return a ? String(a.MediaType) : fallback;
}

function opRequestShape(op: any): { type: any; bodyOnly: boolean; optional: boolean } | null {
  const request: any = op.BaseOperation ? op.BaseOperation.Request : null;
  const reqField: any = request ? request.Field : null;
  if (!reqField || !reqField.Type) return null;
  const bodyField: any = request.RequestBody;
  const reqType: any = reqField.Type;
  const bodyOnly = !!bodyField && (reqField === bodyField || (!!bodyField.Type && reqType === bodyField.Type) ||
    (!reqType.Fields || rbArray(reqType.Fields).every((f: any) => opParamAnnotation(f) === null)));
  const optional = reqField.Optional === true || (bodyOnly && request.IsRequestBodyRequired !== true);
  return { type: reqType, bodyOnly, optional };
}

interface OpArg {
  name: string;
  field: any;
  type: TypeDef | null;
  optional: boolean;
  isBody: boolean;
  annotation: any;
}

var opReservedArgs: Set<string> = new Set(["options", "security", "request"]);

function opArgs(op: any): OpArg[] {
  const shape = opRequestShape(op);
  if (!shape) return [];
  const request: any = op.BaseOperation.Request;
  const reqField: any = request.Field;
  const bodyField: any = request.RequestBody;
  if (shape.bodyOnly) return [{ name: "request", field: reqField, type: shape.type, optional: shape.optional, isBody: true, annotation: null }];
  const out: OpArg[] = [];
  const taken = new Set<string>(opReservedArgs);
  let bodySeen = false;
  for (const x of rbFieldNames(shape.type)) {
    const a = opParamAnnotation(x.field);
    let isBody = false;
    if (a === null) {
      if (!bodyField || bodySeen) continue;
      isBody = true;
      bodySeen = true;
    } else if (opParamWhere(String(a.ParamType)) === "") {
      continue;
    }
    let name = x.name;
    for (let i = 2; taken.has(name); i++) name = x.name + "_" + i;
    taken.add(name);
    out.push({ name, field: x.field, type: x.field.Type, optional: x.field.Optional === true || a?.HasGlobal === true || shape.optional, isBody, annotation: a });
  }
  return out;
}

function opOwnSecurity(op: any): any {
  const s: any = op.Security;
  return s && s.Type && !(op.GlobalSecurity && s.Type === op.GlobalSecurity.Type) ? s : null;
}

function opDotted(path: string): string {
  return String(path || "").replace(/^\$\.?/, "").replace(/\[(\d+)\]/g, ".$1");
}

/** The operation's frozen description, as the runtime reads it. */
function opDescription(op: any, args: OpArg[]): string {
  const base = op.BaseOperation;
  const request: any = base.Request;
  const bodyField: any = request ? request.RequestBody : null;
  const parts: string[] = [];
  parts.push(`id: ${rbString(String(op.GetID ? op.GetID() : base.ID))}`);
  parts.push(`method: ${rbString(String(op.Method || "get").toUpperCase())}`);
  parts.push(`path: ${rbString(String(op.Path || "/"))}`);
  const params: string[] = [];
  let body = "nil";
  for (const a of args) {
    if (a.isBody) {
      if (!bodyField) continue;
      const matched = rbArray(request.MatchedContentTypes as HostList<string>).map(String);
      const ct = opBodyMediaType(bodyField, matched[0] || "application/json");
      const styled = formStyledFields(a.type).map((f) => `${rbString(f.name)} => [${rbString(f.style)}, ${f.explode ? "true" : "false"}]`);
      body = `{ arg: :${a.name}, content_type: ${rbString(ct)}, type: ${rbDesc(a.type)}, required: ${a.optional ? "false" : "true"}, nullable: ${a.field.Nullable === true ? "true" : "false"}, styles: {${styled.join(", ")}} }`;
      continue;
    }
    const ann = a.annotation;
    params.push(`{ arg: :${a.name}, in: ${rbString(opParamWhere(String(ann.ParamType)))}, name: ${rbString(String(ann.Name || rbJSONKey(a.field)))}, style: ${rbString(String(ann.Style || ""))}, explode: ${ann.Explode === true ? "true" : "false"}, reserved: ${ann.AllowReserved === true ? "true" : "false"}, global: ${ann.HasGlobal === true ? "true" : "false"}, required: ${a.optional ? "false" : "true"}, type: ${rbDesc(a.type)} }`);
  }
  parts.push(`params: [${params.join(", ")}]`);
  parts.push(`body: ${body}`);
  const responses: string[] = [];
  for (const sub of rbArray(base.Response ? (base.Response.Responses as HostList<any>) : null)) {
    const codes = rbArray(sub.Code as HostList<string>).map(String);
    if (codes.length === 0) continue;
    const isError = sub.Error === true || codes.every((c) => /^[45]/.test(c) || c === "default");
    const contents = rbArray(sub.Content as HostList<any>);
    if (contents.length === 0) {
      if (!isError) responses.push(`{ codes: [${codes.map(rbString).join(", ")}], content_type: nil, kind: :none }`);
      continue;
    }
    for (const content of contents) {
      const ct = String(content.ContentType || "");
      const field: any = content.Content;
      const t: any = field ? field.Type : null;
      const method = String(content.SerializationMethod || "");
      let kind: string;
      let type = "[:any]";
      if (isError) {
        if (!t || String(t.Type) !== "error") continue;
        kind = ":error";
        type = rbString([...rbModelModules(t), rbTypeName(t)].join("::"));
      } else if ((t && String(t.Type) === "response-stream") || method === "binary" || /octet-stream/.test(ct)) {
        kind = ":stream";
      } else if (/json/i.test(ct) || method === "json") {
        kind = ":json";
        type = rbDesc(t);
        if (field && field.Nullable === true) type = `[:nullable, ${type}]`;
      } else {
        kind = ":text";
      }
      responses.push(`{ codes: [${codes.map(rbString).join(", ")}], content_type: ${rbString(ct)}, kind: ${kind}, type: ${type} }`);
    }
  }
  parts.push(`responses: [${responses.join(", ")}]`);
  const servers = op.Servers ? rbArray(op.Servers.Servers as HostList<any>).length : 0;
  if (servers > 0) parts.push(`servers: ${opServerList(op.Servers)}`);
  const own = opOwnSecurity(op);
  if (own) parts.push(`security: ${opSecurityAlternatives(own.Type)}`);
  const retries = opRetries(op);
  if (retries !== "") parts.push(`retries: ${retries}`);
  const timeout = opTimeout(op);
  if (timeout > 0) parts.push(`timeout_ms: ${timeout}`);
  const pg = opPagination(op, args);
  if (pg !== "") parts.push(`pagination: ${pg}`);
  return "{ " + parts.join(", ") + " }";
}

function opRenderMethod(op: any, method: string, index: number): string[] {
  const args = opArgs(op);
  const constName = "OPERATION_" + index;
  const lines: string[] = [];
  const sig = args.map((a) => (a.optional ? `${a.name}: ::${rbModule()}::Runtime::UNSET` : `${a.name}:`));
  if (opOwnSecurity(op)) sig.push("security: nil");
  sig.push("options: nil");
  const values = args.map((a) => `${a.name}: ${a.name}`).join(", ");
  const sec = opOwnSecurity(op) ? "security" : "nil";
  lines.push(`  ${constName} = ${opDescription(op, args)}.freeze`);
  lines.push("");
  const doc = rbComment(op.Comments, "  ");
  if (doc !== "") lines.push(doc.replace(/\n$/, ""));
  lines.push(`  def ${method}(${sig.join(", ")})`);
  lines.push(`    call_operation(${constName}, {${values}}, ${sec}, options)`);
  lines.push("  end");
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  if (pg && opPagination(op, args) !== "") {
    lines.push("");
    lines.push(`  # The pages of \`${method}\`, fetched one after the other as the Enumerator is read.`);
    lines.push(`  def ${method}_pages(${sig.join(", ")})`);
    lines.push(`    operation_pages(${constName}, {${values}}, ${sec}, options)`);
    lines.push("  end");
  }
  return lines;
}

function opPagination(op: any, args: OpArg[]): string {
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  if (!pg) return "";
  const kind = String(pg.Type || "");
  const outputs: any = pg.Outputs || {};
  if (kind === "url") {
    const next = String(outputs.NextURL || "");
    return next === "" ? "" : `{ type: 'url', next_url: ${rbString(opDotted(next))} }`;
  }
  const inputs = rbArray(pg.Inputs as HostList<any>).map((i: any) => ({ name: String(i.Name || ""), where: String(i.In || ""), type: String(i.Type || "") }));
  const find = (type: string): OpArg | undefined => {
    const input = inputs.find((i) => i.type === type && i.where !== "requestBody");
    if (!input) return undefined;
    return args.find((a) => !a.isBody && a.annotation && String(a.annotation.Name || rbJSONKey(a.field)) === input.name);
  };
  if (kind === "cursor") {
    const moving = find("cursor");
    if (!moving || !outputs.NextCursor) return "";
    return `{ type: 'cursor', arg: :${moving.name}, next_cursor: ${rbString(opDotted(outputs.NextCursor))} }`;
  }
  if (kind === "offsetLimit") {
    const moving = find("offset") || find("page");
    if (!moving || !outputs.Results) return "";
    const limit = find("limit");
    const numPages = outputs.NumPages ? rbString(opDotted(outputs.NumPages)) : "nil";
    return `{ type: ${find("offset") ? "'offset'" : "'page'"}, arg: :${moving.name}, limit: ${limit ? ":" + limit.name : "nil"}, results: ${rbString(opDotted(outputs.Results))}, num_pages: ${numPages} }`;
  }
  return "";
}

function opNumber(v: any): number | undefined {
  if (v === null || v === undefined) return undefined;
  const n = Number(v);
  return isFinite(n) ? n : undefined;
}

function opRetries(op: any): string {
  const r: any = op.Extensions && op.Extensions.Retries ? op.Extensions.Retries.Value : null;
  if (!r || typeof r !== "object") return "";
  if (r.Disabled === true) return "{ strategy: 'none' }";
  const codes = rbArray(r.StatusCodes as HostList<string>).map((c) => rbString(String(c)));
  const strategy = String(r.Strategy ?? "");
  if (strategy !== "backoff" && strategy !== "attempt-count-backoff") {
    return r.DefaultApplied === true ? `{ strategy: 'backoff', status_codes: [${codes.join(", ")}] }` : "";
  }
  const parts = ["strategy: 'backoff'", `status_codes: [${codes.join(", ")}]`];
  const b: any = r.Backoff;
  if (b) {
    const pairs: [string, string][] = [["initial_interval", "InitialInterval"], ["max_interval", "MaxInterval"], ["exponent", "Exponent"], ["max_elapsed_time", "MaxElapsedTime"]];
    for (const [key, field] of pairs) {
      const n = opNumber(b[field]);
      if (n !== undefined) parts.push(`${key}: ${key === "exponent" ? String(Math.round(n * 1e6) / 1e6) : String(Math.floor(n))}`);
    }
  }
  if (r.RetryConnectionErrors === true || r.RetryConnectionErrors === false) parts.push(`retry_connection_errors: ${r.RetryConnectionErrors ? "true" : "false"}`);
  const max = opNumber(r.MaxRetries);
  if (max !== undefined) parts.push(`max_retries: ${Math.floor(max)}`);
  return "{ " + parts.join(", ") + " }";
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
  return isFinite(n) && n > 0 ? Math.floor(n) : 0;
}
