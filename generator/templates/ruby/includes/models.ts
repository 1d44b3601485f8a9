// The model files of the gem: one file per named type (class, error, enum, union) in the module
// its bucket gives it (lib/<gem>/models/components/pet.rb), and the signatures of each module's
// types in one file of rbi/ (rbi/<gem>/models/components.rbi).
//
// A class declares its attributes with `field` (the runtime's Model): the Ruby name, the wire
// name, the type descriptor and whether it is required and nullable; decoding checks types and
// required attributes, and an absent attribute stays UNSET (it is not nil). An enum is a module
// of frozen constants; a union a class that names its members and discriminator; an error type a
// `<Name>Data` class and an error class raised with it.
//
// The file declares only functions, `var`s and types, so that it may be loaded more than once.

require("includes/naming.ts");

var mdNamedTypesCache: TypeDef[] | null = null;
var mdByFileCache: Map<string, TypeDef> | null = null;

function mdNamedTypes(): TypeDef[] {
  if (mdNamedTypesCache !== null) return mdNamedTypesCache;
  const out: TypeDef[] = [];
  const seen = new Set<string>();
  const visit = (t: TypeDef | null | undefined, depth: number): void => {
    if (t === null || t === undefined || depth > 64) return;
    if (rbIsNamedType(t)) {
      const file = rbModelFile(t);
      if (seen.has(file)) return;
      seen.add(file);
      out.push(t);
      for (const f of rbArray(t.Fields)) visit(f.Type, 0);
    }
    visit(t.ItemType, depth + 1);
    for (const m of rbArray(t.AssociatedTypes as HostList<TypeDef> | null)) visit(m, depth + 1);
    const disc = (t.Discriminator ?? null) as Record<string, unknown> | null;
    for (const m of rbArray((disc?.Mapping ?? null) as HostList<DiscriminatorMapping> | null)) visit(m.Type, depth + 1);
  };
  for (const t of rbArray(getAllTypes())) visit(t, 0);
  mdNamedTypesCache = out;
  return out;
}

function mdTypeOfFile(file: string): TypeDef | undefined {
  if (mdByFileCache === null) {
    mdByFileCache = new Map();
    for (const t of mdNamedTypes()) mdByFileCache.set(rbModelFile(t), t);
  }
  return mdByFileCache.get(file);
}

/** The signature file of a model module: one per module, for all its types. */
function mdRBIFile(t: TypeDef): string {
  return "rbi/" + rbGemFolder() + "/" + rbModelModules(t).map(rbFileStem).join("/") + ".rbi";
}

function getModelJobs(): TargetJob[] {
  const jobs: TargetJob[] = [];
  const rbi = new Set<string>();
  for (const t of mdNamedTypes()) {
    jobs.push({ ID: "model", FileName: rbModelFile(t), Context: { kind: "model" } });
    rbi.add(mdRBIFile(t));
  }
  for (const file of Array.from(rbi).sort()) jobs.push({ ID: "model", FileName: file, Context: { kind: "rbi" } });
  return jobs;
}

function runModelJob(job: TargetJob): void {
  const file = String(job.FileName);
  if (job.Context.kind === "rbi") {
    renderText(file, mdRenderRBI(mdNamedTypes().filter((t) => mdRBIFile(t) === file)));
    return;
  }
  const t = mdTypeOfFile(file);
  if (t === undefined) throw new Error("no model is written to " + file);
  renderText(file, mdRenderModel(t));
}

function mdHeld(v: unknown): unknown {
  if (v === null || v === undefined) return undefined;
  const value = (v as Record<string, unknown>).Value;
  if (value === undefined) return undefined;
  try {
    return JSON.parse(JSON.stringify(value));
  } catch (_) {
    return undefined;
  }
}

function mdRenderModel(t: TypeDef): string {
  const kind = String(t.Type);
  let body: string;
  if (kind === "enum") body = mdRenderEnum(t);
  else if (kind === "union") body = mdRenderUnion(t);
  else if (kind === "error") body = mdRenderError(t);
  else body = mdRenderClass(t, rbTypeName(t));
  return rbWrap(rbModelModules(t), body);
}

/** The `field` lines of a class. */
function mdFieldLines(t: TypeDef): string[] {
  const out: string[] = [];
  for (const f of rbFieldNames(t)) {
    const ft = f.field;
    const doc = rbComment(ft.Comments, "  ");
    if (doc !== "") out.push(doc.replace(/\n$/, ""));
    if (ft.IsAdditionalProperties === true) {
      const inner: any = ft.Type;
      out.push(`  additional_properties :${f.name}, ${rbDesc(inner && inner.ItemType ? inner.ItemType : null)}`);
      continue;
    }
    const opts: string[] = [];
    if (ft.Optional !== true) opts.push("required: true");
    if (ft.Nullable === true) opts.push("nullable: true");
    const def = mdHeld(ft.Default);
    if (def !== undefined) opts.push(`default: ${rbLiteral(def)}`);
    const cst = mdHeld(ft.Const);
    if (cst !== undefined) opts.push(`const: ${rbLiteral(cst)}`);
    out.push(`  field :${f.name}, ${rbString(f.key)}, ${rbDesc(ft.Type)}${opts.length > 0 ? ", " + opts.join(", ") : ""}`);
  }
  return out;
}

function mdRenderClass(t: TypeDef, name: string): string {
  const out: string[] = [];
  const doc = rbComment(t.Comments);
  if (doc !== "") out.push(doc.replace(/\n$/, ""));
  out.push(`class ${name} < ::${rbModule()}::Runtime::Model`);
  out.push(...mdFieldLines(t));
  out.push("end");
  return out.join("\n") + "\n";
}

function mdRenderEnum(t: TypeDef): string {
  const out: string[] = [];
  const doc = rbComment(t.Comments);
  if (doc !== "") out.push(doc.replace(/\n$/, ""));
  out.push(`module ${rbTypeName(t)}`);
  const members = rbEnumMembers(t);
  for (const m of members) out.push(`  ${m.key} = ${m.literal}`);
  out.push(`  VALUES = [${members.map((m) => m.key).join(", ")}].freeze`);
  out.push(`  OPEN = ${rbEnumOpen(t) ? "true" : "false"}`);
  out.push("end");
  return out.join("\n") + "\n";
}

function mdRenderUnion(t: TypeDef): string {
  const members = rbArray(t.AssociatedTypes as HostList<TypeDef> | null);
  const disc = (t.Discriminator ?? null) as Record<string, unknown> | null;
  const mapping = rbArray((disc?.Mapping ?? null) as HostList<DiscriminatorMapping> | null).filter((m) => m.Type !== null && m.Type !== undefined);
  const property = disc !== null ? String(disc.TypePropertyName ?? "") : "";
  let ordered = members;
  try {
    const sorted = rbArray(sortTypeDefRequiredFieldsDescending(members));
    if (sorted.length === members.length) ordered = sorted;
  } catch (_) {
    ordered = members;
  }
  const out: string[] = [];
  const doc = rbComment(t.Comments);
  if (doc !== "") out.push(doc.replace(/\n$/, ""));
  out.push(`class ${rbTypeName(t)} < ::${rbModule()}::Runtime::Union`);
  out.push(`  MEMBERS = [${ordered.map((m) => rbDesc(m)).join(", ")}].freeze`);
  if (property !== "" && mapping.length > 0) {
    out.push(`  DISCRIMINATOR = ${rbString(property)}`);
    out.push(`  MAPPING = {${mapping.map((m) => `${rbString(String(m.Name))} => ${rbDesc(m.Type)}`).join(", ")}}.freeze`);
  }
  out.push(`  NULLABLE = ${t.IsNullableUnion === true ? "true" : "false"}`);
  out.push(`  OPEN = ${t.IsUnionOpen === true ? "true" : "false"}`);
  out.push("end");
  return out.join("\n") + "\n";
}

function mdRenderError(t: TypeDef): string {
  const out: string[] = [mdRenderClass(t, rbErrorDataName(t)), ""];
  const message = rbFieldNames(t).find((f) => f.field.ErrorMessage === true);
  const doc = rbComment(t.Comments);
  if (doc !== "") out.push(doc.replace(/\n$/, ""));
  out.push(`class ${rbTypeName(t)} < ::${rbModule()}::Runtime::APIError`);
  out.push(`  DATA = ${rbString([...rbModelModules(t), rbErrorDataName(t)].join("::"))}`);
  if (message !== undefined) out.push(`  MESSAGE_FIELD = :${message.name}`);
  out.push("end");
  return out.join("\n") + "\n";
}

/** The signatures of the types of one model module, in one file. */
function mdRenderRBI(types: TypeDef[]): string {
  const out: string[] = ["# typed: strong", ""];
  if (types.length === 0) return out.join("\n") + "\n";
  const mods = rbModelModules(types[0]);
  const open = [rbModule(), ...mods].map((m, i) => "  ".repeat(i) + "module " + m);
  const close = [rbModule(), ...mods].map((_, i) => "  ".repeat(i) + "end").reverse();
  const pad = "  ".repeat(mods.length + 1);
  const body: string[] = [];
  const sorted = types.slice().sort((a, b) => (rbTypeName(a) < rbTypeName(b) ? -1 : rbTypeName(a) > rbTypeName(b) ? 1 : 0));
  for (const t of sorted) {
    if (body.length > 0) body.push("");
    body.push(...mdRBIBody(t));
  }
  // Loops, not spreads: a bucket of a large API has more lines than a call takes arguments.
  for (const l of open) out.push(l);
  for (const l of body) out.push(l === "" ? "" : pad + l);
  for (const l of close) out.push(l);
  out.push("");
  return out.join("\n");
}

function mdRBIBody(t: TypeDef): string[] {
  const kind = String(t.Type);
  const body: string[] = [];
  const cls = (name: string, base: string) => {
    body.push(`class ${name} < ${base}`);
    for (const f of rbFieldNames(t)) {
      let type = rbSigType(f.field.Type);
      if (f.field.IsAdditionalProperties === true) type = `T::Hash[String, ${rbSigType((f.field.Type as any)?.ItemType)}]`;
      else if (f.field.Nullable === true) type = `T.nilable(${type})`;
      body.push(`  sig { returns(T.untyped) }`, `  def ${f.name}; end`, "");
      body.push(`  sig { params(value: ${f.field.Optional === true ? "T.untyped" : type}).void }`, `  def ${f.name}=(value); end`, "");
    }
    if (body[body.length - 1] === "") body.pop();
    body.push("end");
  };
  if (kind === "class") cls(rbTypeName(t), `::${rbModule()}::Runtime::Model`);
  else if (kind === "error") {
    cls(rbErrorDataName(t), `::${rbModule()}::Runtime::Model`);
    body.push("", `class ${rbTypeName(t)} < ::${rbModule()}::Runtime::APIError`, "  sig { returns(T.untyped) }", "  def data; end", "end");
  } else if (kind === "enum") {
    body.push(`module ${rbTypeName(t)}`);
    for (const m of rbEnumMembers(t)) body.push(`  ${m.key} = T.let(${m.literal}, ${rbSigType(t)})`);
    body.push("end");
  } else {
    body.push(`class ${rbTypeName(t)} < ::${rbModule()}::Runtime::Union`, "end");
  }
  return body;
}
