// The collection and its environment: one folder per group of operations (the SDK's sub-SDKs),
// one request per operation, the collection's variables (the server URL and its variables, the
// credentials, the global parameters) and the same keys in the environment, secrets typed
// "secret". Both files are one value each, written by JSON.stringify.

require("includes/auth.ts");

const pmSchemaURL = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";

interface PmVariable {
  key: string;
  value: string;
  secret: boolean;
  description: string;
}

/** The collection's variables in order, with their keys kept distinct. */
class PmVariables {
  list: PmVariable[] = [];
  taken = new Set<string>();
  byRole = new Map<string, string>();

  /** The key of the variable for `role`, made from `hint` on first use. */
  add(role: string, hint: string, value: string, secret: boolean, description: string): string {
    const known = this.byRole.get(role);
    if (known !== undefined) return known;
    let base = String(hint).replace(/[^A-Za-z0-9_]+(.)?/g, (_m, c: string | undefined) => (c ? c.toUpperCase() : ""));
    if (base === "" || /^[0-9]/.test(base)) base = "v" + base;
    let key = base;
    for (let n = 2; this.taken.has(key.toLowerCase()); n++) key = base + n;
    this.taken.add(key.toLowerCase());
    this.byRole.set(role, key);
    this.list.push({ key, value, secret, description });
    return key;
  }
}

function pmMain(): any {
  const tree: any = context.Global.AST;
  return tree && tree.MainSDK ? tree.MainSDK : null;
}

function pmConfigText(key: string, fallback: string): string {
  const v = (context.Global.Config || {})[key];
  if (v === undefined || v === null) return fallback;
  const s = String(v).trim();
  return s === "" ? fallback : s;
}

/** The name of the collection's files: packageName, when it is one file name. */
function pmPackageName(): string {
  const name = pmConfigText("PackageName", "openapi");
  return /^[A-Za-z0-9][A-Za-z0-9._-]{0,99}$/.test(name) && name.indexOf("..") < 0 ? name : "openapi";
}

/** The document's title. */
function pmTitle(): string {
  try {
    const doc: any = (context.Global.AST as any).OpenAPIDocument;
    const title = doc && doc.Info ? String(doc.Info.Title ?? "").trim() : "";
    if (title !== "") return title;
  } catch (e) {
    // no document info
  }
  return pmPackageName();
}

/** A Markdown description from an AST comment: summary, description, deprecation, external docs. */
function pmDescription(c: any, extra: string[] = []): string {
  const parts: string[] = [];
  if (c) {
    if (c.Deprecated === true) {
      let note = "**Deprecated**";
      if (String(c.DeprecationMessage || "") !== "") note += ": " + pmMarkdown(c.DeprecationMessage);
      if (String(c.DeprecationReplacement || "") !== "") note += " Use " + pmMarkdown(c.DeprecationReplacement) + " instead.";
      parts.push(note);
    }
    const description = String(c.Description || "");
    if (description !== "") parts.push(pmMarkdown(description));
    const docs: any = c.ExternalDocs;
    if (docs && String(docs.URL || docs.Url || "") !== "") {
      const url = String(docs.URL || docs.Url).replace(/[()\s]/g, (ch) => encodeURIComponent(ch));
      parts.push("[" + pmMarkdown(String(docs.Description || "") || url).replace(/[\[\]]/g, "\\$&") + "](" + pmMarkdown(url) + ")");
    }
  }
  parts.push(...extra);
  return parts.join("\n\n");
}

// ---- servers

interface PmServer {
  url: string;
  variables: Array<{ name: string; def: string; values: string[]; description: string }>;
}

function pmServers(servers: any): PmServer[] {
  const out: PmServer[] = [];
  if (!servers) return out;
  for (const s of listOf(servers.Servers as HostList<any>)) {
    const variables: PmServer["variables"] = [];
    for (const v of listOf(s.Variables as HostList<any>)) {
      const e: any = v.Type && v.Type.Enum ? v.Type.Enum : null;
      const values = e ? listOf(e.Values as HostList<string>).map(String) : [];
      const c: any = v.Type && v.Type.Comments ? v.Type.Comments : null;
      variables.push({ name: String(v.Name), def: String(v.Default ?? ""), values, description: c ? String(c.Description || "") : "" });
    }
    out.push({ url: String(s.URL || ""), variables });
  }
  return out;
}

/** A server URL with its variables written as collection variables (or their defaults). */
function pmServerURL(s: PmServer, vars: PmVariables | null): string {
  let url = pmURLText(s.url);
  for (const v of s.variables) {
    const value = vars === null ? pmURLText(v.def)
      : "{{" + vars.add("server:" + v.name, v.name, v.def, false,
          pmMarkdown(v.description) + (v.values.length > 0 ? (v.description !== "" ? " " : "") + "One of: " + v.values.join(", ") : "")) + "}}";
    url = url.split(pmURLText("{" + v.name + "}")).join(value);
  }
  return url.replace(/\/+$/, "");
}

// ---- requests

interface PmContext {
  vars: PmVariables;
  main: any;
  collectionSchemes: string;
  globals: Map<string, string>; // "<where>:<wire name>" to variable key
}

/** The variables of a scheme's credentials. */
function pmCredentialVars(ctx: PmContext, s: PmScheme): PmCredentialVars {
  const add = (role: string, hint: string, description: string) =>
    ctx.vars.add("credential:" + s.key + ":" + role, s.key + "_" + hint, "", true, description);
  switch (s.kind) {
    case "apiKey": return { key: ctx.vars.add("credential:" + s.key + ":key", s.key, "", true, "The API key (" + s.where + " " + pmMarkdown(s.name) + ")") };
    case "basic": return { username: add("username", "username", "The user name"), password: add("password", "password", "The password") };
    case "oauth2:client_credentials":
      return {
        clientId: add("clientId", "clientId", "The OAuth2 client id"),
        clientSecret: add("clientSecret", "clientSecret", "The OAuth2 client secret"),
        token: add("token", "accessToken", "The access token the client credentials were exchanged for"),
      };
    default: return { token: add("token", "token", "The bearer token") };
  }
}

/** The HTTP reason phrase of a status, for saved responses. */
function pmReason(code: number): string {
  const reasons: Record<number, string> = {
    200: "OK", 201: "Created", 202: "Accepted", 204: "No Content", 301: "Moved Permanently", 302: "Found",
    304: "Not Modified", 400: "Bad Request", 401: "Unauthorized", 403: "Forbidden", 404: "Not Found",
    405: "Method Not Allowed", 409: "Conflict", 410: "Gone", 415: "Unsupported Media Type",
    422: "Unprocessable Entity", 429: "Too Many Requests", 500: "Internal Server Error", 502: "Bad Gateway",
    503: "Service Unavailable", 504: "Gateway Timeout",
  };
  return reasons[code] ?? "";
}

/** The status of a saved response for a declared code ("2XX" stands for 200, "default" for 500). */
function pmStatusOf(code: string): number {
  if (/^[1-5][0-9]{2}$/.test(code)) return Number(code);
  if (/^[1-5]XX$/i.test(code)) return Number(code[0]) * 100;
  return 500;
}

/** The test script of a request: its status is a declared one; a JSON body parses. */
function pmTestScript(codes: string[]): string[] {
  const exact = codes.filter((c) => /^[1-5][0-9]{2}$/.test(c)).map(Number);
  const ranges = codes.filter((c) => /^[1-5]XX$/i.test(c)).map((c) => Number(c[0]));
  const any = codes.some((c) => c === "default") || codes.length === 0;
  return [
    "var declared = " + pmJSValue(exact) + ";",
    "var ranges = " + pmJSValue(ranges) + ";",
    "var anyStatus = " + pmJSValue(any) + ";",
    "pm.test(\"the status is one the document declares\", function () {",
    "    var code = pm.response.code;",
    "    pm.expect(anyStatus || declared.indexOf(code) >= 0 || ranges.indexOf(Math.floor(code / 100)) >= 0,",
    "        \"status \" + code + \" is not declared\").to.be.true;",
    "});",
    "pm.test(\"a JSON body parses\", function () {",
    "    var type = pm.response.headers.get(\"Content-Type\") || \"\";",
    "    if (/json/i.test(type) && pm.response.text() !== \"\") pm.response.json();",
    "});",
  ];
}

/** The name of an operation's request: its override, else its summary, else its id. */
function pmRequestName(op: any): string {
  const override = op.Extensions && op.Extensions.MethodNameOverride ? String(op.Extensions.MethodNameOverride) : "";
  const c: any = op.Comments;
  const summary = c ? String(c.Summary || "").replace(/[\r\n\u2028\u2029]+/g, " ").trim() : "";
  // A summary longer than a name reads is cut to its first sentence, else the id stands.
  const sentence = summary !== "" ? usageSummary(summary) : "";
  const short = sentence.length <= 120 ? sentence : "";
  let name = override !== "" ? override : short !== "" ? short : String(op.GetID());
  if (c && c.Deprecated === true) name += " (deprecated)";
  return pmPlain(name);
}

function pmItem(ctx: PmContext, op: any): any {
  const base: any = op.BaseOperation;
  const request: any = base ? base.Request : null;
  const examples = usageOperationExamples(op);
  const method = String(op.Method || "get").toUpperCase();
  // The URL: the operation's own server, else {{baseUrl}}; path parameters as :name.
  const ownServers = pmServers(op.Servers);
  // A server of the operation's own is a variable of its own, so that one setting points it elsewhere.
  let host = "{{baseUrl}}";
  if (ownServers.length > 0) {
    const own = pmServerURL(ownServers[0] as PmServer, null);
    host = "{{" + ctx.vars.add("server-url:" + own, "serverUrl", own, false, "The URL of the server of some operations") + "}}";
  }
  const params: any = request ? request.Params : null;
  const pathParams = new Map<string, any>();
  for (const p of listOf(params ? (params.PathParams as HostList<any>) : null)) {
    const a = pmParamAnnotation(p.Field);
    pathParams.set(a ? String(a.Name || p.Field.OriginalName) : String(p.Field.OriginalName || p.Field.Name), p);
  }
  const segments: string[] = [];
  const variables: any[] = [];
  for (const segment of String(op.Path || "/").split("/").filter((s) => s !== "")) {
    const whole = /^\{([^{}]+)\}$/.exec(segment);
    const p = whole ? pathParams.get(whole[1] as string) : undefined;
    if (whole && p) {
      const a = pmParamAnnotation(p.Field);
      const value = pmSimple(pmParamValue(p.Field, examples), a ? a.Explode === true : false);
      const v: any = { key: pmURLText(whole[1]), value: pmURLText(encodeURIComponent(value)) };
      const d = pmDescription(p.Field.Comments);
      if (d !== "") v.description = d;
      variables.push(v);
      segments.push(":" + pmURLText(whole[1]));
      continue;
    }
    // A parameter inside a segment is written into it with its example.
    segments.push(pmURLText(segment.replace(/\{([^{}]+)\}/g, (m, name: string) => {
      const q = pathParams.get(name);
      return q ? encodeURIComponent(pmSimple(pmParamValue(q.Field, examples), false)) : m;
    })));
  }
  const query: any[] = [];
  const headers: any[] = [];
  for (const p of listOf(params ? (params.QueryParams as HostList<any>) : null)) {
    const a = pmParamAnnotation(p.Field) || {};
    const wire = String(a.Name || p.Field.OriginalName || p.Field.Name);
    const d = pmDescription(p.Field.Comments);
    const global = ctx.globals.get("query:" + wire);
    const pairs = global !== undefined ? [{ key: wire, value: "{{" + global + "}}" }]
      : pmQueryPairs(wire, pmParamValue(p.Field, examples), String(a.Style || "form"), a.Explode !== false);
    for (const pair of pairs) {
      const q: any = { key: pmURLText(pair.key), value: pair.value.startsWith("{{") && global !== undefined ? pair.value : pmURLText(encodeURIComponent(pair.value)) };
      if (p.Field.Optional === true) q.disabled = true;
      if (d !== "") q.description = d;
      query.push(q);
    }
  }
  for (const p of listOf(params ? (params.HeaderParams as HostList<any>) : null)) {
    const a = pmParamAnnotation(p.Field) || {};
    const wire = String(a.Name || p.Field.OriginalName || p.Field.Name);
    const global = ctx.globals.get("header:" + wire);
    const h: any = {
      key: pmSent(wire),
      value: global !== undefined ? "{{" + global + "}}" : pmSent(pmSimple(pmParamValue(p.Field, examples), a.Explode === true)),
    };
    if (p.Field.Optional === true) h.disabled = true;
    let d = pmDescription(p.Field.Comments);
    // No client can send a header whose name is no HTTP token: it stays in the request, off.
    if (!pmIsToken(wire)) {
      h.disabled = true;
      d = (d !== "" ? d + "\n\n" : "") + "Not sent: the name is no HTTP header name.";
    }
    if (d !== "") h.description = d;
    headers.push(h);
  }
  // The body and its content type; the response content types the request accepts.
  const body = pmBody(op, examples);
  if (body !== null) headers.push({ key: "Content-Type", value: pmSent(body.contentType) });
  const codes: string[] = [];
  const accepts: string[] = [];
  const responses: any[] = [];
  let synthesized = false;
  for (const sub of listOf(base && base.Response ? (base.Response.Responses as HostList<any>) : null)) {
    const subCodes = listOf(sub.Code as HostList<string>).map(String);
    const contents = listOf(sub.Content as HostList<any>);
    for (const code of subCodes) {
      codes.push(code);
      const status = pmStatusOf(code);
      const first: any = contents[0];
      const ct = first ? String(first.ContentType || "") : "";
      if (ct !== "" && /^2/.test(code) && accepts.indexOf(ct) < 0) accepts.push(ct);
      let text = "";
      if (first) {
        const given = usageExampleValue(first.Examples);
        const field: any = first.Content;
        // The document's example, else for the first success status a value of the type (other
        // statuses of large documents would repeat the same error body many times over).
        const synthesize = !synthesized && /^2/.test(code) && field && !pmIsFileType(field.Type);
        const value = given !== undefined ? given : synthesize ? usageSynthesize(field.Type, "value") : undefined;
        if (synthesize) synthesized = true;
        if (value !== undefined) {
          text = /json/i.test(ct) ? pmJSONText(JSON.stringify(value, null, 2)) : pmPlain(typeof value === "string" ? value : JSON.stringify(value));
        }
      }
      // The saved response leaves out the request it answers (the item's own): a copy per status
      // would multiply the file's size.
      responses.push({
        name: code + (pmReason(status) !== "" ? " " + pmReason(status) : ""),
        status: pmReason(status),
        code: status,
        header: ct !== "" ? [{ key: "Content-Type", value: pmSent(ct) }] : [],
        body: text,
        _postman_previewlanguage: /json/i.test(ct) ? "json" : /xml/i.test(ct) ? "xml" : /html/i.test(ct) ? "html" : "text",
      });
    }
  }
  if (accepts.length > 0) headers.unshift({ key: "Accept", value: pmSent(accepts.join(", ")) });
  // Authentication, when it is not the collection's.
  const schemes = pmOperationSchemes(op, ctx.main);
  const auth = pmAuth(schemes, (s) => pmCredentialVars(ctx, s));
  headers.push(...auth.headers);
  query.push(...auth.query);
  const url: any = { raw: "", host: [host], path: segments };
  if (query.length > 0) url.query = query;
  if (variables.length > 0) url.variable = variables;
  const enabled = query.filter((q) => q.disabled !== true).map((q) => q.key + "=" + q.value);
  url.raw = host + (segments.length > 0 ? "/" + segments.join("/") : "") + (enabled.length > 0 ? "?" + enabled.join("&") : "");
  const req: any = { method, header: headers, url };
  if (body !== null) req.body = body.body;
  const description = pmDescription(op.Comments);
  if (description !== "") req.description = description;
  if (pmSchemesKey(schemes) !== ctx.collectionSchemes) req.auth = auth.auth;
  return {
    name: pmRequestName(op),
    event: [{ listen: "test", script: { type: "text/javascript", exec: pmTestScript(codes) } }],
    request: req,
    response: responses,
  };
}

/** The items of an SDK: its operations' requests, then a folder per sub-SDK. */
function pmItems(ctx: PmContext, sdk: any, depth: number): any[] {
  const out: any[] = [];
  for (const op of listOf(sdk.Operations as HostList<any>)) out.push(pmItem(ctx, op));
  if (depth > 32) return out;
  for (const child of listOf(sdk.SubSDKs as HostList<any>)) {
    const name = String(child.Group || child.FieldName || (child.Type ? child.Type.Name : "") || "Group");
    const folder: any = { name: pmPlain(name), item: pmItems(ctx, child, depth + 1) };
    const d = pmDescription(child.Comments);
    if (d !== "") folder.description = d;
    out.push(folder);
  }
  return out;
}

/** The collection and the environment, as values. */
function pmBuild(): { collection: any; environment: any } {
  const main = pmMain();
  const vars = new PmVariables();
  const servers = main ? pmServers(main.Servers) : [];
  vars.add("baseUrl", "baseUrl", "", false, "The URL of the API's server");
  const baseUrl = servers.length > 0 ? pmServerURL(servers[0] as PmServer, vars) : "";
  (vars.list[0] as PmVariable).value = baseUrl;
  // Global parameters: one variable each, at its example.
  const globals = new Map<string, string>();
  const g: any = main ? main.Globals : null;
  for (const f of listOf(g && g.Fields ? (g.Fields as HostList<any>) : null)) {
    const a = pmParamAnnotation(f);
    if (!a) continue;
    const where = String(a.ParamType) === "queryParam" ? "query" : String(a.ParamType) === "pathParam" ? "path" : "header";
    const wire = String(a.Name || f.OriginalName || f.Name);
    const value = pmScalar(f.Default && f.Default.Value !== undefined ? f.Default.Value : usageSynthesize(f.Type, wire));
    globals.set(where + ":" + wire, vars.add("global:" + where + ":" + wire, wire, pmSent(value), false, pmDescription(f.Comments)));
  }
  const ctx: PmContext = { vars, main, collectionSchemes: "", globals };
  const collectionSchemes = main ? pmAlternatives(main.Security ? main.Security.Type : null, main.SecurityConfig ? main.SecurityConfig.OAuth2Config : null) : [];
  const first = collectionSchemes.length > 0 ? (collectionSchemes[0] as PmScheme[]) : [];
  ctx.collectionSchemes = pmSchemesKey(first);
  const collectionAuth = pmAuth(first, (s) => pmCredentialVars(ctx, s));
  const items = main ? pmItems(ctx, main, 0) : [];
  const name = pmPackageName();
  const info: any = {
    _postman_id: pmUUID("collection:" + name),
    name: pmPlain(pmTitle()),
    schema: pmSchemaURL,
  };
  const d = pmDescription(main ? main.Comments : null);
  if (d !== "") info.description = d;
  const collection: any = { info, item: items };
  // API keys beside the collection's scheme have no place on the collection: its requests carry them.
  collection.auth = collectionAuth.auth;
  collection.variable = vars.list.map((v) => {
    const out: any = { key: v.key, value: v.value, type: v.secret ? "secret" : "string" };
    if (v.description !== "") out.description = v.description;
    return out;
  });
  const environment = {
    id: pmUUID("environment:" + name),
    name: pmPlain(pmTitle()),
    values: vars.list.map((v) => ({ key: v.key, value: v.value, type: v.secret ? "secret" : "default", enabled: true })),
    _postman_variable_scope: "environment",
  };
  return { collection, environment };
}
