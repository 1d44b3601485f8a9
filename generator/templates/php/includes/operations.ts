// The SDK classes: the root class (src/<SDK>.php) made by its builder (src/<SDK>Builder.php), one
// class per group of operations (src/<Group>.php, reached from its parent as a property), and
// the SDK's servers and security (src/SDKSettings.php). Every operation becomes one method with
// typed parameters that builds its request (path, query, header and cookie parameters in their
// styles, the body in its content type), sends it through Utils\SDKConfiguration, and decodes
// the response of its status and content type, or throws the declared error or SDKException.
//
// Outside input reaches code only as single-quoted literals (`phpString`), identifiers made by
// the sanitiser and casing (`phpCamel`, `phpPascal`) and docblocks (`phpDoc`).

require("includes/naming.ts");
require("common/security.ts");

interface OpClass {
  sdk: SDK;
  name: string;      // class name (in the root namespace)
  file: string;      // src/<name>.php
  property: string;  // property of the parent class ("" for the root)
  children: OpClass[];
}

var opClassesCache: OpClass | null = null;

function opMainSDK(): SDK | null {
  const tree: any = context.Global.AST;
  return tree && tree.MainSDK ? (tree.MainSDK as SDK) : null;
}

function opBuilderName(): string {
  return phpSDKClassName() + "Builder";
}

/** Parameter names every method keeps for itself. */
var opOptionKeys: Set<string> = new Set(["options", "security", "this", "config"]);

interface OpGlobal {
  name: string;       // the field's name in the AST
  paramType: string;  // "queryParam", "header", "pathParam"
  prop: string;       // the builder's key
  type: TypeDef | null;
}

var opGlobalsCache: OpGlobal[] | null = null;

/** The document's global parameters that the builder takes. */
function opGlobals(): OpGlobal[] {
  if (opGlobalsCache !== null) return opGlobalsCache;
  const out: OpGlobal[] = [];
  const main: any = opMainSDK();
  const t: any = main ? main.Globals : null;
  if (t && t.Fields) {
    for (const x of phpFields(t, Array.from(opOptionKeys))) {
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

/** The tree of SDK classes with their unique names. */
function opClasses(): OpClass | null {
  if (opClassesCache !== null) return opClassesCache;
  const main = opMainSDK();
  if (main === null) return null;
  const taken = new Set<string>([phpSDKClassName(), opBuilderName(), "sdksettings", "utils", "models", "hooks"].map((s) => s.toLowerCase()));
  const visit = (sdk: SDK, name: string, property: string, depth: number): OpClass => {
    const node: OpClass = { sdk, name, file: "src/" + name + ".php", property, children: [] };
    if (depth > 32) return node;
    const properties = new Set<string>(opOptionKeys);
    for (const child of listOf((sdk as any).SubSDKs as HostList<SDK>)) {
      const label = String((child as any).FieldName || (child.Type ? child.Type.Name : "") || "group");
      const stem = phpPascal(label, "Group");
      let childName = stem;
      for (let i = 2; taken.has(childName.toLowerCase()); i++) childName = stem + String(i);
      taken.add(childName.toLowerCase());
      const propStem = phpCamel(label, "group");
      let prop = propStem;
      for (let i = 2; properties.has(prop); i++) prop = propStem + i;
      properties.add(prop);
      node.children.push(visit(child, childName, prop, depth + 1));
    }
    return node;
  };
  opClassesCache = visit(main, phpSDKClassName(), "", 0);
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

/** The method names of a class's operations, in operation order, unique (in any letter case). */
function opMethodNames(node: OpClass): string[] {
  const members = new Set<string>(["__construct", "builder", "tojson"]);
  const out: string[] = [];
  for (const op of listOf((node.sdk as any).Operations as HostList<any>)) {
    const stem = phpCamel(opMethodName(op), "call");
    let method = stem;
    for (let i = 2; members.has(method.toLowerCase()) || members.has((method + "Pages").toLowerCase()); i++) method = stem + i;
    members.add(method.toLowerCase());
    members.add((method + "Pages").toLowerCase());
    out.push(method);
  }
  return out;
}

function opJobs(): TargetJob[] {
  const jobs: TargetJob[] = [
    { ID: "sdk", FileName: "src/SDKSettings.php", Context: { kind: "settings" } },
    { ID: "sdk", FileName: "src/" + opBuilderName() + ".php", Context: { kind: "builder" } },
  ];
  const classes = opAllClasses();
  if (classes.length === 0) jobs.push({ ID: "sdk", FileName: "src/" + phpSDKClassName() + ".php", Context: { kind: "class", index: -1 } });
  classes.forEach((c, i) => jobs.push({ ID: "sdk", FileName: c.file, Context: { kind: "class", index: i } }));
  return jobs;
}

function opRunJob(job: TargetJob): void {
  const head = phpFileHead(phpNamespace());
  if (job.Context.kind === "settings") renderText(job.FileName, head + opRenderSettings());
  else if (job.Context.kind === "builder") renderText(job.FileName, head + opRenderBuilder());
  else renderText(job.FileName, head + opRenderClass(Number(job.Context.index)));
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

/** The servers as a PHP array literal. */
function opServerList(servers: any): string {
  if (!servers) return "[]";
  const out: string[] = [];
  for (const s of listOf(servers.Servers as HostList<any>)) {
    const entries = [`'url' => ${phpString(String(s.URL || ""))}`];
    if (s.ID) entries.push(`'id' => ${phpString(String(s.ID))}`);
    const vars: string[] = [];
    for (const v of listOf(s.Variables as HostList<any>)) {
      const e = v.Type && v.Type.Enum ? listOf(v.Type.Enum.Values as HostList<string>).map(String) : [];
      const values = e.length > 0 ? `, 'enum' => [${e.map(phpString).join(", ")}]` : "";
      vars.push(`${phpString(String(v.Name))} => ['default' => ${phpString(String(v.Default ?? ""))}${values}]`);
    }
    if (vars.length > 0) entries.push(`'variables' => [${vars.join(", ")}]`);
    out.push(`[${entries.join(", ")}]`);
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

/** The property of a scheme's value class whose JSON key is `key` (any case). */
function opSchemeProp(t: any, key: string): string | null {
  if (!t || !t.Fields) return null;
  for (const x of phpFields(t)) if (String(x.key).toLowerCase() === key.toLowerCase()) return x.name;
  return null;
}

/** A value of a property of an object that may be null (`$s?->x`). */
function opGet(value: string, prop: string): string {
  return `(${value})?->${prop}`;
}

/** A security input for the scheme field `f` whose value is `value`. */
function opSecurityInput(f: FieldDef, value: string): string {
  const a = opSecurityAnnotation(f);
  const kind = a ? String(a.SecType || "") : "";
  const sub = a ? String(a.SubType || "") : "";
  const t: any = f.Type;
  const part = (key: string) => {
    const prop = opSchemeProp(t, key);
    return prop === null ? "null" : opGet(value, prop);
  };
  if (kind === "apiKey") {
    const where = sub === "query" || sub === "cookie" ? sub : "header";
    return `['apiKey', ${value}, ${phpString(where)}, ${phpString(String(a.FieldName || f.OriginalName || f.Name))}]`;
  }
  if (kind === "http" && sub === "basic") return `['basic', ${part("username")}, ${part("password")}]`;
  if (kind === "oauth2" && sub === "client_credentials") {
    let url = part("tokenURL");
    if (t && t.Fields) {
      for (const x of phpFields(t)) {
        if (String(x.key).toLowerCase() !== "tokenurl" || x.field.Optional !== true) continue;
        const fallback = x.field.Default ? String(opPlain(x.field.Default) ?? "") : "";
        if (fallback !== "") url = `(${url} instanceof ${phpUtil("Absent")} || ${url} === null ? ${phpString(fallback)} : ${url})`;
      }
    }
    const scopes = opSchemeProp(t, "scopes");
    return `['clientCredentials', ${part("clientID")}, ${part("clientSecret")}, ${url}, ${scopes === null ? "[]" : opGet(value, scopes)}]`;
  }
  return `['bearer', ${value}]`;
}

/**
 * The alternatives of a security type as an expression over `value` (of that type): each option
 * field is one alternative of all its schemes; each scheme field one of itself.
 */
function opSecurityAlternatives(t: TypeDef | null, value: string): string {
  if (!t || !t.Fields) return "[]";
  const alternatives: string[] = [];
  const loose: PhpField[] = [];
  for (const x of phpFields(t)) {
    const a = opSecurityAnnotation(x.field);
    const inner: any = x.field.Type;
    if (a && a.Option === true && inner && inner.Fields) {
      alternatives.push(`[${opSchemeInputs(phpFields(inner), opGet(value, x.name)).join(", ")}]`);
    } else {
      loose.push(x);
    }
  }
  for (const input of opSchemeInputs(loose, value)) alternatives.push(`[${input}]`);
  return `[${alternatives.join(", ")}]`;
}

/** The inputs of scheme fields of `value`, one per scheme (split basic and OAuth2 parts joined). */
function opSchemeInputs(fields: PhpField[], value: string): string[] {
  const out: string[] = [];
  const parts = new Map<string, SchemeParts>();
  // The token URL and scopes of a client-credentials login beside its identifier and secret
  // carry no security annotation of their own: they belong to that login, not alternatives.
  const loose: Record<string, string> = {};
  for (const y of fields) {
    const access = opGet(value, y.name);
    const key = String(y.key).toLowerCase();
    if (opSecurityAnnotation(y.field) === null && (key === "tokenurl" || key === "scopes")) {
      const fallback = key === "tokenurl" && y.field.Default ? String(opPlain(y.field.Default) ?? "") : "";
      loose[key === "tokenurl" ? "tokenURL" : "scopes"] = fallback === "" ? access
        : `(${access} instanceof ${phpUtil("Absent")} || ${access} === null || ${access} === '' ? ${phpString(fallback)} : ${access})`;
      continue;
    }
    const hit = schemeFieldPart(opSecurityAnnotation(y.field), y.field.Type, String(y.key), parts, out);
    if (hit === null) {
      out.push(opSecurityInput(y.field, access));
      continue;
    }
    hit.entry.values[hit.part] = access;
  }
  return out.map((item) => {
    if (!item.startsWith("$scheme:")) return item;
    const entry = parts.get(item.slice("$scheme:".length));
    if (entry === undefined) return "";
    const v = (k: string) => entry.values[k] ?? "null";
    if (entry.kind === "basic") return `['basic', ${v("username")}, ${v("password")}]`;
    const url = entry.values.tokenURL ?? loose.tokenURL ?? "null";
    const scopes = entry.values.scopes ?? loose.scopes ?? "[]";
    return `['clientCredentials', ${v("clientID")}, ${v("clientSecret")}, ${url}, ${scopes}]`;
  }).filter((x) => x !== "");
}

/** An expression that gives the security alternatives of a value that may be Absent or null. */
function opSecurityExpr(t: TypeDef | null, value: string): string {
  const alternatives = opSecurityAlternatives(t, "$s");
  if (t && t.Fields) {
    return `(static fn (mixed $s): array => $s instanceof ${phpUtil("Absent")} || $s === null ? [] : (\\is_object($s) ? ${alternatives} : [[['bearer', $s]]]))(${value})`;
  }
  return `(static fn (mixed $s): array => $s instanceof ${phpUtil("Absent")} || $s === null ? [] : [[['bearer', $s]]])(${value})`;
}

// ---- SDKSettings.php

function opRenderSettings(): string {
  const main: any = opMainSDK();
  const sec: any = main ? main.Security : null;
  const lines: string[] = [];
  lines.push("/** The servers and security of the API. */");
  lines.push("final class SDKSettings");
  lines.push("{");
  lines.push("    /** The servers of the API; the builder's setServerIndex picks one. */");
  lines.push(`    public const SERVERS = ${opServerList(main ? main.Servers : null)};`);
  lines.push("");
  lines.push("    /** The alternatives of the SDK's credentials, in the document's order. */");
  lines.push("    public static function securityInputs(mixed $security): array");
  lines.push("    {");
  lines.push(`        return ${opSecurityExpr(sec && sec.Type ? sec.Type : null, "$security")};`);
  lines.push("    }");
  lines.push("}");
  return lines.join("\n") + "\n";
}

// ---- the builder

function opRenderBuilder(): string {
  const sdk = phpSDKClassName();
  const main: any = opMainSDK();
  const sec: any = main ? main.Security : null;
  const secType = sec && sec.Type ? phpBaseType(sec.Type) : "mixed";
  const u = (n: string) => phpUtil(n);
  const lines: string[] = [];
  lines.push(`/** Makes a ${sdk}: every setting is optional. */`);
  lines.push(`final class ${opBuilderName()}`);
  lines.push("{");
  lines.push("    private ?\\GuzzleHttp\\ClientInterface $client = null;");
  lines.push("    private mixed $security = null;");
  lines.push("    private ?string $serverURL = null;");
  lines.push("    private int $serverIndex = 0;");
  lines.push("    /** @var array<string, string> */");
  lines.push("    private array $serverVariables = [];");
  lines.push(`    private ?${u("RetryConfig")} $retryConfig = null;`);
  lines.push("    private ?int $timeoutMs = null;");
  lines.push(`    private string $userAgent = ${phpString("vantorel-sdk/php " + phpText("SDKVersion", "0.0.1") + " " + phpPackageName())};`);
  lines.push("    /** @var array<string, mixed> */");
  lines.push("    private array $globals = [];");
  const setter = (doc: string, name: string, param: string, body: string) => {
    lines.push("");
    lines.push(`    /** ${doc} */`);
    lines.push(`    public function ${name}(${param}): self`);
    lines.push("    {");
    lines.push(`        ${body}`);
    lines.push("        return $this;");
    lines.push("    }");
  };
  setter("The HTTP client to send with (a Guzzle client by default).", "setClient", "\\GuzzleHttp\\ClientInterface $client", "$this->client = $client;");
  const secParam = secType === "mixed" ? "mixed $security" : `${secType}|\\Closure|string|null $security`;
  setter("The credentials, or a function that gives them for each request.", "setSecurity", secParam, "$this->security = $security;");
  setter("A server URL that replaces the document's servers.", "setServerURL", "string $serverURL", "$this->serverURL = $serverURL;");
  setter("Which of the document's servers to use (0 the first).", "setServerIndex", "int $serverIndex", "$this->serverIndex = $serverIndex;");
  setter("The values of the server URL's variables.", "setServerVariables", "array $variables", "$this->serverVariables = $variables;");
  setter("The retry policy of every operation that sets none.", "setRetryConfig", `${u("RetryConfig")} $retryConfig`, "$this->retryConfig = $retryConfig;");
  setter("The timeout of every request, in milliseconds.", "setTimeout", "int $timeoutMs", "$this->timeoutMs = $timeoutMs;");
  setter("The User-Agent header.", "setUserAgent", "string $userAgent", "$this->userAgent = $userAgent;");
  for (const g of opGlobals()) {
    const method = "set" + g.prop.charAt(0).toUpperCase() + g.prop.slice(1);
    setter(`The global parameter ${phpDocText(g.name)}, sent by every operation that takes it.`, method, `${phpTypeDecl(g.type, true, false)} $value`,
      `$this->globals[${phpString(g.prop)}] = $value;`);
  }
  lines.push("");
  lines.push(`    public function build(): ${sdk}`);
  lines.push("    {");
  lines.push(`        $config = new ${u("SDKConfiguration")}(`);
  lines.push("            $this->client ?? new \\GuzzleHttp\\Client(),");
  lines.push("            SDKSettings::SERVERS,");
  lines.push("            $this->security,");
  lines.push("            \\Closure::fromCallable([SDKSettings::class, 'securityInputs']),");
  lines.push("            $this->serverURL,");
  lines.push("            $this->serverIndex,");
  lines.push("            $this->serverVariables,");
  lines.push("            $this->retryConfig,");
  lines.push("            $this->timeoutMs,");
  lines.push("            $this->userAgent,");
  lines.push("            $this->globals,");
  lines.push("        );");
  lines.push("        Hooks\\HookRegistration::initHooks($config->hooks);");
  lines.push(`        return new ${sdk}($config);`);
  lines.push("    }");
  lines.push("}");
  return lines.join("\n") + "\n";
}

// ---- classes

function opRenderClass(index: number): string {
  const classes = opAllClasses();
  const node = index >= 0 ? classes[index] : undefined;
  const name = node ? node.name : phpSDKClassName();
  const isRoot = !node || node.property === "";
  const lines: string[] = [];
  const doc = node ? phpDoc((node.sdk as any).Comments) : "";
  if (doc !== "") lines.push(doc.replace(/\n$/, ""));
  lines.push(`final class ${name}`);
  lines.push("{");
  for (const child of node ? node.children : []) lines.push(`    public readonly ${child.name} $${child.property};`);
  if (node && node.children.length > 0) lines.push("");
  lines.push(`    public function __construct(private readonly ${phpUtil("SDKConfiguration")} $config)`);
  lines.push("    {");
  for (const child of node ? node.children : []) lines.push(`        $this->${child.property} = new ${child.name}($config);`);
  lines.push("    }");
  if (isRoot) {
    lines.push("");
    lines.push(`    /** A builder of the SDK: ${phpSDKClassName()}::builder()->setSecurity(...)->build(). */`);
    lines.push(`    public static function builder(): ${opBuilderName()}`);
    lines.push("    {");
    lines.push(`        return new ${opBuilderName()}();`);
    lines.push("    }");
  }
  const ops = node ? listOf((node.sdk as any).Operations as HostList<any>) : [];
  const names = node ? opMethodNames(node) : [];
  ops.forEach((op, i) => {
    lines.push("");
    lines.push(opRenderMethod(op, String(names[i])));
  });
  lines.push("}");
  return lines.join("\n") + "\n";
}

function opMethodName(op: any): string {
  const override = op.Extensions && op.Extensions.MethodNameOverride ? String(op.Extensions.MethodNameOverride) : "";
  if (override !== "") return override;
  return String(op.GetID ? op.GetID() : op.BaseOperation.ID);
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

/** How an operation's method takes its request: the request type, whether the request is the
 * body alone, and whether it may be left out; null without a request. */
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

/** One parameter of a method. */
interface OpArg {
  name: string;
  field: any;
  type: TypeDef | null;
  optional: boolean;
  nullable: boolean;
  isBody: boolean;
  annotation: any;
}

/** The parameters of an operation's method, in field order. */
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
  let bodySeen = false;
  for (const x of phpFields(shape.type, Array.from(opOptionKeys))) {
    const a = opParamAnnotation(x.field);
    let isBody = false;
    if (a === null) {
      if (!bodyField || bodySeen) continue;
      isBody = true;
      bodySeen = true;
    } else if (opParamWhere(String(a.ParamType)) === "") {
      continue;
    }
    const global = a !== null ? opGlobalOf(x.field, a) : null;
    out.push({ name: x.name, field: x.field, type: x.field.Type, optional: x.field.Optional === true || global !== null || shape.optional,
      nullable: x.field.Nullable === true, isBody, annotation: a });
  }
  return out;
}

function opOwnSecurity(op: any): any {
  const s: any = op.Security;
  return s && s.Type && !(op.GlobalSecurity && s.Type === op.GlobalSecurity.Type) ? s : null;
}

/** The method's parameters: required first, then optional ones, the security and the options. */
function opSignature(op: any): string[] {
  const args = opArgs(op);
  const required = args.filter((a) => !a.optional).map((a) => `${phpTypeDecl(a.type, a.nullable, false)} $${a.name}`);
  const optional = args.filter((a) => a.optional).map((a) => `${phpTypeDecl(a.type, a.nullable, true)} $${a.name} = ${phpUtil("Absent")}::Value`);
  const sig = [...required, ...optional];
  const own = opOwnSecurity(op);
  if (own) {
    const t = phpBaseType(own.Type);
    sig.push(t === "mixed" ? "mixed $security = null" : `${t}|string|null $security = null`);
  }
  sig.push(`?${phpUtil("RequestOptions")} $options = null`);
  return sig;
}

/** The docblock tags of a method's array parameters. */
function opParamTags(op: any): string[] {
  const out: string[] = [];
  for (const a of opArgs(op)) {
    const kind = a.type ? String(a.type.Type) : "";
    if (kind !== "array" && kind !== "set" && kind !== "map") continue;
    let t = phpDocType(a.type);
    if (a.nullable) t += "|null";
    if (a.optional) t += "|" + phpUtil("Absent");
    out.push(`@param ${t} $${a.name}`);
  }
  return out;
}

interface OpResult {
  type: string;
  accept: string;
  stream: boolean;
  lines: string[];
  isVoid: boolean;
}

/** The method's result type, its Accept header and the statements that decode or throw. */
function opResultType(response: any): OpResult {
  const http = phpUtil("Http");
  const json = phpUtil("Json");
  const lines: string[] = [];
  const types: string[] = [];
  const accepts: string[] = [];
  let stream = false;
  let voidResult = false;
  const responses = listOf(response ? (response.Responses as HostList<any>) : null);
  const declaresSuccess = responses.some((sub: any) => listOf(sub.Code as HostList<string>).map(String).some((c) => /^[123]/.test(c)));
  for (const sub of responses) {
    const codes = listOf(sub.Code as HostList<string>).map(String);
    if (codes.length === 0) continue;
    const codeList = "[" + codes.map(phpString).join(", ") + "]";
    const contents = listOf(sub.Content as HostList<any>);
    const isError = sub.Error === true || codes.every((c) => /^[45]/.test(c) || c === "default");
    if (contents.length === 0) {
      // A `default` response without content of an operation that declares no success status
      // describes its successes too: a 2XX answer of it returns.
      if (isError && !declaresSuccess && codes.indexOf("default") >= 0) {
        voidResult = true;
        lines.push(`        if (${http}::matches($_res, ['2XX'])) {`, "            return null;", "        }");
        continue;
      }
      if (isError) continue;
      voidResult = true;
      lines.push(`        if (${http}::matches($_res, ${codeList})) {`, "            return null;", "        }");
      continue;
    }
    for (const content of contents) {
      const ct = String(content.ContentType || "");
      const field: any = content.Content;
      const t: any = field ? field.Type : null;
      const method = String(content.SerializationMethod || "");
      if (ct !== "" && accepts.indexOf(ct) < 0) accepts.push(ct);
      const match = `${http}::matches($_res, ${codeList}, ${phpString(ct)})`;
      if (isError) {
        if (t && String(t.Type) === "error" && phpIsNamedType(t)) {
          lines.push(`        if (${match}) {`, `            throw \\${phpTypeNamespace(t)}\\${phpExceptionName(t)}::fromErrorResponse($_res);`, "        }");
        }
        continue;
      }
      const kind = t ? String(t.Type) : "";
      if (kind === "response-stream" || method === "binary" || /octet-stream/.test(ct)) {
        types.push("\\Psr\\Http\\Message\\StreamInterface");
        stream = true;
        lines.push(`        if (${match}) {`, "            return $_res->getBody();", "        }");
      } else if (/json/i.test(ct) || method === "json") {
        const nullable = field && field.Nullable === true;
        types.push(phpTypeDecl(t, nullable, false));
        lines.push(`        if (${match}) {`);
        lines.push(`            return ${json}::decode(${http}::json($_res), ${phpSpec(t, nullable)}, '$');`);
        lines.push("        }");
      } else {
        types.push("string");
        lines.push(`        if (${match}) {`, `            return ${http}::text($_res);`, "        }");
      }
    }
  }
  lines.push(`        throw ${phpUtil("SDKException")}::fromResponse($_res);`);
  let parts: string[] = [];
  for (const ty of types) for (const p of ty.split("|")) if (parts.indexOf(p) < 0) parts.push(p);
  if (voidResult && parts.length > 0 && parts.indexOf("null") < 0) parts.push("null");
  let type: string;
  if (parts.indexOf("mixed") >= 0) type = "mixed";
  else if (parts.length === 0) type = "void";
  else type = parts.join("|");
  const isVoid = type === "void";
  if (isVoid) {
    for (let i = 0; i < lines.length; i++) if (lines[i] === "            return null;") lines[i] = "            return;";
  }
  return { type, accept: accepts.join(", "), stream, lines, isVoid };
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
function opRetries(op: any): { config: string; codes: string } {
  const r: any = op.Extensions && op.Extensions.Retries ? op.Extensions.Retries.Value : null;
  if (!r || typeof r !== "object") return { config: "", codes: "" };
  const rc = phpUtil("RetryConfig");
  const strategy = String(r.Strategy ?? "");
  if (r.Disabled === true) return { config: `${rc}::none()`, codes: "" };
  const codes = listOf(r.StatusCodes as HostList<string>).map((c) => String(c));
  const codeList = codes.length > 0 ? "[" + codes.map(phpString).join(", ") + "]" : "";
  if (strategy !== "backoff" && strategy !== "attempt-count-backoff") {
    return r.DefaultApplied === true ? { config: `new ${rc}()`, codes: codeList } : { config: "", codes: "" };
  }
  const args: string[] = ["'backoff'"];
  const b: any = r.Backoff;
  const parts: string[] = [];
  if (b) {
    const pairs: [string, string, boolean][] = [["initialInterval", "InitialInterval", false], ["maxInterval", "MaxInterval", false],
      ["exponent", "Exponent", true], ["maxElapsedTime", "MaxElapsedTime", false]];
    for (const [key, field, real] of pairs) {
      const n = opNumber(b[field]);
      if (n === undefined) continue;
      if (real) {
        const x = Math.round(n * 1e6) / 1e6;
        parts.push(`${key}: ${Number.isInteger(x) ? x + ".0" : String(x)}`);
      } else {
        parts.push(`${key}: ${Math.floor(n)}`);
      }
    }
  }
  args.push(`new ${phpUtil("BackoffStrategy")}(${parts.join(", ")})`);
  args.push(r.RetryConnectionErrors === false ? "false" : "true");
  const max = opNumber(r.MaxRetries);
  if (max !== undefined) args.push(String(Math.floor(max)));
  return { config: `new ${rc}(${args.join(", ")})`, codes: codeList };
}

function opTimeout(op: any): number {
  const v = opExtension(op, "x-vantorel-timeout");
  const n = typeof v === "number" ? v : Number(v);
  return isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

// ---- the method

function opRenderMethod(op: any, method: string): string {
  const base = op.BaseOperation;
  const request: any = base.Request;
  const bodyField: any = request ? request.RequestBody : null;
  const lines: string[] = [];
  const args = opArgs(op);
  const result = opResultType(base.Response);
  const own = opOwnSecurity(op);
  const tags = opParamTags(op);
  const doc = phpDoc(op.Comments, "    ", [], tags);
  if (doc !== "") lines.push(doc.replace(/\n$/, ""));
  const urlPaged = opURLPaging(op) !== null && !result.isVoid;
  if (urlPaged) {
    lines.push(`    public function ${method}(${opSignature(op).join(", ")}): ${result.type}`);
    lines.push("    {");
    lines.push(`        return $this->${method}At(null, ${opPassArgs(op, args).join(", ")});`);
    lines.push("    }");
    lines.push("");
    lines.push(`    private function ${method}At(?string $_url, ${opSignature(op).join(", ")}): ${result.type}`);
  } else {
    lines.push(`    public function ${method}(${opSignature(op).join(", ")}): ${result.type}`);
  }
  lines.push("    {");
  const id = String(op.GetID ? op.GetID() : base.ID);
  lines.push(`        $_req = new ${phpUtil("Request")}(${phpString(String(op.Method || "get").toUpperCase())}, ${phpString(String(op.Path || "/"))}, ${phpString(id)});`);
  let bodyArg: OpArg | null = null;
  for (const a of args) {
    if (a.isBody) {
      bodyArg = a;
      continue;
    }
    const ann = a.annotation;
    const global = opGlobalOf(a.field, ann);
    const value = global === null ? `$${a.name}` : `($${a.name} instanceof ${phpUtil("Absent")} ? $this->config->global(${phpString(global.prop)}) : $${a.name})`;
    const where = opParamWhere(String(ann.ParamType));
    const wire = phpString(String(ann.Name || phpJSONKey(a.field)));
    const spec = global === null ? phpSpec(a.type, a.nullable) : "'any'";
    const style = String(ann.Style || "");
    const explode = ann.Explode === true ? "true" : "false";
    if (where === "path") {
      const s = style === "label" || style === "matrix" ? style : "simple";
      lines.push(`        $_req->pathParam(${wire}, ${value}, ${spec}, ${phpString(s)}, ${explode});`);
    } else if (where === "query") {
      const s = ["form", "spaceDelimited", "pipeDelimited", "deepObject"].indexOf(style) >= 0 ? style : "form";
      lines.push(`        $_req->queryParam(${wire}, ${value}, ${spec}, ${phpString(s)}, ${explode}, ${ann.AllowReserved === true ? "true" : "false"});`);
    } else if (where === "header") {
      lines.push(`        $_req->headerParam(${wire}, ${value}, ${spec}, ${explode});`);
    } else if (where === "cookie") {
      lines.push(`        $_req->cookieParam(${wire}, ${value}, ${spec}, ${explode});`);
    }
  }
  if (bodyArg !== null && bodyField) {
    const matched = listOf(request.MatchedContentTypes as HostList<string>).map(String);
    const contentType = opBodyMediaType(bodyField, matched[0] || "application/json");
    lines.push(opBodyLine(bodyArg, contentType));
  }
  if (result.accept !== "") lines.push(`        $_req->accept = ${phpString(result.accept)};`);
  if (urlPaged) lines.push("        $_req->url = $_url;");
  const sendArgs: string[] = ["$_req", "$options"];
  if (opServerCount(op.Servers) > 0) sendArgs.push(`servers: ${opServerList(op.Servers)}`);
  if (own) sendArgs.push(`security: $security === null ? null : ${opSecurityExpr(own.Type, "$security")}`);
  const retries = opRetries(op);
  if (retries.config !== "") sendArgs.push(`retry: ${retries.config}`);
  if (retries.codes !== "") sendArgs.push(`retryCodes: ${retries.codes}`);
  const timeout = opTimeout(op);
  if (timeout > 0) sendArgs.push(`timeoutMs: ${timeout}`);
  if (result.stream) sendArgs.push("stream: true");
  lines.push(`        $_res = $this->config->send(${sendArgs.join(", ")});`);
  lines.push(...result.lines);
  lines.push("    }");
  const pages = opRenderPages(op, method, args, result, base.Response);
  if (pages !== "") lines.push("", pages);
  return lines.join("\n");
}

/** The statement that puts the body on the request. */
function opBodyLine(arg: OpArg, contentType: string): string {
  const t: any = arg.type;
  const kind = t ? String(t.Type) : "";
  const ct = contentType.toLowerCase();
  const v = "$" + arg.name;
  const spec = phpSpec(t, arg.nullable);
  if (kind === "request-stream" || kind === "bytes" || /octet-stream/.test(ct) || /^(image|audio|video)\//.test(ct)) {
    if (kind === "request-stream" || kind === "bytes" || kind === "string") return `        $_req->rawBody(${v}, ${phpString(contentType)});`;
    return `        $_req->jsonBody(${v}, ${spec}, ${phpString(contentType)});`;
  }
  if (/^multipart\//.test(ct)) return `        $_req->multipartBody(${v});`;
  if (/x-www-form-urlencoded/.test(ct)) {
    const styled = formStyledFields(t).map((f) => `${phpString(f.name)} => [${phpString(f.style)}, ${f.explode ? "true" : "false"}]`);
    return `        $_req->formBody(${v}, ${spec}, ${phpString(contentType)}, [${styled.join(", ")}]);`;
  }
  if (/json/.test(ct)) return `        $_req->jsonBody(${v}, ${spec}, ${phpString(contentType)});`;
  if (kind === "string" || kind === "bytes") return `        $_req->rawBody(${v}, ${phpString(contentType)});`;
  return `        $_req->jsonBody(${v}, ${spec}, ${phpString(contentType)});`;
}

// ---- pagination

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
 * The page generator of a paginated operation: `<method>Pages` takes the method's parameters and
 * yields the pages, asking for the next page by offset, page number or cursor as the settings say.
 */
/** The next-URL output of an operation paged by URL ("links.next"), or null. */
function opURLPaging(op: any): string | null {
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  if (!pg || String(pg.Type || "") !== "url") return null;
  const next = String((pg.Outputs && pg.Outputs.NextURL) || "");
  return next === "" ? null : opDotted(next);
}

/** The named arguments that hand a method's own parameters on to another call. */
function opPassArgs(op: any, args: OpArg[]): string[] {
  const call = args.map((a) => `${a.name}: $${a.name}`);
  if (opOwnSecurity(op)) call.push("security: $security");
  call.push("options: $options");
  return call;
}

function opRenderPages(op: any, method: string, args: OpArg[], result: OpResult, response: any): string {
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  if (!pg || result.isVoid) return "";
  const dotted = opURLPaging(op);
  if (dotted !== null) {
    const okType = opSuccessType(response);
    const json = `${phpUtil("Json")}::encode($_page, ${okType ? phpSpec(okType) : "'any'"})`;
    const lines: string[] = [];
    lines.push("    /**");
    lines.push(`     * The pages of ${method}, each fetched from the link the page before names, as the loop asks for them.`);
    lines.push("     *");
    lines.push(`     * @return \\Generator<int, ${result.type}>`);
    lines.push("     */");
    lines.push(`    public function ${method}Pages(${opSignature(op).join(", ")}): \\Generator`);
    lines.push("    {");
    lines.push("        $_url = null;");
    lines.push("        while (true) {");
    lines.push(`            $_page = $this->${method}At($_url, ${opPassArgs(op, args).join(", ")});`);
    lines.push("            yield $_page;");
    lines.push(`            $_next = ${phpUtil("Paging")}::nextCursor(${json}, ${phpString(dotted)});`);
    lines.push("            if (!\\is_string($_next)) {", "                return;", "            }");
    lines.push("            $_url = $_next;");
    lines.push("        }");
    lines.push("    }");
    return lines.join("\n");
  }
  const kind = String(pg.Type || "");
  const inputs = listOf(pg.Inputs as HostList<any>).map((i: any) => ({
    name: String(i.Name || ""), where: String(i.In || ""), type: String(i.Type || ""),
  }));
  const find = (type: string): OpArg | undefined => {
    const input = inputs.find((i) => i.type === type && i.where !== "requestBody");
    if (!input) return undefined;
    return args.find((a) => !a.isBody && a.annotation && String(a.annotation.Name || phpJSONKey(a.field)) === input.name);
  };
  const outputs: any = pg.Outputs || {};
  const okType = opSuccessType(response);
  const paging = phpUtil("Paging");
  const absent = phpUtil("Absent");
  const json = `${phpUtil("Json")}::encode($_page, ${okType ? phpSpec(okType) : "'any'"})`;
  const body: string[] = [];
  let moving: OpArg | undefined;
  if (kind === "cursor") {
    moving = find("cursor");
    if (!moving || !outputs.NextCursor) return "";
    body.push(`            $_next = ${paging}::nextCursor(${json}, ${phpString(opDotted(outputs.NextCursor))});`);
  } else if (kind === "offsetLimit") {
    moving = find("offset") || find("page");
    if (!moving || !outputs.Results) return "";
    const pageKind = find("offset") ? "offset" : "page";
    const limit = find("limit");
    const limitExpr = limit ? `($${limit.name} instanceof ${absent} || $${limit.name} === null ? null : (int) $${limit.name})` : "null";
    const numPages = outputs.NumPages ? `, ${paging}::valueAt(${json}, ${phpString(opDotted(outputs.NumPages))})` : "";
    body.push(`            $_current = $_at instanceof ${absent} || $_at === null ? ${pageKind === "page" ? 1 : 0} : (int) $_at;`);
    body.push(`            $_next = ${paging}::nextOffset($_current, ${limitExpr}, ${paging}::valueAt(${json}, ${phpString(opDotted(outputs.Results))}), ${phpString(pageKind)}${numPages});`);
  } else {
    return "";
  }
  const movingKind = moving.type ? String(moving.type.Type) : "";
  const call = args.map((a) => `${a.name}: ${a === moving ? "$_at" : "$" + a.name}`);
  if (opOwnSecurity(op)) call.push("security: $security");
  call.push("options: $options");
  const lines: string[] = [];
  lines.push(`    /**`);
  lines.push(`     * The pages of ${method}, fetched one after the other as the loop asks for them.`);
  lines.push(`     *`);
  lines.push(`     * @return \\Generator<int, ${result.type}>`);
  lines.push(`     */`);
  lines.push(`    public function ${method}Pages(${opSignature(op).join(", ")}): \\Generator`);
  lines.push("    {");
  lines.push(`        $_at = $${moving.name};`);
  lines.push("        while (true) {");
  lines.push(`            $_page = $this->${method}(${call.join(", ")});`);
  lines.push("            yield $_page;");
  lines.push(...body);
  lines.push("            if ($_next === null) {", "                return;", "            }");
  if (movingKind === "string") lines.push("            $_at = \\is_string($_next) ? $_next : (string) $_next;");
  else if (movingKind === "integer" || movingKind === "int32" || movingKind === "bigint") lines.push("            $_at = (int) $_next;");
  else lines.push("            $_at = $_next;");
  lines.push("        }");
  lines.push("    }");
  return lines.join("\n");
}
