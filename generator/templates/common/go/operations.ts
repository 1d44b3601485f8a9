// The SDK of the module's root package: sdk.go (the SDK struct, its options and servers), one
// file per group of operations (a struct reached from its parent), and one method per operation
// that builds its request (path, query, header and cookie parameters in their styles, the body
// in its content type), sends it with the caller's context, and decodes the response of its
// status and content type into the operation's response struct, or returns the declared error
// or an *apierrors.APIError.
//
// Outside input reaches code only as string literals (`goString`), identifiers made by the
// sanitiser and the Go casing, and comments (`goComment`).

require("go/names.ts");
require("common/security.ts");

interface OpStruct {
  sdk: SDK;
  name: string;
  file: string;
  field: string; // the field of the parent struct ("" for the root)
  folder: string; // the folder of its package ("" for the root package)
  ctor: string; // the function that makes it from the configuration
  children: OpStruct[];
  ops: OpMethod[];
}

/** An operation's method on its struct and the name of its response struct. */
interface OpMethod {
  op: any;
  method: string;
  response: string;
}

var opStructsCache: OpStruct | null = null;
var opRootTaken: Set<string> | null = null;

function opMainSDK(): SDK | null {
  const tree: any = context.Global.AST;
  return tree && tree.MainSDK ? (tree.MainSDK as SDK) : null;
}

/** The exported names of the root package the runtime part declares. */
var opRootNames: string[] = [
  "New", "SDKOption", "WithServerURL", "WithServerIndex", "WithServer", "WithAcceptHeader", "WithClient", "WithTemplatedServerURL", "ServerList",
  "HTTPClient", "Option", "CallOptions", "WithOperationServerURL", "String", "Int64", "Float64", "Bool", "Pointer",
  "WithTimeout", "WithRetryConfig", "WithSecurity", "WithOperationTimeout", "WithOperationRetries",
];

/** The root package's taken names. */
function opTaken(): Set<string> {
  if (opRootTaken === null) opRootTaken = new Set<string>(opRootNames);
  return opRootTaken;
}

/** The name of the root SDK struct. */
function opSDKName(): string {
  const name = goPascal(gnText("SDKName", "SDK"), "SDK");
  return name;
}

function opStructs(): OpStruct | null {
  if (opStructsCache !== null) return opStructsCache;
  const main = opMainSDK();
  if (main === null) return null;
  const taken = opTaken();
  const rootName = goUnique(opSDKName(), taken);
  const files = new Set<string>(["sdk", "doc"]);
  const visit = (sdk: SDK, name: string, file: string, field: string, folder: string, ctor: string, depth: number): OpStruct => {
    const node: OpStruct = { sdk, name, file, field, folder, ctor, children: [], ops: [] };
    if (depth > 32) return node;
    const fields = new Set<string>();
    goList((sdk as any).SubSDKs as HostList<SDK>).forEach((child, i) => {
      const label = String((child as any).FieldName || (child.Type ? child.Type.Name : "") || "group");
      const childName = goUnique(goPascal(label, "Group"), taken);
      // A top-level group of a split SDK is a package of its own, made by an exported function.
      const own = depth === 0 && gnSplit();
      const childFolder = own ? gnGroupFolder(i) : folder;
      const childCtor = own ? goUnique("New" + childName, taken) : "new" + childName;
      const childFile = (childFolder !== "" ? childFolder + "/" : "") + goUnique(sanitizeFileName(childName), files) + ".go";
      const childField = goUnique(goPascal(label, "Group"), fields);
      node.children.push(visit(child, childName, childFile, childField, childFolder, childCtor, depth + 1));
    });
    return node;
  };
  const root = visit(main, rootName, "sdk.go", "", "", "new" + rootName, 0);
  // Methods and response names, in struct order, once every struct has its name.
  const walk = (node: OpStruct) => {
    const methods = new Set<string>(["sdkConfiguration"]);
    for (const child of node.children) methods.add(child.field);
    for (const op of goList((node.sdk as any).Operations as HostList<any>)) {
      const method = goUnique(goPascal(opMethodName(op), "Call"), methods);
      const response = goUnique(node === root ? method + "Response" : node.name + method + "Response", taken);
      node.ops.push({ op, method, response });
    }
    for (const child of node.children) walk(child);
  };
  walk(root);
  opStructsCache = root;
  return opStructsCache;
}

function opAllStructs(): OpStruct[] {
  const out: OpStruct[] = [];
  const walk = (c: OpStruct | null) => {
    if (c === null) return;
    out.push(c);
    for (const k of c.children) walk(k);
  };
  walk(opStructs());
  return out;
}

function opJobs(): TargetJob[] {
  const jobs: TargetJob[] = [{ ID: "sdk", FileName: "doc.go", Context: { kind: "doc" } }];
  const structs = opAllStructs();
  if (structs.length === 0) jobs.push({ ID: "sdk", FileName: "sdk.go", Context: { kind: "struct", index: -1 } });
  structs.forEach((c, i) => jobs.push({ ID: "sdk", FileName: c.file, Context: { kind: "struct", index: i } }));
  if (gnSplit()) {
    jobs.push({ ID: "sdk", FileName: opConfigFolder + "/config.go", Context: { kind: "config" } });
    gnGroups().forEach((g, i) => jobs.push({ ID: "sdk", FileName: gnGroupFolder(i) + "/doc.go", Context: { kind: "doc", group: i } }));
  }
  return jobs;
}

/** The package of a split SDK's configuration, which the root and the group packages share. */
var opConfigFolder: string = "internal/sdkconfig";

/** The folder of the package whose file is being rendered ("" for the root). */
var opFolder: string = "";

function opRunJob(job: TargetJob): void {
  let pkg = gnRootPackage();
  if (job.Context.kind === "doc") {
    const title = goCommentText(gnText("SDKName", "SDK")).replace(/\n/g, " ");
    if (job.Context.group !== undefined) {
      const g = gnGroups()[Number(job.Context.group)] as GnGroup;
      const name = opAllStructs().find((c) => c.folder === gnGroupFolder(Number(job.Context.group)))?.name ?? g.pkg;
      renderText(job.FileName, `// Package ${g.pkg} holds the ${name} operations of the Go SDK of ${title}.\npackage ${g.pkg}\n`);
      return;
    }
    renderText(job.FileName, `// Package ${pkg} is the Go SDK of ${title}.\npackage ${pkg}\n`);
    return;
  }
  const imports = goImports();
  if (job.Context.kind === "config") {
    opFolder = opConfigFolder;
    const body = opRenderConfig(imports);
    const head = imports.render(body);
    renderText(job.FileName, "// Package sdkconfig holds what the SDK's packages share: its configuration and the options of a call.\n" +
      "package sdkconfig\n\n" + (head !== "" ? head + "\n" : "") + body);
    return;
  }
  const index = Number(job.Context.index);
  const node = index >= 0 ? opAllStructs()[index] : undefined;
  opFolder = node ? node.folder : "";
  if (opFolder !== "") pkg = opFolder.split("/").pop() as string;
  const body = opRenderStruct(index, imports);
  const head = imports.render(body);
  renderText(job.FileName, `package ${pkg}\n\n` + (head !== "" ? head + "\n" : "") +
    "// #region imports\n// #endregion imports\n\n" + body);
}

/** The name of a member of the configuration: exported when the group packages share it. */
function opMember(name: string): string {
  if (!gnSplit()) return name;
  switch (name) {
    case "serverURL": return "BaseURL";
    case "applySecurity": return "ApplySecurity";
    case "tokens": return "Tokens";
    default: return name.charAt(0).toUpperCase() + name.slice(1);
  }
}

/** The names of the call options' types and of the next-page option as seen from the package
 *  being rendered. */
function opCallNames(imports: GoImports): { option: string; callOptions: string; withURL: string; config: string } {
  if (!gnSplit()) return { option: "Option", callOptions: "CallOptions", withURL: "withURL", config: "sdkConfiguration" };
  const cfg = gnUseFolder(imports, opConfigFolder);
  if (opFolder === "") return { option: "Option", callOptions: "CallOptions", withURL: cfg + ".WithURL", config: "sdkConfiguration" };
  return { option: cfg + ".Option", callOptions: cfg + ".CallOptions", withURL: cfg + ".WithURL", config: cfg + ".Configuration" };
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

/** The document's servers: id, URL template and variables (default, closed values). */
function opServers(servers: any): OpServer[] {
  const out: OpServer[] = [];
  if (!servers) return out;
  for (const s of goList(servers.Servers as HostList<any>)) {
    const variables: OpServer["variables"] = [];
    for (const v of goList(s.Variables as HostList<any>)) {
      const e: any = v.Type && v.Type.Enum ? v.Type.Enum : null;
      const values = e ? goList(e.Values as HostList<string>).map(String) : [];
      variables.push({ name: String(v.Name), def: String(v.Default ?? ""), values });
    }
    out.push({ id: String(s.ID || ""), url: String(s.URL || ""), variables });
  }
  return out;
}

/** The id servers are picked by by default: the list's first id ("" when they have none). */
function opDefaultServerID(servers: any): string {
  if (!servers) return "";
  const d = String(servers.Default || "");
  if (d !== "") return d;
  const first = opServers(servers).find((s) => s.id !== "");
  return first ? first.id : "";
}

/** The options of the server variables: one per variable name, with its Go option name. */
var opVariableOptionsCache: Array<{ name: string; option: string; values: string[]; def: string }> | null = null;

function opVariableOptions(): Array<{ name: string; option: string; values: string[]; def: string }> {
  if (opVariableOptionsCache !== null) return opVariableOptionsCache;
  const main = opMainSDK();
  const out: Array<{ name: string; option: string; values: string[]; def: string }> = [];
  const seen = new Set<string>();
  for (const s of main ? opServers((main as any).Servers) : []) {
    for (const v of s.variables) {
      if (seen.has(v.name)) continue;
      seen.add(v.name);
      out.push({ name: v.name, option: goUnique("With" + goPascal(v.name, "Variable"), opTaken()), values: v.values, def: v.def });
    }
  }
  opVariableOptionsCache = out;
  return out;
}

interface OpGlobal {
  name: string;      // the field's name in the AST
  paramType: string; // "queryParam", "header", "pathParam"
  option: string;    // the SDK option that sets it
  field: string;     // its field of sdkConfiguration
  type: any;         // its type
}

var opGlobalsCache: OpGlobal[] | null = null;

/** The document's global parameters: an SDK option each, which every operation with a parameter
 *  of the same name and place uses when its own is not given. */
function opGlobals(): OpGlobal[] {
  if (opGlobalsCache !== null) return opGlobalsCache;
  const out: OpGlobal[] = [];
  const main: any = opMainSDK();
  const t: any = main ? main.Globals : null;
  if (t && t.Fields) {
    const fields = new Set<string>();
    for (const x of gnFields(t)) {
      const a = opParamAnnotation(x.field);
      if (a === null || opParamWhere(String(a.ParamType)) === "") continue;
      out.push({
        name: String(x.field.Name), paramType: String(a.ParamType), option: goUnique("With" + x.name, opTaken()),
        field: goUnique(opMember("global") + x.name, fields), type: x.field.Type,
      });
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

/** The constants of the server ids, one per id. */
var opServerIDConstsCache: Array<{ id: string; name: string; url: string }> | null = null;

function opServerIDConsts(): Array<{ id: string; name: string; url: string }> {
  if (opServerIDConstsCache !== null) return opServerIDConstsCache;
  const main = opMainSDK();
  const out: Array<{ id: string; name: string; url: string }> = [];
  const seen = new Set<string>();
  for (const s of main ? opServers((main as any).Servers) : []) {
    if (s.id === "" || seen.has(s.id)) continue;
    seen.add(s.id);
    out.push({ id: s.id, name: goUnique("Server" + goPascal(s.id, "Server"), opTaken()), url: opServerURL(s) });
  }
  opServerIDConstsCache = out;
  return out;
}

/** A server URL with its variables' defaults filled in. */
function opServerURL(s: { url: string; variables: Array<{ name: string; def: string }> }): string {
  let url = s.url;
  for (const v of s.variables) url = url.split("{" + v.name + "}").join(v.def);
  return url;
}

// ---- the structs

function opRenderStruct(index: number, imports: GoImports): string {
  const structs = opAllStructs();
  const node = index >= 0 ? structs[index] : undefined;
  const name = node ? node.name : opSDKName();
  const isRoot = !node || node.field === "";
  const lines: string[] = [];
  if (isRoot) lines.push(opRenderRootRuntime(name, imports));
  const doc = node ? goDocComment((node.sdk as any).Comments, "", name) : "";
  lines.push((doc !== "" ? doc : `// ${name} holds the operations${isRoot ? " of the API" : ""}.\n`) + `type ${name} struct {`);
  const folder = node ? node.folder : "";
  const qualify = (child: OpStruct, n: string) => (child.folder === folder ? n : gnUseFolder(imports, child.folder) + "." + n);
  for (const child of node ? node.children : []) {
    const cdoc = goDocComment((child.sdk as any).Comments, "\t");
    lines.push(cdoc + `\t${child.field} *${qualify(child, child.name)}`);
  }
  const config = opCallNames(imports).config;
  lines.push("", `\tsdkConfiguration *${config}`, "}", "");
  if (node && node.ctor.startsWith("New")) lines.push(`// ${node.ctor} makes the ${name} operations of the SDK's configuration.`);
  lines.push(`func ${node ? node.ctor : "new" + name}(config *${config}) *${name} {`);
  lines.push(`\treturn &${name}{`);
  for (const child of node ? node.children : []) lines.push(`\t\t${child.field}: ${qualify(child, child.ctor)}(config),`);
  lines.push("\t\tsdkConfiguration: config,");
  lines.push("\t}", "}", "");
  if (isRoot) lines.push(opRenderNew(name, imports));
  for (const m of node ? node.ops : []) lines.push(opRenderMethod(m.op, name, m.method, m.response, imports));
  lines.push("// #region sdk-body", "// #endregion sdk-body", "");
  return lines.join("\n");
}

function opMethodName(op: any): string {
  const override = op.Extensions && op.Extensions.MethodNameOverride ? String(op.Extensions.MethodNameOverride) : "";
  if (override !== "") return override;
  return String(op.GetID ? op.GetID() : op.BaseOperation.ID);
}

/** The configuration, the options and the servers of the SDK (the root file). */
function opRenderRootRuntime(name: string, imports: GoImports): string {
  const utils = gnUseFolder(imports, "internal/utils");
  const retry = gnUseFolder(imports, "retry");
  const time = imports.use("time");
  const ctxPkg = imports.use("context");
  const http = imports.use("net/http");
  const main = opMainSDK();
  const servers = main ? opServers((main as any).Servers) : [];
  const sec: any = main ? (main as any).Security : null;
  const secType = sec && sec.Type ? gnTypeExpr(sec.Type, imports, "") : "";
  const out: string[] = [];
  out.push("// ServerList holds the servers of the API, their variables at their defaults; WithServerIndex");
  out.push("// picks one.");
  out.push("var ServerList = []string{");
  for (const s of servers) out.push(`\t${goString(opServerURL(s))},`);
  out.push("}", "");
  const ids = opServerIDConsts();
  if (ids.length > 0) {
    out.push("// The ids of the servers; WithServer picks one.");
    out.push("const (");
    for (const c of ids) out.push(`\t// ${c.name} is ${goCommentText(c.url).replace(/\n/g, " ")}`, `\t${c.name} = ${goString(c.id)}`);
    out.push(")", "");
  }
  if (gnSplit()) {
    const cfg = gnUseFolder(imports, opConfigFolder);
    out.push("// HTTPClient sends the SDK's requests; *http.Client is one.");
    out.push(`type HTTPClient = ${utils}.HTTPClient`, "");
    out.push(`type sdkConfiguration = ${cfg}.Configuration`, "");
  } else {
    out.push(...opConfigLines("sdkConfiguration", imports));
  }
  out.push(`// SDKOption sets an option of the SDK in New.`);
  out.push(`type SDKOption func(*sdkConfiguration)`, "");
  const option = (doc: string, fn: string, arg: string, set: string) => {
    out.push(doc, `func ${fn}(${arg}) SDKOption {`, "\treturn func(c *sdkConfiguration) {", `\t\t${set}`, "\t}", "}", "");
  };
  option("// WithServerURL sends every request to this server instead of the API's own.", "WithServerURL", "serverURL string", "c.ServerURL = serverURL");
  out.push("// WithServerIndex picks a server of ServerList.", "func WithServerIndex(index int) SDKOption {",
    "\treturn func(c *sdkConfiguration) {", "\t\tc.ServerIndex = index", `\t\tc.Server = ""`, "\t}", "}", "");
  if (ids.length > 0) {
    option(`// WithServer picks the server with the id (${ids.map((c) => c.name).join(", ")}).`, "WithServer", "id string", "c.Server = id");
  }
  for (const v of opVariableOptions()) {
    const values = v.values.length > 0 ? "one of " + v.values.join(", ") + ", " : "";
    const doc = goComment(`${v.option} sets the server variable ${v.name} (${values}by default ${v.def === "" ? "empty" : v.def}).`);
    option(doc.replace(/\n$/, ""), v.option, "value string", `c.ServerVariables[${goString(v.name)}] = value`);
  }
  option("// WithClient sends the requests through this client instead of http.DefaultClient.", "WithClient", "client HTTPClient", "c.Client = client");
  option("// WithTimeout bounds every call (a context's earlier deadline still ends it sooner).", "WithTimeout", `timeout ${time}.Duration`, "c.Timeout = timeout");
  option("// WithRetryConfig retries the calls whose operations have no policy of their own.", "WithRetryConfig", `config ${retry}.Config`, "c.Retries = &config");
  if (secType !== "") option("// WithSecurity sets the credentials of every call.", "WithSecurity", `security ${secType}`, "c.Security = &security");
  for (const g of opGlobals()) {
    const base = gnTypeExpr(g.type, imports, "");
    const where = opParamWhere(g.paramType);
    const doc = goComment(`${g.option} sets the ${where} parameter ${g.name} of every operation that takes it and is not given its own.`);
    option(doc.replace(/\n$/, ""), g.option, `value ${base}`, `c.${g.field} = ${gnHasNil(g.type) ? "value" : "&value"}`);
  }
  if (gnSplit()) {
    const cfg = gnUseFolder(imports, opConfigFolder);
    out.push("// Option sets an option of one call.");
    out.push(`type Option = ${cfg}.Option`, "");
    out.push("// CallOptions are the options of one call.");
    out.push(`type CallOptions = ${cfg}.CallOptions`, "");
  } else {
    out.push(...opCallOptionLines(imports));
  }
  const callOption = (doc: string, fn: string, arg: string, set: string) => {
    out.push(doc, `func ${fn}(${arg}) Option {`, "\treturn func(o *CallOptions) {", `\t\t${set}`, "\t}", "}", "");
  };
  callOption("// WithOperationServerURL sends this call to the server instead of the SDK's.", "WithOperationServerURL", "serverURL string", "o.ServerURL = serverURL");
  callOption("// WithOperationTimeout bounds this call.", "WithOperationTimeout", `timeout ${time}.Duration`, "o.Timeout = &timeout");
  callOption("// WithOperationRetries sets the retry policy of this call.", "WithOperationRetries", `config ${retry}.Config`, "o.Retries = &config");
  callOption("// WithAcceptHeader asks for the response in this content type, one of those the operation\n// may answer with (its response struct has a field for each).", "WithAcceptHeader", "contentType string", "o.AcceptHeader = contentType");
  if (!gnSplit()) callOption("", "withURL", "u string", "o.URL = u");
  out.push("// Pointer returns a pointer to the value, for optional fields.");
  out.push("func Pointer[T any](v T) *T {", "\treturn &v", "}", "");
  out.push("// String returns a pointer to the text, for optional fields.");
  out.push("func String(s string) *string {", "\treturn &s", "}", "");
  out.push("// Int64 returns a pointer to the number, for optional fields.");
  out.push("func Int64(i int64) *int64 {", "\treturn &i", "}", "");
  out.push("// Float64 returns a pointer to the number, for optional fields.");
  out.push("func Float64(f float64) *float64 {", "\treturn &f", "}", "");
  out.push("// Bool returns a pointer to the value, for optional fields.");
  out.push("func Bool(b bool) *bool {", "\treturn &b", "}", "");
  return out.join("\n");
}

/** The configuration's struct (named `name`), the server templates it picks from and its
 *  methods: in the root file, or in the shared configuration package of a split SDK. */
function opConfigLines(name: string, imports: GoImports): string[] {
  const utils = gnUseFolder(imports, "internal/utils");
  const retry = gnUseFolder(imports, "retry");
  const time = imports.use("time");
  const ctxPkg = imports.use("context");
  const http = imports.use("net/http");
  const main = opMainSDK();
  const servers = main ? opServers((main as any).Servers) : [];
  const sec: any = main ? (main as any).Security : null;
  const secType = sec && sec.Type ? gnTypeExpr(sec.Type, imports, opFolder) : "";
  const out: string[] = [];
  out.push(`var serverTemplates = []${utils}.Server{`);
  for (const s of servers) {
    const vars = s.variables.map((v) => `{Name: ${goString(v.name)}, Default: ${goString(v.def)}` +
      (v.values.length > 0 ? `, Enum: []string{${v.values.map(goString).join(", ")}}` : "") + "}");
    out.push(`\t{ID: ${goString(s.id)}, URL: ${goString(s.url)}` + (vars.length > 0 ? `, Variables: []${utils}.ServerVariable{${vars.join(", ")}}` : "") + "},");
  }
  out.push("}", "");
  if (!gnSplit()) {
    out.push("// HTTPClient sends the SDK's requests; *http.Client is one.");
    out.push(`type HTTPClient = ${utils}.HTTPClient`, "");
  } else {
    out.push("// Configuration is the SDK's configuration, which New makes from its options.");
  }
  out.push(`type ${name} struct {`);
  out.push(`\tClient      ${gnSplit() ? utils + ".HTTPClient" : "HTTPClient"}`);
  out.push("\tServerURL   string");
  out.push("\tServerIndex int");
  out.push("\tServer      string");
  out.push("\tServerVariables map[string]string");
  out.push(`\tTimeout     ${time}.Duration`);
  out.push(`\tRetries     *${retry}.Config`);
  if (secType !== "") out.push(`\tSecurity    *${secType}`);
  out.push(`\t${opMember("tokens")}      *${utils}.TokenCache`);
  for (const g of opGlobals()) {
    const base = gnTypeExpr(g.type, imports, "");
    out.push(`\t${g.field} ${gnHasNil(g.type) ? base : "*" + base}`);
  }
  out.push("}", "");
  out.push(`// ${opMember("serverURL")} is the URL of the server the options pick, its variables filled in.`);
  out.push(`func (c *${name}) ${opMember("serverURL")}() (string, error) {`);
  out.push(`\tif c.ServerURL != "" {`, "\t\treturn c.ServerURL, nil", "\t}");
  out.push(`\tserver, err := ${utils}.PickServer(serverTemplates, c.Server, c.ServerIndex)`);
  out.push("\tif err != nil {", `\t\treturn "", err`, "\t}");
  out.push(`\treturn ${utils}.ServerURL(server, c.ServerVariables)`, "}", "");
  if (secType !== "") {
    if (gnSplit()) out.push(`// ApplySecurity sets the SDK's credentials on a request.`);
    out.push(`func (c *${name}) ${opMember("applySecurity")}(ctx ${ctxPkg}.Context, req *${http}.Request) error {`);
    out.push("\tif c.Security == nil {", "\t\treturn nil", "\t}");
    out.push(`\treturn ${utils}.ApplySecurity(ctx, req, ${opSecurityAlternatives(sec.Type, "c.Security", imports)}, c.${opMember("tokens")}, c.Client)`);
    out.push("}", "");
  }
  return out;
}

/** The types of a call's options (and the option of a next page's URL). */
function opCallOptionLines(imports: GoImports): string[] {
  const retry = gnUseFolder(imports, "retry");
  const time = imports.use("time");
  const out: string[] = [];
  out.push("// Option sets an option of one call.");
  out.push("type Option func(*CallOptions)", "");
  out.push("// CallOptions are the options of one call.");
  out.push("type CallOptions struct {");
  out.push("\tServerURL string");
  out.push(`\tTimeout   *${time}.Duration`);
  out.push(`\tRetries   *${retry}.Config`);
  out.push("\t// AcceptHeader asks for one of the content types an operation may answer with.");
  out.push("\tAcceptHeader string");
  out.push("\t// URL is the whole URL of a next page.");
  out.push("\tURL string");
  out.push("}", "");
  return out;
}

/** The shared configuration package of a split SDK. */
function opRenderConfig(imports: GoImports): string {
  const out = opConfigLines("Configuration", imports);
  out.push(...opCallOptionLines(imports));
  out.push("// WithURL sends a call to the whole URL of a next page.");
  out.push("func WithURL(u string) Option {", "\treturn func(o *CallOptions) {", "\t\to.URL = u", "\t}", "}", "");
  return out.join("\n");
}

function opRenderNew(name: string, imports: GoImports): string {
  const http = imports.use("net/http");
  const main = opMainSDK();
  return [
    `// New makes the SDK with the options.`,
    `func New(opts ...SDKOption) *${name} {`,
    `\tconfig := &sdkConfiguration{Client: ${http}.DefaultClient, Server: ${goString(opDefaultServerID(main ? (main as any).Servers : null))}, ServerVariables: map[string]string{}, ${opMember("tokens")}: ${gnUseFolder(imports, "internal/utils")}.NewTokenCache()}`,
    "\tfor _, opt := range opts {",
    "\t\topt(config)",
    "\t}",
    `\treturn new${name}(config)`,
    "}",
    "",
  ].join("\n");
}

// ---- one operation

interface OpParam {
  where: string;
  wire: string;
  value: string;
  style: string;
  explode: boolean;
  reserved: boolean;
}

function opAnnotation(f: any, test: (a: any) => boolean): any {
  for (const a of goList(f && f.Annotations ? (f.Annotations as HostList<any>) : null)) {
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
    (!reqType.Fields || goList(reqType.Fields).every((f: any) => opParamAnnotation(f) === null)));
  const optional = reqField.Optional === true || (bodyOnly && request.IsRequestBodyRequired !== true);
  return { type: reqType, bodyOnly, optional };
}

/** A response's body kinds: how each success content is read into the response struct. */
interface OpContent {
  codes: string[];
  contentType: string;
  kind: string; // "json", "stream", "text"
  field: string;
  type: string; // Go type of the field
  pointer: boolean;
}

/** A `*string` expression for a field of a credentials struct reached by `value` (a pointer). */
function opStringPtr(f: GnField, value: string, imports: GoImports): string {
  const t: any = f.field.Type;
  const kind = t ? String(t.Type) : "string";
  const access = `${value}.${f.name}`;
  if (kind !== "string") return `${gnUseFolder(imports, "internal/utils")}.TextOf(${access})`;
  if (f.field.Optional === true && f.field.Nullable === true) return `${gnUseFolder(imports, "internal/utils")}.TextOf(${access})`;
  if (f.field.Optional === true || f.field.Nullable === true) return access;
  return `&${access}`;
}

function opSecurityAnnotation(f: any): any {
  return opAnnotation(f, (a) => a.SecType !== undefined && (a.SecType !== "" || a.Option === true || a.FieldName !== undefined));
}

/** The `utils.SecurityInput` literal of the scheme field `f` of the credentials at `value`. */
function opSecurityInput(f: GnField, value: string, imports: GoImports): string {
  const utils = gnUseFolder(imports, "internal/utils");
  const a = opSecurityAnnotation(f.field);
  const kind = a ? String(a.SecType || "") : "";
  const sub = a ? String(a.SubType || "") : "";
  const t: any = f.field.Type;
  const inner = (name: string): string => {
    if (!t || !t.Fields) return "nil";
    for (const x of gnFields(t)) {
      if (String(x.key).toLowerCase() === name.toLowerCase()) {
        const holder = f.field.Optional === true || f.field.Nullable === true ? `${value}.${f.name}` : `(&${value}.${f.name})`;
        return opStringPtr(x, holder, imports);
      }
    }
    return "nil";
  };
  const guard = (expr: string) => f.field.Optional === true || f.field.Nullable === true
    ? `${utils}.Guard(${value}.${f.name} != nil, func() *string { return ${expr} })`
    : expr;
  if (kind === "apiKey") {
    const where = sub === "query" || sub === "cookie" ? sub : "header";
    return `{Kind: "apiKey", In: ${goString(where)}, Name: ${goString(String(a.FieldName || f.field.OriginalName || f.field.Name))}, Value: ${opStringPtr(f, value, imports)}}`;
  }
  if (kind === "http" && sub === "basic") {
    return `{Kind: "http:basic", Username: ${guard(inner("username"))}, Password: ${guard(inner("password"))}}`;
  }
  if (kind === "oauth2" && sub === "client_credentials") {
    let tokenURL = '""';
    if (t && t.Fields) {
      for (const x of gnFields(t)) {
        if (String(x.key).toLowerCase() !== "tokenurl") continue;
        const fallback = x.field.Default ? String(opPlain(x.field.Default) ?? "") : "";
        tokenURL = `${utils}.TextOr(${guard(inner("tokenURL"))}, ${goString(fallback)})`;
      }
    }
    return `{Kind: "oauth2:client_credentials", ClientID: ${guard(inner("clientID"))}, ClientSecret: ${guard(inner("clientSecret"))}, TokenURL: ${tokenURL}}`;
  }
  const k = kind === "oauth2" || kind === "openIdConnect" ? "oauth2" : "http:bearer";
  return `{Kind: ${goString(k)}, Value: ${opStringPtr(f, value, imports)}}`;
}

/** The alternatives of a credentials type over `value` (a pointer to it), as a Go expression. */
function opSecurityAlternatives(t: any, value: string, imports: GoImports): string {
  const utils = gnUseFolder(imports, "internal/utils");
  if (!t || !t.Fields) return "nil";
  const alternatives: string[] = [];
  const loose: GnField[] = [];
  for (const x of gnFields(t)) {
    const a = opSecurityAnnotation(x.field);
    const inner: any = x.field.Type;
    if (a && a.Option === true && inner && inner.Fields) {
      const holder = `${value}.${x.name}`;
      const pointer = x.field.Optional === true || x.field.Nullable === true || gnHasNil(inner);
      const schemes = gnFields(inner).filter((y) => opSecurityAnnotation(y.field) !== null);
      const parts = opSchemeInputs(schemes, pointer ? holder : `(&${holder})`, imports);
      if (pointer) alternatives.push(`${utils}.Alternative(${holder} != nil, func() []${utils}.SecurityInput { return []${utils}.SecurityInput{${parts.join(", ")}} })`);
      else alternatives.push(`{${parts.join(", ")}}`);
    } else if (a) {
      loose.push(x);
    }
  }
  for (const input of opSchemeInputs(loose, value, imports)) alternatives.push(`{${input}}`);
  return `[][]${utils}.SecurityInput{${alternatives.join(", ")}}`;
}

/**
 * The `utils.SecurityInput` literals of the scheme fields `fields` of the credentials at `value`
 * (a pointer), one per scheme. The parts of an HTTP basic or OAuth2 client-credentials scheme
 * may stand as fields of their own (the scheme's only fields in an option); they make one input.
 */
function opSchemeInputs(fields: GnField[], value: string, imports: GoImports): string[] {
  const out: string[] = [];
  const parts = new Map<string, SchemeParts>();
  for (const y of fields) {
    const hit = schemeFieldPart(opSecurityAnnotation(y.field), y.field.Type, String(y.key), parts, out);
    if (hit === null) {
      out.push(opSecurityInput(y, value, imports));
      continue;
    }
    if (hit.part !== "scopes") hit.entry.values[hit.part] = opStringPtr(y, value, imports);
  }
  return out.map((item) => {
    if (!item.startsWith("$scheme:")) return item;
    const entry = parts.get(item.slice("$scheme:".length));
    if (entry === undefined) return "";
    const v = (k: string) => entry.values[k] ?? "nil";
    if (entry.kind === "basic") return `{Kind: "http:basic", Username: ${v("username")}, Password: ${v("password")}}`;
    const tokenURL = `${gnUseFolder(imports, "internal/utils")}.TextOr(${v("tokenURL")}, "")`;
    return `{Kind: "oauth2:client_credentials", ClientID: ${v("clientID")}, ClientSecret: ${v("clientSecret")}, TokenURL: ${tokenURL}}`;
  }).filter((x) => x !== "");
}

/** The retry policy of an operation as a *retry.Config literal ("" for the SDK's) and its codes;
 *  `fallback` is set for the built-in default policy, which the SDK's WithRetryConfig replaces. */
function opRetries(op: any, imports: GoImports): { config: string; codes: string[]; fallback?: boolean } {
  const r: any = op.Extensions && op.Extensions.Retries ? op.Extensions.Retries.Value : null;
  if (!r || typeof r !== "object") return { config: "", codes: [] };
  const retry = gnUseFolder(imports, "retry");
  if (r.Disabled === true) return { config: `${retry}.None()`, codes: [] };
  const strategy = String(r.Strategy ?? "");
  if (strategy === "" && r.DefaultApplied === true) {
    const codes = goList(r.StatusCodes as HostList<string>).map(String);
    return { config: `&${retry}.Config{Strategy: "backoff", RetryConnectionErrors: true}`, codes, fallback: true };
  }
  if (strategy !== "backoff" && strategy !== "attempt-count-backoff") return { config: "", codes: [] };
  const parts: string[] = [`Strategy: "backoff"`];
  const b: any = r.Backoff;
  if (b) {
    const fields: string[] = [];
    const num = (v: any) => (v === null || v === undefined || !isFinite(Number(v)) ? undefined : Number(v));
    for (const [key, field] of [["InitialInterval", "InitialInterval"], ["MaxInterval", "MaxInterval"], ["MaxElapsedTime", "MaxElapsedTime"]]) {
      const n = num(b[field]);
      if (n !== undefined && n > 0) fields.push(`${key}: ${Math.floor(n)}`);
    }
    const e = num(b.Exponent);
    if (e !== undefined && e > 0) fields.push(`Exponent: ${Math.round(e * 1e6) / 1e6}`);
    parts.push(`Backoff: &${retry}.BackoffStrategy{${fields.join(", ")}}`);
  }
  parts.push(`RetryConnectionErrors: ${r.RetryConnectionErrors === false ? "false" : "true"}`);
  const max = Number(r.MaxRetries);
  if (r.MaxRetries !== null && r.MaxRetries !== undefined && isFinite(max) && max > 0) parts.push(`MaxRetries: ${Math.floor(max)}`);
  const codes = goList(r.StatusCodes as HostList<string>).map(String);
  return { config: `&${retry}.Config{${parts.join(", ")}}`, codes };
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

/** A JSONPath of the pagination settings ("$.data.next") as a dotted path ("data.next"). */
function opDotted(path: string): string {
  return String(path || "").replace(/^\$\.?/, "").replace(/\[(\d+)\]/g, ".$1");
}

function opRenderMethod(op: any, owner: string, method: string, responseName: string, imports: GoImports): string {
  const base = op.BaseOperation;
  const request: any = base.Request;
  const bodyField: any = request ? request.RequestBody : null;
  const utils = gnUseFolder(imports, "internal/utils");
  const retryPkg = gnUseFolder(imports, "retry");
  const ctxPkg = imports.use("context");
  const http = imports.use("net/http");
  const url = imports.use("net/url");
  const lines: string[] = [];
  const params: OpParam[] = [];
  const requestFields = new Map<string, GnField>();
  let bodyExpr = "";
  let bodyType: any = null;
  let requestArg = "";
  let requestPassed = "";
  const shape = opRequestShape(op);
  if (shape) {
    let type = gnTypeExpr(shape.type, imports, opFolder);
    const nil = gnHasNil(shape.type);
    if (shape.optional && !nil) type = "*" + type;
    requestArg = `, request ${type}`;
    requestPassed = ", request";
    if (shape.bodyOnly) {
      bodyExpr = "request";
      bodyType = shape.type;
    } else {
      for (const x of gnFields(shape.type)) {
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
        const value = global === null ? access : `${utils}.FirstSet(${access}, s.sdkConfiguration.${global.field})`;
        params.push({ where, wire, value, style: String(a.Style || ""), explode: a.Explode === true, reserved: a.AllowReserved === true });
      }
    }
  }
  const opSecurity: any = op.Security;
  const ownSecurity = opSecurity && opSecurity.Type && !(op.GlobalSecurity && opSecurity.Type === op.GlobalSecurity.Type);
  let securityArg = "";
  let securityPassed = "";
  if (ownSecurity) {
    securityArg = `, security ${gnTypeExpr(opSecurity.Type, imports, opFolder)}`;
    securityPassed = ", security";
  }
  const contents = opContents(base.Response, imports);
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  const paging = opPaging(pg, shape, requestFields, contents);
  // The response struct.
  lines.push(`// ${responseName} is the response of ${owner}.${method}.`);
  lines.push(`type ${responseName} struct {`);
  lines.push("\t// StatusCode is the HTTP status of the response.");
  lines.push("\tStatusCode int");
  lines.push("\t// ContentType is the media type of the response's body.");
  lines.push("\tContentType string");
  lines.push("\t// RawResponse is the response as received (its body read, unless it is a stream).");
  lines.push(`\tRawResponse *${http}.Response`);
  const seenFields = new Set<string>();
  for (const c of contents) {
    if (seenFields.has(c.field)) continue;
    seenFields.add(c.field);
    lines.push(`\t${c.field} ${c.type}`);
  }
  if (paging !== null) lines.push("", `\tnext func() (*${responseName}, error)`);
  lines.push("}", "");
  if (paging !== null) {
    lines.push("// Next fetches the next page with the same request; nil (and no error) after the last page.");
    lines.push(`func (r *${responseName}) Next() (*${responseName}, error) {`);
    lines.push("\tif r == nil || r.next == nil {", "\t\treturn nil, nil", "\t}", "\treturn r.next()", "}", "");
  }

  const doc = goDocComment(op.Comments, "", method);
  const call = opCallNames(imports);
  lines.push(doc + `func (s *${owner}) ${method}(ctx ${ctxPkg}.Context${requestArg}${securityArg}, opts ...${call.option}) (*${responseName}, error) {`);
  lines.push(`\to := ${call.callOptions}{}`);
  lines.push("\tfor _, opt := range opts {", "\t\topt(&o)", "\t}");
  const ownServers = opServers(op.Servers);
  if (ownServers.length > 0) {
    lines.push(`\tbaseURL := ${goString(opServerURL(ownServers[0] as any))}`);
    lines.push(`\tif s.sdkConfiguration.ServerURL != "" {`, "\t\tbaseURL = s.sdkConfiguration.ServerURL", "\t}");
    lines.push(`\tif o.ServerURL != "" {`, "\t\tbaseURL = o.ServerURL", "\t}");
  } else {
    lines.push(`\tbaseURL, err := s.sdkConfiguration.${opMember("serverURL")}()`);
    lines.push(`\tif o.ServerURL != "" {`, "\t\tbaseURL, err = o.ServerURL, nil", "\t}");
    lines.push("\tif err != nil {", "\t\treturn nil, err", "\t}");
  }
  const timeout = opTimeout(op);
  const time = imports.use("time");
  lines.push(`\ttimeout := ${timeout > 0 ? `${timeout} * ${time}.Millisecond` : "s.sdkConfiguration.Timeout"}`);
  lines.push("\tif o.Timeout != nil {", "\t\ttimeout = *o.Timeout", "\t}");
  lines.push(`\treqCtx, cancel := ${utils}.WithTimeout(ctx, timeout)`);
  lines.push("\tkeep := false");
  lines.push("\tdefer func() {", "\t\tif !keep {", "\t\t\tcancel()", "\t\t}", "\t}()");
  if (shape && shape.optional && !gnHasNil(shape.type) && !shape.bodyOnly) {
    lines.push("\tif request == nil {");
    lines.push(`\t\trequest = new(${gnTypeExpr(shape.type, imports, opFolder)})`);
    lines.push("\t}");
  }
  const path = String(op.Path || "/");
  const pathParams = params.filter((p) => p.where === "path");
  const param = (p: OpParam) => `${utils}.Param{Name: ${goString(p.wire)}, Value: ${p.value}, Style: ${goString(p.style)}, Explode: ${p.explode}}`;
  if (pathParams.length > 0) {
    lines.push(`\tpath := ${utils}.BuildPath(${goString(path)}, []${utils}.Param{`);
    for (const p of pathParams) lines.push(`\t\t${param(p)},`);
    lines.push("\t})");
  } else {
    lines.push(`\tpath := ${goString(path)}`);
  }
  lines.push(`\tquery := ${url}.Values{}`);
  for (const p of params.filter((p) => p.where === "query")) lines.push(`\t${utils}.AddQuery(query, ${param(p)})`);
  const reserved = params.filter((p) => p.where === "query" && p.reserved).map((p) => goString(p.wire));
  lines.push(`\tu, err := ${utils}.JoinURL(baseURL, path, query${reserved.length > 0 ? ", " + reserved.join(", ") : ""})`);
  lines.push("\tif err != nil {", "\t\treturn nil, err", "\t}");
  lines.push(`\tif o.URL != "" {`, "\t\tu = o.URL", "\t}");
  // The body.
  let contentType = "";
  let stream = false;
  if (bodyExpr !== "" && bodyField) {
    const matched = goList(request.MatchedContentTypes as HostList<string>).map(String);
    contentType = opBodyMediaType(bodyField, matched[0] || "application/json");
    const b = opBodyLines(bodyExpr, bodyType, contentType, imports);
    stream = b.stream;
    lines.push(...b.lines);
  } else {
    lines.push(`\tvar body ${utils}.Body`);
  }
  const main = opMainSDK();
  const globalSec: any = main ? (main as any).Security : null;
  lines.push(`\tnewRequest := func() (*${http}.Request, error) {`);
  lines.push(`\t\treq, err := ${http}.NewRequestWithContext(reqCtx, ${goString(String(op.Method || "get").toUpperCase())}, u, body.Reader())`);
  lines.push("\t\tif err != nil {", "\t\t\treturn nil, err", "\t\t}");
  lines.push(`\t\tif body.ContentType != "" {`, `\t\t\treq.Header.Set("Content-Type", body.ContentType)`, "\t\t}");
  const accepts = Array.from(new Set(contents.map((c) => c.contentType).filter((c) => c !== "")));
  if (accepts.length > 1) {
    lines.push(`\t\taccept := ${goString(accepts.join(", "))}`);
    lines.push(`\t\tif o.AcceptHeader != "" {`, "\t\t\taccept = o.AcceptHeader", "\t\t}");
    lines.push(`\t\treq.Header.Set("Accept", accept)`);
  } else if (accepts.length > 0) {
    lines.push(`\t\treq.Header.Set("Accept", ${goString(accepts[0] as string)})`);
  }
  for (const p of params.filter((p) => p.where === "header")) {
    lines.push(`\t\tif v, ok := ${utils}.HeaderValue(${param(p)}); ok {`);
    lines.push(`\t\t\treq.Header.Set(${goString(p.wire)}, v)`);
    lines.push("\t\t}");
  }
  for (const p of params.filter((p) => p.where === "cookie")) {
    lines.push(`\t\tif v, ok := ${utils}.HeaderValue(${param(p)}); ok {`);
    lines.push(`\t\t\treq.AddCookie(&${http}.Cookie{Name: ${goString(p.wire)}, Value: v})`);
    lines.push("\t\t}");
  }
  if (ownSecurity) {
    lines.push(`\t\tif err := ${utils}.ApplySecurity(reqCtx, req, ${opSecurityAlternatives(opSecurity.Type, "(&security)", imports)}, s.sdkConfiguration.${opMember("tokens")}, s.sdkConfiguration.Client); err != nil {`);
    lines.push("\t\t\treturn nil, err", "\t\t}");
  } else if (globalSec && globalSec.Type) {
    lines.push(`\t\tif err := s.sdkConfiguration.${opMember("applySecurity")}(reqCtx, req); err != nil {`, "\t\t\treturn nil, err", "\t\t}");
  }
  lines.push("\t\treturn req, nil", "\t}");
  const retries = opRetries(op, imports);
  if (retries.fallback === true) {
    lines.push("\tretries := s.sdkConfiguration.Retries");
    lines.push("\tif retries == nil {", `\t\tretries = ${retries.config}`, "\t}");
  } else {
    lines.push(`\tretries := ${retries.config !== "" ? retries.config : "s.sdkConfiguration.Retries"}`);
  }
  lines.push("\tif o.Retries != nil {", "\t\tretries = o.Retries", "\t}");
  if (stream) lines.push("\t// A streamed body cannot be sent twice.", "\tretries = nil");
  const codes = retries.codes.length > 0 ? retries.codes : ["429", "500", "502", "503", "504"];
  lines.push(`\tres, err := ${retryPkg}.Do(reqCtx, ${retryPkg}.Options{Config: retries, StatusCodes: []string{${codes.map(goString).join(", ")}}}, func() (*${http}.Response, error) {`);
  lines.push("\t\treq, err := newRequest()");
  lines.push("\t\tif err != nil {", "\t\t\treturn nil, err", "\t\t}");
  lines.push(`\t\treturn ${utils}.Send(reqCtx, s.sdkConfiguration.Client, req)`);
  lines.push("\t})");
  lines.push("\tif err != nil {", "\t\treturn nil, err", "\t}");
  const requestPointer = !!shape && shape.optional && !gnHasNil(shape.type);
  const next = paging === null ? "" : opNextLines(paging, responseName, method, requestPassed, securityPassed, requestPointer, imports);
  lines.push(...opResponseLines(base.Response, responseName, contents, imports, next));
  lines.push("}", "");
  return lines.join("\n");
}

interface OpPaging {
  kind: string;
  field: GnField | null;       // the request field set for the next page (cursor, offset, page)
  limit: GnField | null;
  output: string;              // the dotted path of the cursor, the results or the next URL
}

/** How an operation pages, when it does and this SDK can follow it. */
function opPaging(pg: any, shape: any, fields: Map<string, GnField>, contents: OpContent[]): OpPaging | null {
  if (!pg || !contents.some((c) => c.kind === "json")) return null;
  const kind = String(pg.Type || "");
  const outputs: any = pg.Outputs || {};
  const inputs = goList(pg.Inputs as HostList<any>).map((i: any) => ({ name: String(i.Name || ""), where: String(i.In || ""), type: String(i.Type || "") }));
  const find = (type: string): GnField | null => {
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
    // "$" (the whole body is the list of results) is the empty path.
    const given = String(outputs.Results || "");
    const results = opDotted(given);
    if (given === "" || (offset === null && page === null)) return null;
    return { kind: offset !== null ? "offset" : "page", field: offset ?? page, limit: find("limit"), output: results };
  }
  return null;
}

/** The statements (run with `data`, the page's body) that set `result.next`. */
function opNextLines(p: OpPaging, responseName: string, method: string, requestPassed: string, securityPassed: string,
                     requestPointer: boolean, imports: GoImports): string {
  const utils = gnUseFolder(imports, "internal/utils");
  const out: string[] = [];
  if (p.kind === "url") {
    out.push(`\t\tif nextURL, ok := ${utils}.NextURL(data, ${goString(p.output)}, u); ok {`);
    out.push(`\t\t\tresult.next = func() (*${responseName}, error) {`);
    const call = opCallNames(imports);
    out.push(`\t\t\t\treturn s.${method}(ctx${requestPassed}${securityPassed}, append(append([]${call.option}{}, opts...), ${call.withURL}(nextURL))...)`);
    out.push("\t\t\t}");
    out.push("\t\t}");
    return out.join("\n");
  }
  const field = (p.field as GnField).name;
  if (p.kind === "cursor") {
    out.push(`\t\tif raw, ok := ${utils}.ValueAt(data, ${goString(p.output)}); ok {`);
    out.push(`\t\t\tnextRequest := ${requestPointer ? "*request" : "request"}`);
    out.push(`\t\t\tif ${utils}.SetFromJSON(&nextRequest.${field}, raw) {`);
    out.push(`\t\t\t\tresult.next = func() (*${responseName}, error) {`);
    out.push(`\t\t\t\t\treturn s.${method}(ctx, ${requestPointer ? "&nextRequest" : "nextRequest"}${securityPassed}, opts...)`);
    out.push("\t\t\t\t}");
    out.push("\t\t\t}");
    out.push("\t\t}");
  } else {
    const limit = p.limit === null ? "nil" : `request.${p.limit.name}`;
    out.push(`\t\tif count, ok := ${utils}.CountAt(data, ${goString(p.output)}); ok && count > 0 && !${utils}.ShortPage(count, ${limit}) {`);
    out.push(`\t\t\tnextRequest := ${requestPointer ? "*request" : "request"}`);
    const step = p.kind === "offset" ? "int64(count)" : "1";
    const start = p.kind === "offset" ? "0" : "1";
    out.push(`\t\t\tif ${utils}.Advance(&nextRequest.${field}, ${start}, ${step}) {`);
    out.push(`\t\t\t\tresult.next = func() (*${responseName}, error) {`);
    out.push(`\t\t\t\t\treturn s.${method}(ctx, ${requestPointer ? "&nextRequest" : "nextRequest"}${securityPassed}, opts...)`);
    out.push("\t\t\t\t}");
    out.push("\t\t\t}");
    out.push("\t\t}");
  }
  return out.join("\n");
}

/** The statements that make `body` (a utils.Body) from the request body; whether it streams. */
function opBodyLines(value: string, t: any, contentType: string, imports: GoImports): { lines: string[]; stream: boolean } {
  const utils = gnUseFolder(imports, "internal/utils");
  const kind = t ? String(t.Type) : "";
  const ct = contentType.toLowerCase();
  const out: string[] = [`\tvar body ${utils}.Body`];
  if (kind === "request-stream") {
    out.push(`\tif ${value} != nil {`, `\t\tbody = ${utils}.Body{Stream: ${value}, ContentType: ${goString(contentType)}}`, "\t}");
    return { lines: out, stream: true };
  }
  let make: string;
  if (kind === "bytes") make = `${utils}.BytesBody(${value}, ${goString(contentType)})`;
  else if (/x-www-form-urlencoded/.test(ct)) {
    const styled = formStyledFields(t).map((f) => `${goString(f.name)}: {Style: ${goString(f.style)}, Explode: ${f.explode}}`);
    make = `${utils}.FormBody(${value}, ${styled.length > 0 ? `map[string]${utils}.FormStyle{${styled.join(", ")}}` : "nil"})`;
  }
  else if (/^multipart\//.test(ct)) make = `${utils}.MultipartBody(${value})`;
  else if (/^text\//.test(ct)) make = `${utils}.TextBody(${value}, ${goString(contentType)})`;
  else make = `${utils}.JSONBody(${value}, ${goString(contentType)})`;
  out.push(`\tif !${utils}.IsNil(${value}) {`);
  out.push(`\t\tencoded, err := ${make}`);
  out.push("\t\tif err != nil {", "\t\t\treturn nil, err", "\t\t}");
  out.push("\t\tbody = encoded");
  out.push("\t}");
  return { lines: out, stream: kind === "request-stream" };
}

/** The success contents of an operation's responses, each with its field of the response struct. */
function opContents(response: any, imports: GoImports): OpContent[] {
  const out: OpContent[] = [];
  const names = new Map<string, string>();
  const taken = new Set<string>(["StatusCode", "ContentType", "RawResponse"]);
  for (const sub of goList(response ? (response.Responses as HostList<any>) : null)) {
    const codes = goList(sub.Code as HostList<string>).map(String);
    if (codes.length === 0) continue;
    const isError = sub.Error === true || codes.every((c) => /^[45]/.test(c) || c === "default");
    if (isError) continue;
    for (const content of goList(sub.Content as HostList<any>)) {
      const ct = String(content.ContentType || "");
      const field: any = content.Content;
      const t: any = field ? field.Type : null;
      const method = String(content.SerializationMethod || "");
      let kind: string;
      let type: string;
      let label: string;
      if ((t && String(t.Type) === "response-stream") || method === "binary" || /octet-stream/.test(ct)) {
        kind = "stream";
        type = imports.use("io") + ".ReadCloser";
        label = "Stream";
      } else if (/json/i.test(ct) || method === "json") {
        kind = "json";
        const base = gnTypeExpr(t, imports, opFolder);
        type = gnHasNil(t) ? base : "*" + base;
        label = t ? gnMemberLabel(t, gnNames()) : "Any";
        if (label === "Any") label = "Object";
      } else {
        kind = "text";
        type = "*string";
        label = "Res";
      }
      const key = kind + "\u0000" + type;
      let name = names.get(key);
      if (name === undefined) {
        name = goUnique(label, taken);
        names.set(key, name);
      }
      out.push({ codes, contentType: ct, kind, field: name, type, pointer: type.startsWith("*") });
    }
  }
  return out;
}

/** The statements that read the response into the response struct or return its error. */
function opResponseLines(response: any, responseName: string, contents: OpContent[], imports: GoImports, next: string): string[] {
  const utils = gnUseFolder(imports, "internal/utils");
  const json = imports.use("encoding/json");
  const errorsPkg = gnUseFolder(imports, "models/errors");
  const out: string[] = [];
  const codeList = (codes: string[]) => codes.map(goString).join(", ");
  for (const c of contents) {
    out.push(`\tif ${utils}.MatchStatus(res.StatusCode, ${codeList(c.codes)}) && ${utils}.MatchContentType(contentType, ${goString(c.contentType)}) {`);
    if (c.kind === "stream") {
      out.push("\t\tkeep = true");
      out.push(`\t\tresult.${c.field} = ${utils}.CancelOnClose(res.Body, cancel)`);
      out.push("\t\treturn result, nil");
      out.push("\t}");
      continue;
    }
    out.push(`\t\tdata, err := ${utils}.ReadBody(res)`);
    out.push("\t\tif err != nil {", "\t\t\treturn nil, err", "\t\t}");
    if (c.kind === "json") {
      const elem = c.pointer ? c.type.slice(1) : c.type;
      out.push(`\t\tvar out ${elem}`);
      out.push(`\t\tif err := ${json}.Unmarshal(data, &out); err != nil {`);
      out.push(`\t\t\treturn nil, &${errorsPkg}.APIError{Message: "the response body does not fit its type: " + err.Error(), StatusCode: res.StatusCode, Headers: res.Header, Body: string(data), RawResponse: res}`);
      out.push("\t\t}");
      out.push(`\t\tresult.${c.field} = ${c.pointer ? "&out" : "out"}`);
      if (next !== "") out.push(next);
    } else {
      out.push("\t\ttext := string(data)");
      out.push(`\t\tresult.${c.field} = &text`);
    }
    out.push("\t\treturn result, nil");
    out.push("\t}");
  }
  // Success statuses without a body.
  for (const sub of goList(response ? (response.Responses as HostList<any>) : null)) {
    const codes = goList(sub.Code as HostList<string>).map(String);
    const isError = sub.Error === true || codes.every((c) => /^[45]/.test(c) || c === "default");
    if (codes.length === 0 || isError || goList(sub.Content as HostList<any>).length > 0) continue;
    out.push(`\tif ${utils}.MatchStatus(res.StatusCode, ${codeList(codes)}) {`);
    out.push(`\t\tif _, err := ${utils}.ReadBody(res); err != nil {`, "\t\t\treturn nil, err", "\t\t}");
    out.push("\t\treturn result, nil");
    out.push("\t}");
  }
  out.push(`\tdata, err := ${utils}.ReadBody(res)`);
  out.push("\tif err != nil {", "\t\treturn nil, err", "\t}");
  // Declared errors.
  for (const sub of goList(response ? (response.Responses as HostList<any>) : null)) {
    const codes = goList(sub.Code as HostList<string>).map(String);
    if (codes.length === 0) continue;
    for (const content of goList(sub.Content as HostList<any>)) {
      const field: any = content.Content;
      const t: any = field ? field.Type : null;
      if (!t || String(t.Type) !== "error" || !gnIsNamed(t)) continue;
      const ct = String(content.ContentType || "");
      out.push(`\tif ${utils}.MatchStatus(res.StatusCode, ${codeList(codes)}) && ${utils}.MatchContentType(contentType, ${goString(ct)}) {`);
      out.push(`\t\tout := new(${gnTypeExpr(t, imports, opFolder)})`);
      out.push(`\t\tif err := ${json}.Unmarshal(data, out); err == nil {`);
      out.push("\t\t\tout.RawResponse = res");
      out.push("\t\t\treturn nil, out");
      out.push("\t\t}");
      out.push("\t}");
    }
  }
  out.push(`\treturn nil, &${errorsPkg}.APIError{Message: "API error occurred", StatusCode: res.StatusCode, Headers: res.Header, Body: string(data), RawResponse: res}`);
  // The content type and the result only where a branch reads them.
  const head: string[] = [];
  const uses = (name: string) => out.some((l) => new RegExp("\\b" + name + "\\b").test(l));
  if (uses("contentType") || uses("result")) head.push(`\tcontentType := res.Header.Get("Content-Type")`);
  if (uses("result")) head.push(`\tresult := &${responseName}{StatusCode: res.StatusCode, ContentType: contentType, RawResponse: res}`);
  return head.concat(out);
}
