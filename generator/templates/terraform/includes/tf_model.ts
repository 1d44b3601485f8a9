// The Terraform side of the provider model: the provider record on the AST, attribute names,
// the kind of each attribute's value, its role (required, optional, computed, read-only, force
// new) from the model's marks, and the Go expressions of the schema, the data model type and the
// wire shape that the resource files are written from.
//
//   tfProvider()             AST.TerraformProvider (null when the model is absent)
//   tfModule()               the provider's module path (go.mod's module line)
//   tfAttributes(t)          the attributes of an object type with their Terraform names
//   tfKind(t)                string, int, float, number, bool, json, object, list, set, map
//   tfSchemaAttr(a, ...)     the Go expression of an attribute of a schema package
//   tfAttrType(t) / tfShape(t, wire) / tfModelFieldType(t)
//
// Names from the document reach generated code only as identifiers made by the sanitiser and
// the casing, as Go string literals (goString) and as comments (goComment).

require("go/naming.ts");
require("go/names.ts");
require("go/models.ts");
require("go/operations.ts");

/** The provider's module path; a path the go command would refuse is replaced by a fixed one. */
function tfModule(): string {
  const m = String(gnConfig().PackageName ?? "").trim();
  return /^[A-Za-z0-9_~][A-Za-z0-9._~-]*(\/[A-Za-z0-9_~-][A-Za-z0-9._~-]*)*$/.test(m) && m.indexOf("..") < 0 &&
    !m.split("/").some((e) => e.startsWith(".") || e.endsWith("."))
    ? m
    : "github.com/example/terraform-provider-example";
}

// The SDK is rendered below the provider's module: the Go naming scripts place its packages there.
(globalThis as any).gnModule = function (): string {
  return tfModule() + "/internal/sdk";
};

function tfProvider(): any {
  const tree: any = context.Global.AST;
  return tree && tree.TerraformProvider ? tree.TerraformProvider : null;
}

/** The provider's type name: the model's, else one made from the module path. */
function tfTypeName(): string {
  const p = tfProvider();
  const name = p ? String(p.TerraformTypeName ?? "") : "";
  if (/^[a-z][a-z0-9_-]*$/.test(name)) return name;
  const last = tfModule().split("/").pop() ?? "";
  const made = last.replace(/^terraform-provider-/, "").toLowerCase().replace(/[^a-z0-9]+/g, "_").replace(/^[^a-z]+/, "");
  return made === "" ? "provider" : made;
}

/** The registry address of the provider: registry.terraform.io/<namespace>/<type name>. */
function tfRegistryNamespace(): string {
  const parts = tfModule().split("/");
  const ns = (parts.length > 1 ? parts[1] : parts[0]) ?? "";
  const clean = ns.toLowerCase().replace(/[^a-z0-9-]+/g, "-").replace(/^-+|-+$/g, "");
  return clean === "" ? "example" : clean;
}

/** A model mark of a type: the raw extension value, undefined when absent. */
var tfRawCache: Map<any, any> = new Map();

function tfRaw(t: any, key: string): any {
  if (!t) return undefined;
  try {
    // The marks of a type or field, read from the AST once (the read copies them all).
    let all = tfRawCache.get(t);
    if (all === undefined) {
      all = t.Extensions ? t.Extensions.All : null;
      tfRawCache.set(t, all);
    }
    if (!all) return undefined;
    const v = all[key];
    return v === undefined || v === null ? undefined : opPlain(v);
  } catch (_) {
    return undefined;
  }
}

function tfRawTrue(t: any, key: string): boolean {
  return tfRaw(t, key) === true;
}

/** The symbol the model gave an object or union type ("" when none). */
function tfSymbol(t: any): string {
  const s = tfRaw(t, "Symbol");
  return typeof s === "string" && /^[A-Za-z_][A-Za-z0-9_]*$/.test(s) ? s : "";
}

/** The names Terraform keeps for itself at the top of a block. */
var tfReservedRoot: Set<string> = new Set([
  "connection", "count", "depends_on", "for_each", "lifecycle", "provider", "provisioner", "id_", "terraform",
]);

/** A Terraform attribute name (lower snake case) from a field name of the document. */
var tfAttrBaseCache: Map<string, string> = new Map();

function tfAttrBase(name: string): string {
  const key = String(name);
  let known = tfAttrBaseCache.get(key);
  if (known === undefined) {
    known = tfAttrBaseOf(key);
    tfAttrBaseCache.set(key, known);
  }
  return known;
}

function tfAttrBaseOf(name: string): string {
  let s = caser().ToSnake(sanitizeName(String(name))).toLowerCase().replace(/[^a-z0-9_]+/g, "_").replace(/__+/g, "_")
    .replace(/^_+|_+$/g, "");
  if (s === "") s = "attribute";
  if (/^[0-9]/.test(s)) s = "attr_" + s;
  return s;
}

/** The sanitised form by which the model tells two fields to be the same attribute. */
function tfSame(name: string): string {
  return tfAttrBase(name).replace(/_/g, "");
}

interface TfAttr {
  name: string; // Terraform name
  goName: string; // the data model's field
  wire: string; // the key in the API's JSON
  field: any;
  type: any;
}

/** The attributes of an object type, in field order, with unique Terraform and Go names. */
function tfAttributes(t: any, root: boolean): TfAttr[] {
  const out: TfAttr[] = [];
  if (!t) return out;
  const names = new Set<string>();
  const goNames = new Set<string>();
  for (const f of goList(t.Fields as HostList<any>)) {
    if (!f || f.IsAdditionalProperties === true) continue;
    let base = tfAttrBase(String(f.Name));
    if (root && tfReservedRoot.has(base)) base = base + "_value";
    let name = base;
    for (let i = 2; names.has(name); i++) name = base + "_" + i;
    names.add(name);
    const goName = goUnique(goPascal(name, "Attribute"), goNames);
    out.push({ name, goName, wire: gnJSONKey(f), field: f, type: f.Type });
  }
  return out;
}

/** How the value of a type travels: the kind of its Terraform value. */
function tfKind(t: any, depth: number = 0): string {
  if (!t || depth > 12) return "json";
  const kind = String(t.Type);
  switch (kind) {
    case "enum": {
      const base = mdEnumBase(t);
      return base === "int" ? "int" : base === "float" ? "float" : base === "bool" ? "bool" : "string";
    }
    case "string": case "date": case "date-time": return "string";
    case "integer": case "int32": return "int";
    case "number": case "float32": return "float";
    case "decimal": case "bigint": return "number";
    case "boolean": return "bool";
    case "array": return t.ItemType ? "list" : "json";
    case "set": return t.ItemType ? "set" : "json";
    case "map": return t.ItemType ? "map" : "json";
    case "union": return "json";
    default:
      return goList(t.Fields as HostList<any>).some((f: any) => f && f.IsAdditionalProperties !== true) ? "object" : kind === "bytes" ? "string" : "json";
  }
}

var tfScalarAttr: Record<string, string> = {
  string: "String", json: "String", int: "Int64", float: "Float64", number: "Number", bool: "Bool",
};

/** The attr.Type expression of values of t. */
function tfAttrType(t: any, depth: number = 0): string {
  const k = tfKind(t, depth);
  switch (k) {
    case "object": {
      const attrs = tfAttributes(t, false).map((a) => `${goString(a.name)}: ${tfAttrType(a.type, depth + 1)}`);
      return `types.ObjectType{AttrTypes: map[string]attr.Type{${attrs.join(", ")}}}`;
    }
    case "list": return `types.ListType{ElemType: ${tfAttrType(t.ItemType, depth + 1)}}`;
    case "set": return `types.SetType{ElemType: ${tfAttrType(t.ItemType, depth + 1)}}`;
    case "map": return `types.MapType{ElemType: ${tfAttrType(t.ItemType, depth + 1)}}`;
    default: return `types.${tfScalarAttr[k]}Type`;
  }
}

/** The Go type of a data model field holding values of t. */
function tfModelFieldType(t: any): string {
  const k = tfKind(t);
  switch (k) {
    case "object": return "types.Object";
    case "list": return "types.List";
    case "set": return "types.Set";
    case "map": return "types.Map";
    default: return "types." + tfScalarAttr[k];
  }
}

/**
 * The shape literal of values of t (convert.go) under the wire key. `resource`: the shape of a
 * managed resource, whose write-only attributes (tfWriteOnlyOf) are flagged; `writeOnly`: t is
 * below one; `inSet`: t is inside the element of a set.
 */
function tfShape(t: any, wire: string, depth: number = 0, resource: boolean = false, writeOnly: boolean = false,
                 inSet: boolean = false): string {
  const k = tfKind(t, depth);
  const head = `Wire: ${goString(wire)}, Kind: ${goString(k)}` + (writeOnly ? ", WriteOnly: true" : "");
  switch (k) {
    case "object": {
      const attrs = tfAttributes(t, false).map((a) =>
        `${goString(a.name)}: ${tfShape(a.type, a.wire, depth + 1, resource, tfWriteOnlyOf(a.type, resource ? "resource" : "", writeOnly, inSet).writeOnly, inSet)}`);
      return `&shape{${head}, Attrs: map[string]*shape{${attrs.join(", ")}}}`;
    }
    case "list": case "set": case "map":
      return `&shape{${head}, Elem: ${tfShape(t.ItemType, "", depth + 1, resource, writeOnly, inSet || k === "set")}}`;
    default:
      return `&shape{${head}}`;
  }
}

/** Whether the document marks a type write-only for Terraform (x-vantorel-terraform-write-only). */
var tfWriteOnlyCache: Map<any, boolean> = new Map();

function tfWriteOnlyMark(t: any): boolean {
  if (!t) return false;
  let known = tfWriteOnlyCache.get(t);
  if (known === undefined) {
    try {
      known = !!t.Extensions && t.Extensions.TerraformWriteOnly === true;
    } catch (_) {
      known = false;
    }
    tfWriteOnlyCache.set(t, known);
  }
  return known;
}

/** Whether a type holds a set, itself or below. */
function tfHasSet(t: any, depth: number = 0): boolean {
  if (!t || depth > 12) return false;
  const k = tfKind(t, depth);
  if (k === "set") return true;
  if (k === "object") return tfAttributes(t, false).some((a) => tfHasSet(a.type, depth + 1));
  return (k === "list" || k === "map") && tfHasSet(t.ItemType, depth + 1);
}

/**
 * How a managed resource keeps an attribute the document marks write-only, or that is below
 * one: `writeOnly`, Terraform sends its configured value to create and update calls and keeps
 * it in neither the plan nor the state (everything below it is write-only too); `sensitive`,
 * where that cannot be, in and around sets (Terraform tells set elements apart by value), it
 * is kept but never shown.
 */
function tfWriteOnlyOf(t: any, kind: string, parentWriteOnly: boolean, inSet: boolean): { writeOnly: boolean; sensitive: boolean } {
  if (kind !== "resource") return { writeOnly: false, sensitive: false };
  if (parentWriteOnly) return { writeOnly: true, sensitive: false };
  if (!tfWriteOnlyMark(t)) return { writeOnly: false, sensitive: false };
  const possible = !inSet && !tfHasSet(t);
  return { writeOnly: possible, sensitive: !possible };
}

/** The role of an attribute in its block. */
interface TfRole {
  required: boolean;
  optional: boolean;
  computed: boolean;
  forceNew: boolean;
  keepState: boolean; // computed by the API: the plan keeps the state's value
  writeOnly: boolean; // only in the configuration, never in the plan or the state
}

/**
 * The role of an attribute from the model's marks; `parentComputed`: inside a read-only block;
 * `parentWriteOnly`: inside a write-only one; `inSet`: inside the element of a set.
 */
function tfRole(a: TfAttr, resourceKind: string, parentComputed: boolean, parentWriteOnly: boolean = false,
                inSet: boolean = false): TfRole {
  const t = a.type;
  const readonly = tfRawTrue(t, "x-vantorel-param-readonly");
  const computedMark = tfRawTrue(t, "x-vantorel-param-computed");
  const optionalMark = tfRawTrue(t, "x-vantorel-param-optional");
  const optional = a.field.Optional === true || a.field.Nullable === true || optionalMark;
  if (resourceKind === "action") {
    return { required: !optional, optional, computed: false, forceNew: false, keepState: false, writeOnly: false };
  }
  if (tfWriteOnlyOf(t, resourceKind, parentWriteOnly, inSet).writeOnly) {
    // Never computed: Terraform has no value of it to plan with.
    return { required: !optional, optional, computed: false, forceNew: false, keepState: false, writeOnly: true };
  }
  if (parentComputed || readonly) {
    return { required: false, optional: false, computed: true, forceNew: false, keepState: resourceKind === "resource", writeOnly: false };
  }
  // An attribute a request must send is required, even when the API returns it too; one it may
  // leave out and the API returns is optional and computed.
  const required = !optional;
  const computed = computedMark && !required;
  return {
    required,
    optional: !required,
    computed,
    forceNew: resourceKind === "resource" && tfRawTrue(t, "x-vantorel-param-force-new"),
    keepState: resourceKind === "resource" && computed,
    writeOnly: false,
  };
}

/** A description as the Go literal of a schema's Description (Markdown kept as written). */
function tfDescription(a: TfAttr): string {
  const parts: string[] = [];
  for (const key of ["Description", "Summary"]) {
    const c: any = a.field.Comments ?? a.field.Comment ?? null;
    const text = c && c[key] ? String(c[key]).trim() : "";
    if (text !== "" && parts.indexOf(text) < 0) parts.push(text);
  }
  const direct = a.field.Description ? String(a.field.Description).trim() : "";
  if (direct !== "" && parts.indexOf(direct) < 0) parts.push(direct);
  if (tfKind(a.type) === "json") parts.push("Parsed as JSON.");
  return parts.join(" ");
}

/** The enumeration values of an enum attribute (empty for others). */
function tfEnumValues(t: any): string[] {
  if (!t || String(t.Type) !== "enum") return [];
  const e: any = t.Enum;
  return goList(e ? (e.Values as HostList<string>) : null).map(String);
}

/**
 * The Go expression of one attribute in the schema package `pkg` (schema) of a resource kind
 * ("resource", "datasource", "ephemeral", "action"); nested attributes follow their parent.
 */
function tfSchemaAttr(a: TfAttr, kind: string, parentComputed: boolean, depth: number, parentWriteOnly: boolean = false,
                      inSet: boolean = false): string {
  const role = tfRole(a, kind, parentComputed, parentWriteOnly, inSet);
  const k = tfKind(a.type, depth);
  const props: string[] = [];
  if (role.required) props.push("Required: true");
  if (role.optional) props.push("Optional: true");
  if (role.computed) props.push("Computed: true");
  if (role.writeOnly) props.push("WriteOnly: true");
  else if (tfWriteOnlyOf(a.type, kind, parentWriteOnly, inSet).sensitive) props.push("Sensitive: true");
  const description = tfDescription(a);
  if (description !== "") props.push(`Description: ${goString(description)}`);
  if (a.field.Deprecated === true || (a.field.Comments && a.field.Comments.Deprecated === true)) {
    props.push(`DeprecationMessage: ${goString("This attribute is deprecated.")}`);
  }
  const family = k === "object" ? "Object" : k === "list" ? "List" : k === "set" ? "Set" : k === "map" ? "Map" : tfScalarAttr[k];
  if (kind === "resource") {
    const mods: string[] = [];
    if (role.forceNew) mods.push("tfplanmodifier.RequiresReplace()");
    if (role.keepState) mods.push("tfplanmodifier.UseStateForUnknown()");
    if (mods.length > 0) props.push(`PlanModifiers: []planmodifier.${family}{${mods.join(", ")}}`);
  }
  const values = tfEnumValues(a.type);
  if (values.length > 0 && kind !== "action" && ["String", "Int64", "Float64", "Bool"].indexOf(family) >= 0 && k !== "json") {
    props.push(`Validators: []validator.${family}{oneOf{values: []string{${values.map(goString).join(", ")}}}}`);
  }
  const childComputed = role.computed && !role.optional && !role.required;
  const childInSet = inSet || k === "set";
  const nested = (t: any) =>
    "map[string]schema.Attribute{" +
    tfAttributes(t, false).map((c) => `${goString(c.name)}: ${tfSchemaAttr(c, kind, childComputed, depth + 1, role.writeOnly, childInSet)}`).join(",\n") +
    "}";
  const itemKind = (k === "list" || k === "set" || k === "map") ? tfKind(a.type.ItemType, depth + 1) : "";
  switch (k) {
    case "object":
      return `schema.SingleNestedAttribute{Attributes: ${nested(a.type)}, ${props.join(", ")}}`;
    case "list": case "set": case "map": {
      const name = k === "list" ? "List" : k === "set" ? "Set" : "Map";
      if (itemKind === "object") {
        return `schema.${name}NestedAttribute{NestedObject: schema.NestedAttributeObject{Attributes: ${nested(a.type.ItemType)}}, ${props.join(", ")}}`;
      }
      return `schema.${name}Attribute{ElementType: ${tfAttrType(a.type.ItemType, depth + 1)}, ${props.join(", ")}}`;
    }
    default:
      return `schema.${tfScalarAttr[k]}Attribute{${props.join(", ")}}`;
  }
}

/** The object and union types of a schema that carry symbols, each once, outermost first. */
function tfSymbolTypes(t: any, out: Map<string, any>, depth: number): void {
  if (!t || depth > 12) return;
  const s = tfSymbol(t);
  if (s !== "" && tfKind(t, depth) === "object" && !out.has(s) && depth > 0) out.set(s, t);
  for (const f of goList(t.Fields as HostList<any>)) if (f && f.Type) tfSymbolTypes(f.Type, out, depth + 1);
  if (t.ItemType) tfSymbolTypes(t.ItemType, out, depth + 1);
}
