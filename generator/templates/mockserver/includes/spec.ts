// What the mock server knows of the document, as the descriptions its runtime reads
// (internal/server/spec.go): one per operation (method, path template, parameters, body,
// credentials, first success response, pagination) and one per named type (a shape).
//
// Every text of the document reaches the generated Go code inside a JSON description that is
// itself a Go string literal (`goString`), or in a comment (`goComment`); handler names come
// from the sanitiser and the Go casing.

require("go/naming.ts");

interface MsHandler {
  name: string; // the Go function that describes the operation
  op: any;
}

interface MsGroup {
  file: string; // internal/handlers/<file>.go
  label: string;
  handlers: MsHandler[];
}

var msGroupsCache: MsGroup[] | null = null;
var msTypeKeys: Map<any, string> = new Map();
var msTypeKeyTaken: Set<string> = new Set();
var msTypeOrder: string[] = [];
var msTypeExtra: any[] = [];

function msMainSDK(): any {
  const tree: any = context.Global.AST;
  return tree && tree.MainSDK ? tree.MainSDK : null;
}

/** The value of an AST value (a generic value or a plain one) as a plain script value. */
function msPlain(v: any): any {
  if (v === null || v === undefined) return undefined;
  if (typeof v !== "object") return v;
  if (v.Value !== undefined && typeof v.Value !== "object") return v.Value;
  try {
    const parsed = JSON.parse(JSON.stringify(v.Value !== undefined ? v.Value : v));
    return parsed === null ? undefined : parsed;
  } catch (e) {
    return undefined;
  }
}

/** The first example of an example list, as JSON text ("" when there is none). */
function msExample(list: any): string {
  for (const e of goList(list as HostList<any>)) {
    try {
      const text = String(e.ToJSON());
      JSON.parse(text);
      return text;
    } catch (_) {
      // not JSON: try the next one
    }
  }
  return "";
}

/** Whether a type gets a shape of its own in the type table. */
function msIsNamed(t: any): boolean {
  if (!t) return false;
  const kind = String(t.Type);
  if (kind !== "class" && kind !== "error" && kind !== "enum" && kind !== "union") return false;
  return String(t.Name || "") !== "";
}

/** The shape of the values of a type (see internal/server/spec.go). */
function msShape(t: any, depth: number = 0): any {
  if (!t) return { k: "any" };
  if (msIsNamed(t)) return { k: "ref", r: msRef(t) };
  if (depth > 48) return { k: "any" };
  return msShapeBody(t, depth);
}

/**
 * The key of a named type in the table. Keys follow the run's registration order of the types
 * (getAllTypes), so that every engine of the run gives a type the same key whatever it renders.
 */
function msRef(t: any): string {
  msTypeIndex();
  let key = msTypeKeys.get(t);
  if (key !== undefined) return key;
  // A type the registry does not list: a key no listed type can take.
  key = goUnique(String(t.Name) + "~", msTypeKeyTaken);
  msTypeKeys.set(t, key);
  msTypeExtra.push(t);
  return key;
}

/** The keys of the registered named types, made once per engine. */
function msTypeIndex(): void {
  if (msTypeOrder.length === 0) {
    for (const x of goList(getAllTypes())) {
      if (!msIsNamed(x) || msTypeKeys.has(x)) continue;
      const key = goUnique(String(x.Name), msTypeKeyTaken);
      msTypeKeys.set(x, key);
      msTypeOrder.push(key);
    }
    if (msTypeOrder.length === 0) msTypeOrder.push("");
  }
}

function msValidations(t: any, out: any): void {
  const v: any = t.Validations;
  if (!v) return;
  const num = (x: any) => (x === null || x === undefined || !isFinite(Number(x)) ? undefined : Number(x));
  const set = (key: string, x: any) => {
    const n = num(x);
    if (n !== undefined) out[key] = n;
  };
  set("min", v.Minimum);
  set("max", v.Maximum);
  set("minLen", v.MinLength);
  set("maxLen", v.MaxLength);
  set("minItems", v.MinItems);
  set("maxItems", v.MaxItems);
}

function msShapeBody(t: any, depth: number): any {
  const kind = String(t.Type);
  let out: any;
  switch (kind) {
    case "class":
    case "error": {
      const fields: any[] = [];
      for (const f of goList(t.Fields as HostList<any>)) {
        if (f.IsAdditionalProperties === true) continue;
        const key = String(f.OriginalName || f.Name || "");
        if (key === "") continue;
        const field: any = { n: key, s: msShape(f.Type, depth + 1) };
        if (f.Optional !== true) field.q = true;
        const c = msPlain(f.Const);
        if (c !== undefined) field.c = c;
        const d = msPlain(f.Default);
        if (d !== undefined) field.def = d;
        fields.push(field);
      }
      out = { k: "object", f: fields };
      break;
    }
    case "enum": {
      const e: any = t.Enum;
      const base = e && e.Type ? String(e.Type.Type) : "string";
      const numeric = base === "integer" || base === "int32" || base === "number" || base === "float32";
      const values = goList(e ? (e.Values as HostList<string>) : null).map((v: any) => {
        const s = String(v);
        if (numeric && isFinite(Number(s))) return Number(s);
        if (base === "boolean" && (s === "true" || s === "false")) return s === "true";
        return s;
      });
      out = { k: "enum", v: values };
      break;
    }
    case "union": {
      const disc: any = t.Discriminator;
      const mapping = disc ? goList(disc.Mapping as HostList<any>).filter((m: any) => m.Type) : [];
      const property = disc ? String(disc.TypePropertyName || "") : "";
      if (property !== "" && mapping.length > 0) {
        out = { k: "union", m: mapping.map((m: any) => msShape(m.Type, depth + 1)), t: mapping.map((m: any) => String(m.Name || "")), d: property };
      } else {
        out = { k: "union", m: goList(t.AssociatedTypes as HostList<any>).map((m: any) => msShape(m, depth + 1)) };
      }
      break;
    }
    case "array":
    case "set":
      out = { k: "array", i: msShape(t.ItemType, depth + 1) };
      break;
    case "map":
      out = { k: "map", i: msShape(t.ItemType, depth + 1) };
      break;
    case "string":
      out = { k: "string" };
      break;
    case "date":
    case "date-time":
    case "decimal":
    case "bigint":
    case "bytes":
    case "boolean":
    case "null":
      out = { k: kind };
      break;
    case "integer":
    case "int32":
      out = { k: "integer" };
      break;
    case "number":
    case "float32":
      out = { k: "number" };
      break;
    case "request-stream":
    case "response-stream":
      out = { k: "stream" };
      break;
    default:
      out = { k: "any" };
  }
  const format = String(t.Format || "");
  if (format !== "") out.o = format;
  msValidations(t, out);
  const example = msExample(t.Examples);
  if (example !== "") out.e = JSON.parse(example);
  return out;
}

// ---- operations

function msAnnotation(f: any, test: (a: any) => boolean): any {
  for (const a of goList(f && f.Annotations ? (f.Annotations as HostList<any>) : null)) {
    try {
      if (test(a)) return a;
    } catch (e) {
      // not this kind
    }
  }
  return null;
}

function msParamAnnotation(f: any): any {
  return msAnnotation(f, (a) => a.ParamType !== undefined && String(a.ParamType) !== "");
}

function msParamWhere(paramType: string): string {
  switch (paramType) {
    case "pathParam": return "path";
    case "queryParam": return "query";
    case "header": case "headerParam": return "header";
    case "cookie": case "cookieParam": return "cookie";
    default: return "";
  }
}

/** The parameters of an operation, from the fields of its request type that are parameters. */
function msParams(op: any): any[] {
  const request: any = op.BaseOperation ? op.BaseOperation.Request : null;
  const reqField: any = request ? request.Field : null;
  const out: any[] = [];
  if (!reqField || !reqField.Type || !reqField.Type.Fields) return out;
  const reqOptional = reqField.Optional === true;
  for (const f of goList(reqField.Type.Fields as HostList<any>)) {
    const a = msParamAnnotation(f);
    if (a === null) continue;
    const where = msParamWhere(String(a.ParamType));
    if (where === "") continue;
    const t: any = f.Type;
    const kind = t ? String(t.Type) : "";
    const p: any = { n: String(a.Name || f.OriginalName || f.Name), in: where };
    const required = where === "path" || (!reqOptional && f.Optional !== true && a.HasGlobal !== true);
    if (required) p.q = true;
    if (kind === "class" || kind === "map" || kind === "union" || kind === "any" || a.IsGlobal === true) p.x = true;
    out.push(p);
  }
  return out;
}

/** The request body an operation takes: whether it must be sent and its content types. */
function msBody(op: any): any {
  const request: any = op.BaseOperation ? op.BaseOperation.Request : null;
  if (!request || !request.RequestBody) return null;
  const types = goList(request.MatchedContentTypes as HostList<string>).map(String).filter((c: string) => c !== "");
  if (types.length === 0) {
    const a = msAnnotation(request.RequestBody, (x) => x.MediaType !== undefined && String(x.MediaType) !== "");
    if (a) types.push(String(a.MediaType));
  }
  const body: any = {};
  if (request.IsRequestBodyRequired === true) body.q = true;
  if (types.length > 0) body.ct = types;
  return body;
}

function msSecurityAnnotation(f: any): any {
  return msAnnotation(f, (a) => a.SecType !== undefined && (String(a.SecType) !== "" || a.Option === true));
}

/** The credential a scheme field stands for. */
function msScheme(f: any): any {
  const a = msSecurityAnnotation(f);
  if (a === null || String(a.SecType || "") === "") return null;
  const kind = String(a.SecType);
  const sub = String(a.SubType || "").toLowerCase();
  if (kind === "apiKey") {
    const where = sub === "query" || sub === "cookie" ? sub : "header";
    return { k: "apiKey", in: where, n: String(a.FieldName || f.OriginalName || f.Name) };
  }
  if (kind === "http" && sub === "basic") return { k: "basic" };
  if (kind === "http" && sub === "bearer") return { k: "bearer" };
  if (kind === "oauth2" || kind === "openIdConnect") return { k: "bearer" };
  if (kind === "http") return { k: "authorization" };
  return null;
}

/** The credentials of a security type: each alternative the schemes it needs. */
function msSecurity(field: any): { alternatives: any[][]; optional: boolean } {
  const out: any[][] = [];
  const t: any = field ? field.Type : null;
  if (!t || !t.Fields) return { alternatives: out, optional: false };
  const dedupe = (list: any[]) => {
    const seen = new Set<string>();
    return list.filter((s) => {
      const key = JSON.stringify(s);
      if (seen.has(key)) return false;
      seen.add(key);
      return true;
    });
  };
  for (const f of goList(t.Fields as HostList<any>)) {
    const a = msSecurityAnnotation(f);
    if (a === null) continue;
    const inner: any = f.Type;
    if (a.Option === true && inner && inner.Fields) {
      const schemes = goList(inner.Fields as HostList<any>).map(msScheme).filter((s: any) => s !== null);
      if (schemes.length > 0) out.push(dedupe(schemes));
      else out.push([]);
      continue;
    }
    const s = msScheme(f);
    if (s !== null) out.push([s]);
  }
  return { alternatives: out, optional: field.Optional === true || out.some((alt) => alt.length === 0) };
}

/**
 * Whether an operation that has no security of its own may go without the SDK's. The SDK's
 * security is the document's, or, when the document names none, the one its operations use
 * most, hoisted: then the operations that use it carry hoisted fields and the others declared
 * none. Without hoisting every operation without its own security has the document's.
 */
function msGlobalSecurityOptional(op: any): boolean {
  const main = msMainSDK();
  const reason = main && main.SecurityConfig ? String(main.SecurityConfig.OptionalityReason || "") : "";
  if (reason !== "" && reason !== "not-optional") return true;
  if (msHoistedFields(op)) return false;
  return msAnyHoisted();
}

function msHoistedFields(op: any): boolean {
  const hoisted: any = op.HoistedSecurityConfig;
  return !!hoisted && goList(hoisted.Fields as HostList<any>).length > 0;
}

var msAnyHoistedCache: boolean | null = null;

function msAnyHoisted(): boolean {
  if (msAnyHoistedCache !== null) return msAnyHoistedCache;
  let found = false;
  const walk = (sdk: any, depth: number) => {
    if (!sdk || depth > 32 || found) return;
    for (const op of goList(sdk.Operations as HostList<any>)) if (!op.Security && msHoistedFields(op)) found = true;
    for (const child of goList(sdk.SubSDKs as HostList<any>)) walk(child, depth + 1);
  };
  walk(msMainSDK(), 0);
  msAnyHoistedCache = found;
  return found;
}

/** Whether a response code is a success, and its number. */
function msSuccessCode(code: string): number {
  const c = String(code).toUpperCase();
  if (/^2[0-9][0-9]$/.test(c)) return Number(c);
  if (c === "2XX") return 200;
  return 0;
}

/** The first success response of an operation. */
function msResponse(op: any): any {
  const base: any = op.BaseOperation;
  const response: any = base ? base.Response : null;
  let chosen: any = null;
  let status = 0;
  let fallback: any = null;
  for (const sub of goList(response ? (response.Responses as HostList<any>) : null)) {
    const codes = goList(sub.Code as HostList<string>).map(String);
    for (const c of codes) {
      const n = msSuccessCode(c);
      if (n > 0 && (status === 0 || n < status)) {
        status = n;
        chosen = sub;
      }
      if (c === "default" && fallback === null && sub.Error !== true) fallback = sub;
    }
  }
  if (chosen === null && fallback !== null) {
    chosen = fallback;
    status = 200;
  }
  if (chosen === null) return { status: status || 200, kind: "none" };
  const out: any = { status, kind: "none" };
  const contents = goList(chosen.Content as HostList<any>);
  // JSON first, then text, then anything else.
  const rank = (c: any) => {
    const ct = String(c.ContentType || "").toLowerCase();
    if (/json/.test(ct)) return 0;
    if (/^text\//.test(ct)) return 1;
    return 2;
  };
  const content = contents.slice().sort((a: any, b: any) => rank(a) - rank(b))[0];
  if (content !== undefined && status !== 204 && status !== 304) {
    const ct = String(content.ContentType || "");
    const field: any = content.Content;
    const t: any = field ? field.Type : null;
    const method = String(content.SerializationMethod || "");
    out.ct = ct;
    if ((t && String(t.Type) === "response-stream") || method === "binary" || /octet-stream/i.test(ct) ||
        (!/json|text|xml|\*/i.test(ct) && !(t && String(t.Type) === "string"))) {
      out.kind = "stream";
    } else if (/json/i.test(ct) || method === "json" || ct === "*/*") {
      out.kind = "json";
    } else {
      out.kind = "text";
    }
    if (out.kind !== "stream") {
      out.s = msShape(t);
      const example = msExample(content.Examples);
      if (example !== "") out.e = JSON.parse(example);
    }
  }
  const headers = msResponseHeaders(response);
  if (headers.length > 0) out.h = headers;
  return out;
}

/** The declared headers of the operation's responses (the response type's headers field). */
function msResponseHeaders(response: any): any[] {
  const t: any = response ? response.Type : null;
  const out: any[] = [];
  if (!t || !t.Fields) return out;
  for (const f of goList(t.Fields as HostList<any>)) {
    if (f.IsResponseHeaders !== true || !f.Type || !f.Type.Fields) continue;
    for (const h of goList(f.Type.Fields as HostList<any>)) {
      const name = String(h.OriginalName || h.Name || "");
      if (name === "" || /^content-(type|length)$/i.test(name)) continue;
      const header: any = { n: name, s: msShape(h.Type) };
      if (h.Optional !== true) header.q = true;
      out.push(header);
    }
  }
  return out;
}

/** A JSONPath of the pagination settings ("$.data.next") as a dotted path ("data.next"). */
function msDotted(path: string): string {
  return String(path || "").replace(/^\$\.?/, "").replace(/\[(\d+)\]/g, ".$1").replace(/\[['"]?([^'"\]]*)['"]?\]/g, ".$1");
}

function msPagination(op: any): any {
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  if (!pg) return null;
  const kind = String(pg.Type || "");
  if (kind !== "url" && kind !== "cursor" && kind !== "offsetLimit") return null;
  const outputs: any = pg.Outputs || {};
  const inputs = goList(pg.Inputs as HostList<any>)
    .map((i: any) => ({ n: String(i.Name || ""), in: String(i.In || ""), t: String(i.Type || "") }))
    .filter((i: any) => i.n !== "" && i.in !== "requestBody");
  const out: any = { k: kind };
  if (inputs.length > 0) out.in = inputs;
  const results = msDotted(String(outputs.Results || ""));
  if (String(outputs.Results || "") !== "") out.results = results;
  if (outputs.NextCursor) out.nextCursor = msDotted(String(outputs.NextCursor));
  if (outputs.NextURL) out.nextUrl = msDotted(String(outputs.NextURL));
  return out;
}

/** The description of one operation (JSON). */
function msOperationSpec(op: any): string {
  const base: any = op.BaseOperation;
  const spec: any = {
    id: String(base && base.ID ? base.ID : op.GetID ? op.GetID() : ""),
    method: String(op.Method || "get").toUpperCase(),
    path: String(op.Path || "/"),
  };
  const params = msParams(op);
  if (params.length > 0) spec.params = params;
  const body = msBody(op);
  if (body !== null) spec.body = body;
  const own: any = op.Security;
  const security: any = own || op.GlobalSecurity;
  if (security) {
    const sec = msSecurity(security);
    if (sec.alternatives.length > 0) spec.security = sec.alternatives;
    if (sec.optional || (!own && msGlobalSecurityOptional(op))) spec.securityOptional = true;
  }
  spec.response = msResponse(op);
  const pagination = msPagination(op);
  if (pagination !== null) spec.pagination = pagination;
  return JSON.stringify(spec);
}

/** The operations, grouped by the SDK (group) that holds them, one handler file a group. */
function msGroups(): MsGroup[] {
  if (msGroupsCache !== null) return msGroupsCache;
  const groups: MsGroup[] = [];
  const files = new Set<string>(["handlers", "types"]);
  const names = new Set<string>(["Operations", "Types", "BasePaths", "typesJSON", "basePaths"]);
  const visit = (sdk: any, label: string, depth: number) => {
    if (!sdk || depth > 32) return;
    const ops = goList(sdk.Operations as HostList<any>).filter((op: any) => op.BaseOperation && !op.Webhook);
    if (ops.length > 0) {
      const file = goUnique(sanitizeFileName(goPascal(label, "Root")), files);
      const handlers = ops.map((op: any) => {
        const id = String(op.BaseOperation.ID || "operation");
        return { name: goUnique(goCamel(id, "operation"), names), op };
      });
      groups.push({ file: "internal/handlers/" + file + ".go", label, handlers });
    }
    for (const child of goList(sdk.SubSDKs as HostList<any>)) {
      const childLabel = String(child.FieldName || (child.Type ? child.Type.Name : "") || "group");
      visit(child, label === "" ? childLabel : label + "_" + childLabel, depth + 1);
    }
  };
  visit(msMainSDK(), "", 0);
  msGroupsCache = groups;
  return groups;
}

/** The path prefixes of the document's servers ("/api" of "https://example.com/api"). */
function msBasePaths(): string[] {
  const out = new Set<string>();
  const add = (servers: any) => {
    for (const s of goList(servers ? (servers.Servers as HostList<any>) : null)) {
      let url = String(s.URL || "");
      for (const v of goList(s.Variables as HostList<any>)) url = url.split("{" + String(v.Name) + "}").join(String(v.Default ?? ""));
      const m = /^[A-Za-z][A-Za-z0-9+.-]*:\/\/[^/]*(\/.*)?$/.exec(url);
      let path = m ? (m[1] || "") : url;
      path = path.split("?")[0]!.split("#")[0]!.replace(/\/+$/, "");
      if (path.startsWith("/") && path.indexOf("{") < 0) out.add(path);
    }
  };
  const main = msMainSDK();
  if (main) add(main.Servers);
  const walk = (sdk: any, depth: number) => {
    if (!sdk || depth > 32) return;
    for (const op of goList(sdk.Operations as HostList<any>)) add(op.Servers);
    for (const child of goList(sdk.SubSDKs as HostList<any>)) walk(child, depth + 1);
  };
  walk(main, 0);
  return Array.from(out).sort();
}

/** The shapes of every named type of the run, as JSON, in registration order. */
function msTypesJSON(): string {
  msTypeIndex();
  const table: any = {};
  const byKey = new Map<string, any>();
  msTypeKeys.forEach((key, t) => byKey.set(key, t));
  for (const key of msTypeOrder) {
    const t = byKey.get(key);
    if (t !== undefined) table[key] = msShapeBody(t, 0);
  }
  // Types reached only through the ones above and not listed by the registry.
  for (let i = 0; i < msTypeExtra.length; i++) {
    const t = msTypeExtra[i];
    table[msTypeKeys.get(t) as string] = msShapeBody(t, 0);
  }
  return JSON.stringify(table);
}

// ---- the files

function msHandlerFile(group: MsGroup): string {
  const lines: string[] = ["package handlers", "", `import "mockserver/internal/server"`, ""];
  for (const h of group.handlers) {
    const method = String(h.op.Method || "get").toUpperCase();
    const doc = goComment(`${h.name} describes ${method} ${String(h.op.Path || "/")} (operation ${String(h.op.BaseOperation.ID || "")}).`);
    lines.push(doc + `func ${h.name}() *server.Operation {`);
    lines.push(`\treturn server.MustOperation(${goString(msOperationSpec(h.op))})`);
    lines.push("}", "");
  }
  return lines.join("\n");
}

function msHandlersFile(): string {
  const lines: string[] = [
    "// Package handlers describes every operation of the document for the server's runtime.",
    "package handlers",
    "",
    `import "mockserver/internal/server"`,
    "",
    "// Operations are the operations of the document, in its order.",
    "func Operations() []*server.Operation {",
    "\treturn []*server.Operation{",
  ];
  for (const g of msGroups()) for (const h of g.handlers) lines.push(`\t\t${h.name}(),`);
  lines.push("\t}", "}", "");
  lines.push("// BasePaths are the path prefixes of the document's servers.");
  lines.push("func BasePaths() []string {");
  lines.push(`\treturn []string{${msBasePaths().map(goString).join(", ")}}`);
  lines.push("}", "");
  return lines.join("\n");
}

function msTypesFile(): string {
  return [
    "package handlers",
    "",
    `import "mockserver/internal/server"`,
    "",
    "// Types are the shapes of the document's named types.",
    "func Types() map[string]*server.Shape {",
    "\treturn server.MustTypes(typesJSON)",
    "}",
    "",
    `const typesJSON = ${goString(msTypesJSON())}`,
    "",
  ].join("\n");
}
