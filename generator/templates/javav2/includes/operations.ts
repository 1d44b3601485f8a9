// The SDK classes of the base package: the root class (built with `builder()`), one class per
// group of operations reached from its parent, the shared SDKConfiguration, and per operation a
// method that builds its request (path, query, header and cookie parameters in their styles,
// the body in its content type), sends it with the retry policy and timeout, and reads the
// response of its status and content type into the operation's response class
// (models/operations), or throws the declared error or an SDKError.

require("includes/names.ts");
require("common/security.ts");

interface OpClass {
  sdk: SDK;
  name: string;
  accessor: string; // the parent's method that returns it ("" for the root)
  children: OpClass[];
  ops: OpMethod[];
}

interface OpMethod {
  op: any;
  method: string;
  response: string;
  owner?: boolean; // whether this method's group writes the response class
}

var opClassesCache: OpClass | null = null;

function opMainSDK(): SDK | null {
  const tree: any = context.Global.AST;
  return tree && tree.MainSDK ? (tree.MainSDK as SDK) : null;
}

/** The name of the root SDK class. */
function opSDKName(): string {
  return jvPascal(jnText("SDKName", "SDK"), "SDK");
}

function opMethodName(op: any): string {
  const override = op.Extensions && op.Extensions.MethodNameOverride ? String(op.Extensions.MethodNameOverride) : "";
  if (override !== "") return override;
  return String(op.GetID ? op.GetID() : op.BaseOperation.ID);
}

/** Methods every SDK class has. */
var opClassMembers: string[] = ["builder", "config", "toString", "equals", "hashCode", "getClass", "notify", "notifyAll", "wait", "clone", "finalize"];

function opClasses(): OpClass | null {
  if (opClassesCache !== null) return opClassesCache;
  const main = opMainSDK();
  if (main === null) return null;
  const rootName = jnTakeName(opSDKName());
  const visit = (sdk: SDK, name: string, accessor: string, depth: number): OpClass => {
    const node: OpClass = { sdk, name, accessor, children: [], ops: [] };
    if (depth > 32) return node;
    const methods = new Set<string>(opClassMembers);
    for (const child of jvList((sdk as any).SubSDKs as HostList<SDK>)) {
      const label = String((child as any).FieldName || (child.Type ? child.Type.Name : "") || "group");
      const childName = jnTakeName(jvPascal(label, "Group"));
      const childAccessor = jvUnique(jvCamel(label, "group"), methods);
      node.children.push(visit(child, childName, childAccessor, depth + 1));
    }
    (node as any).methods = methods;
    return node;
  };
  const root = visit(main, rootName, "", 0);
  // An operation of several groups (several tags) has one response class.
  const responses = new Map<string, string>();
  const walk = (node: OpClass) => {
    const methods: Set<string> = (node as any).methods;
    for (const op of jvList((node.sdk as any).Operations as HostList<any>)) {
      const method = jvUnique(jvCamel(opMethodName(op), "call"), methods);
      const id = String(op.BaseOperation ? op.BaseOperation.ID : opMethodName(op)) + "\u0000" + String(op.Method) + "\u0000" + String(op.Path);
      let response = responses.get(id);
      const owner = response === undefined;
      if (response === undefined) {
        const base = jvPascal(opMethodName(op), "Call") + "Response";
        response = jnTakeName(node === root ? base : node.name + base);
        responses.set(id, response);
      }
      node.ops.push({ op, method, response, owner } as OpMethod);
    }
    for (const child of node.children) walk(child);
  };
  walk(root);
  opClassesCache = root;
  return root;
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

function opResponsePackage(): string {
  return jnPackage() + ".models.operations";
}

function opJobs(): TargetJob[] {
  const jobs: TargetJob[] = [];
  const root = jnPackagePath(jnPackage());
  jobs.push({ ID: "sdk", FileName: root + "/SDKConfiguration.java", Context: { kind: "config" } });
  const classes = opAllClasses();
  if (classes.length === 0) jobs.push({ ID: "sdk", FileName: root + "/" + opSDKName() + ".java", Context: { kind: "class", index: -1 } });
  classes.forEach((c, i) => {
    jobs.push({ ID: "sdk", FileName: root + "/" + c.name + ".java", Context: { kind: "class", index: i } });
    c.ops.forEach((m, j) => {
      if (m.owner === false) return;
      jobs.push({ ID: "sdk", FileName: jnPackagePath(opResponsePackage()) + "/" + m.response + ".java", Context: { kind: "response", index: i, op: j } });
    });
  });
  return jobs;
}

function opRunJob(job: TargetJob): void {
  const imports = jnImports();
  if (job.Context.kind === "config") {
    const code = opRenderConfig(imports);
    renderText(job.FileName, jnFileText(jnPackage(), imports, code));
    return;
  }
  if (job.Context.kind === "response") {
    const c = opAllClasses()[Number(job.Context.index)] as OpClass;
    const m = c.ops[Number(job.Context.op)] as OpMethod;
    const code = opRenderResponse(c, m, imports);
    renderText(job.FileName, jnFileText(opResponsePackage(), imports, code));
    return;
  }
  const code = opRenderClass(Number(job.Context.index), imports);
  renderText(job.FileName, jnFileText(jnPackage(), imports, "// #region imports\n// #endregion imports\n\n" + code));
}

// ---- servers and globals

interface OpServer {
  id: string;
  url: string;
  variables: Array<{ name: string; def: string; values: string[] }>;
}

function opServers(servers: any): OpServer[] {
  const out: OpServer[] = [];
  if (!servers) return out;
  for (const s of jvList(servers.Servers as HostList<any>)) {
    const variables: OpServer["variables"] = [];
    for (const v of jvList(s.Variables as HostList<any>)) {
      const e: any = v.Type && v.Type.Enum ? v.Type.Enum : null;
      const values = e ? jvList(e.Values as HostList<string>).map(String) : [];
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

/** Names of the root builder's methods. */
var opBuilderTaken: Set<string> | null = null;

function opBuilderNames(): Set<string> {
  if (opBuilderTaken === null) {
    opBuilderTaken = new Set<string>(["serverURL", "serverIndex", "server", "client", "timeout", "retryConfig", "security", "build",
      "serverVariable", "toString", "equals", "hashCode", "getClass", "notify", "notifyAll", "wait", "clone", "finalize"]);
  }
  return opBuilderTaken;
}

var opVariablesCache: Array<{ name: string; method: string; values: string[]; def: string }> | null = null;

function opVariables(): Array<{ name: string; method: string; values: string[]; def: string }> {
  if (opVariablesCache !== null) return opVariablesCache;
  const main = opMainSDK();
  const out: Array<{ name: string; method: string; values: string[]; def: string }> = [];
  const seen = new Set<string>();
  for (const s of main ? opServers((main as any).Servers) : []) {
    for (const v of s.variables) {
      if (seen.has(v.name)) continue;
      seen.add(v.name);
      out.push({ name: v.name, method: jvUnique(jvCamel(v.name, "variable"), opBuilderNames()), values: v.values, def: v.def });
    }
  }
  opVariablesCache = out;
  return out;
}

interface OpGlobal {
  name: string;
  paramType: string;
  method: string; // the root builder's method that sets it
  field: string;  // its field of SDKConfiguration
  type: any;
}

var opGlobalsCache: OpGlobal[] | null = null;

function opGlobals(): OpGlobal[] {
  if (opGlobalsCache !== null) return opGlobalsCache;
  const out: OpGlobal[] = [];
  const main: any = opMainSDK();
  const t: any = main ? main.Globals : null;
  if (t && t.Fields) {
    const fields = new Set<string>();
    for (const x of jnFields(t)) {
      const a = opParamAnnotation(x.field);
      if (a === null || opParamWhere(String(a.ParamType)) === "") continue;
      const pascal = x.name.charAt(0).toUpperCase() + x.name.slice(1);
      out.push({ name: String(x.field.Name), paramType: String(a.ParamType), method: jvUnique(x.name, opBuilderNames()),
        field: jvUnique("global" + pascal, fields), type: x.field.Type });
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

/** The SDK's configuration, shared by the root class and its groups. */
function opRenderConfig(imports: JnImports): string {
  const main: any = opMainSDK();
  const sec: any = main ? main.Security : null;
  const secType = sec && sec.Type && jnIsNamed(sec.Type) ? jnName(sec.Type) : "";
  if (secType !== "") imports.add(sec.Type);
  const servers = main ? opServers(main.Servers) : [];
  const out: string[] = [];
  out.push("/** What every call of the SDK reads: its servers, client, policies and credentials. */");
  out.push("public final class SDKConfiguration {");
  out.push("    static final List<Servers.Server> SERVERS = List.of(");
  out.push(servers.map((s) => `            new Servers.Server(${jvString(s.id)}, ${jvString(s.url)}, List.of(` +
    s.variables.map((v) => `new Servers.Variable(${jvString(v.name)}, ${jvString(v.def)}, List.of(${v.values.map(jvString).join(", ")}))`).join(", ") +
    "))").join(",\n") + ");", "");
  out.push("    String serverURL;", "    int serverIndex;", `    String server = ${jvString(opDefaultServerID(main ? main.Servers : null))};`);
  out.push("    final Map<String, String> serverVariables = new LinkedHashMap<>();");
  out.push("    HTTPClient client = HTTPClient.standard();", "    Duration timeout;", "    RetryConfig retries;");
  out.push("    final Security.TokenCache tokens = new Security.TokenCache();");
  if (secType !== "") out.push(`    ${secType} security;`);
  for (const g of opGlobals()) {
    imports.add(g.type);
    out.push(`    ${jnType(g.type)} ${g.field};`);
  }
  out.push("", "    SDKConfiguration() {}", "");
  out.push("    /** The URL of the server the options pick, its variables filled in. */");
  out.push("    String serverURL() {");
  out.push("        if (serverURL != null && !serverURL.isEmpty()) return serverURL;");
  out.push("        return Servers.url(Servers.pick(SERVERS, server, serverIndex), serverVariables);", "    }", "");
  if (secType !== "") {
    out.push("    /** The alternatives of the global credentials. */");
    out.push("    List<List<Security.Input>> securityInputs() {");
    out.push(`        if (security == null) return List.of();`);
    out.push(`        return ${opSecurityAlternatives(sec.Type, "security")};`);
    out.push("    }");
  }
  out.push("}", "");
  return out.join("\n");
}

// ---- the classes

function opRenderClass(index: number, imports: JnImports): string {
  const classes = opAllClasses();
  const node = index >= 0 ? classes[index] : undefined;
  const name = node ? node.name : opSDKName();
  const isRoot = !node || node.accessor === "";
  const out: string[] = [];
  const doc = node ? jvDocComment((node.sdk as any).Comments, "") : "";
  out.push((doc !== "" ? doc : `/** The operations${isRoot ? " of the API" : ""}. */\n`) + `public final class ${name} {`);
  out.push("    private final SDKConfiguration config;");
  for (const child of node ? node.children : []) out.push(`    private final ${child.name} ${child.accessor};`);
  out.push("", `    ${name}(SDKConfiguration config) {`, "        this.config = config;");
  for (const child of node ? node.children : []) out.push(`        this.${child.accessor} = new ${child.name}(config);`);
  out.push("    }", "");
  for (const child of node ? node.children : []) {
    out.push(jvDocComment((child.sdk as any).Comments, "    ") + `    public ${child.name} ${child.accessor}() {`, `        return ${child.accessor};`, "    }", "");
  }
  if (isRoot) out.push(opRenderBuilder(name, imports));
  for (const m of node ? node.ops : []) out.push(opRenderMethod(m, imports));
  out.push("    // #region sdk-body", "    // #endregion sdk-body", "}", "");
  return out.join("\n");
}

function opRenderBuilder(name: string, imports: JnImports): string {
  const main: any = opMainSDK();
  const sec: any = main ? main.Security : null;
  const secType = sec && sec.Type && jnIsNamed(sec.Type) ? jnName(sec.Type) : "";
  const out: string[] = [];
  out.push(`    /** A builder of the SDK: servers, client, timeout, retries and credentials. */`);
  out.push("    public static Builder builder() {", "        return new Builder();", "    }", "");
  out.push(`    /** Builds the ${name}. */`);
  out.push("    public static final class Builder {");
  out.push("        private final SDKConfiguration config = new SDKConfiguration();", "");
  out.push("        private Builder() {}", "");
  const setter = (doc: string, method: string, arg: string, body: string) => {
    out.push(`        /** ${doc} */`, `        public Builder ${method}(${arg}) {`, `            ${body}`, "            return this;", "        }", "");
  };
  // The null-friendly style takes null for "the default" where the standard one refuses it.
  const nullFriendly = jnNullFriendly();
  if (nullFriendly) {
    setter("Sends every request to this server instead of the API's own; null: the API's own.", "serverURL", "String serverURL", "config.serverURL = serverURL;");
  } else {
    setter("Sends every request to this server instead of the API's own.", "serverURL", "String serverURL", "config.serverURL = Objects.requireNonNull(serverURL, \"serverURL\");");
  }
  setter("Picks a server of the API's list by its position.", "serverIndex", "int serverIndex", "config.serverIndex = serverIndex;\n            config.server = \"\";");
  if (nullFriendly) {
    setter("Picks a server of the API's list by its id; null: the default one.", "server", "String id",
      `config.server = id != null ? id : ${jvString(opDefaultServerID(main ? main.Servers : null))};\n            config.serverIndex = 0;`);
    setter("Sets a variable of the server URL; null: its default.", "serverVariable", "String name, String value",
      "if (value == null) config.serverVariables.remove(name);\n            else config.serverVariables.put(name, value);");
  } else {
    setter("Picks a server of the API's list by its id.", "server", "String id", "config.server = Objects.requireNonNull(id, \"id\");");
    setter("Sets a variable of the server URL.", "serverVariable", "String name, String value", "config.serverVariables.put(name, value);");
  }
  for (const v of opVariables()) {
    const values = v.values.length > 0 ? "one of " + v.values.join(", ") + "; " : "";
    setter(jvCommentText(`Sets the server variable ${v.name} (${values}by default ${v.def === "" ? "empty" : v.def}${nullFriendly ? ", which null restores" : ""}).`),
      v.method, "String value",
      nullFriendly ? `if (value == null) config.serverVariables.remove(${jvString(v.name)});\n            else config.serverVariables.put(${jvString(v.name)}, value);`
        : `config.serverVariables.put(${jvString(v.name)}, Objects.requireNonNull(value, "value"));`);
  }
  if (nullFriendly) setter("Sends the requests through this client; null: the JDK's.", "client", "HTTPClient client", "config.client = client != null ? client : HTTPClient.standard();");
  else setter("Sends the requests through this client.", "client", "HTTPClient client", "config.client = Objects.requireNonNull(client, \"client\");");
  setter("Bounds every call.", "timeout", "Duration timeout", "config.timeout = timeout;");
  setter("Retries the calls whose operations have no policy of their own.", "retryConfig", "RetryConfig retryConfig", "config.retries = retryConfig;");
  if (secType !== "") imports.add(sec.Type);
  for (const g of opGlobals()) imports.add(g.type);
  if (secType !== "") setter("Sets the credentials of every call.", "security", `${secType} security`, "config.security = security;");
  for (const g of opGlobals()) {
    setter(jvCommentText(`Sets the parameter ${g.name} of every operation that takes it and is not given its own.`), g.method,
      `${jnType(g.type)} value`, `config.${g.field} = value;`);
  }
  out.push(`        public ${name} build() {`, `            return new ${name}(config);`, "        }", "    }", "");
  return out.join("\n");
}

// ---- one operation

interface OpParam {
  where: string;
  wire: string;
  value: string;
  codec: string;
  style: string;
  explode: boolean;
  reserved: boolean;
}

function opAnnotation(f: any, test: (a: any) => boolean): any {
  for (const a of jvList(f && f.Annotations ? (f.Annotations as HostList<any>) : null)) {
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

function opRequestShape(op: any): { type: any; bodyOnly: boolean; optional: boolean } | null {
  const request: any = op.BaseOperation ? op.BaseOperation.Request : null;
  const reqField: any = request ? request.Field : null;
  if (!reqField || !reqField.Type) return null;
  const bodyField: any = request.RequestBody;
  const reqType: any = reqField.Type;
  const bodyOnly = !!bodyField && (reqField === bodyField || (!!bodyField.Type && reqType === bodyField.Type) ||
    (!reqType.Fields || jvList(reqType.Fields).every((f: any) => opParamAnnotation(f) === null)));
  const optional = reqField.Optional === true || (bodyOnly && request.IsRequestBodyRequired !== true);
  return { type: reqType, bodyOnly, optional };
}

interface OpContent {
  codes: string[];
  contentType: string;
  kind: string; // "json", "stream", "text"
  field: string;
  type: string;
  codec: string;
}

function opContents(response: any, imports: JnImports): OpContent[] {
  const out: OpContent[] = [];
  const names = new Map<string, string>();
  const taken = new Set<string>(["statusCode", "contentType", "rawResponse", "next", "pages", "toString", "equals", "hashCode", "getClass", "notify", "notifyAll", "wait", "clone", "finalize"]);
  for (const sub of jvList(response ? (response.Responses as HostList<any>) : null)) {
    const codes = jvList(sub.Code as HostList<string>).map(String);
    if (codes.length === 0) continue;
    const isError = sub.Error === true || codes.every((c) => /^[45]/.test(c) || c === "default");
    if (isError) continue;
    for (const content of jvList(sub.Content as HostList<any>)) {
      const ct = String(content.ContentType || "");
      const field: any = content.Content;
      const t: any = field ? field.Type : null;
      const method = String(content.SerializationMethod || "");
      let kind: string;
      let type: string;
      let label: string;
      let codec = "";
      if ((t && String(t.Type) === "response-stream") || method === "binary" || /octet-stream/.test(ct)) {
        kind = "stream";
        type = "InputStream";
        label = "stream";
      } else if (/json/i.test(ct) || method === "json") {
        kind = "json";
        imports.add(t);
        type = jnType(t);
        codec = jnCodec(t);
        label = t ? mdMemberLabel(t) : "Any";
        if (label === "Any") label = "Object";
      } else {
        kind = "text";
        type = "String";
        label = "res";
      }
      const key = kind + "\u0000" + type;
      let name = names.get(key);
      if (name === undefined) {
        name = jvUnique(jvCamel(label, "body"), taken);
        names.set(key, name);
      }
      out.push({ codes, contentType: ct, kind, field: name, type, codec });
    }
  }
  return out;
}

/** The unique fields of the response class, in content order. */
function opResponseFields(contents: OpContent[]): OpContent[] {
  const seen = new Set<string>();
  const out: OpContent[] = [];
  for (const c of contents) {
    if (seen.has(c.field)) continue;
    seen.add(c.field);
    out.push(c);
  }
  return out;
}

function opRenderResponse(c: OpClass, m: OpMethod, imports: JnImports): string {
  const contents = opContents(m.op.BaseOperation.Response, imports);
  const fields = opResponseFields(contents);
  const name = m.response;
  const out: string[] = [];
  out.push(`/** The response of {@code ${c.name}.${m.method}}. */`);
  out.push(`public final class ${name} {`);
  out.push("    private final int statusCode;", "    private final String contentType;", "    private final HttpResponse<InputStream> rawResponse;");
  for (const f of fields) out.push(`    private final ${f.type} ${f.field};`);
  out.push(`    private final Pages.Fetch<${name}> next;`, "");
  const args = ["int statusCode", "String contentType", "HttpResponse<InputStream> rawResponse"].concat(fields.map((f) => `${f.type} ${f.field}`), [`Pages.Fetch<${name}> next`]);
  out.push(`    public ${name}(${args.join(", ")}) {`);
  out.push("        this.statusCode = statusCode;", "        this.contentType = contentType;", "        this.rawResponse = rawResponse;");
  for (const f of fields) out.push(`        this.${f.field} = ${f.field};`);
  out.push("        this.next = next;", "    }", "");
  out.push("    /** The HTTP status of the response. */", "    public int statusCode() {", "        return statusCode;", "    }", "");
  out.push("    /** The media type of the response's body. */", "    public String contentType() {", "        return contentType;", "    }", "");
  out.push("    /** The response as received (its body read, unless it is a stream). */", "    public HttpResponse<InputStream> rawResponse() {", "        return rawResponse;", "    }", "");
  for (const f of fields) {
    if (jnNullFriendly()) out.push(`    /** The body read as ${f.type}, or null when the response holds another. */`, `    public ${f.type} ${f.field}() {`, `        return ${f.field};`, "    }", "");
    else out.push(`    public Optional<${f.type}> ${f.field}() {`, `        return Optional.ofNullable(${f.field});`, "    }", "");
  }
  out.push("    /** The next page of a paged operation; empty after the last. */");
  out.push(`    public Optional<${name}> next() throws IOException, InterruptedException {`);
  out.push("        return next == null ? Optional.empty() : next.next();", "    }", "");
  out.push("    /** This page and every next one, each fetched when the iteration reaches it. */");
  out.push(`    public Iterable<${name}> pages() {`, "        return Pages.from(this, r -> r.next);", "    }");
  out.push("}", "");
  return out.join("\n");
}

// ---- security

function opSecurityAnnotation(f: any): any {
  return opAnnotation(f, (a) => a.SecType !== undefined && (a.SecType !== "" || a.Option === true || a.FieldName !== undefined));
}

/** A String expression (or null) of a part of credentials: `holder` is non-null. */
function opText(x: JnField, holder: string): string {
  return `Security.text(${holder}.${x.name}())`;
}

/** The Security.Input expression of the scheme field `f` of the credentials at `holder`. */
function opSecurityInput(f: JnField, holder: string): string {
  const a = opSecurityAnnotation(f.field);
  const kind = a ? String(a.SecType || "") : "";
  const sub = a ? String(a.SubType || "") : "";
  const t: any = f.field.Type;
  const inner = (name: string): string => {
    if (!t || !t.Fields) return "null";
    for (const x of jnFields(t)) {
      if (String(x.key).toLowerCase() === name.toLowerCase()) {
        return `Security.part(${jnValueOrNull(f, holder)}, part -> part.${x.name}())`;
      }
    }
    return "null";
  };
  if (kind === "apiKey") {
    const where = sub === "query" || sub === "cookie" ? sub : "header";
    return `Security.Input.apiKey(${jvString(where)}, ${jvString(String(a.FieldName || f.field.OriginalName || f.field.Name))}, ${opText(f, holder)})`;
  }
  if (kind === "http" && sub === "basic") return `Security.Input.basic(${inner("username")}, ${inner("password")})`;
  if (kind === "oauth2" && sub === "client_credentials") {
    let tokenURL = '""';
    if (t && t.Fields) {
      for (const x of jnFields(t)) {
        if (String(x.key).toLowerCase() !== "tokenurl") continue;
        const fallback = x.field.Default ? String(mdFixedValue(x.field.Default) ?? "") : "";
        tokenURL = `Params.first(${inner("tokenURL")}, ${jvString(fallback)})`;
      }
    }
    return `Security.Input.clientCredentials(${inner("clientID")}, ${inner("clientSecret")}, ${tokenURL})`;
  }
  if (kind === "oauth2" || kind === "openIdConnect") return `Security.Input.oauth2(${opText(f, holder)})`;
  return `Security.Input.bearer(${opText(f, holder)})`;
}

/** The inputs of the scheme fields of the credentials at `holder`, one per scheme. */
function opSchemeInputs(fields: JnField[], holder: string): string[] {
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
    if (entry.kind === "basic") return `Security.Input.basic(${v("username")}, ${v("password")})`;
    return `Security.Input.clientCredentials(${v("clientID")}, ${v("clientSecret")}, Params.first(${v("tokenURL")}, ""))`;
  }).filter((x) => x !== "");
}

/** The alternatives of a credentials type at `holder` (non-null) as a Java expression. */
function opSecurityAlternatives(t: any, holder: string): string {
  if (!t || !t.Fields) return "List.of()";
  const alternatives: string[] = [];
  const loose: JnField[] = [];
  for (const x of jnFields(t)) {
    const a = opSecurityAnnotation(x.field);
    const inner: any = x.field.Type;
    if (a && a.Option === true && inner && inner.Fields) {
      const schemes = jnFields(inner).filter((y) => opSecurityAnnotation(y.field) !== null);
      const parts = opSchemeInputs(schemes, "sec");
      alternatives.push(`Security.alternative(${jnValueOrNull(x, holder)}, sec -> List.<Security.Input>of(${parts.join(", ")}))`);
    } else if (a) {
      loose.push(x);
    }
  }
  for (const input of opSchemeInputs(loose, holder)) alternatives.push(`List.<Security.Input>of(${input})`);
  return `List.<List<Security.Input>>of(${alternatives.join(", ")})`;
}

// ---- retries, timeouts, paging

function opRetries(op: any): { config: string; codes: string[]; fallback?: boolean } {
  const r: any = op.Extensions && op.Extensions.Retries ? op.Extensions.Retries.Value : null;
  if (!r || typeof r !== "object") return { config: "", codes: [] };
  if (r.Disabled === true) return { config: "RetryConfig.none()", codes: [] };
  const strategy = String(r.Strategy ?? "");
  if (strategy === "" && r.DefaultApplied === true) {
    const codes = jvList(r.StatusCodes as HostList<string>).map(String);
    // The built-in policy retries the listed statuses; a server that cannot be reached fails at once.
    return { config: "RetryConfig.builder().retryConnectionErrors(false).build()", codes, fallback: true };
  }
  if (strategy !== "backoff" && strategy !== "attempt-count-backoff") return { config: "", codes: [] };
  let expr = "RetryConfig.builder()";
  const b: any = r.Backoff;
  const num = (v: any) => (v === null || v === undefined || !isFinite(Number(v)) ? undefined : Number(v));
  if (b) {
    for (const [method, field] of [["initialInterval", "InitialInterval"], ["maxInterval", "MaxInterval"], ["maxElapsedTime", "MaxElapsedTime"]]) {
      const n = num(b[field as string]);
      if (n !== undefined && n > 0) expr += `.${method}(${Math.floor(n)}L)`;
    }
    const e = num(b.Exponent);
    if (e !== undefined && e > 0) expr += `.exponent(${Math.round(e * 1e6) / 1e6}d)`;
  }
  expr += `.retryConnectionErrors(${r.RetryConnectionErrors === false ? "false" : "true"})`;
  const max = num(r.MaxRetries);
  if (max !== undefined && max > 0 && max < 2147483648) expr += `.maxRetries(${Math.floor(max)})`;
  return { config: expr + ".build()", codes: jvList(r.StatusCodes as HostList<string>).map(String) };
}

function opTimeout(op: any): number {
  const all = op.Extensions ? op.Extensions.All : null;
  let v: any;
  try {
    v = all ? all["x-vantorel-timeout"] : undefined;
    if (v && typeof v === "object" && v.Value !== undefined) v = v.Value;
  } catch (e) {
    v = undefined;
  }
  const n = typeof v === "number" ? v : Number(v);
  return isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

function opDotted(path: string): string {
  return String(path || "").replace(/^\$\.?/, "").replace(/\[(\d+)\]/g, ".$1");
}

interface OpPaging {
  kind: string;
  field: JnField | null;
  limit: JnField | null;
  output: string;
}

function opPaging(pg: any, shape: any, fields: Map<string, JnField>, contents: OpContent[]): OpPaging | null {
  if (!pg || !contents.some((c) => c.kind === "json")) return null;
  const kind = String(pg.Type || "");
  const outputs: any = pg.Outputs || {};
  const inputs = jvList(pg.Inputs as HostList<any>).map((i: any) => ({ name: String(i.Name || ""), where: String(i.In || ""), type: String(i.Type || "") }));
  const find = (type: string): JnField | null => {
    const input = inputs.find((i) => i.type === type && i.where !== "requestBody");
    return input ? fields.get(input.name) ?? null : null;
  };
  if (kind === "url") {
    const next = opDotted(String(outputs.NextURL || ""));
    return next === "" ? null : { kind, field: null, limit: null, output: next };
  }
  if (!shape || shape.bodyOnly) return null;
  const numeric = (f: JnField | null) => f !== null && f.field.Type !== null && ["integer", "int32", "number", "float32"].indexOf(String((f.field.Type as any).Type)) >= 0;
  if (kind === "cursor") {
    const cursor = find("cursor");
    const next = opDotted(String(outputs.NextCursor || ""));
    return cursor === null || next === "" ? null : { kind, field: cursor, limit: null, output: next };
  }
  if (kind === "offsetLimit") {
    const offset = find("offset");
    const page = find("page");
    const given = String(outputs.Results || "");
    const target = offset ?? page;
    if (given === "" || target === null || !numeric(target)) return null;
    const limit = find("limit");
    return { kind: offset !== null ? "offset" : "page", field: target, limit: numeric(limit) ? limit : null, output: opDotted(given) };
  }
  return null;
}

/** A long as a value of a numeric field's Java type. */
function opNumberAs(f: JnField, value: string): string {
  switch (String((f.field.Type as any).Type)) {
    case "int32": return `(int) ${value}`;
    case "number": return `(double) ${value}`;
    case "float32": return `(float) ${value}`;
    default: return value;
  }
}

/** The statements (with `page`, the body, in scope) that set `next`. */
function opNextLines(p: OpPaging, m: OpMethod, call: (request: string, options?: string) => string, requestPassed: boolean): string[] {
  const out: string[] = [];
  const ind = "            ";
  if (p.kind === "url") {
    out.push(`${ind}Optional<String> nextURL = Pages.nextURL(page, ${jvString(p.output)}, url);`);
    out.push(`${ind}if (nextURL.isPresent()) next = () -> Optional.of(${call(requestPassed ? "request" : "", "o.withURL(nextURL.get())")});`);
    return out;
  }
  const f = p.field as JnField;
  if (p.kind === "cursor") {
    out.push(`${ind}CursorTracker tracker = new CursorTracker(${jvString(p.output)});`);
    out.push(`${ind}if (tracker.advance(page)) {`);
    out.push(`${ind}    ${jnType(f.field.Type)} cursor;`);
    out.push(`${ind}    try {`, `${ind}        cursor = ${jnCodec(f.field.Type)}.decode(tracker.cursor(), "");`);
    out.push(`${ind}    } catch (JsonMismatchException e) {`, `${ind}        cursor = null;`, `${ind}    }`);
    out.push(`${ind}    if (cursor != null) {`);
    out.push(`${ind}        ${jnType((m as any).requestType)} nextRequest = request.toBuilder().${f.name}(cursor).build();`);
    out.push(`${ind}        next = () -> Optional.of(${call("nextRequest")});`);
    out.push(`${ind}    }`, `${ind}}`);
    return out;
  }
  const limit = p.limit === null ? "null" : `Pages.number(request.${p.limit.name}())`;
  const tracker = p.kind === "offset" ? "OffsetTracker" : "PageTracker";
  const position = p.kind === "offset" ? "offset" : "page";
  out.push(`${ind}${tracker} tracker = new ${tracker}(${jvString(p.output)}, Pages.number(request.${f.name}()), ${limit});`);
  out.push(`${ind}if (tracker.advance(page)) {`);
  out.push(`${ind}    ${jnType((m as any).requestType)} nextRequest = request.toBuilder().${f.name}(${opNumberAs(f, "tracker." + position + "()")}).build();`);
  out.push(`${ind}    next = () -> Optional.of(${call("nextRequest")});`);
  out.push(`${ind}}`);
  return out;
}

// ---- bodies

function opIsFileType(t: any): { name: JnField; content: JnField; type: JnField | null } | null {
  if (!t || !jnIsNamed(t) || String(t.Type) !== "class") return null;
  const fields = jnFields(t);
  const find = (re: RegExp) => fields.find((f) => re.test(String(f.key).toLowerCase())) ?? null;
  const name = find(/^filename$/);
  const content = fields.find((f) => f.field.Type && ["bytes", "request-stream"].indexOf(String((f.field.Type as any).Type)) >= 0) ?? null;
  if (name === null || content === null) return null;
  return { name, content, type: find(/^contenttype$/) };
}

/** The statements that make `body` (a RequestBody, null when there is none) of the value `value`. */
function opBodyLines(value: string, t: any, contentType: string, imports: JnImports): string[] {
  const kind = t ? String(t.Type) : "";
  const ct = contentType.toLowerCase();
  const ind = "        ";
  const out: string[] = [];
  imports.add(t);
  if (kind === "request-stream") {
    out.push(`${ind}final RequestBody body = ${value} == null ? null : RequestBody.stream(${value}, ${jvString(contentType)});`);
    return out;
  }
  if (kind === "bytes") {
    out.push(`${ind}final RequestBody body = ${value} == null ? null : RequestBody.bytes(${value}, ${jvString(contentType)});`);
    return out;
  }
  if (/x-www-form-urlencoded/.test(ct)) {
    const styled = formStyledFields(t).map((f) => `Map.entry(${jvString(f.name)}, ${jvString(f.style + ":" + (f.explode ? "true" : "false"))})`);
    out.push(`${ind}final RequestBody body = ${value} == null ? null : RequestBody.form(${jnCodec(t)}.encode(${value}), Map.<String, String>ofEntries(${styled.join(", ")}), ${jvString(contentType)});`);
    return out;
  }
  if (/^multipart\//.test(ct) && t && jnIsNamed(t) && String(t.Type) === "class") {
    out.push(`${ind}RequestBody parts = null;`);
    out.push(`${ind}if (${value} != null) {`);
    out.push(`${ind}    ${jnType(t)} form = ${value};`);
    out.push(`${ind}    RequestBody.Multipart mp = new RequestBody.Multipart();`);
    for (const x of jnFields(t)) {
      if (x.additional) continue;
      const v = jnValueOrNull(x, "form");
      const xt: any = x.field.Type;
      const xk = xt ? String(xt.Type) : "";
      const k = jvString(x.key);
      const file = opIsFileType(xt);
      imports.add(xt);
      const item: any = xt && (xk === "array" || xk === "set") ? xt.ItemType : null;
      const itemFile = item ? opIsFileType(item) : null;
      if (item && (itemFile !== null || ["bytes", "request-stream"].indexOf(String(item.Type)) >= 0)) {
        out.push(`${ind}    List<${jnType(item)}> ${x.name}Files = ${v};`);
        out.push(`${ind}    if (${x.name}Files != null) {`);
        out.push(`${ind}        for (${jnType(item)} f : ${x.name}Files) {`);
        if (itemFile !== null) {
          out.push(`${ind}            if (f != null) mp.file(${k}, ${jnValueOrNull(itemFile.name, "f")}, ${jnValueOrNull(itemFile.content, "f")}, ${itemFile.type ? "Security.text(" + jnValueOrNull(itemFile.type, "f") + ")" : "null"});`);
        } else {
          out.push(`${ind}            mp.file(${k}, ${k}, f, null);`);
        }
        out.push(`${ind}        }`, `${ind}    }`);
      } else if (xk === "bytes" || xk === "request-stream") {
        out.push(`${ind}    mp.file(${k}, ${k}, ${v}, null);`);
      } else if (file !== null) {
        imports.add(xt);
        out.push(`${ind}    ${jnType(xt)} ${x.name}File = ${v};`);
        out.push(`${ind}    if (${x.name}File != null) mp.file(${k}, ${jnValueOrNull(file.name, x.name + "File")}, ${jnValueOrNull(file.content, x.name + "File")}, ${file.type ? "Security.text(" + jnValueOrNull(file.type, x.name + "File") + ")" : "null"});`);
      } else {
        out.push(`${ind}    mp.field(${k}, ${jnCodec(xt)}.encode(${v}));`);
      }
    }
    out.push(`${ind}    parts = mp.build();`, `${ind}}`, `${ind}final RequestBody body = parts;`);
    return out;
  }
  if (/^text\//.test(ct) && kind === "string") {
    out.push(`${ind}final RequestBody body = ${value} == null ? null : RequestBody.text(${value}, ${jvString(contentType)});`);
    return out;
  }
  out.push(`${ind}final RequestBody body = ${value} == null ? null : RequestBody.json(${jnCodec(t)}.encode(${value}), ${jvString(contentType)});`);
  return out;
}

// ---- the method

function opRenderMethod(m: OpMethod, imports: JnImports): string {
  const op = m.op;
  const base = op.BaseOperation;
  const request: any = base.Request;
  const bodyField: any = request ? request.RequestBody : null;
  const params: OpParam[] = [];
  const requestFields = new Map<string, JnField>();
  let bodyExpr = "";
  let bodyType: any = null;
  const shape = opRequestShape(op);
  let requestType = "";
  if (shape) {
    imports.add(shape.type);
    requestType = jnType(shape.type);
    (m as any).requestType = shape.type;
    if (shape.bodyOnly) {
      bodyExpr = "request";
      bodyType = shape.type;
    } else if (jnIsNamed(shape.type)) {
      for (const x of jnFields(shape.type)) {
        const a = opParamAnnotation(x.field);
        if (a === null) {
          if (bodyField && bodyExpr === "" && !x.additional) {
            bodyExpr = jnValueOrNull(x, "request");
            bodyType = x.field.Type;
          }
          continue;
        }
        const where = opParamWhere(String(a.ParamType));
        if (where === "") continue;
        imports.add(x.field.Type);
        const wire = String(a.Name || x.key);
        requestFields.set(wire, x);
        const global = opGlobalOf(x.field, a);
        const access = jnValueOrNull(x, "request");
        const value = global === null ? access : `Params.first(${access}, config.${global.field})`;
        params.push({ where, wire, value, codec: jnCodec(x.field.Type), style: String(a.Style || ""), explode: a.Explode === true, reserved: a.AllowReserved === true });
      }
    }
  }
  const opSecurity: any = op.Security;
  const ownSecurity = opSecurity && opSecurity.Type && jnIsNamed(opSecurity.Type) && !(op.GlobalSecurity && opSecurity.Type === op.GlobalSecurity.Type);
  const main: any = opMainSDK();
  const globalSec: any = main ? main.Security : null;
  if (ownSecurity) imports.add(opSecurity.Type);
  const contents = opContents(base.Response, imports);
  const fields = opResponseFields(contents);
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  const paging = opPaging(pg, shape, requestFields, contents);
  imports.addName(opResponsePackage() + "." + m.response);

  const sigParts: string[] = [];
  const passParts: string[] = [];
  if (shape) {
    sigParts.push(`${requestType} request`);
    passParts.push("request");
  }
  if (ownSecurity) {
    sigParts.push(`${jnName(opSecurity.Type)} security`);
    passParts.push("security");
  }
  const lines: string[] = [];
  const doc = jvDocComment(op.Comments, "    ");
  const deprecated = jvDeprecated(op.Comments) ? "    @Deprecated\n" : "";
  const throwsClause = " throws IOException, InterruptedException";
  // Overloads: without options, and without an optional request; the documentation is the full method's.
  const see = `    /** {@code ${m.method}} with the default {@link RequestOptions}. */\n`;
  lines.push(see + deprecated + `    public ${m.response} ${m.method}(${sigParts.join(", ")})${throwsClause} {`);
  lines.push(`        return ${m.method}(${passParts.concat(["RequestOptions.builder().build()"]).join(", ")});`, "    }", "");
  if (shape && shape.optional) {
    const rest = sigParts.slice(1);
    lines.push(see + deprecated + `    public ${m.response} ${m.method}(${rest.join(", ")})${throwsClause} {`);
    lines.push(`        return ${m.method}(${["null"].concat(passParts.slice(1), ["RequestOptions.builder().build()"]).join(", ")});`, "    }", "");
  }
  lines.push(doc + deprecated + `    public ${m.response} ${m.method}(${sigParts.concat(["RequestOptions options"]).join(", ")})${throwsClause} {`);
  lines.push("        final RequestOptions o = options == null ? RequestOptions.builder().build() : options;");
  if (shape && shape.optional && !shape.bodyOnly) {
    lines.push(`        if (request == null) request = ${requestType}.builder().build();`);
  }
  if (shape && !shape.optional) lines.push(`        Objects.requireNonNull(request, "request");`);
  const ownServers = opServers(op.Servers);
  if (ownServers.length > 0) {
    lines.push(`        final String baseURL = o.serverURL().orElse(config.serverURL != null && !config.serverURL.isEmpty() ? config.serverURL : ${jvString(opServerURL(ownServers[0] as any))});`);
  } else {
    lines.push("        final String baseURL = o.serverURL().isPresent() ? o.serverURL().get() : config.serverURL();");
  }
  const path = String(op.Path || "/");
  let pathExpr = jvString(path);
  for (const p of params.filter((p) => p.where === "path")) {
    pathExpr = `Params.fill(${pathExpr}, ${jvString(p.wire)}, Params.path(${jvString(p.wire)}, ${p.codec}.encode(${p.value}), ${jvString(p.style)}, ${p.explode}))`;
  }
  if (shape && !shape.bodyOnly) lines.push(`        final ${requestType} r = request;`);
  const fix = (s: string) => (shape && !shape.bodyOnly ? s.replace(/\brequest\./g, "r.") : s);
  lines.push(`        final String path = ${fix(pathExpr)};`);
  lines.push("        final List<String[]> query = new ArrayList<>();");
  for (const p of params.filter((p) => p.where === "query")) {
    lines.push(`        Params.query(query, ${jvString(p.wire)}, ${p.codec}.encode(${fix(p.value)}), ${jvString(p.style || "form")}, ${p.style === "" ? "true" : String(p.explode)});`);
  }
  const reserved = params.filter((p) => p.where === "query" && p.reserved).map((p) => jvString(p.wire));
  lines.push(`        final String url = o.url().orElse(Params.url(baseURL, path, query, List.of(${reserved.join(", ")})));`);
  if (bodyExpr !== "" && bodyField) {
    const matched = jvList(request.MatchedContentTypes as HostList<string>).map(String);
    const contentType = opBodyMediaType(bodyField, matched[0] || "application/json");
    lines.push(...opBodyLines(fix(bodyExpr), bodyType, contentType, imports));
  } else {
    lines.push("        final RequestBody body = null;");
  }
  const timeout = opTimeout(op);
  lines.push(`        final Duration timeout = o.timeout().orElse(${timeout > 0 ? `Duration.ofMillis(${timeout}L)` : "config.timeout"});`);
  const retries = opRetries(op);
  let retryExpr = retries.config !== "" ? retries.config : "config.retries";
  if (retries.fallback === true) retryExpr = `config.retries != null ? config.retries : ${retries.config}`;
  lines.push(`        final RetryConfig retries = body != null && body.isStream() ? null : o.retries().orElse(${retryExpr});`);
  const codes = retries.codes.length > 0 ? retries.codes : ["429", "500", "502", "503", "504"];
  const accepts = Array.from(new Set(contents.map((c) => c.contentType).filter((c) => c !== "")));
  const method = String(op.Method || "get").toUpperCase();
  lines.push(`        HttpResponse<InputStream> res = Retries.run(retries, List.of(${codes.map(jvString).join(", ")}), () -> {`);
  lines.push("            HttpRequest.Builder req = HttpRequest.newBuilder();");
  lines.push("            List<String[]> securityQuery = new ArrayList<>();");
  if (ownSecurity) {
    lines.push(`            if (security != null) Security.apply(req, securityQuery, ${opSecurityAlternatives(opSecurity.Type, "security")}, config.tokens, config.client);`);
  } else if (globalSec && globalSec.Type && jnIsNamed(globalSec.Type)) {
    lines.push("            Security.apply(req, securityQuery, config.securityInputs(), config.tokens, config.client);");
  }
  lines.push("            req.uri(URI.create(Params.url(url, \"\", securityQuery, List.of())));");
  lines.push(`            req.method(${jvString(method)}, body == null ? HttpRequest.BodyPublishers.noBody() : body.publisher());`);
  lines.push("            if (body != null) req.header(\"Content-Type\", body.contentType());");
  if (accepts.length > 1) lines.push(`            req.header("Accept", o.acceptHeader().orElse(${jvString(accepts.join(", "))}));`);
  else if (accepts.length > 0) lines.push(`            req.header("Accept", o.acceptHeader().orElse(${jvString(accepts[0] as string)}));`);
  lines.push("            if (timeout != null) req.timeout(timeout);");
  for (const p of params.filter((p) => p.where === "header")) {
    lines.push(`            String h${params.indexOf(p)} = Params.header(${p.codec}.encode(${fix(p.value)}), ${p.explode});`);
    lines.push(`            if (h${params.indexOf(p)} != null) req.header(${jvString(p.wire)}, h${params.indexOf(p)});`);
  }
  const cookies = params.filter((p) => p.where === "cookie");
  if (cookies.length > 0) {
    lines.push("            List<String> cookies = new ArrayList<>();");
    for (const p of cookies) {
      lines.push(`            String c${params.indexOf(p)} = Params.header(${p.codec}.encode(${fix(p.value)}), ${p.explode});`);
      lines.push(`            if (c${params.indexOf(p)} != null) cookies.add(${jvString(p.wire + "=")} + c${params.indexOf(p)});`);
    }
    lines.push(`            if (!cookies.isEmpty()) req.header("Cookie", String.join("; ", cookies));`);
  }
  lines.push("            return config.client.send(req.build());", "        });");
  const call = (req: string, options?: string) => {
    const passed = req === "request" && shape && !shape.bodyOnly ? "r" : req;
    const args = [passed].filter((x) => x !== "").concat(ownSecurity ? ["security"] : [], [options ?? "o"]);
    return `${m.method}(${args.join(", ")})`;
  };
  lines.push(...opResponseLines(base.Response, m, fields, contents, paging, call, !!shape, imports));
  lines.push("    }", "");
  return lines.join("\n");
}

/** The statements that read the response into the response class or throw its error. */
function opResponseLines(response: any, m: OpMethod, fields: OpContent[], contents: OpContent[], paging: OpPaging | null,
                         call: (request: string, options?: string) => string, hasRequest: boolean, imports: JnImports): string[] {
  const out: string[] = [];
  const ind = "        ";
  const codeList = (codes: string[]) => codes.map(jvString).join(", ");
  out.push(`${ind}final String contentType = Responses.contentType(res);`);
  const make = (assign: OpContent | null, value: string, next: string) => {
    const args = ["res.statusCode()", "contentType", "res"].concat(fields.map((f) => (assign !== null && f.field === assign.field ? value : "null")), [next]);
    return `new ${m.response}(${args.join(", ")})`;
  };
  for (const c of contents) {
    out.push(`${ind}if (Responses.matchStatus(res.statusCode(), ${codeList(c.codes)}) && Responses.matchContentType(contentType, ${jvString(c.contentType)})) {`);
    if (c.kind === "stream") {
      out.push(`${ind}    return ${make(c, "res.body()", "null")};`, `${ind}}`);
      continue;
    }
    out.push(`${ind}    byte[] data = Responses.body(res);`);
    if (c.kind === "json") {
      out.push(`${ind}    final JsonNode page;`, `${ind}    final ${c.type} value;`);
      out.push(`${ind}    try {`, `${ind}        page = Codecs.parse(data);`, `${ind}        value = ${c.codec}.decode(page, "");`);
      out.push(`${ind}    } catch (JsonMismatchException e) {`);
      out.push(`${ind}        throw new SDKError("the response body does not fit its type: " + e.getMessage(), res.statusCode(), res.headers(), data);`);
      out.push(`${ind}    }`);
      if (paging !== null) {
        out.push(`${ind}    Pages.Fetch<${m.response}> next = null;`);
        out.push(...opNextLines(paging, m, call, hasRequest).map((l) => l.replace(/^ {12}/, ind + "    ")));
        out.push(`${ind}    return ${make(c, "value", "next")};`);
      } else {
        out.push(`${ind}    return ${make(c, "value", "null")};`);
      }
    } else {
      out.push(`${ind}    return ${make(c, "new String(data, java.nio.charset.StandardCharsets.UTF_8)", "null")};`);
    }
    out.push(`${ind}}`);
  }
  for (const sub of jvList(response ? (response.Responses as HostList<any>) : null)) {
    const codes = jvList(sub.Code as HostList<string>).map(String);
    const isError = sub.Error === true || codes.every((c) => /^[45]/.test(c) || c === "default");
    if (codes.length === 0 || isError || jvList(sub.Content as HostList<any>).length > 0) continue;
    out.push(`${ind}if (Responses.matchStatus(res.statusCode(), ${codeList(codes)})) {`);
    out.push(`${ind}    Responses.body(res);`, `${ind}    return ${make(null, "", "null")};`, `${ind}}`);
  }
  out.push(`${ind}byte[] data = Responses.body(res);`);
  for (const sub of jvList(response ? (response.Responses as HostList<any>) : null)) {
    const codes = jvList(sub.Code as HostList<string>).map(String);
    if (codes.length === 0) continue;
    for (const content of jvList(sub.Content as HostList<any>)) {
      const field: any = content.Content;
      const t: any = field ? field.Type : null;
      if (!t || String(t.Type) !== "error" || !jnIsNamed(t)) continue;
      imports.add(t);
      const ct = String(content.ContentType || "");
      out.push(`${ind}if (Responses.matchStatus(res.statusCode(), ${codeList(codes)}) && Responses.matchContentType(contentType, ${jvString(ct)})) {`);
      out.push(`${ind}    ${jnName(t)} error = null;`);
      out.push(`${ind}    try {`, `${ind}        error = ${jnName(t)}.CODEC.decode(Codecs.parse(data), "");`);
      out.push(`${ind}    } catch (JsonMismatchException e) {`, `${ind}        // not the declared error: an SDKError below`, `${ind}    }`);
      out.push(`${ind}    if (error != null) throw error.withResponse(res.statusCode(), res.headers(), data);`, `${ind}}`);
    }
  }
  out.push(`${ind}throw new SDKError("API error occurred", res.statusCode(), res.headers(), data);`);
  return out;
}
