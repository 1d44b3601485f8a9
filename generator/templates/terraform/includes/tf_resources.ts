// One Go file per resource of the provider model: managed resources (schema, create, read,
// update, delete, import), data sources (read), ephemeral resources (open, close) and actions
// (invoke). Each converts its data model to the SDK's request types and back through the SDK
// conversion methods the model names (To..., RefreshFrom...), written over the wire shapes of
// convert.go, and calls the SDK's methods.

require("includes/tf_model.ts");

interface TfEntity {
  kind: string; // resource, datasource, ephemeral, action
  record: any;
  file: string;
}

var tfEntitiesCache: TfEntity[] | null = null;

/** Every resource of the model with its file, in the model's order. */
function tfEntities(): TfEntity[] {
  if (tfEntitiesCache !== null) return tfEntitiesCache;
  const p = tfProvider();
  const out: TfEntity[] = [];
  if (p) {
    const files = new Set<string>(["provider", "convert", "validators", "imports", "provider_test"]);
    const add = (kind: string, list: any, suffix: string) => {
      for (const r of goList(list as HostList<any>)) {
        const base = String(r.TerraformTypeName ?? "").replace(/[^a-z0-9_]/g, "_").replace(/^[^a-z]+/, "");
        let file = (base === "" ? "resource" : base) + "_" + suffix;
        for (let i = 2; files.has(file); i++) file = base + "_" + i + "_" + suffix;
        files.add(file);
        out.push({ kind, record: r, file: "internal/provider/" + file + ".go" });
      }
    };
    add("resource", p.ManagedResources, "resource");
    add("datasource", p.DataResources, "data_source");
    add("ephemeral", p.EphemeralResources, "ephemeral_resource");
    add("action", p.Actions, "action");
  }
  tfEntitiesCache = out;
  return out;
}

/** The Go identifier of a name the model made (type names); a fixed one when it is not one. */
function tfIdent(name: unknown, fallback: string): string {
  const s = String(name ?? "");
  return /^[A-Z][A-Za-z0-9_]*$/.test(s) && !goKeywords.has(s) ? s : fallback;
}

/** The SDK's method of an API operation: the chain of struct fields from the root and its name. */
var tfSDKCallsCache: Map<string, { path: string; method: string }> | null = null;

function tfSDKCall(api: any): { path: string; method: string } | null {
  if (!api) return null;
  if (tfSDKCallsCache === null) {
    const calls = new Map<string, { path: string; method: string }>();
    const walk = (node: OpStruct | null, path: string) => {
      if (node === null) return;
      for (const m of node.ops) {
        const opID = String(m.op.GetID ? m.op.GetID() : "");
        if (opID !== "" && !calls.has(opID)) calls.set(opID, { path, method: m.method });
      }
      for (const c of node.children) walk(c, path + "." + c.field);
    };
    walk(opStructs(), "");
    tfSDKCallsCache = calls;
  }
  const id = String(api.GetID ? api.GetID() : "");
  return tfSDKCallsCache.get(id) ?? null;
}

/** The Go type, seen from the provider package, of an SDK type. */
function tfSDKType(t: any, imports: GoImports): string {
  return gnTypeExpr(t, imports, "\u0000provider");
}

/** The resource's own setting of the server URL of its operations that have servers of their own. */
interface TfServerAttr {
  name: string; // Terraform name
  goName: string;
  description: string;
}

interface TfCtx {
  entity: TfEntity;
  r: any;
  name: string; // Go type of the resource
  model: string; // Go type of its data model
  attrs: TfAttr[];
  imports: GoImports;
  modelType: string; // function giving the data model's attr.Type
  shapeVar: string;
  server: TfServerAttr | null;
  writeOnly: boolean; // some attribute is write-only (tfWriteOnlyOf)
}

function tfContext(e: TfEntity): TfCtx {
  const r = e.record;
  const suffix = e.kind === "resource" ? "Resource" : e.kind === "datasource" ? "DataSource" : e.kind === "ephemeral" ? "EphemeralResource" : "Action";
  const name = tfIdent(r.GoTypeName, goPascal(String(r.Name), "Entity") + suffix);
  const model = tfIdent(r.GoDataModelTypeName, name + "Model");
  const lower = name.charAt(0).toLowerCase() + name.slice(1);
  const attrs = tfAttributes(r.SchemaTypeDef, true);
  return {
    entity: e, r, name, model, attrs, imports: goImports(),
    modelType: lower + "ModelType", shapeVar: lower + "Shape", server: tfServerAttr(r, attrs),
    writeOnly: e.kind === "resource" && tfAnyWriteOnly(r.SchemaTypeDef, 0),
  };
}

/** Whether a type or one below it is marked write-only. */
function tfAnyWriteOnly(t: any, depth: number): boolean {
  if (!t || depth > 12) return false;
  if (tfWriteOnlyMark(t)) return true;
  if (goList(t.Fields as HostList<any>).some((f: any) => f && tfAnyWriteOnly(f.Type, depth + 1))) return true;
  return tfAnyWriteOnly(t.ItemType, depth + 1);
}

/**
 * The server URL attribute of a resource whose operations have servers of their own (the
 * model's Server): named as the model says, unless an attribute of the API has that name.
 */
function tfServerAttr(r: any, attrs: TfAttr[]): TfServerAttr | null {
  const server: any = r.Server;
  if (!server || !server.AttributeName) return null;
  const base = tfAttrBase(String(server.AttributeName));
  let name = base;
  for (let i = 2; attrs.some((a) => a.name === name); i++) name = base + "_" + i;
  const goName = goUnique(goPascal(name, "ServerURL"), new Set(attrs.map((a) => a.goName)));
  const given = String(server.Description ?? "").trim();
  const url = String(server.URL ?? "");
  const description = (given !== "" ? given + ". " : "") + "The URL of the server of this resource's own operations" +
    (url !== "" ? " (default: " + url + ")" : "");
  return { name, goName, description };
}

/** The fields of the data model: the schema's attributes, then the resource's own settings. */
function tfModelFields(c: TfCtx): Array<{ name: string; goName: string; type: string; attrType: string; shape: string }> {
  const out = c.attrs.map((a) => ({
    name: a.name, goName: a.goName, type: tfModelFieldType(a.type), attrType: tfAttrType(a.type),
    shape: tfShape(a.type, a.wire, 0, c.entity.kind === "resource", tfWriteOnlyOf(a.type, c.entity.kind, false, false).writeOnly),
  }));
  if (c.server !== null) {
    // Under a key no API value has, so that no request sends it; an ephemeral resource's close
    // still finds it in the data kept from open.
    out.push({ name: c.server.name, goName: c.server.goName, type: "types.String", attrType: "types.StringType",
      shape: `&shape{Wire: ${goString("\u0000" + c.server.name)}, Kind: "string"}` });
  }
  return out;
}

/** The root attribute the model treats as the same as a field of an SDK type. */
function tfAttrFor(c: TfCtx, f: any): TfAttr | null {
  const same = tfSame(String(f.Name));
  for (const a of c.attrs) if (tfSame(String(a.field.Name)) === same) return a;
  return null;
}

/** The key of a type for finding its conversion method. */
function tfTypeKey(t: any): string {
  if (!t) return "";
  const x = (String(t.Type) === "array" || String(t.Type) === "set") && t.ItemType ? t.ItemType : t;
  return String(x.Scope ?? "") + "." + String(x.Name ?? "");
}

/** The resource's request methods by the key of their SDK type. */
function tfRequestMethods(c: TfCtx): Map<string, any> {
  const out = new Map<string, any>();
  for (const m of goList(c.r.SDKRequestMethods as HostList<any>)) {
    const t = m.TargetTypeDef();
    if (t && !out.has(tfTypeKey(t))) out.set(tfTypeKey(t), m);
  }
  return out;
}

function tfMethodName(m: any): string {
  return tfIdent(m.MethodName, "ToSDKValue");
}

/** A "To" method: the SDK value of its type made from the data model. */
function tfRenderRequestMethod(c: TfCtx, m: any, methods: Map<string, any>): string {
  const t = m.TargetTypeDef();
  const im = c.imports;
  const ctxPkg = im.use("context");
  const goType = tfSDKType(t, im);
  const lines: string[] = [];
  lines.push(`// ${tfMethodName(m)} builds the SDK's ${goCommentText(String(t.Name)).replace(/\n/g, " ")} from the data model.`);
  lines.push(`func (m *${c.model}) ${tfMethodName(m)}(ctx ${ctxPkg}.Context) (*${goType}, error) {`);
  const head = lines.length;
  let usesWire = false;
  lines.push("\tvalues := map[string]any{}");
  for (const f of goList(t.Fields as HostList<any>)) {
    if (!f) continue;
    const key = goString(gnJSONKey(f));
    const a = tfAttrFor(c, f);
    if (a !== null) {
      usesWire = true;
      lines.push(`\tif v, ok := wire[${goString(a.wire)}]; ok {`, `\t\tvalues[${key}] = v`, "\t}");
      continue;
    }
    const inner = f.Type ? methods.get(tfTypeKey(f.Type)) : undefined;
    if (inner && tfMethodName(inner) !== tfMethodName(m)) {
      const array = String(f.Type.Type) === "array" || String(f.Type.Type) === "set";
      lines.push(`\tif v, err := m.${tfMethodName(inner)}(ctx); err != nil {`, "\t\treturn nil, err", "\t} else {");
      lines.push(array ? `\t\tvalues[${key}] = []any{v}` : `\t\tvalues[${key}] = v`, "\t}");
    }
  }
  if (usesWire) {
    lines.splice(head, 0, `\twire, err := modelWire(ctx, m, ${c.modelType}(), ${c.shapeVar})`, "\tif err != nil {", "\t\treturn nil, err", "\t}");
  } else {
    lines.splice(head, 0, "\t_ = ctx");
  }
  lines.push(`\tvar out ${goType}`, "\tif err := decodeWire(values, &out); err != nil {", "\t\treturn nil, err", "\t}");
  lines.push("\treturn &out, nil", "}", "");
  return lines.join("\n");
}

/** A "RefreshFrom" method: the data model's attributes set from an SDK value. */
function tfRenderResponseMethod(c: TfCtx, m: any): string {
  const t = m.TargetTypeDef();
  const ctxPkg = c.imports.use("context");
  const array = m.TargetIsArrayWrapper() === true;
  const fieldsOf = array && t.ItemType ? t.ItemType : t;
  const names: string[] = [];
  const keep: string[] = [];
  for (const f of goList(fieldsOf ? (fieldsOf.Fields as HostList<any>) : null)) {
    const a = f ? tfAttrFor(c, f) : null;
    if (a === null || names.indexOf(a.name) >= 0) continue;
    // The API never returns a write-only value; nested values the API takes but never returns
    // keep what the configuration gave.
    if (tfWriteOnlyOf(a.type, c.entity.kind, false, false).writeOnly) continue;
    names.push(a.name);
    if (tfHasNestedWriteOnly(a.type, f.Type)) keep.push(a.name);
  }
  const value = array ? "firstElement(value)" : "value";
  const call = keep.length > 0
    ? `refreshModelKeeping(ctx, m, ${c.modelType}(), ${c.shapeVar}, ${value}, []string{${names.map(goString).join(", ")}}, []string{${keep.map(goString).join(", ")}})`
    : `refreshModel(ctx, m, ${c.modelType}(), ${c.shapeVar}, ${value}, []string{${names.map(goString).join(", ")}})`;
  return [
    `// ${tfMethodName(m)} sets the data model from the SDK's ${goCommentText(String(t.Name)).replace(/\n/g, " ")}.`,
    `func (m *${c.model}) ${tfMethodName(m)}(ctx ${ctxPkg}.Context, value any) error {`,
    `\treturn ${call}`,
    "}",
    "",
  ].join("\n");
}

/**
 * Whether a container attribute of the schema holds nested fields that the SDK's type of the
 * response lacks (fields the API takes but never returns).
 */
function tfHasNestedWriteOnly(schema: any, sdk: any): boolean {
  if (!schema || !sdk || ["object", "list", "set", "map"].indexOf(tfKind(schema)) < 0) return false;
  try {
    return schema.TerraformHasNestedWriteOnlyFields(sdk) === true;
  } catch (_) {
    return false;
  }
}

/** The statements that call one operation; `missing`: codes that mean the entity is gone. */
function tfRenderCall(c: TfCtx, op: any, onMissing: string, missing: number[]): string {
  const api = op.APIOperation;
  const call = tfSDKCall(api);
  const id = String(api && api.GetID ? api.GetID() : "");
  if (call === null) return `\t// The SDK has no method for the operation ${goCommentText(id).replace(/\n/g, " ")}.\n`;
  const lines: string[] = ["\t{"];
  const shape = opRequestShape(api);
  let args = "ctx";
  const body = op.RequestBodySDKMethod;
  if (shape && body) {
    lines.push(`\t\trequest, err := data.${tfMethodName(body)}(ctx)`, "\t\tif err != nil {",
      `\t\t\tresp.Diagnostics.AddError("Invalid request", err.Error())`, "\t\t\treturn", "\t\t}");
    const array = String(shape.type.Type) === "array" || String(shape.type.Type) === "set";
    if (array) args += `, []${tfSDKType(shape.type.ItemType, c.imports)}{*request}`;
    else if (shape.optional && !gnHasNil(shape.type)) args += ", request";
    else args += ", *request";
  } else if (shape) {
    args += shape.optional && !gnHasNil(shape.type) ? ", nil" : `, ${tfSDKType(shape.type, c.imports)}{}`;
  }
  const sec: any = api ? api.Security : null;
  if (sec && sec.Type && !(api.GlobalSecurity && sec.Type === api.GlobalSecurity.Type)) {
    args += `, operationSecurity[${tfSDKType(sec.Type, c.imports)}](r.security)`;
  }
  // An operation with servers of its own goes to the resource's server URL, else to its first
  // server (not to the provider's server, which is the API's other operations').
  const ownServers = api ? opServers(api.Servers) : [];
  if (c.server !== null && String(op.ServerAttributeName ?? "") !== "" && ownServers.length > 0) {
    const sdkPkg = tfSDKStruct(c.imports).split(".")[0];
    args += `, ${sdkPkg}.WithOperationServerURL(serverURLOr(data.${c.server.goName}, ${goString(opServerURL(ownServers[0]!))}))`;
  }
  const refreshes = !!op.ResponseBodyFieldDef;
  const method = refreshes ? tfResponseBodyMethod(c, op) : null;
  // A list read page by page: every page's results, in the body of the last page.
  const pages = method !== null && op.SupportsPagination === true ? tfResultsPath(api) : null;
  // A response the model wraps into one attribute of the schema fills that attribute whole.
  const wrappedName = tfRaw(c.r.SchemaTypeDef, "x-vantorel-wrapped-" + String(op.EntityOperation ?? ""));
  const wrapped = refreshes && typeof wrappedName === "string" ? c.attrs.find((a) => String(a.field.Name) === wrappedName) ?? null : null;
  const useRes = method !== null || wrapped !== null;
  const declared = shape && body;
  lines.push(`\t\t${useRes ? "res" : "_"}, err ${useRes || !declared ? ":=" : "="} r.client${call.path}.${call.method}(${args})`);
  lines.push("\t\tif err != nil {");
  if (missing.length > 0 && onMissing !== "") {
    lines.push(`\t\t\tif isStatus(err, ${missing.join(", ")}) {`, onMissing.split("\n").map((l) => "\t\t\t\t" + l).join("\n"), "\t\t\t\treturn", "\t\t\t}");
  }
  lines.push(`\t\t\tresp.Diagnostics.AddError("Failure to invoke API", err.Error())`, "\t\t\treturn", "\t\t}");
  if (method !== null && pages !== null) {
    lines.push(`\t\tbody, err := allPages(res, ${goString(pages)})`, "\t\tif err != nil {",
      `\t\t\tresp.Diagnostics.AddError("Failure to invoke API", err.Error())`, "\t\t\treturn", "\t\t}");
    lines.push(`\t\tif err := data.${tfMethodName(method)}(ctx, body); err != nil {`,
      `\t\t\tresp.Diagnostics.AddError("Unexpected response", err.Error())`, "\t\t\treturn", "\t\t}");
  } else if (method !== null) {
    lines.push(`\t\tif err := data.${tfMethodName(method)}(ctx, responseBody(res)); err != nil {`,
      `\t\t\tresp.Diagnostics.AddError("Unexpected response", err.Error())`, "\t\t\treturn", "\t\t}");
  }
  if (wrapped !== null) {
    lines.push(`\t\tif err := refreshModel(ctx, &data, ${c.modelType}(), ${c.shapeVar}, map[string]any{${goString(wrapped.wire)}: responseBody(res)}, []string{${goString(wrapped.name)}}); err != nil {`,
      `\t\t\tresp.Diagnostics.AddError("Unexpected response", err.Error())`, "\t\t\treturn", "\t\t}");
  }
  lines.push("\t}");
  return lines.join("\n") + "\n";
}

/**
 * The dotted path of the results in the body of a paginated operation's response ("" when the
 * body is the list itself), or null when it has none that the pages can be joined by.
 */
function tfResultsPath(api: any): string | null {
  const pg: any = api && api.Extensions ? api.Extensions.Pagination : null;
  const given = pg && pg.Outputs ? String(pg.Outputs.Results ?? "") : "";
  if (!/^\$(\.[A-Za-z_][A-Za-z0-9_-]*)*$/.test(given)) return null;
  const path = opDotted(given);
  return path === "" ? null : path;
}

/** The response method that refreshes the data model from an operation's response body. */
function tfResponseBodyMethod(c: TfCtx, op: any): any {
  let given: any = null;
  try {
    given = op.ResponseBodySDKMethod;
  } catch (_) {
    given = null;
  }
  if (given && given.MethodName) return given;
  const body = op.ResponseBodyFieldDef ? op.ResponseBodyFieldDef.Type : null;
  if (!body) return null;
  const key = tfTypeKey(body);
  const array = String(body.Type) === "array" || String(body.Type) === "set";
  let found: any = null;
  for (const m of goList(c.r.SDKResponseMethods as HostList<any>)) {
    const t = m.TargetTypeDef();
    if (!t || tfTypeKey(t) !== key) continue;
    if ((m.TargetIsArrayWrapper() === true) === array) return m;
    if (found === null) found = m;
  }
  return found;
}

function tfCalls(c: TfCtx, ops: any, onMissing: string, missing: number[]): string {
  return goList(ops as HostList<any>).map((op) => tfRenderCall(c, op, onMissing, missing)).join("");
}

/** The final step of every lifecycle method: unknown values settled, the model stored. */
function tfSettle(c: TfCtx, target: string): string {
  if (c.writeOnly) {
    // Write-only values go to the API only: the state keeps them null.
    return [
      "\tif raw, err := modelValue(ctx, &data, " + c.modelType + "()); err == nil {",
      "\t\tif raw, err = clearWriteOnly(raw, " + c.shapeVar + "); err == nil {",
      "\t\t\terr = setModel(ctx, &data, " + c.modelType + "(), raw)",
      "\t\t}",
      "\t\tif err != nil {",
      `\t\t\tresp.Diagnostics.AddError("Unexpected response", err.Error())`,
      "\t\t\treturn",
      "\t\t}",
      "\t}",
      `\tresp.Diagnostics.Append(${target}.Set(ctx, &data)...)`,
      "",
    ].join("\n");
  }
  return [
    "\tif raw, err := modelValue(ctx, &data, " + c.modelType + "()); err == nil {",
    "\t\tif err := setModel(ctx, &data, " + c.modelType + "(), raw); err != nil {",
    `\t\t\tresp.Diagnostics.AddError("Unexpected response", err.Error())`,
    "\t\t\treturn",
    "\t\t}",
    "\t}",
    `\tresp.Diagnostics.Append(${target}.Set(ctx, &data)...)`,
    "",
  ].join("\n");
}

function tfSchemaPackage(kind: string): string {
  switch (kind) {
    case "resource": return "github.com/hashicorp/terraform-plugin-framework/resource/schema";
    case "datasource": return "github.com/hashicorp/terraform-plugin-framework/datasource/schema";
    case "ephemeral": return "github.com/hashicorp/terraform-plugin-framework/ephemeral/schema";
    default: return "github.com/hashicorp/terraform-plugin-framework/action/schema";
  }
}

function tfKindPackage(kind: string): string {
  switch (kind) {
    case "resource": return "github.com/hashicorp/terraform-plugin-framework/resource";
    case "datasource": return "github.com/hashicorp/terraform-plugin-framework/datasource";
    case "ephemeral": return "github.com/hashicorp/terraform-plugin-framework/ephemeral";
    default: return "github.com/hashicorp/terraform-plugin-framework/action";
  }
}

/** The SDK struct's Go type as the provider names it. */
function tfSDKStruct(imports: GoImports): string {
  const root = opStructs();
  return imports.own(tfModule() + "/internal/sdk", "sdk") + "." + (root ? root.name : "SDK");
}

/** The whole Go file of one resource. */
function tfRenderEntity(e: TfEntity): string {
  const c = tfContext(e);
  const im = c.imports;
  const r = c.r;
  const kindPkg = im.use(tfKindPackage(e.kind), e.kind === "datasource" ? "datasource" : e.kind === "ephemeral" ? "ephemeral" : e.kind === "action" ? "action" : "resource");
  im.use(tfSchemaPackage(e.kind), "schema");
  im.use("github.com/hashicorp/terraform-plugin-framework/types", "types");
  im.use("github.com/hashicorp/terraform-plugin-framework/attr", "attr");
  im.use("github.com/hashicorp/terraform-plugin-framework/resource/schema/planmodifier", "planmodifier");
  im.use("github.com/hashicorp/terraform-plugin-framework/schema/validator", "validator");
  im.use("github.com/hashicorp/terraform-plugin-framework/path", "path");
  im.use("github.com/hashicorp/terraform-plugin-log/tflog", "tflog");
  im.own(tfModule() + "/internal/planmodifier", "tfplanmodifier");
  const ctxPkg = im.use("context");
  const fmtPkg = im.use("fmt");
  const client = tfSDKStruct(im);
  const typeName = String(r.TerraformTypeName ?? "");
  const out: string[] = [];
  const description = String(r.SchemaDescription ? r.SchemaDescription() : r.Description ?? "");
  const warnings = e.kind === "resource" ? goList(r.SchemaWarnings as HostList<string>).map(String) : [];
  if (warnings.length > 0) {
    out.push("// Schema warnings of this resource:");
    for (const w of warnings) out.push(goComment(w, "//   ").replace(/\n$/, ""));
    out.push("");
  }
  const iface = e.kind === "resource" ? "Resource" : e.kind === "datasource" ? "DataSource" : e.kind === "ephemeral" ? "EphemeralResource" : "Action";
  out.push(`var _ ${kindPkg}.${iface} = &${c.name}{}`);
  out.push(`var _ ${kindPkg}.${iface}WithConfigure = &${c.name}{}`);
  if (e.kind === "resource") out.push(`var _ ${kindPkg}.ResourceWithImportState = &${c.name}{}`);
  if (e.kind === "ephemeral" && r.HasCloseOperations()) out.push(`var _ ${kindPkg}.EphemeralResourceWithClose = &${c.name}{}`);
  out.push("");
  out.push(`// New${c.name} makes the ${goCommentText(typeName)} ${e.kind === "datasource" ? "data source" : e.kind === "ephemeral" ? "ephemeral resource" : e.kind}.`);
  out.push(`func New${c.name}() ${kindPkg}.${iface} {`, `\treturn &${c.name}{}`, "}", "");
  out.push(goComment(description).replace(/\n$/, "") || `// ${c.name} is a ${e.kind}.`);
  out.push(`type ${c.name} struct {`, `\tclient *${client}`, "\tsecurity *providerSecurity", "}", "");
  out.push(`// ${c.model} is the data of ${goCommentText(typeName)}.`);
  out.push(`type ${c.model} struct {`);
  const fields = tfModelFields(c);
  for (const f of fields) out.push(`\t${f.goName} ${f.type} \`tfsdk:${goString(f.name)}\``);
  out.push("}", "");
  out.push(`// ${c.modelType} is the Terraform type of the data model.`);
  out.push(`func ${c.modelType}() attr.Type {`);
  out.push(`\treturn types.ObjectType{AttrTypes: map[string]attr.Type{${fields.map((f) => `${goString(f.name)}: ${f.attrType}`).join(",\n")}}}`);
  out.push("}", "");
  out.push(`var ${c.shapeVar} = &shape{Kind: "object", Attrs: map[string]*shape{${fields.map((f) => `${goString(f.name)}: ${f.shape}`).join(",\n")}}}`, "");
  out.push(`func (r *${c.name}) Metadata(_ ${ctxPkg}.Context, _ ${kindPkg}.MetadataRequest, resp *${kindPkg}.MetadataResponse) {`);
  out.push(`\tresp.TypeName = ${goString(typeName)}`, "}", "");
  out.push(`func (r *${c.name}) Schema(_ ${ctxPkg}.Context, _ ${kindPkg}.SchemaRequest, resp *${kindPkg}.SchemaResponse) {`);
  const schemaProps: string[] = [];
  if (description !== "") schemaProps.push(`MarkdownDescription: ${goString(description)}`);
  if (e.kind === "resource") schemaProps.push(`Version: ${Number(r.SchemaVersion ? r.SchemaVersion() : 0) || 0}`);
  const schemaAttrs = c.attrs.map((a) => `${goString(a.name)}: ${tfSchemaAttr(a, e.kind, false, 0)}`);
  if (c.server !== null) schemaAttrs.push(`${goString(c.server.name)}: schema.StringAttribute{Optional: true, Description: ${goString(c.server.description)}}`);
  schemaProps.push(`Attributes: map[string]schema.Attribute{${schemaAttrs.join(",\n")}}`);
  out.push(`\tresp.Schema = schema.Schema{${schemaProps.join(",\n")}}`, "}", "");
  out.push(`func (r *${c.name}) Configure(_ ${ctxPkg}.Context, req ${kindPkg}.ConfigureRequest, resp *${kindPkg}.ConfigureResponse) {`);
  out.push("\tif req.ProviderData == nil {", "\t\treturn", "\t}");
  out.push("\tdata, ok := req.ProviderData.(*providerData)", "\tif !ok {");
  out.push(`\t\tresp.Diagnostics.AddError("Unexpected provider data", ${fmtPkg}.Sprintf("expected *providerData, got %T", req.ProviderData))`);
  out.push("\t\treturn", "\t}", "\tr.client = data.client", "\tr.security = data.security", "}", "");
  const ops: any = r.Operations;
  const missing: number[] = goList((r.MissingCodes ?? null) as HostList<number>).map(Number).filter((n) => n > 0);
  if (missing.length === 0) missing.push(404);
  const begin = (method: string, req: string, respType: string, source: string) => {
    out.push(`func (r *${c.name}) ${method}(ctx ${ctxPkg}.Context, req ${kindPkg}.${req}, resp *${kindPkg}.${respType}) {`);
    out.push(`\tvar data ${c.model}`, `\tresp.Diagnostics.Append(req.${source}.Get(ctx, &data)...)`, "\tif resp.Diagnostics.HasError() {", "\t\treturn", "\t}");
    out.push(`\ttflog.Debug(ctx, ${goString(method + " " + typeName)})`);
    if (c.writeOnly && (method === "Create" || method === "Update")) {
      // The plan holds no write-only value: the configuration gives them to the request.
      out.push(`\tif err := withWriteOnly(ctx, &data, ${c.modelType}(), ${c.shapeVar}, req.Config.Raw); err != nil {`,
        `\t\tresp.Diagnostics.AddError("Invalid configuration", err.Error())`, "\t\treturn", "\t}");
    }
  };
  switch (e.kind) {
    case "resource": {
      begin("Create", "CreateRequest", "CreateResponse", "Plan");
      out.push(tfCalls(c, ops ? ops.Create : null, "", []));
      if (ops && ops.CreateNeedsReadAfter === true) out.push(tfCalls(c, ops.Read, "", []));
      out.push(tfSettle(c, "resp.State"), "}", "");
      begin("Read", "ReadRequest", "ReadResponse", "State");
      out.push(tfCalls(c, ops ? ops.Read : null, "resp.State.RemoveResource(ctx)", missing));
      out.push(tfSettle(c, "resp.State"), "}", "");
      begin("Update", "UpdateRequest", "UpdateResponse", "Plan");
      out.push(tfCalls(c, ops ? ops.Update : null, "", []));
      if (ops && ops.UpdateNeedsReadAfter === true) out.push(tfCalls(c, ops.Read, "", []));
      out.push(tfSettle(c, "resp.State"), "}", "");
      begin("Delete", "DeleteRequest", "DeleteResponse", "State");
      out.push(tfCalls(c, ops ? ops.Delete : null, "", missing));
      out.push("}", "");
      out.push(tfRenderImport(c, kindPkg, ctxPkg));
      break;
    }
    case "datasource":
      begin("Read", "ReadRequest", "ReadResponse", "Config");
      out.push(tfCalls(c, ops ? ops.Read : null, "", []));
      out.push(tfSettle(c, "resp.State"), "}", "");
      break;
    case "ephemeral":
      begin("Open", "OpenRequest", "OpenResponse", "Config");
      out.push(tfCalls(c, ops ? ops.Open : null, "", []));
      if (r.HasCloseOperations()) {
        out.push(`\tif wire, err := modelWire(ctx, &data, ${c.modelType}(), ${c.shapeVar}); err == nil {`);
        out.push(`\t\tif b, err := ${im.use("encoding/json")}.Marshal(wire); err == nil {`);
        out.push(`\t\t\tresp.Diagnostics.Append(resp.Private.SetKey(ctx, "model", b)...)`, "\t\t}", "\t}");
      }
      out.push(tfSettle(c, "resp.Result"), "}", "");
      if (r.HasCloseOperations()) {
        out.push(`func (r *${c.name}) Close(ctx ${ctxPkg}.Context, req ${kindPkg}.CloseRequest, resp *${kindPkg}.CloseResponse) {`);
        out.push(`\tvar data ${c.model}`, `\tsaved, diags := req.Private.GetKey(ctx, "model")`, "\tresp.Diagnostics.Append(diags...)");
        out.push("\tif resp.Diagnostics.HasError() || saved == nil {", "\t\treturn", "\t}");
        out.push(`\tvar wire map[string]any`, `\tif err := ${im.use("encoding/json")}.Unmarshal(saved, &wire); err != nil {`,
          `\t\tresp.Diagnostics.AddError("Invalid private data", err.Error())`, "\t\treturn", "\t}");
        out.push(`\tif err := refreshModel(ctx, &data, ${c.modelType}(), ${c.shapeVar}, wire, []string{${tfModelFields(c).map((f) => goString(f.name)).join(", ")}}); err != nil {`,
          `\t\tresp.Diagnostics.AddError("Invalid private data", err.Error())`, "\t\treturn", "\t}");
        out.push(tfCalls(c, ops.Close, "", missing), "}", "");
      }
      break;
    default:
      begin("Invoke", "InvokeRequest", "InvokeResponse", "Config");
      out.push(tfCalls(c, ops ? ops.Invoke : null, "", []), "}", "");
  }
  const methods = tfRequestMethods(c);
  for (const m of goList(r.SDKRequestMethods as HostList<any>)) out.push(tfRenderRequestMethod(c, m, methods));
  for (const m of goList(r.SDKResponseMethods as HostList<any>)) out.push(tfRenderResponseMethod(c, m));
  const body = out.join("\n");
  const head = im.render(body);
  return "package provider\n\n" + (head !== "" ? head + "\n" : "") + "// #region imports\n// #endregion imports\n\n" + body +
    "\n// #region custom\n// #endregion custom\n";
}

/** ImportState: the import identifier read into the attributes of the import state type. */
function tfRenderImport(c: TfCtx, kindPkg: string, ctxPkg: string): string {
  const fields: Array<{ name: string; kind: string }> = [];
  const t = c.r.ImportStateTypeDef;
  for (const f of goList(t ? (t.Fields as HostList<any>) : null)) {
    const a = f ? tfAttrFor(c, f) : null;
    if (a !== null && fields.every((x) => x.name !== a.name)) fields.push({ name: a.name, kind: tfKind(a.type) });
  }
  const lines = [`func (r *${c.name}) ImportState(ctx ${ctxPkg}.Context, req ${kindPkg}.ImportStateRequest, resp *${kindPkg}.ImportStateResponse) {`];
  if (fields.length === 0) {
    lines.push(`\tresp.Diagnostics.AddError("Import not supported", ${goString(String(c.r.TerraformTypeName) + " has no identifying attributes to import by")})`);
  } else {
    lines.push(`\tresp.Diagnostics.Append(importState(ctx, req.ID, &resp.State, []importField{${fields.map((f) => `{Name: ${goString(f.name)}, Kind: ${goString(f.kind)}}`).join(", ")}})...)`);
  }
  lines.push("}", "");
  return lines.join("\n");
}

// ---- nested types

interface TfSymbolType {
  name: string; // the Go type: the model's symbol
  type: any;
  file: string;
}

var tfSymbolTypesCache: TfSymbolType[] | null = null;

/**
 * The nested object types of every schema, one Go struct each, named by the symbol the model
 * gave it (first occurrence, in the model's annotation order). A symbol that names a type of the
 * provider's own gets the suffix "Type".
 */
function tfSymbolStructs(): TfSymbolType[] {
  if (tfSymbolTypesCache !== null) return tfSymbolTypesCache;
  const taken = new Set<string>(["New"]);
  for (const e of tfEntities()) {
    const c = tfContext(e);
    taken.add(c.name);
    taken.add(c.model);
    taken.add("New" + c.name);
  }
  taken.add(tfProviderName());
  taken.add(tfProviderName() + "Model");
  const found = new Map<string, any>();
  const order = ["action", "resource", "datasource", "ephemeral"];
  for (const kind of order) {
    for (const e of tfEntities().filter((x) => x.kind === kind)) tfSymbolTypes(e.record.SchemaTypeDef, found, 0);
  }
  const files = new Set<string>();
  const out: TfSymbolType[] = [];
  for (const [symbol, type] of found) {
    let name = symbol;
    while (taken.has(name)) name = name + "Type";
    taken.add(name);
    let file = "types_" + tfAttrBase(symbol);
    for (let i = 2; files.has(file); i++) file = "types_" + tfAttrBase(symbol) + "_" + i;
    files.add(file);
    out.push({ name, type, file: "internal/provider/" + file + ".go" });
  }
  tfSymbolTypesCache = out;
  return out;
}

function tfRenderSymbol(s: TfSymbolType): string {
  const attrs = tfAttributes(s.type, false);
  const body: string[] = [];
  body.push(`// ${s.name} holds the attributes of a nested object of the schemas, as the framework reads`);
  body.push("// them (tfsdk.ValueAs of the object's value).");
  body.push(`type ${s.name} struct {`);
  for (const a of attrs) body.push(`\t${a.goName} ${tfModelFieldType(a.type)} \`tfsdk:${goString(a.name)}\``);
  body.push("}", "");
  body.push(`// AttrTypes are the Terraform types of the attributes of ${s.name}.`);
  body.push(`func (${s.name}) AttrTypes() map[string]attr.Type {`);
  body.push(`\treturn map[string]attr.Type{${attrs.map((a) => `${goString(a.name)}: ${tfAttrType(a.type)}`).join(",\n")}}`);
  body.push("}", "");
  const text = body.join("\n");
  const im = goImports();
  im.use("github.com/hashicorp/terraform-plugin-framework/types", "types");
  im.use("github.com/hashicorp/terraform-plugin-framework/attr", "attr");
  const head = im.render(text);
  return "package provider\n\n" + (head !== "" ? head + "\n" : "") + text;
}
