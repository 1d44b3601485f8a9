// The SDK classes: the root class (src/pkg/sdk.py), one class per group of operations
// (src/pkg/groups/<group>.py, nested groups reached from their parent as attributes), and what
// they share (src/pkg/_shared.py: the servers and the SDK's security). Every operation becomes
// one synchronous method with keyword parameters that builds its request (path, query, header
// and cookie parameters in their styles, the body in its content type), sends it through the
// runtime's ClientSDK, and decodes the response of its status and content type, or raises the
// declared error or SDKError.
//
// Outside input reaches code only as string literals (`pyString`), identifiers made by the
// sanitiser and casing (`pySnake`, `pyPascal`) and docstrings (`pyDocstring`).

require("includes/naming.ts");
require("common/security.ts");

interface OpClass {
  sdk: SDK;
  name: string;      // class name
  file: string;      // package-relative .py path
  property: string;  // attribute of the parent class ("" for the root)
  children: OpClass[];
}

var opClassesCache: OpClass | null = null;

function opMainSDK(): SDK | null {
  const tree: any = context.Global.AST;
  return tree && tree.MainSDK ? (tree.MainSDK as SDK) : null;
}

function opSharedFile(): string {
  return "src/" + pyImportName() + "/_shared.py";
}

function opRootFile(): string {
  return "src/" + pyImportName() + "/sdk.py";
}

/** Keyword names of the SDK constructor and of every method that a parameter cannot take. */
var opOptionKeys: Set<string> = new Set(["security", "server_url", "server_idx", "server_variables", "retry_config",
  "timeout_ms", "client", "user_agent", "options", "self", "request"]);

interface OpGlobal {
  name: string;       // the field's name in the AST
  paramType: string;  // "queryParam", "header", "pathParam"
  prop: string;       // the keyword of the SDK constructor
  type: TypeDef | null;
}

var opGlobalsCache: OpGlobal[] | null = null;

/** The document's global parameters that the SDK constructor takes. */
function opGlobals(): OpGlobal[] {
  if (opGlobalsCache !== null) return opGlobalsCache;
  const out: OpGlobal[] = [];
  const main: any = opMainSDK();
  const t: any = main ? main.Globals : null;
  if (t && t.Fields) {
    for (const x of pyFieldNames(t)) {
      if (opOptionKeys.has(x.name)) continue;
      const a = opParamAnnotation(x.field);
      if (a === null) continue;
      out.push({ name: String(x.field.Name), paramType: String(a.ParamType), prop: x.name, type: x.field.Type });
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

/** The tree of SDK classes with their unique names and modules. */
function opClasses(): OpClass | null {
  if (opClassesCache !== null) return opClassesCache;
  const main = opMainSDK();
  if (main === null) return null;
  const taken = new Set<string>([pkSDKClassName()]);
  const files = new Set<string>();
  const visit = (sdk: SDK, name: string, file: string, property: string, depth: number): OpClass => {
    const node: OpClass = { sdk, name, file, property, children: [] };
    if (depth > 32) return node;
    const properties = new Set<string>();
    for (const child of listOf((sdk as any).SubSDKs as HostList<SDK>)) {
      const label = String((child as any).FieldName || (child.Type ? child.Type.Name : "") || "group");
      let childName = pyPascal(label);
      if (childName === "SDK") childName += "Group";
      const stemName = childName;
      for (let i = 2; taken.has(childName); i++) childName = stemName + String(i);
      taken.add(childName);
      let stem = pySnake(label);
      if (stem === "" || stem === "init") stem = "group";
      let childFile = "src/" + pyImportName() + "/groups/" + stem + ".py";
      for (let i = 2; files.has(childFile); i++) childFile = "src/" + pyImportName() + "/groups/" + stem + "_" + i + ".py";
      files.add(childFile);
      let prop = pySnake(label);
      for (let i = 2; properties.has(prop) || opOptionKeys.has(prop); i++) prop = pySnake(label) + "_" + i;
      properties.add(prop);
      node.children.push(visit(child, childName, childFile, prop, depth + 1));
    }
    return node;
  };
  opClassesCache = visit(main, pkSDKClassName(), opRootFile(), "", 0);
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

/** The method names of a class's operations, in operation order, unique among its members. */
function opMethodNames(node: OpClass): string[] {
  const members = new Set<string>(["options"]);
  for (const child of node.children) members.add(child.property);
  const out: string[] = [];
  for (const op of listOf((node.sdk as any).Operations as HostList<any>)) {
    const stem = pySnake(opMethodName(op)) || "call";
    let method = stem;
    for (let i = 2; members.has(method) || members.has(method + "_pages") || opOptionKeys.has(method); i++) method = stem + "_" + i;
    members.add(method);
    members.add(method + "_pages");
    out.push(method);
  }
  return out;
}

function opJobs(): TargetJob[] {
  const jobs: TargetJob[] = [{ ID: "sdk", FileName: opSharedFile(), Context: { kind: "shared" } }];
  jobs.push({ ID: "sdk", FileName: "src/" + pyImportName() + "/groups/__init__.py", Context: { kind: "groups" } });
  const classes = opAllClasses();
  if (classes.length === 0) jobs.push({ ID: "sdk", FileName: opRootFile(), Context: { kind: "class", index: -1 } });
  classes.forEach((c, i) => jobs.push({ ID: "sdk", FileName: c.file, Context: { kind: "class", index: i } }));
  return jobs;
}

function opRunJob(job: TargetJob): void {
  if (job.Context.kind === "shared") renderText(job.FileName, opRenderShared(job.FileName));
  else if (job.Context.kind === "groups") renderText(job.FileName, "\"\"\"The groups of operations of the SDK.\"\"\"\n");
  else renderText(job.FileName, opRenderClass(job.FileName, Number(job.Context.index)));
}

// ---- values from the document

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

/** The servers as a Python list of ServerDefinition. */
function opServerList(servers: any, imports: PyImports): string {
  if (!servers) return "[]";
  const cfg = imports.lib("config");
  const out: string[] = [];
  for (const s of listOf(servers.Servers as HostList<any>)) {
    const args = [`url=${pyString(String(s.URL || ""))}`];
    if (s.ID) args.push(`id=${pyString(String(s.ID))}`);
    const vars: string[] = [];
    for (const v of listOf(s.Variables as HostList<any>)) {
      const e = v.Type && v.Type.Enum ? listOf(v.Type.Enum.Values as HostList<string>).map(String) : [];
      const values = e.length > 0 ? `, enum=(${e.map(pyString).join(", ")},)` : "";
      vars.push(`${pyString(String(v.Name))}: ${cfg}.ServerVariable(default=${pyString(String(v.Default ?? ""))}${values})`);
    }
    if (vars.length > 0) args.push(`variables={${vars.join(", ")}}`);
    out.push(`${cfg}.ServerDefinition(${args.join(", ")})`);
  }
  return "[" + out.join(", ") + "]";
}

function opServerCount(servers: any): number {
  return servers ? listOf(servers.Servers as HostList<any>).length : 0;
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

/** The attribute of a scheme's value class whose JSON key is `key` (any case). */
function opSchemeProp(t: any, key: string): string | null {
  if (!t || !t.Fields) return null;
  for (const x of pyFieldNames(t)) if (String(x.key).toLowerCase() === key.toLowerCase()) return x.name;
  return null;
}

/** A SecurityInput expression for the scheme field `f` whose value is `value`. */
function opSecurityInput(f: FieldDef, value: string, imports: PyImports): string {
  const sec = imports.lib("security");
  const a = opSecurityAnnotation(f);
  const kind = a ? String(a.SecType || "") : "";
  const sub = a ? String(a.SubType || "") : "";
  const t: any = f.Type;
  const part = (key: string) => {
    const prop = opSchemeProp(t, key);
    return prop === null ? "None" : `${sec}.get(${value}, ${pyString(prop)})`;
  };
  if (kind === "apiKey") {
    const where = sub === "query" || sub === "cookie" ? sub : "header";
    return `${sec}.SecurityInput("apiKey", ${value}, ${pyString(where)}, ${pyString(String(a.FieldName || f.OriginalName || f.Name))})`;
  }
  if (kind === "http" && sub === "basic") {
    return `${sec}.SecurityInput("http:basic", ${sec}.basic(${part("username")}, ${part("password")}))`;
  }
  if (kind === "oauth2" && sub === "client_credentials") {
    let url = part("tokenURL");
    if (t && t.Fields) {
      for (const x of pyFieldNames(t)) {
        if (String(x.key).toLowerCase() !== "tokenurl" || x.field.Optional !== true) continue;
        const fallback = x.field.Default ? String(opPlain(x.field.Default) ?? "") : "";
        if (fallback !== "") url = `(${url} or ${pyString(fallback)})`;
      }
    }
    return `${sec}.SecurityInput("oauth2:client_credentials", ${sec}.client_credentials(${part("clientID")}, ${part("clientSecret")}, ${url}))`;
  }
  if (kind === "oauth2" || kind === "openIdConnect") return `${sec}.SecurityInput("oauth2", ${value})`;
  return `${sec}.SecurityInput("http:bearer", ${value})`;
}

/**
 * The alternatives of a security type as an expression over `value` (of that type): each
 * option field is one alternative of all its schemes; each scheme field one of itself.
 */
function opSecurityAlternatives(t: TypeDef | null, value: string, imports: PyImports): string {
  if (!t || !t.Fields) return "[]";
  const sec = imports.lib("security");
  const alternatives: string[] = [];
  const loose: PyField[] = [];
  for (const x of pyFieldNames(t)) {
    const a = opSecurityAnnotation(x.field);
    const inner: any = x.field.Type;
    if (a && a.Option === true && inner && inner.Fields) {
      alternatives.push(`[${opSchemeInputs(pyFieldNames(inner), `${sec}.get(${value}, ${pyString(x.name)})`, imports).join(", ")}]`);
    } else {
      loose.push(x);
    }
  }
  for (const input of opSchemeInputs(loose, value, imports)) alternatives.push(`[${input}]`);
  return `[${alternatives.join(", ")}]`;
}

/** The inputs of scheme fields of `value`, one per scheme (split basic and OAuth2 parts joined). */
function opSchemeInputs(fields: PyField[], value: string, imports: PyImports): string[] {
  const sec = imports.lib("security");
  const out: string[] = [];
  const parts = new Map<string, SchemeParts>();
  for (const y of fields) {
    const access = `${sec}.get(${value}, ${pyString(y.name)})`;
    const hit = schemeFieldPart(opSecurityAnnotation(y.field), y.field.Type, String(y.key), parts, out);
    if (hit === null) {
      out.push(opSecurityInput(y.field, access, imports));
      continue;
    }
    hit.entry.values[hit.part] = access;
  }
  return out.map((item) => {
    if (!item.startsWith("$scheme:")) return item;
    const entry = parts.get(item.slice("$scheme:".length));
    if (entry === undefined) return "";
    const v = (k: string) => entry.values[k] ?? "None";
    if (entry.kind === "basic") return `${sec}.SecurityInput("http:basic", ${sec}.basic(${v("username")}, ${v("password")}))`;
    return `${sec}.SecurityInput("oauth2:client_credentials", ${sec}.client_credentials(${v("clientID")}, ${v("clientSecret")}, ${v("tokenURL")}))`;
  }).filter((x) => x !== "");
}

// ---- _shared.py

function opRenderShared(file: string): string {
  const imports = pyImports(file);
  const main = opMainSDK();
  const sec: any = main ? (main as any).Security : null;
  const typing = imports.std("typing");
  const cfg = imports.lib("config");
  const secm = imports.lib("security");
  const body: string[] = [];
  body.push(`SERVERS: ${typing}.List[${cfg}.ServerDefinition] = ${opServerList(main ? (main as any).Servers : null, imports)}`);
  body.push("\"\"\"The servers of the API; `server_idx` of the SDK picks one.\"\"\"", "", "");
  if (sec && sec.Type) {
    body.push(`def security_inputs(security: ${typing}.Any) -> ${typing}.List[${typing}.List[${secm}.SecurityInput]]:`);
    body.push("    \"\"\"The alternatives of the SDK's credentials, in the document's order.\"\"\"");
    body.push(`    return ${opSecurityAlternatives(sec.Type, "security", imports)}`);
  } else {
    body.push(`def security_inputs(security: ${typing}.Any) -> ${typing}.List[${typing}.List[${secm}.SecurityInput]]:`);
    body.push("    return []");
  }
  return imports.render() + "\n\n\n" + body.join("\n") + "\n";
}

// ---- classes

function opRenderClass(file: string, index: number): string {
  const classes = opAllClasses();
  const node = index >= 0 ? classes[index] : undefined;
  const imports = pyImports(file);
  const typing = imports.std("typing");
  const sdks = imports.lib("sdks");
  const name = node ? node.name : pkSDKClassName();
  const isRoot = !node || node.property === "";
  const lines: string[] = [];
  lines.push(`class ${name}(${sdks}.ClientSDK):`);
  const doc = node ? pyDocstring((node.sdk as any).Comments, "    ") : "";
  if (doc !== "") lines.push(doc.replace(/\n$/, ""), "");
  const childAttrs: string[] = [];
  // In an SDK of many models (the lazy model index) a group's module, and the models it uses, is
  // imported when the group is first used: a cached property, the module named for type
  // checkers only.
  const lazyGroups = typeof (globalThis as any).mdLazyIndex === "function" && mdLazyIndex();
  const groupProperties: string[] = [];
  const groupTypeImports: string[] = [];
  for (const child of node ? node.children : []) {
    if (!lazyGroups) {
      const alias = imports.module(child.file);
      childAttrs.push(`        self.${child.property}: ${alias}.${child.name} = ${alias}.${child.name}(self._context)`);
      continue;
    }
    const alias = "_group_" + pyModuleOf(child.file);
    const rel = pythonRelativeImport(pyPackageOf(file), pyPackageOf(child.file));
    const module = rel + (rel.endsWith(".") ? "" : ".") + pyModuleOf(child.file);
    groupTypeImports.push(`    from ${rel} import ${pyModuleOf(child.file)} as ${alias}`);
    groupProperties.push("");
    groupProperties.push(`    @${imports.std("functools")}.cached_property`);
    groupProperties.push(`    def ${child.property}(self) -> ${alias}.${child.name}:`);
    groupProperties.push(`        group: ${alias}.${child.name} = ${imports.std("importlib")}.import_module(${pyString(module)}, __package__).${child.name}(self._context)`);
    groupProperties.push("        return group");
  }
  if (isRoot) {
    const shared = imports.module(opSharedFile(), "_shared");
    const ret = imports.lib("retries");
    imports.std("httpx");
    const main: any = opMainSDK();
    const sec: any = main ? main.Security : null;
    const secType = sec && sec.Type ? pyTypeExpr(sec.Type, imports) : "None";
    const params = [
      `security: ${typing}.Union[${secType}, ${typing}.Callable[[], ${secType}], None] = None`,
      `server_url: ${typing}.Optional[str] = None`,
      `server_idx: ${typing}.Optional[int] = None`,
      `server_variables: ${typing}.Optional[${typing}.Mapping[str, str]] = None`,
      `retry_config: ${typing}.Optional[${ret}.RetryConfig] = None`,
      `timeout_ms: ${typing}.Optional[int] = None`,
      `client: ${typing}.Optional[_httpx.Client] = None`,
      `user_agent: ${typing}.Optional[str] = None`,
    ];
    const globals = opGlobals();
    for (const g of globals) params.push(`${g.prop}: ${typing}.Any = None`);
    lines.push(`    def __init__(self, *, ${params.join(", ")}) -> None:`);
    lines.push("        \"\"\"Makes the SDK. `security` holds the credentials (or a function that gives them for each");
    lines.push("        request); `server_url` replaces the document's servers, `server_idx` and `server_variables`");
    lines.push("        choose and fill one of them; `retry_config` and `timeout_ms` apply to every operation that");
    lines.push("        sets none; `client` is the httpx.Client to send with.\"\"\"");
    const globalsDict = globals.length > 0 ? `{${globals.map((g) => `${pyString(g.prop)}: ${g.prop}`).join(", ")}}` : "{}";
    lines.push(`        super().__init__(${sdks}.SDKContext(${shared}.SERVERS, security, ${shared}.security_inputs, server_url, server_idx, server_variables, retry_config, timeout_ms, client, user_agent, ${globalsDict}))`);
    lines.push(`        ${imports.module(hkRegistrationFile(), "_registration")}.init_hooks(self._context.hooks)`);
  } else {
    lines.push(`    def __init__(self, context: ${sdks}.SDKContext) -> None:`);
    lines.push("        super().__init__(context)");
  }
  lines.push(...childAttrs);
  lines.push(...groupProperties);
  const ops = node ? listOf((node.sdk as any).Operations as HostList<any>) : [];
  const names = node ? opMethodNames(node) : [];
  ops.forEach((op, i) => {
    lines.push("");
    lines.push(opRenderMethod(op, String(names[i]), imports));
  });
  // Code a user writes between these markers is kept (with enableCustomCodeRegions).
  lines.push("");
  lines.push("    # region sdk-class-body");
  lines.push("    # endregion sdk-class-body");
  let head = imports.render();
  if (groupTypeImports.length > 0) head += `\n\nif ${typing}.TYPE_CHECKING:\n` + groupTypeImports.join("\n");
  return head + "\n\n# region imports\n# endregion imports\n\n\n" + lines.join("\n") + "\n";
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
  name: string;       // the keyword of the method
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

function opParamAnnotation(f: any): any {
  return opAnnotation(f, (a) => a.ParamType !== undefined && String(a.ParamType) !== "");
}

function opBodyMediaType(f: any, fallback: string): string {
  const a = opAnnotation(f, (x) => x.MediaType !== undefined && String(x.MediaType) !== "");
  return a ? String(a.MediaType) : fallback;
}

/** How an operation's method takes its request: the request type, whether the request is the
 * body alone, and whether it may be left out; null without a request. The methods and the usage
 * snippets both read it, so that a snippet calls the method as declared. */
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

/** One keyword parameter of a method. */
interface OpArg {
  name: string;
  field: any;        // the field of the request (or the body field)
  type: TypeDef | null;
  optional: boolean;
  nullable: boolean;
  isBody: boolean;
  annotation: any;   // the parameter annotation, null for the body
}

/** The keyword parameters of an operation's method, in field order. */
function opArgs(op: any): OpArg[] {
  const shape = opRequestShape(op);
  if (!shape) return [];
  const request: any = op.BaseOperation.Request;
  const reqField: any = request.Field;
  const bodyField: any = request.RequestBody;
  if (shape.bodyOnly) {
    return [{ name: "request", field: reqField, type: shape.type, optional: shape.optional, nullable: reqField.Nullable === true,
      isBody: true, annotation: null }];
  }
  const out: OpArg[] = [];
  const taken = new Set<string>(opOptionKeys);
  let bodySeen = false;
  for (const x of pyFieldNames(shape.type)) {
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
    const global = a !== null ? opGlobalOf(x.field, a) : null;
    out.push({ name, field: x.field, type: x.field.Type, optional: x.field.Optional === true || global !== null || shape.optional,
      nullable: x.field.Nullable === true, isBody, annotation: a });
  }
  return out;
}

/** The annotation and default of a keyword parameter. */
function opArgDecl(arg: OpArg, imports: PyImports): string {
  const typing = imports.std("typing");
  let type = pyTypeExpr(arg.type, imports);
  if (arg.nullable && !pyTypeHoldsNull(arg.type)) type = `${typing}.Optional[${type}]`;
  if (arg.optional) return `${arg.name}: ${typing}.Union[${type}, ${imports.lib("schemas")}.Unset] = ${imports.lib("schemas")}.UNSET`;
  return `${arg.name}: ${type}`;
}

function opOwnSecurity(op: any): any {
  const s: any = op.Security;
  return s && s.Type && !(op.GlobalSecurity && s.Type === op.GlobalSecurity.Type) ? s : null;
}

/** The method's signature after `self`: keyword parameters, security, options. */
function opSignature(op: any, imports: PyImports): string[] {
  const sig = opArgs(op).map((a) => opArgDecl(a, imports));
  const typing = imports.std("typing");
  const own = opOwnSecurity(op);
  if (own) sig.push(`security: ${typing}.Optional[${pyTypeExpr(own.Type, imports)}] = None`);
  sig.push(`options: ${typing}.Optional[${imports.lib("sdks")}.RequestOptions] = None`);
  return sig;
}

/** An encoded (JSON-ready) value of a parameter, UNSET passed through. */
function opEncodeArg(t: TypeDef | null, value: string, optional: boolean, nullable: boolean, imports: PyImports): string {
  let enc = pyEncodeExpr(t, value, imports);
  if (enc === value) return value;
  if (nullable && !pyTypeHoldsNull(t)) enc = `None if ${value} is None else ${enc}`;
  if (optional) enc = `${imports.lib("schemas")}.UNSET if isinstance(${value}, ${imports.lib("schemas")}.Unset) else ${enc}`;
  return `(${enc})`;
}

function opRenderMethod(op: any, method: string, imports: PyImports): string {
  const base = op.BaseOperation;
  const request: any = base.Request;
  const bodyField: any = request ? request.RequestBody : null;
  const s = imports.lib("schemas");
  const enc = imports.lib("encodings");
  const sdks = imports.lib("sdks");
  const typing = imports.std("typing");
  const lines: string[] = [];
  const args = opArgs(op);
  const params: OpParam[] = [];
  let bodyArg: OpArg | null = null;
  for (const a of args) {
    if (a.isBody) {
      bodyArg = a;
      continue;
    }
    const ann = a.annotation;
    const global = opGlobalOf(a.field, ann);
    const value = global === null ? a.name
      : `(${a.name} if not isinstance(${a.name}, ${s}.Unset) else self._context.globals.get(${pyString(global.prop)}, ${s}.UNSET))`;
    params.push({
      where: opParamWhere(String(ann.ParamType)),
      wire: String(ann.Name || pyJSONKey(a.field)),
      value: global === null ? opEncodeArg(a.type, a.name, a.optional, a.nullable, imports) : `${s}.encode_any(${value})`,
      style: String(ann.Style || ""),
      explode: ann.Explode === true,
      allowReserved: ann.AllowReserved === true,
      type: a.type,
      name: a.name,
    });
  }
  const own = opOwnSecurity(op);
  const result = opResultType(base.Response, imports);
  const doc = pyDocstring(op.Comments, "        ");
  // A method paged by URL delegates to a twin that may send to a page's URL and tells where it
  // sent.
  const urlPaged = opURLPaging(op) !== null && result.type !== "None";
  if (urlPaged) {
    lines.push(`    def ${method}(self, *, ${opSignature(op, imports).join(", ")}) -> ${result.type}:`);
    if (doc !== "") lines.push(doc.replace(/\n$/, ""));
    lines.push(`        return self.${opAtMethod(method)}(None, ${opPassArgs(op, args).join(", ")})`, "");
    lines.push(`    def ${opAtMethod(method)}(self, _at: ${typing}.Optional[${imports.lib("pagination")}.PageLocation], *, ${opSignature(op, imports).join(", ")}) -> ${result.type}:`);
  } else {
    lines.push(`    def ${method}(self, *, ${opSignature(op, imports).join(", ")}) -> ${result.type}:`);
    if (doc !== "") lines.push(doc.replace(/\n$/, ""));
  }

  // Parameters.
  const pathParams = params.filter((p) => p.where === "path");
  const path = String(op.Path || "/");
  if (pathParams.length > 0) {
    const entries = pathParams.map((p) => {
      const style = p.style === "label" || p.style === "matrix" ? p.style : "simple";
      return `${pyString(p.wire)}: ${enc}.encode_path_param(${pyString(p.wire)}, ${p.value}, ${pyString(style)}, ${p.explode ? "True" : "False"})`;
    });
    lines.push(`        path = ${enc}.build_path(${pyString(path)}, {${entries.join(", ")}})`);
  } else {
    lines.push(`        path = ${pyString(path)}`);
  }
  const spec: string[] = [`${pyString(String(op.Method || "get").toUpperCase())}`, "path"];
  const queryParams = params.filter((p) => p.where === "query");
  if (queryParams.length > 0) {
    lines.push(`        query = ${enc}.join_query([`);
    for (const p of queryParams) {
      const style = ["form", "spaceDelimited", "pipeDelimited", "deepObject"].indexOf(p.style) >= 0 ? p.style : "form";
      lines.push(`            *${enc}.encode_query_param(${pyString(p.wire)}, ${p.value}, ${pyString(style)}, ${p.explode ? "True" : "False"}, ${p.allowReserved ? "True" : "False"}),`);
    }
    lines.push("        ])");
    spec.push("query=query");
  }
  const headerParams = params.filter((p) => p.where === "header");
  if (headerParams.length > 0) {
    lines.push(`        headers: ${typing}.Dict[str, ${typing}.Optional[str]] = {`);
    for (const p of headerParams) lines.push(`            ${pyString(p.wire)}: ${enc}.encode_header_param(${p.value}, ${p.explode ? "True" : "False"}),`);
    lines.push("        }");
    spec.push("headers=headers");
  }
  const cookieParams = params.filter((p) => p.where === "cookie");
  if (cookieParams.length > 0) {
    lines.push(`        cookies: ${typing}.List[str] = [`);
    for (const p of cookieParams) lines.push(`            *${enc}.encode_cookie_param(${pyString(p.wire)}, ${p.value}, ${p.explode ? "True" : "False"}),`);
    lines.push("        ]");
    spec.push("cookies=cookies");
  }

  // Body.
  if (bodyArg !== null && bodyField) {
    const matched = listOf(request.MatchedContentTypes as HostList<string>).map(String);
    const contentType = opBodyMediaType(bodyField, matched[0] || "application/json");
    lines.push(...opBodyLines(bodyArg, contentType, imports, spec));
  }
  if (result.accept !== "") spec.push(`accept=${pyString(result.accept)}`);
  if (opServerCount(op.Servers) > 0) spec.push(`servers=${opServerList(op.Servers, imports)}`);
  if (own) spec.push(`security=None if security is None else ${opSecurityAlternatives(own.Type, "security", imports)}`);
  const retries = opRetries(op, imports);
  if (retries.config !== "") spec.push(`retry_config=${retries.config}`);
  if (retries.codes !== "") spec.push(`retry_codes=${retries.codes}`);
  const timeout = opTimeout(op);
  if (timeout > 0) spec.push(`timeout_ms=${timeout}`);
  if (result.stream) spec.push("stream=True");
  if (urlPaged) spec.push("url=None if _at is None else _at.url");
  spec.push(`operation_id=${pyString(String(op.GetID ? op.GetID() : op.BaseOperation.ID))}`);
  lines.push(`        response = self._request(${sdks}.RequestSpec(${spec.join(", ")}), options)`);
  if (urlPaged) lines.push("        if _at is not None:", "            _at.sent = str(response.request.url)");
  lines.push(...result.lines);
  const pages = opRenderPages(op, method, args, result.type, base.Response, imports);
  if (pages !== "") lines.push("", pages);
  return lines.join("\n");
}

/** The statements that encode the body and the request-spec entries that send it. */
function opBodyLines(arg: OpArg, contentType: string, imports: PyImports, spec: string[]): string[] {
  const s = imports.lib("schemas");
  const enc = imports.lib("encodings");
  const t: any = arg.type;
  const kind = t ? String(t.Type) : "";
  const ct = contentType.toLowerCase();
  const v = arg.name;
  const absent = arg.optional ? `isinstance(${v}, ${s}.Unset)` : "";
  const lines: string[] = [];
  const guard = (expr: string) => {
    const conds = [absent, arg.nullable ? `${v} is None` : ""].filter((c) => c !== "");
    return conds.length === 0 ? expr : `None if ${conds.join(" or ")} else ${expr}`;
  };
  if (kind === "request-stream" || kind === "bytes" || /octet-stream/.test(ct) || /^(image|audio|video)\//.test(ct)) {
    lines.push(`        content = ${guard(kind === "string" ? `${v}.encode("utf-8")` : kind === "bytes" || kind === "request-stream" ? v : `${enc}.encode_json(${pyEncodeExpr(t, v, imports)})`)}`);
    spec.push("content=content", `content_type=${pyString(contentType)}`);
  } else if (/^multipart\//.test(ct)) {
    lines.push(`        data, files = ${enc}.encode_multipart((${guard(opMultipartFields(t, v, imports))}) or {})`);
    spec.push("data=data", "files=files");
  } else if (/x-www-form-urlencoded/.test(ct)) {
    const styled = formStyledFields(t).map((f) => `${pyString(f.name)}: (${pyString(f.style)}, ${f.explode ? "True" : "False"})`);
    const styles = styled.length > 0 ? `, {${styled.join(", ")}}` : "";
    lines.push(`        content = ${guard(`${enc}.encode_form_body(${pyEncodeExpr(t, v, imports)}${styles})`)}`);
    spec.push("content=content", `content_type=${pyString(contentType)}`);
  } else if (/json/.test(ct)) {
    const json = arg.nullable && !arg.optional ? `${enc}.encode_json(${pyEncodeExpr(t, v, imports)} if ${v} is not None else None)` : guard(`${enc}.encode_json(${pyEncodeExpr(t, v, imports)})`);
    lines.push(`        content = ${json}`);
    spec.push("content=content", `content_type=${pyString(contentType)}`);
  } else {
    const text = kind === "bytes" ? v : `${v}.encode("utf-8") if isinstance(${v}, str) else ${s}.dump_json(${pyEncodeExpr(t, v, imports)}).encode("utf-8")`;
    lines.push(`        content = ${guard(text)}`);
    spec.push("content=content", `content_type=${pyString(contentType)}`);
  }
  return lines;
}

/** The fields of a multipart body as a dict: files as (name, content[, type]) tuples. */
function opMultipartFields(t: any, value: string, imports: PyImports): string {
  if (!t || !t.Fields) return `${imports.lib("schemas")}.encode_any(${value})`;
  const entries: string[] = [];
  for (const x of pyFieldNames(t)) {
    const ft: any = x.field.Type;
    const access = `${value}.${x.name}`;
    let item: string;
    const fileName = ft && ft.Fields ? opSchemeProp(ft, "fileName") : null;
    const content = ft && ft.Fields ? opSchemeProp(ft, "content") : null;
    const kind = ft ? String(ft.Type) : "";
    if (fileName !== null && content !== null) {
      const typeProp = opSchemeProp(ft, "contentType");
      item = typeProp !== null
        ? `(${access}.${fileName}, ${access}.${content}, ${access}.${typeProp})`
        : `(${access}.${fileName}, ${access}.${content})`;
      if (x.field.Optional === true) item = `${access} if isinstance(${access}, ${imports.lib("schemas")}.Unset) else ${item}`;
    } else if (kind === "bytes" || kind === "request-stream") {
      item = access;
    } else {
      item = opEncodeArg(ft, access, x.field.Optional === true, x.field.Nullable === true, imports);
    }
    entries.push(`${pyString(x.key)}: ${item}`);
  }
  return `{${entries.join(", ")}}`;
}

interface OpResult {
  type: string;
  accept: string;
  stream: boolean;
  lines: string[];
}

/** The method's result type, its Accept header and the statements that decode or raise. */
function opResultType(response: any, imports: PyImports): OpResult {
  const sdks = imports.lib("sdks");
  const err = imports.lib("errors");
  const typing = imports.std("typing");
  const lines: string[] = [];
  const types: string[] = [];
  const accepts: string[] = [];
  let stream = false;
  let voidResult = false;
  for (const sub of listOf(response ? (response.Responses as HostList<any>) : null)) {
    const codes = listOf(sub.Code as HostList<string>).map(String);
    if (codes.length === 0) continue;
    const codeList = "[" + codes.map(pyString).join(", ") + "]";
    const contents = listOf(sub.Content as HostList<any>);
    const isError = sub.Error === true || codes.every((c) => /^[45]/.test(c) || c === "default");
    if (contents.length === 0) {
      if (isError) continue;
      voidResult = true;
      lines.push(`        if ${sdks}.match_response(response, ${codeList}):`, "            return None");
      continue;
    }
    for (const content of contents) {
      const ct = String(content.ContentType || "");
      const field: any = content.Content;
      const t: any = field ? field.Type : null;
      const method = String(content.SerializationMethod || "");
      if (ct !== "" && accepts.indexOf(ct) < 0) accepts.push(ct);
      const match = `${sdks}.match_response(response, ${codeList}, ${pyString(ct)})`;
      if (isError) {
        if (t && String(t.Type) === "error") lines.push(`        if ${match}:`, `            raise ${pyErrorFromResponseExpr(t, "response", imports)}`);
        continue;
      }
      const kind = t ? String(t.Type) : "";
      if (kind === "response-stream" || method === "binary" || /octet-stream/.test(ct)) {
        imports.std("httpx");
        types.push("_httpx.Response");
        stream = true;
        lines.push(`        if ${match}:`, "            return response");
      } else if (/json/i.test(ct) || method === "json") {
        let type = t ? pyTypeExpr(t, imports) : `${typing}.Any`;
        if (field && field.Nullable === true && !pyTypeHoldsNull(t)) type = `${typing}.Optional[${type}]`;
        types.push(type);
        lines.push(`        if ${match}:`);
        lines.push(`            body = ${sdks}.read_json(response)`);
        const decode = pyDecodeExpr(t, "body", "\"$\"", imports);
        lines.push(field && field.Nullable === true && !pyTypeHoldsNull(t) ? `            return None if body is None else ${decode}` : `            return ${decode}`);
      } else {
        types.push("str");
        lines.push(`        if ${match}:`, `            return ${sdks}.read_text(response)`);
      }
    }
  }
  lines.push(`        raise ${err}.SDKError("API error occurred", response)`);
  const unique = Array.from(new Set(types));
  if (voidResult) unique.push("None");
  const type = unique.length === 0 ? "None" : unique.length === 1 ? String(unique[0]) : `${typing}.Union[${unique.join(", ")}]`;
  return { type, accept: accepts.join(", "), stream, lines };
}

// ---- pagination

/** The next-URL output of an operation paged by URL ("links.next"), or null. */
function opURLPaging(op: any): string | null {
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  if (!pg || String(pg.Type || "") !== "url") return null;
  const next = String((pg.Outputs && pg.Outputs.NextURL) || "");
  return next === "" ? null : opDotted(next);
}

/** The twin of a URL-paged method that sends to a page's URL. */
function opAtMethod(method: string): string {
  return "_" + method + "_at";
}

/** The keywords that hand a method's own arguments on to another call. */
function opPassArgs(op: any, args: OpArg[]): string[] {
  const call = args.map((a) => `${a.name}=${a.name}`);
  if (opOwnSecurity(op)) call.push("security=security");
  call.push("options=options");
  return call;
}

/**
 * The page iterator of an operation paged by URL: the first page is the operation's request,
 * each next one the same request sent to the URL the page before names (resolved against that
 * page's URL, and on its origin), with the operation's headers, credentials and retries.
 */
function opRenderURLPages(op: any, method: string, args: OpArg[], resultType: string, imports: PyImports): string {
  const dotted = opURLPaging(op);
  if (dotted === null) return "";
  const pgm = imports.lib("pagination");
  const s = imports.lib("schemas");
  const typing = imports.std("typing");
  const lines: string[] = [];
  lines.push(`    def ${method}_pages(self, *, ${opSignature(op, imports).join(", ")}) -> ${typing}.Iterator[${resultType}]:`);
  lines.push(`        """The pages of \`${method}\`, each fetched from the URL the page before names, as the loop asks for them."""`);
  lines.push(`        at = ${pgm}.PageLocation()`);
  lines.push("        while True:");
  lines.push(`            page = self.${opAtMethod(method)}(at, ${opPassArgs(op, args).join(", ")})`);
  lines.push("            yield page");
  lines.push("            if at.sent is None:", "                return");
  lines.push(`            following = ${pgm}.next_url(${s}.encode_any(page), ${pyString(dotted)}, at.sent)`);
  lines.push("            if following is None:", "                return");
  lines.push(`            at = ${pgm}.PageLocation(following)`);
  return lines.join("\n");
}

function opDotted(path: string): string {
  return String(path || "").replace(/^\$\.?/, "").replace(/\[(\d+)\]/g, ".$1");
}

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

/**
 * The page iterator of a paginated operation: `<method>_pages` takes the method's keywords and
 * yields the pages, asking for the next page by offset, page number or cursor as the settings say.
 */
function opRenderPages(op: any, method: string, args: OpArg[], resultType: string, response: any, imports: PyImports): string {
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  if (!pg || resultType === "None") return "";
  if (String(pg.Type || "") === "url") return opRenderURLPages(op, method, args, resultType, imports);
  const kind = String(pg.Type || "");
  const inputs = listOf(pg.Inputs as HostList<any>).map((i: any) => ({
    name: String(i.Name || ""), where: String(i.In || ""), type: String(i.Type || ""),
  }));
  const find = (type: string): OpArg | undefined => {
    const input = inputs.find((i) => i.type === type && i.where !== "requestBody");
    if (!input) return undefined;
    return args.find((a) => !a.isBody && a.annotation && String(a.annotation.Name || pyJSONKey(a.field)) === input.name);
  };
  const outputs: any = pg.Outputs || {};
  const okType = opSuccessType(response);
  const pgm = imports.lib("pagination");
  const s = imports.lib("schemas");
  const typing = imports.std("typing");
  const json = okType ? pyEncodeExpr(okType, "page", imports) : "page";
  const body: string[] = [];
  let moving: OpArg | undefined;
  if (kind === "cursor") {
    moving = find("cursor");
    if (!moving || !outputs.NextCursor) return "";
    body.push(`            following = ${pgm}.next_cursor(${json}, ${pyString(opDotted(outputs.NextCursor))})`);
  } else if (kind === "offsetLimit") {
    moving = find("offset") || find("page");
    if (!moving || !outputs.Results) return "";
    const pageKind = find("offset") ? "offset" : "page";
    const limit = find("limit");
    const limitExpr = limit ? `None if isinstance(${limit.name}, ${s}.Unset) or ${limit.name} is None else int(${limit.name})` : "None";
    const numPages = outputs.NumPages ? `, ${pgm}.value_at_path(${json}, ${pyString(opDotted(outputs.NumPages))})` : "";
    body.push(`            current = ${pageKind === "page" ? 1 : 0} if isinstance(at, ${s}.Unset) or at is None else int(at)`);
    body.push(`            following = ${pgm}.next_offset(current, ${limitExpr}, ${pgm}.value_at_path(${json}, ${pyString(opDotted(outputs.Results))}), ${pyString(pageKind)}${numPages})`);
  } else {
    return "";
  }
  const call = args.map((a) => `${a.name}=${a === moving ? "at" : a.name}`);
  if (opOwnSecurity(op)) call.push("security=security");
  call.push("options=options");
  const lines: string[] = [];
  lines.push(`    def ${method}_pages(self, *, ${opSignature(op, imports).join(", ")}) -> ${typing}.Iterator[${resultType}]:`);
  lines.push(`        """The pages of \`${method}\`, fetched one after the other as the loop asks for them."""`);
  lines.push(`        at: ${typing}.Any = ${moving!.name}`);
  lines.push("        while True:");
  lines.push(`            page = self.${method}(${call.join(", ")})`);
  lines.push("            yield page");
  lines.push(...body);
  lines.push("            if following is None:", "                return", "            at = following");
  return lines.join("\n");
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

function opNumber(v: any): number | undefined {
  if (v === null || v === undefined) return undefined;
  const n = Number(v);
  return isFinite(n) ? n : undefined;
}

/** The operation's retry policy as a RetryConfig expression, and its status codes. */
function opRetries(op: any, imports: PyImports): { config: string; codes: string } {
  const r: any = op.Extensions && op.Extensions.Retries ? op.Extensions.Retries.Value : null;
  if (!r || typeof r !== "object") return { config: "", codes: "" };
  const ret = imports.lib("retries");
  const strategy = String(r.Strategy ?? "");
  if (r.Disabled === true) return { config: `${ret}.NO_RETRIES`, codes: "" };
  const codes = listOf(r.StatusCodes as HostList<string>).map((c) => String(c));
  const codeList = codes.length > 0 ? "[" + codes.map(pyString).join(", ") + "]" : "";
  if (strategy !== "backoff" && strategy !== "attempt-count-backoff") {
    // The default policy: backoff with the default timing on the listed codes.
    return r.DefaultApplied === true ? { config: `${ret}.RetryConfig()`, codes: codeList } : { config: "", codes: "" };
  }
  const args: string[] = ["strategy=\"backoff\""];
  const b: any = r.Backoff;
  if (b) {
    const parts: string[] = [];
    const pairs: [string, string, boolean][] = [["initial_interval", "InitialInterval", false], ["max_interval", "MaxInterval", false],
      ["exponent", "Exponent", true], ["max_elapsed_time", "MaxElapsedTime", false]];
    for (const [key, field, real] of pairs) {
      const n = opNumber(b[field]);
      if (n === undefined) continue;
      if (real) {
        const x = Math.round(n * 1e6) / 1e6;
        parts.push(`${key}=${Number.isInteger(x) ? x + ".0" : String(x)}`);
      } else {
        parts.push(`${key}=${Math.floor(n)}`);
      }
    }
    args.push(`backoff=${ret}.BackoffStrategy(${parts.join(", ")})`);
  }
  if (r.RetryConnectionErrors === true || r.RetryConnectionErrors === false) args.push(`retry_connection_errors=${r.RetryConnectionErrors ? "True" : "False"}`);
  const max = opNumber(r.MaxRetries);
  if (max !== undefined) args.push(`max_retries=${Math.floor(max)}`);
  return { config: `${ret}.RetryConfig(${args.join(", ")})`, codes: codeList };
}

function opTimeout(op: any): number {
  const v = opExtension(op, "x-vantorel-timeout");
  const n = typeof v === "number" ? v : Number(v);
  return isFinite(n) && n > 0 ? Math.floor(n) : 0;
}
