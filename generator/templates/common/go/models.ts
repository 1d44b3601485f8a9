// The model files of the SDK: one Go file per named type (struct, error, enum, union) in the
// package its bucket gives it (models/components/pet.go), and a doc.go per package.
//
// Structs carry json tags; optional fields are pointers (or nil-able slices and maps) left out
// when nil; a nullable optional field is a types.Nullable that tells null from absent; keys that
// a tag cannot carry and additional properties go through MarshalJSON/UnmarshalJSON of the
// struct. Enums are typed constants whose UnmarshalJSON refuses unknown values unless the enum
// is open. Unions are a struct with one pointer per member and a type tag.

require("go/names.ts");

interface ModelJob {
  ID: string;
  FileName: string;
  Context: { kind: string; folder: string };
}

var mdByFileCache: Map<string, TypeDef> | null = null;

function mdTypeOfFile(file: string): TypeDef | undefined {
  if (mdByFileCache === null) {
    mdByFileCache = new Map();
    for (const t of gnNames().types) mdByFileCache.set(gnFile(t), t);
  }
  return mdByFileCache.get(file);
}

/** The folders that hold models. */
function mdFolders(): string[] {
  const folders = new Set<string>(["models/errors"]);
  for (const t of gnNames().types) folders.add(gnFolder(t));
  return Array.from(folders).sort();
}

function getModelJobs(): ModelJob[] {
  const jobs: ModelJob[] = [];
  for (const t of gnNames().types) {
    jobs.push({ ID: "model", FileName: gnFile(t), Context: { kind: "model", folder: gnFolder(t) } });
  }
  for (const folder of mdFolders()) {
    jobs.push({ ID: "model", FileName: folder + "/doc.go", Context: { kind: "doc", folder } });
  }
  jobs.push({ ID: "model", FileName: "models/errors/apierror.go", Context: { kind: "apierror", folder: "models/errors" } });
  return jobs;
}

function runModelJob(job: ModelJob): void {
  const file = String(job.FileName);
  const folder = String(job.Context.folder);
  const pkg = folder.split("/").pop() ?? "models";
  let code: string;
  const imports = goImports();
  switch (String(job.Context.kind)) {
    case "doc":
      code = `// Package ${pkg} holds the ${pkg} models of the SDK.\npackage ${pkg}\n`;
      renderText(file, code);
      return;
    case "apierror":
      code = mdRenderAPIError(imports);
      break;
    default: {
      const t = mdTypeOfFile(file);
      if (t === undefined) throw new Error("no model is written to " + file);
      code = mdRenderModel(t, imports, folder);
    }
  }
  const head = imports.render(code);
  renderText(file, `package ${pkg}\n\n` + (head !== "" ? head + "\n" : "") + code);
}

function mdRenderModel(t: TypeDef, imports: GoImports, folder: string): string {
  switch (String(t.Type)) {
    case "enum": return mdRenderEnum(t, imports);
    case "union": return mdRenderUnion(t, imports, folder);
    case "error": return mdRenderStruct(t, imports, folder, true);
    default: return mdRenderStruct(t, imports, folder, false);
  }
}

/** The Go type of a struct field and whether its tag says omitempty. */
function mdFieldType(t: TypeDef, f: GnField, imports: GoImports, folder: string): { type: string; omit: boolean; nullable: boolean } {
  const ft = f.field.Type;
  const base = gnTypeExpr(ft, imports, folder);
  const optional = f.field.Optional === true;
  const nullable = f.field.Nullable === true;
  const nil = gnHasNil(ft);
  // A struct that holds itself (through a cycle of required fields) must hold a pointer.
  const cyclic = gnIsStruct(ft) && (ft === t || isPartOfCycle(ft as TypeDef));
  if (optional && nullable) {
    return { type: `${imports.own(gnImportPath("types"), "types")}.Nullable[${base}]`, omit: true, nullable: true };
  }
  if (optional) return { type: nil ? base : "*" + base, omit: true, nullable: false };
  if (nullable) return { type: nil ? base : "*" + base, omit: false, nullable: true };
  return { type: cyclic && !nil ? "*" + base : base, omit: false, nullable: false };
}

/** A struct (a class or an error type) with its JSON methods where tags do not suffice. */
function mdRenderStruct(t: TypeDef, imports: GoImports, folder: string, isError: boolean): string {
  const name = gnName(t);
  const fields = gnFields(t);
  const out: string[] = [];
  const doc = goDocComment(t.Comments, "", name);
  out.push(doc + `type ${name} struct {`);
  const extras: Array<{ f: GnField; omit: boolean; nullable: boolean }> = [];
  let additional: GnField | null = null;
  // Two fields of one key (a path and a query parameter both named "id"): the later one is left
  // out of JSON, which go vet requires and which could not hold both.
  const keys = new Set<string>();
  for (const f of fields) {
    const fdoc = goDocComment(f.field.Comments, "\t");
    if (f.additional) {
      additional = f;
      const item = gnTypeExpr(f.field.Type && String(f.field.Type.Type) === "map" ? f.field.Type.ItemType : f.field.Type, imports, folder);
      out.push(fdoc + `\t${f.name} map[string]${item} \`json:"-"\``);
      continue;
    }
    const ty = mdFieldType(t, f, imports, folder);
    if (keys.has(f.key)) {
      out.push(fdoc + `\t${f.name} ${ty.type} \`json:"-"\``);
      continue;
    }
    keys.add(f.key);
    if (gnTaggable(f.key)) {
      out.push(fdoc + `\t${f.name} ${ty.type} \`json:"${f.key}${ty.omit ? ",omitempty" : ""}"\``);
    } else {
      out.push(fdoc + `\t${f.name} ${ty.type} \`json:"-"\``);
      extras.push({ f, omit: ty.omit, nullable: ty.nullable });
    }
  }
  if (isError) {
    out.push("\t// RawResponse is the response that carried the error (its body read).");
    out.push(`\tRawResponse *${imports.use("net/http")}.Response \`json:"-"\``);
  }
  out.push("}", "");
  const required = mdRequiredKeys(t);
  const fixed = mdFixedValues(t, fields, keys, imports, folder);
  if (extras.length > 0 || additional !== null) {
    out.push(mdRenderObjectMethods(name, fields, extras, additional, required, imports, folder, fixed));
  } else {
    if (fixed.some((x) => x.constExpr !== null)) out.push(mdRenderConstWriter(name, fixed, imports));
    if (required.length > 0 || fixed.length > 0) out.push(mdRenderRequiredCheck(name, required, imports, fixed));
  }
  if (isError) out.push(mdRenderErrorMethod(name, fields, imports));
  return out.join("\n");
}

/** MarshalJSON and UnmarshalJSON of a struct with untaggable keys or additional properties. */
function mdRenderObjectMethods(name: string, fields: GnField[], extras: Array<{ f: GnField; omit: boolean; nullable: boolean }>,
                               additional: GnField | null, required: string[], imports: GoImports, folder: string,
                               fixed: MdFixed[]): string {
  const utils = imports.own(gnImportPath("internal/utils"), "utils");
  const json = imports.use("encoding/json");
  const known = fields.filter((f) => !f.additional).map((f) => goString(f.key));
  const consts = fixed.filter((x) => x.constExpr !== null);
  // With constant fields the value written is a copy with the constants set.
  const v = consts.length > 0 ? "p" : "o";
  const out: string[] = [];
  out.push(`// MarshalJSON writes the fields that struct tags cannot name and the additional properties.`);
  out.push(`func (o ${name}) MarshalJSON() ([]byte, error) {`);
  out.push(`\ttype plain ${name}`);
  if (consts.length > 0) {
    out.push("\tp := plain(o)");
    for (const x of consts) out.push(`\tp.${x.f.name} = ${x.constExpr}`);
  }
  out.push(`\textra := []${utils}.Field{`);
  for (const x of extras) {
    const omit = !x.omit ? "false" : x.nullable ? `!${v}.${x.f.name}.IsSet()` : `${v}.${x.f.name} == nil`;
    out.push(`\t\t{Key: ${goString(x.f.key)}, Value: ${v}.${x.f.name}, Omit: ${omit}},`);
  }
  out.push("\t}");
  if (additional !== null) {
    out.push(`\tfor _, k := range ${utils}.SortedKeys(o.${additional.name}) {`);
    out.push(`\t\tif !${utils}.Contains(${name.charAt(0).toLowerCase() + name.slice(1)}Keys, k) {`);
    out.push(`\t\t\textra = append(extra, ${utils}.Field{Key: k, Value: o.${additional.name}[k]})`);
    out.push("\t\t}");
    out.push("\t}");
  }
  out.push(`\treturn ${utils}.MarshalObject(${consts.length > 0 ? "p" : "plain(o)"}, extra)`);
  out.push("}", "");
  out.push(`// UnmarshalJSON reads the fields that struct tags cannot name and the additional properties.`);
  out.push(`func (o *${name}) UnmarshalJSON(data []byte) error {`);
  out.push(`\tif ${utils}.IsNull(data) {`);
  out.push("\t\treturn nil");
  out.push("\t}");
  out.push(`\ttype plain ${name}`);
  out.push("\tvar p plain");
  out.push(`\tif err := ${json}.Unmarshal(data, &p); err != nil {`);
  out.push("\t\treturn err");
  out.push("\t}");
  out.push(`\tfields, err := ${utils}.ObjectFields(data)`);
  out.push("\tif err != nil {");
  out.push("\t\treturn err");
  out.push("\t}");
  if (required.length > 0) {
    out.push(`\tif err := ${utils}.RequireFields(${goString(name)}, fields, []string{${required.map(goString).join(", ")}}); err != nil {`);
    out.push("\t\treturn err");
    out.push("\t}");
  }
  out.push(...mdConstChecks(name, fixed, utils));
  for (const x of extras) {
    out.push(`\tif raw, ok := fields[${goString(x.f.key)}]; ok {`);
    out.push(`\t\tif err := ${json}.Unmarshal(raw, &p.${x.f.name}); err != nil {`);
    out.push("\t\t\treturn err");
    out.push("\t\t}");
    out.push("\t}");
  }
  if (additional !== null) {
    out.push(`\tfor k, raw := range fields {`);
    out.push(`\t\tif ${utils}.Contains(${name.charAt(0).toLowerCase() + name.slice(1)}Keys, k) {`);
    out.push("\t\t\tcontinue");
    out.push("\t\t}");
    out.push(`\t\tif p.${additional.name} == nil {`);
    out.push(`\t\t\tp.${additional.name} = map[string]${mdMapItem(additional, imports, folder)}{}`);
    out.push("\t\t}");
    out.push(`\t\tvar v ${mdMapItem(additional, imports, folder)}`);
    out.push(`\t\tif err := ${json}.Unmarshal(raw, &v); err != nil {`);
    out.push("\t\t\treturn err");
    out.push("\t\t}");
    out.push(`\t\tp.${additional.name}[k] = v`);
    out.push("\t}");
  }
  out.push(...mdDefaultFills(fixed));
  out.push(`\t*o = ${name}(p)`);
  out.push("\treturn nil");
  out.push("}", "");
  if (additional !== null) {
    out.push(`var ${name.charAt(0).toLowerCase() + name.slice(1)}Keys = []string{${known.join(", ")}}`, "");
  }
  return out.join("\n");
}

/** UnmarshalJSON of a plain struct with required fields, constant fields or defaults: a value
 *  lacking a required field or holding another value in a constant field is refused, and an
 *  absent field with a default gets it. */
function mdRenderRequiredCheck(name: string, required: string[], imports: GoImports, fixed: MdFixed[]): string {
  const utils = imports.own(gnImportPath("internal/utils"), "utils");
  const json = imports.use("encoding/json");
  const refusals: string[] = [];
  if (required.length > 0) refusals.push("lacks a required field");
  if (fixed.some((x) => x.constJSON !== null)) refusals.push("holds another value in a constant field");
  const fills = fixed.some((x) => x.defaultExpr !== null);
  let doc = "reads the value";
  if (refusals.length > 0) doc += (fills ? ", " : " and ") + "refuses one that " + refusals.join(" or ");
  if (fills) doc += " and fills in the defaults of absent fields";
  const out = [
    `// UnmarshalJSON ${doc}.`,
    `func (o *${name}) UnmarshalJSON(data []byte) error {`,
    `\tif ${utils}.IsNull(data) {`,
    "\t\treturn nil",
    "\t}",
    `\tfields, err := ${utils}.ObjectFields(data)`,
    "\tif err != nil {",
    "\t\treturn err",
    "\t}",
  ];
  if (required.length > 0) {
    out.push(
      `\tif err := ${utils}.RequireFields(${goString(name)}, fields, []string{${required.map(goString).join(", ")}}); err != nil {`,
      "\t\treturn err",
      "\t}",
    );
  }
  out.push(...mdConstChecks(name, fixed, utils));
  out.push(
    `\ttype plain ${name}`,
    "\tvar p plain",
    `\tif err := ${json}.Unmarshal(data, &p); err != nil {`,
    "\t\treturn err",
    "\t}",
  );
  out.push(...mdDefaultFills(fixed));
  out.push(`\t*o = ${name}(p)`, "\treturn nil", "}", "");
  return out.join("\n");
}

/** A field with a constant or a default value. */
interface MdFixed {
  f: GnField;
  constJSON: string | null; // the constant as JSON text, checked on decode
  constExpr: string | null; // the constant as a Go value of the field, written on encode
  defaultExpr: string | null; // the default as a Go value of the field, filled in on decode
}

/** The plain value of a constant or default of the AST; undefined when there is none. */
function mdFixedValue(v: any): any {
  if (v === null || v === undefined) return undefined;
  const value = v.Value;
  if (value === undefined) return undefined;
  try {
    return JSON.parse(JSON.stringify(value));
  } catch (_) {
    return undefined;
  }
}

/** A scalar as a Go value of the field's type (pointers and nullables included); null when
 *  the value does not fit the type or the type is not a scalar. */
function mdGoValue(value: any, t: TypeDef, f: GnField, imports: GoImports, folder: string): string | null {
  const ft: any = f.field.Type;
  if (ft === null || ft === undefined || value === null || value === undefined) return null;
  let kind = String(ft.Type);
  if (kind === "enum") {
    const base = mdEnumBase(ft);
    kind = base === "int" ? "integer" : base === "float" ? "number" : base === "bool" ? "boolean" : "string";
  } else if (gnIsNamed(ft)) {
    return null;
  }
  let literal: string;
  if (typeof value === "string" && (kind === "string" || kind === "date")) literal = goString(value);
  else if (typeof value === "boolean" && kind === "boolean") literal = String(value);
  // Numbers only where the Go type holds them: a constant that overflows does not compile.
  else if (typeof value === "number" && Number.isSafeInteger(value) && (kind === "integer" || (kind === "int32" && Math.abs(value) < 2147483648))) literal = String(value);
  else if (typeof value === "number" && Number.isFinite(value) && (kind === "number" || (kind === "float32" && Math.abs(value) < 3.4e38))) literal = String(value);
  else return null;
  const base = gnTypeExpr(ft, imports, folder);
  const typed = base === "string" || base === "bool" ? literal : `${base}(${literal})`;
  const ty = mdFieldType(t, f, imports, folder);
  if (ty.type.startsWith("*")) return `${imports.own(gnImportPath("internal/utils"), "utils")}.Pointer(${typed})`;
  if (ty.nullable && ty.omit) return `${imports.own(gnImportPath("types"), "types")}.NewNullable(${typed})`;
  return typed;
}

/** The fields of a struct with a constant or a default value. */
function mdFixedValues(t: TypeDef, fields: GnField[], keys: Set<string>, imports: GoImports, folder: string): MdFixed[] {
  const out: MdFixed[] = [];
  const tagged = new Set<string>();
  for (const f of fields) {
    if (f.additional || tagged.has(f.key)) continue;
    tagged.add(f.key);
    if (!keys.has(f.key)) continue;
    const c = mdFixedValue(f.field.Const);
    const d = mdFixedValue(f.field.Default);
    const x: MdFixed = { f, constJSON: null, constExpr: null, defaultExpr: null };
    if (c !== undefined) {
      x.constJSON = JSON.stringify(c);
      x.constExpr = mdGoValue(c, t, f, imports, folder);
    }
    if (d !== undefined && c === undefined) x.defaultExpr = mdGoValue(d, t, f, imports, folder);
    if (x.constJSON !== null || x.defaultExpr !== null) out.push(x);
  }
  return out;
}

/** The checks of the constant fields in an UnmarshalJSON (its `fields` in scope). */
function mdConstChecks(name: string, fixed: MdFixed[], utils: string): string[] {
  const out: string[] = [];
  for (const x of fixed) {
    if (x.constJSON === null) continue;
    out.push(
      `\tif err := ${utils}.CheckConst(${goString(name)}, fields, ${goString(x.f.key)}, ${goString(x.constJSON)}); err != nil {`,
      "\t\treturn err",
      "\t}",
    );
  }
  return out;
}

/** The defaults filled into the decoded `p` of an UnmarshalJSON for absent fields. */
function mdDefaultFills(fixed: MdFixed[]): string[] {
  const out: string[] = [];
  for (const x of fixed) {
    if (x.defaultExpr === null) continue;
    out.push(`\tif _, ok := fields[${goString(x.f.key)}]; !ok {`, `\t\tp.${x.f.name} = ${x.defaultExpr}`, "\t}");
  }
  return out;
}

/** MarshalJSON of a plain struct with constant fields: they are written with their values,
 *  whatever the struct holds. */
function mdRenderConstWriter(name: string, fixed: MdFixed[], imports: GoImports): string {
  const json = imports.use("encoding/json");
  const out = [
    `// MarshalJSON writes the value with its constant fields set.`,
    `func (o ${name}) MarshalJSON() ([]byte, error) {`,
    `\ttype plain ${name}`,
    "\tp := plain(o)",
  ];
  for (const x of fixed) if (x.constExpr !== null) out.push(`\tp.${x.f.name} = ${x.constExpr}`);
  out.push(`\treturn ${json}.Marshal(p)`, "}", "");
  return out.join("\n");
}

function mdMapItem(f: GnField, imports: GoImports, folder: string): string {
  const t = f.field.Type;
  return gnTypeExpr(t && String(t.Type) === "map" ? t.ItemType : t, imports, folder);
}

/** The Error method of an error type: its message field when it has one, else its JSON. */
function mdRenderErrorMethod(name: string, fields: GnField[], imports: GoImports): string {
  const json = imports.use("encoding/json");
  const message = fields.find((f) => f.field.ErrorMessage === true && f.field.Type && String(f.field.Type.Type) === "string");
  const out: string[] = [];
  out.push(`var _ error = &${name}{}`, "");
  out.push(`// Error tells what the API answered.`);
  out.push(`func (e *${name}) Error() string {`);
  if (message) {
    const ty = message.field.Optional === true || message.field.Nullable === true ? "ptr" : "value";
    if (ty === "ptr" && message.field.Optional === true && message.field.Nullable === true) {
      out.push(`\tif v, ok := e.${message.name}.Get(); ok && v != "" {`);
      out.push("\t\treturn v");
      out.push("\t}");
    } else if (ty === "ptr") {
      out.push(`\tif e.${message.name} != nil && *e.${message.name} != "" {`);
      out.push(`\t\treturn *e.${message.name}`);
      out.push("\t}");
    } else {
      out.push(`\tif e.${message.name} != "" {`);
      out.push(`\t\treturn e.${message.name}`);
      out.push("\t}");
    }
  }
  out.push(`\tdata, _ := ${json}.Marshal(e)`);
  out.push("\treturn string(data)");
  out.push("}", "");
  return out.join("\n");
}

/** The base kind of an enum's values: "string", "int", "float" or "bool". */
function mdEnumBase(t: TypeDef): string {
  const e: any = t.Enum;
  const base: any = e ? e.Type : null;
  const kind = base ? String(base.Type) : "string";
  if (kind === "integer" || kind === "int32" || kind === "bigint") return "int";
  if (kind === "number" || kind === "float32" || kind === "decimal") return "float";
  if (kind === "boolean") return "bool";
  return "string";
}

/** The Go literal of an enum value of the base kind; null when the value does not fit it. */
function mdEnumLiteral(base: string, v: string): string | null {
  switch (base) {
    case "int":
      return /^-?(0|[1-9][0-9]{0,17})$/.test(v) ? v : null;
    case "float":
      return /^-?(0|[1-9][0-9]{0,17})(\.[0-9]{1,17})?([eE][+-]?[0-9]{1,3})?$/.test(v) ? v : null;
    case "bool":
      return v === "true" || v === "false" ? v : null;
    default:
      return goString(v);
  }
}

function mdRenderEnum(t: TypeDef, imports: GoImports): string {
  const name = gnName(t);
  const e: any = t.Enum;
  const values = goList(e ? (e.Values as HostList<string>) : null).map(String);
  const consts: string[] = gnDerived(t).consts ?? [];
  const open = e ? e.Open === true : false;
  const base = mdEnumBase(t);
  const goBase = base === "int" ? "int64" : base === "float" ? "float64" : base;
  const json = imports.use("encoding/json");
  const fmt = imports.use("fmt");
  const descriptions: any = e ? e.Descriptions : null;
  const out: string[] = [];
  out.push(goDocComment(t.Comments, "", name) + `type ${name} ${goBase}`, "");
  const members: Array<{ name: string; literal: string }> = [];
  const literals = new Set<string>();
  values.forEach((v, i) => {
    const literal = mdEnumLiteral(base, v);
    if (literal === null) return;
    // 1 and 1.0 are one value of a number enum (a switch may not list it twice).
    const key = base === "int" || base === "float" ? String(Number(literal)) : literal;
    if (literals.has(key)) return;
    literals.add(key);
    members.push({ name: consts[i] ?? name + "Value" + i, literal });
    let d = "";
    try {
      const text = descriptions ? descriptions[v] : undefined;
      if (typeof text === "string") d = goComment(text, "\t");
    } catch (_) {
      d = "";
    }
    (members[members.length - 1] as any).doc = d;
  });
  if (members.length > 0) {
    out.push("const (");
    for (const m of members) out.push(`${(m as any).doc ?? ""}\t${m.name} ${name} = ${m.literal}`);
    out.push(")", "");
  }
  out.push(`// ToPointer returns a pointer to the value.`);
  out.push(`func (e ${name}) ToPointer() *${name} {`, "\treturn &e", "}", "");
  out.push(`// IsKnown tells whether the value is one the API documents.`);
  out.push(`func (e ${name}) IsKnown() bool {`);
  if (members.length > 0) {
    out.push("\tswitch e {");
    out.push(`\tcase ${members.map((m) => m.name).join(", ")}:`);
    out.push("\t\treturn true");
    out.push("\t}");
  }
  out.push("\treturn false", "}", "");
  out.push(`// UnmarshalJSON reads the value${open ? "; values the API may add later are kept" : " and refuses any the API does not document"}.`);
  out.push(`func (e *${name}) UnmarshalJSON(data []byte) error {`);
  out.push(`\tvar v ${goBase}`);
  out.push(`\tif err := ${json}.Unmarshal(data, &v); err != nil {`);
  out.push("\t\treturn err");
  out.push("\t}");
  if (open) {
    out.push(`\t*e = ${name}(v)`);
    out.push("\treturn nil");
  } else {
    out.push(`\tif !${name}(v).IsKnown() {`);
    out.push(`\t\treturn ${fmt}.Errorf("invalid value for ${name}: %v", v)`);
    out.push("\t}");
    out.push(`\t*e = ${name}(v)`);
    out.push("\treturn nil");
  }
  out.push("}", "");
  return out.join("\n");
}

/** The JSON keys an object member of a union must have (its required fields). */
function mdRequiredKeys(t: TypeDef): string[] {
  if (!gnIsNamed(t) || (String(t.Type) !== "class" && String(t.Type) !== "error")) return [];
  return gnFields(t).filter((f) => !f.additional && f.field.Optional !== true).map((f) => f.key);
}

function mdRenderUnion(t: TypeDef, imports: GoImports, folder: string): string {
  const name = gnName(t);
  const d = gnDerived(t);
  const members = gnUnionMembers(t);
  const open = t.IsUnionOpen === true;
  const nullable = t.IsNullableUnion === true;
  const disc: any = t.Discriminator;
  const property = disc ? String(disc.TypePropertyName ?? "") : "";
  const discriminated = property !== "" && members.length > 0 && members.every((m) => m.tag !== "");
  const utils = imports.own(gnImportPath("internal/utils"), "utils");
  const json = imports.use("encoding/json");
  const errors = imports.use("errors");
  const out: string[] = [];
  const tagType: string = d.tagType;
  out.push(`// ${tagType} tells which member a ${name} holds.`);
  out.push(`type ${tagType} string`, "");
  out.push("const (");
  members.forEach((m, i) => out.push(`\t${d.tags[i]} ${tagType} = ${goString(discriminated ? m.tag : d.fields[i])}`));
  if (open) out.push(`\t${d.unknownTag} ${tagType} = "UNKNOWN"`);
  out.push(")", "");
  out.push(goDocComment(t.Comments, "", name) + `type ${name} struct {`);
  members.forEach((m, i) => out.push(`\t${d.fields[i]} *${gnTypeExpr(m.type, imports, folder)} \`json:"-"\``));
  if (open) {
    out.push("\t// Unknown holds a value of a member the API added after this SDK was generated.");
    out.push(`\tUnknown ${json}.RawMessage \`json:"-"\``);
  }
  out.push(`\tType ${tagType} \`json:"-"\``);
  out.push("}", "");
  members.forEach((m, i) => {
    const mt = gnTypeExpr(m.type, imports, folder);
    out.push(`// ${d.creators[i]} makes a ${name} holding a ${d.fields[i]}.`);
    out.push(`func ${d.creators[i]}(v ${mt}) ${name} {`);
    out.push(`\treturn ${name}{${d.fields[i]}: &v, Type: ${d.tags[i]}}`);
    out.push("}", "");
  });
  // Decoding.
  out.push(`// UnmarshalJSON reads the member the value is${discriminated ? " (by its " + goCommentText(property).replace(/\n/g, " ") + " property)" : ""}.`);
  out.push(`func (u *${name}) UnmarshalJSON(data []byte) error {`);
  if (nullable) {
    out.push(`\tif ${utils}.IsNull(data) {`);
    out.push(`\t\t*u = ${name}{}`);
    out.push("\t\treturn nil");
    out.push("\t}");
  }
  if (discriminated) {
    out.push(`\ttag, err := ${utils}.Discriminator(data, ${goString(property)})`);
    out.push("\tif err != nil {");
    out.push("\t\treturn err");
    out.push("\t}");
    out.push("\tswitch tag {");
    members.forEach((m, i) => {
      out.push(`\tcase ${goString(m.tag)}:`);
      out.push(`\t\tv := new(${gnTypeExpr(m.type, imports, folder)})`);
      out.push(`\t\tif err := ${json}.Unmarshal(data, v); err != nil {`);
      out.push("\t\t\treturn err");
      out.push("\t\t}");
      out.push(`\t\t*u = ${name}{${d.fields[i]}: v, Type: ${d.tags[i]}}`);
      out.push("\t\treturn nil");
    });
    out.push("\t}");
  } else {
    let ordered = members.map((m, i) => ({ m, i }));
    try {
      const sorted = goList(sortTypeDefRequiredFieldsDescending(members.map((m) => m.type)));
      if (sorted.length === members.length) {
        const used = new Set<number>();
        ordered = sorted.map((s) => {
          const i = members.findIndex((m, j) => !used.has(j) && m.type === s);
          used.add(i);
          return { m: members[i] as { type: TypeDef; tag: string }, i };
        }).filter((x) => x.i >= 0);
      }
    } catch (_) {
      // keep the document's order
    }
    // Strictly first (every required key present, no unknown key), then leniently.
    for (const strict of [true, false]) {
      for (const { m, i } of ordered) {
        const keys = mdRequiredKeys(m.type);
        if (!strict && keys.length === 0 && !gnIsStruct(m.type)) continue;
        const fn = strict ? "DecodeStrict" : "DecodeLenient";
        out.push(`\tif v := new(${gnTypeExpr(m.type, imports, folder)}); ${utils}.${fn}(data, v, []string{${keys.map(goString).join(", ")}}) {`);
        out.push(`\t\t*u = ${name}{${d.fields[i]}: v, Type: ${d.tags[i]}}`);
        out.push("\t\treturn nil");
        out.push("\t}");
      }
    }
  }
  if (open) {
    out.push(`\t*u = ${name}{Unknown: append(${json}.RawMessage(nil), data...), Type: ${d.unknownTag}}`);
    out.push("\treturn nil");
  } else {
    out.push(`\treturn ${errors}.New(${goString("the value is none of the members of " + name)})`);
  }
  out.push("}", "");
  // Encoding.
  out.push(`// MarshalJSON writes the member the union holds.`);
  out.push(`func (u ${name}) MarshalJSON() ([]byte, error) {`);
  out.push("\tswitch u.Type {");
  members.forEach((m, i) => {
    out.push(`\tcase ${d.tags[i]}:`);
    out.push(`\t\tif u.${d.fields[i]} != nil {`);
    out.push(`\t\t\treturn ${json}.Marshal(u.${d.fields[i]})`);
    out.push("\t\t}");
  });
  if (open) {
    out.push(`\tcase ${d.unknownTag}:`);
    out.push("\t\tif len(u.Unknown) > 0 {");
    out.push("\t\t\treturn u.Unknown, nil");
    out.push("\t\t}");
  }
  out.push("\t}");
  if (nullable) out.push(`\treturn []byte("null"), nil`);
  else out.push(`\treturn nil, ${errors}.New(${goString(name + " holds no member")})`);
  out.push("}", "");
  return out.join("\n");
}

/** The error of a response that no declared error type describes. */
function mdRenderAPIError(imports: GoImports): string {
  const http = imports.use("net/http");
  const fmt = imports.use("fmt");
  return [
    "// APIError is the error of a response whose status the operation does not declare, or whose",
    "// body does not fit what it declares.",
    "type APIError struct {",
    "\tMessage    string",
    "\tStatusCode int",
    `\tHeaders    ${http}.Header`,
    "\tBody       string",
    `\tRawResponse *${http}.Response \`json:"-"\``,
    "}",
    "",
    "var _ error = &APIError{}",
    "",
    "// Error tells the status and the body of the response.",
    "func (e *APIError) Error() string {",
    "\tbody := e.Body",
    "\tif len(body) > 512 {",
    "\t\tbody = body[:512] + \"...\"",
    "\t}",
    `\tif body == "" {`,
    `\t\treturn ${fmt}.Sprintf("%s: Status %d", e.Message, e.StatusCode)`,
    "\t}",
    `\treturn ${fmt}.Sprintf("%s: Status %d Body %s", e.Message, e.StatusCode, body)`,
    "}",
    "",
  ].join("\n");
}
