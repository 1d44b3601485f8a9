// The model files of the SDK: one file per named type (class, error, enum, union) in the folder
// its bucket gives it (src/models/components/pet.ts), an index per folder, src/models/index.ts
// re-exporting every folder but the errors, and src/models/errors/index.ts.
//
//   for (const job of getModelJobs()) runModelJob(job);
//
// Each model file exports the type, `<stem>FromJSON(value, path?)` (checks a parsed-JSON value,
// throws SDKValidationError with the path of what does not fit), `<stem>ToJSON(value)` (the
// JSON-ready form) and `<stem>Matches(value)` (whether a value looks like one of the type; unions
// use it to encode). Error types export the data type `<Name>Data` with those functions and a class
// `<Name>` extending the runtime's SDKError.
//
// The file declares only functions, `var`s and types, so that it may be loaded more than once.

require("typescript/naming.ts");

/** One model job: a file to write. */
interface ModelJob {
  ID: string;
  FileName: string;
  Context: { kind: string; folder: string };
}

var mdNamedTypesCache: TypeDef[] | null = null;
var mdByFileCache: Map<string, TypeDef> | null = null;

/** A named type with its model file and folder, worked out once per engine. */
interface MdEntry {
  t: TypeDef;
  file: string;
  folder: string;
  exports?: string[];
}
var mdEntriesCache: MdEntry[] | null = null;

/** Every named type of `mdNamedTypes` with its file and folder, in the same order. */
function mdEntries(): MdEntry[] {
  if (mdEntriesCache === null) {
    mdEntriesCache = mdNamedTypes().map((t) => ({ t, file: tsModelFile(t), folder: tsModelFolder(t) }));
  }
  return mdEntriesCache;
}

/** The names an entry's model file exports (`mdExports`, kept with the entry). */
function mdEntryExports(e: MdEntry): string[] {
  if (e.exports === undefined) e.exports = mdExports(e.t);
  return e.exports;
}

/** The named type written to a model file. */
function mdTypeOfFile(file: string): TypeDef | undefined {
  if (mdByFileCache === null) {
    mdByFileCache = new Map();
    for (const e of mdEntries()) mdByFileCache.set(e.file, e.t);
  }
  return mdByFileCache.get(file);
}

/** Every named type of the run, one per model file, in registration order. */
function mdNamedTypes(): TypeDef[] {
  if (mdNamedTypesCache !== null) return mdNamedTypesCache;
  const out: TypeDef[] = [];
  const seen = new Set<string>();
  const visit = (t: TypeDef | null | undefined, depth: number): void => {
    if (t === null || t === undefined || depth > 64) return;
    if (tsIsNamedType(t)) {
      const file = tsModelFile(t);
      if (seen.has(file)) return;
      seen.add(file);
      out.push(t);
      for (const f of nmArray(t.Fields)) visit(f.Type, 0);
    }
    visit(t.ItemType, depth + 1);
    for (const m of nmArray(t.AssociatedTypes as HostList<TypeDef> | null)) visit(m, depth + 1);
  };
  for (const t of nmArray(getAllTypes())) visit(t, 0);
  mdNamedTypesCache = out;
  return out;
}

/**
 * Above this many model files the package's index (src/index.ts) names the models for type
 * checkers only (`export type * as models`): importing the package then opens the files its SDK
 * classes use, not every model of a large API. The models' runtime functions are imported per
 * module, or through the models' index on demand (package.json exports "./models" and
 * "./models/*").
 */
var mdManyModelsAbove = 500;

/** Whether the SDK has more model files than `mdManyModelsAbove`. */
function mdManyModels(): boolean {
  return mdNamedTypes().length > mdManyModelsAbove;
}

/**
 * Above this many model files the package builds as several TypeScript projects (`tsc -b`), so
 * that no one compiler program holds every source: one for the runtime and every model folder
 * but the operations', parts of the operations' models (`mdProjectFiles` model files at most
 * each), and the SDK with the indexes. A program of one part reads the others' declarations
 * only, a fraction of their sources' cost.
 */
var mdProjectsAbove = 5000;
var mdProjectFiles = 5000;

/** Whether the package builds as several projects. */
function mdSplitProjects(): boolean {
  return mdNamedTypes().length > mdProjectsAbove;
}

/**
 * The parts of the operations' model files (package-relative paths): a file and the operations'
 * model files it refers to are in one part, so that the parts refer only to the first project,
 * never to each other; groups are placed largest first into the smallest part.
 */
function mdOperationParts(): string[][] {
  const folder = "models/operations";
  const files: string[] = [];
  const index = new Map<string, number>();
  for (const e of mdEntries()) {
    if (e.folder !== folder || index.has(e.file)) continue;
    index.set(e.file, files.length);
    files.push(e.file);
  }
  const parent = files.map((_, i) => i);
  const find = (i: number): number => {
    while (parent[i] !== i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  const seenTypes = new Set<TypeDef>();
  for (const e of mdEntries()) {
    const at = index.get(e.file);
    if (at === undefined) continue;
    // The named types a model file refers to: through its fields, items, members and mappings.
    seenTypes.clear();
    const visit = (t: TypeDef | null | undefined, depth: number): void => {
      if (t === null || t === undefined || depth > 64 || seenTypes.has(t)) return;
      seenTypes.add(t);
      if (depth > 0 && tsIsNamedType(t)) {
        const other = index.get(tsModelFile(t));
        if (other !== undefined) parent[find(other)] = find(at);
        return;
      }
      for (const f of nmArray(t.Fields)) visit(f.Type, depth + 1);
      visit(t.ItemType, depth + 1);
      for (const m of nmArray(t.AssociatedTypes as HostList<TypeDef> | null)) visit(m, depth + 1);
      const disc: any = t.Discriminator;
      if (disc) for (const m of nmArray(disc.Mapping as HostList<any>)) visit(m.Type, depth + 1);
    };
    visit(e.t, 0);
  }
  const groups = new Map<number, string[]>();
  files.forEach((f, i) => {
    const root = find(i);
    const g = groups.get(root);
    if (g) g.push(f);
    else groups.set(root, [f]);
  });
  const count = Math.max(1, Math.ceil(files.length / mdProjectFiles));
  const parts: string[][] = Array.from({ length: count }, () => []);
  const sorted = Array.from(groups.values()).sort((a, b) => b.length - a.length || (a[0] < b[0] ? -1 : 1));
  for (const g of sorted) {
    let smallest = 0;
    for (let i = 1; i < count; i++) if (parts[i].length < parts[smallest].length) smallest = i;
    parts[smallest].push(...g);
  }
  for (const p of parts) p.sort();
  return parts.filter((p) => p.length > 0);
}

/** The model files and indexes to write. */
function getModelJobs(): ModelJob[] {
  const jobs: ModelJob[] = [];
  const folders = new Set<string>();
  for (const t of mdNamedTypes()) {
    const folder = tsModelFolder(t);
    folders.add(folder);
    jobs.push({ ID: "model", FileName: tsModelFile(t), Context: { kind: "model", folder } });
  }
  folders.add("models/errors");
  for (const folder of Array.from(folders).sort()) {
    jobs.push({ ID: "model", FileName: tsSourceRoot() + "/" + folder + "/index.ts", Context: { kind: "index", folder } });
  }
  if (!folders.has("models")) {
    jobs.push({ ID: "model", FileName: tsSourceRoot() + "/models/index.ts", Context: { kind: "index", folder: "models" } });
  }
  return jobs;
}

/** Renders and writes one model job. */
function runModelJob(job: ModelJob): void {
  const file = String(job.FileName);
  let code: string;
  if (String(job.Context.kind) === "index") {
    code = mdRenderIndex(String(job.Context.folder), file);
  } else {
    const t = mdTypeOfFile(file);
    if (t === undefined) throw new Error("no model is written to " + file);
    code = mdRenderModel(t, file);
  }
  templateFile("typescript/modelfile.stmpl", file, { Code: code });
}

/** The names a model file exports (values and types alike). */
function mdExports(t: TypeDef): string[] {
  const kind = String(t.Type);
  if (kind === "error") {
    return [tsErrorClassName(t), tsErrorDataName(t), tsFromJSONName(t), tsToJSONName(t), tsMatchesName(t)];
  }
  return [tsTypeName(t), tsFromJSONName(t), tsToJSONName(t), tsMatchesName(t)];
}

/** An index: the folder's own files, its sub-folders (the models root leaves out the errors). */
function mdRenderIndex(folder: string, file: string): string {
  const lines: string[] = [];
  const entries = mdEntries();
  const own = entries.filter((e) => e.folder === folder);
  own.sort((a, b) => (a.file < b.file ? -1 : a.file > b.file ? 1 : 0));
  const firstOwner = new Map<string, string>();
  const sources: Array<{ module: string; names: string[] }> = [];
  for (const e of own) sources.push({ module: tsRelativeModule(file, e.file), names: mdEntryExports(e) });
  const subfolders = new Set<string>();
  for (const e of entries) {
    const f = e.folder;
    if (!f.startsWith(folder + "/")) continue;
    const sub = folder + "/" + (f.slice(folder.length + 1).split("/")[0] ?? "");
    if (sub === "models/errors") continue;
    subfolders.add(sub);
  }
  for (const sub of Array.from(subfolders).sort()) {
    const names: string[] = [];
    for (const e of entries) {
      const f = e.folder;
      if (f === sub || f.startsWith(sub + "/")) names.push(...mdEntryExports(e));
    }
    sources.push({ module: tsRelativeModule(file, tsSourceRoot() + "/" + sub + "/index.ts"), names });
  }
  // A name exported by two sources would make both star exports ambiguous: the first source
  // exports it by name, which wins over the star export of the other.
  const count = new Map<string, number>();
  for (const s of sources) for (const n of new Set(s.names)) count.set(n, (count.get(n) ?? 0) + 1);
  for (const s of sources) {
    lines.push(`export * from ${tsString(s.module)};`);
    const explicit = Array.from(new Set(s.names)).filter((n) => (count.get(n) ?? 0) > 1 && !firstOwner.has(n));
    for (const n of explicit) firstOwner.set(n, s.module);
    if (explicit.length > 0) lines.push(`export { ${explicit.join(", ")} } from ${tsString(s.module)};`);
  }
  if (lines.length === 0) lines.push("export {};");
  return lines.join("\n") + "\n";
}

/** The model file of a named type. */
function mdRenderModel(t: TypeDef, file: string): string {
  const imports = tsImports(file);
  for (const n of mdExports(t)) imports.declare(n);
  imports.declare("value");
  imports.declare("path");
  const kind = String(t.Type);
  let body: string;
  if (kind === "enum") body = mdRenderEnum(t, imports);
  else if (kind === "union") body = mdRenderUnion(t, imports);
  else if (kind === "error") body = mdRenderError(t, imports);
  else body = mdRenderClass(t, imports, tsTypeName(t));
  const head = imports.render();
  return (head !== "" ? head + "\n\n" : "") + body;
}

/** A JSON value of the AST (a constant or a default) as an expression; null when it has none. */
function mdJSONValue(v: unknown): string | null {
  if (v === null || v === undefined) return null;
  const holder = v as Record<string, unknown>;
  const value = holder.Value;
  if (value === undefined) return null;
  let text: string | undefined;
  try {
    text = JSON.stringify(value);
  } catch (_) {
    return null;
  }
  if (text === undefined) return null;
  if (value === null || typeof value === "number" || typeof value === "boolean") return text;
  if (typeof value === "string") return tsString(value);
  return `JSON.parse(${tsString(text)})`;
}

/** The literal type of a constant, when it has one. */
function mdConstType(v: unknown): string | null {
  const value = (v as Record<string, unknown> | null)?.Value;
  if (typeof value === "string") return tsString(value);
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  if (typeof value === "boolean") return String(value);
  if (value === null) return "null";
  return null;
}

function mdIsAdditional(f: FieldDef): boolean {
  return f.IsAdditionalProperties === true;
}

/** A class (an object with fields), its functions included. */
function mdRenderClass(t: TypeDef, imports: TsImports, name: string): string {
  const s = imports.schemas();
  const fields = tsFieldNames(t);
  const stemFrom = tsFromJSONName(t);
  const stemTo = tsToJSONName(t);
  const stemMatches = tsMatchesName(t);
  const known = fields.filter((f) => !mdIsAdditional(f.field)).map((f) => tsString(f.key));
  const out: string[] = [];

  // The type.
  out.push(tsDocComment(t.Comments) + `export type ${name} = {`);
  for (const f of fields) {
    const ft = f.field;
    const extra: string[] = [];
    const def = mdJSONValue(ft.Default);
    if (def !== null) extra.push("@defaultValue " + (mdJSONValueText(ft.Default) ?? ""));
    let type = tsFieldTypeExpr(ft, imports);
    const constType = mdConstType(ft.Const);
    if (constType !== null) type = constType + (ft.Optional === true ? " | undefined" : "");
    if (mdIsAdditional(ft)) {
      type = tsTypeExpr(ft.Type, imports) + " | undefined";
    }
    const optional = ft.Optional === true || mdIsAdditional(ft) ? "?" : "";
    out.push(tsDocComment(ft.Comments, "  ", extra) + `  ${f.name}${optional}: ${type};`);
  }
  out.push("};", "");

  // Decoding.
  const objVar = fields.length > 0 ? "$o" : "_o";
  out.push(`export function ${stemFrom}(value: unknown, path: string = ${s}.ROOT): ${name} {`);
  out.push(`  const ${objVar} = ${s}.expectObject(value, path);`);
  out.push("  return {");
  fields.forEach((f, i) => {
    const ft = f.field;
    const keyLit = tsString(f.key);
    const p = `${s}.pathKey(path, ${keyLit})`;
    let raw = `${s}.getKey($o, ${keyLit})`;
    if (mdIsAdditional(ft)) {
      raw = `${s}.otherProperties($o, [${known.join(", ")}])`;
      out.push(`    ${f.name}: ${fromJSONExpr(ft.Type, raw, "path", imports)},`);
      return;
    }
    const def = mdJSONValue(ft.Default);
    if (def !== null && ft.Optional === true) raw = `${s}.withDefault(${raw}, ${def})`;
    const constValue = mdJSONValue(ft.Const);
    const v = `$f${i}`;
    let decode: string;
    if (constValue !== null) decode = `${s}.decodeConst(${v}, ${p}, ${constValue} as const)`;
    else decode = fromJSONExpr(ft.Type, v, p, imports);
    if (ft.Nullable === true && !tsTypeHoldsNull(ft.Type)) decode = `${v} === null ? null : ${decode}`;
    if (ft.Optional === true) decode = `${v} === undefined ? undefined : ${decode}`;
    out.push(`    ${f.name}: ((${v}: unknown) => ${decode})(${raw}),`);
  });
  out.push("  };", "}", "");

  // Encoding.
  out.push(`export function ${stemTo}(value: ${name}): unknown {`);
  out.push("  const $out: Record<string, unknown> = {};");
  let additional: TsField | null = null;
  for (const f of fields) {
    const ft = f.field;
    if (mdIsAdditional(ft)) {
      additional = f;
      continue;
    }
    const enc = toJSONExpr(ft.Type, `value.${f.name}`, imports);
    const set = `${s}.setKey($out, ${tsString(f.key)}, ${enc});`;
    if (ft.Optional === true) out.push(`  if (value.${f.name} !== undefined) ${set}`);
    else out.push(`  ${set}`);
  }
  if (additional !== null) {
    out.push(`  if (value.${additional.name} !== undefined) ${s}.addProperties($out, ${toJSONExpr(additional.field.Type, `value.${additional.name}`, imports)});`);
  }
  out.push("  return $out;", "}", "");

  // Matching: an object holding every required property (constants with their value).
  const checks: string[] = [`${s}.isObject(value)`];
  for (const f of fields) {
    const ft = f.field;
    if (ft.Optional === true || mdIsAdditional(ft)) continue;
    const constValue = mdJSONValue(ft.Const);
    const constType = mdConstType(ft.Const);
    if (constValue !== null && constType !== null) checks.push(`value[${tsString(f.name)}] === ${constValue}`);
    else checks.push(`value[${tsString(f.name)}] !== undefined`);
  }
  out.push(`export function ${stemMatches}(value: unknown): value is ${name} {`);
  out.push(`  return ${checks.join(" && ")};`);
  out.push("}");
  return out.join("\n") + "\n";
}

/** A JSON value of the AST as JSON text for a comment; null when it has none. */
function mdJSONValueText(v: unknown): string | null {
  const value = (v as Record<string, unknown> | null)?.Value;
  if (value === undefined) return null;
  try {
    const text = JSON.stringify(value);
    return text === undefined ? null : text;
  } catch (_) {
    return null;
  }
}

/** An enum: the object of its values, its type and its functions. */
function mdRenderEnum(t: TypeDef, imports: TsImports): string {
  const s = imports.schemas();
  const name = tsTypeName(t);
  const e = (t.Enum ?? null) as Record<string, unknown> | null;
  const values = nmArray((e?.Values ?? null) as HostList<string> | null).map((v) => String(v));
  const given = nmArray((e?.Names ?? null) as HostList<string> | null).map((v) => String(v));
  const descriptions = (e?.Descriptions ?? null) as Record<string, unknown> | null;
  const open = e?.Open === true;
  const base = tsEnumBase(t);
  const taken = new Set<string>();
  const out: string[] = [];
  const members: string[] = [];
  const literals: string[] = [];
  values.forEach((v, i) => {
    let key = given.length === values.length && (given[i] ?? "") !== "" ? tsPascal(given[i] ?? "") : tsPascal(v);
    if (String(v) === "" || key === "Model") key = "Empty";
    const stem = key;
    for (let n = 2; taken.has(key); n++) key = stem + n;
    taken.add(key);
    let literal = tsString(v);
    if (base === "number" && /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?$/.test(v) && Number.isFinite(Number(v))) {
      literal = String(Number(v));
    } else if (base === "boolean" && (v === "true" || v === "false")) {
      literal = v;
    }
    literals.push(literal);
    let doc = "";
    try {
      const d = descriptions !== null ? descriptions[v] : undefined;
      if (typeof d === "string") doc = tsDocComment({ Description: d }, "  ");
    } catch (_) {
      doc = "";
    }
    members.push(doc + `  ${key}: ${literal},`);
  });
  out.push(tsDocComment(t.Comments) + `export const ${name} = {`);
  out.push(...members);
  out.push("} as const;");
  let type = `(typeof ${name})[keyof typeof ${name}]`;
  const openKind = base === "number" ? "number" : "string";
  if (open) type += ` | ${s}.Unrecognized<${openKind}>`;
  out.push(tsDocComment(t.Comments) + `export type ${name} = ${type};`, "");
  const list = `[${literals.join(", ")}] as const`;
  out.push(`export function ${tsFromJSONName(t)}(value: unknown, path: string = ${s}.ROOT): ${name} {`);
  if (open) out.push(`  return ${s}.${openKind === "number" ? "decodeOpenNumberEnum" : "decodeOpenStringEnum"}(value, path, ${list});`);
  else if (values.length === 0) out.push(`  return ${s}.fail(path, "no value (the enum is empty)", value);`);
  else out.push(`  return ${s}.decodeEnum(value, path, ${list});`);
  out.push("}", "");
  out.push(`export function ${tsToJSONName(t)}(value: ${name}): unknown {`, "  return value;", "}", "");
  out.push(`export function ${tsMatchesName(t)}(value: unknown): value is ${name} {`);
  if (open) out.push(`  return typeof value === ${tsString(openKind)};`);
  else out.push(`  return (${list} as ReadonlyArray<unknown>).includes(value);`);
  out.push("}");
  return out.join("\n") + "\n";
}

/** A guard expression: whether `value` is a value of member type m. */
function mdMemberGuard(m: TypeDef, value: string, imports: TsImports): string {
  const s = imports.schemas();
  if (tsIsNamedType(m)) return `${imports.use(tsModelFile(m), tsMatchesName(m))}(${value})`;
  switch (String(m.Type)) {
    case "string":
    case "date":
      return `typeof ${value} === "string"`;
    case "integer":
    case "int32":
      return `Number.isInteger(${value})`;
    case "number":
    case "float32":
    case "decimal":
      return `typeof ${value} === "number"`;
    case "bigint":
      return `typeof ${value} === "bigint"`;
    case "boolean":
      return `typeof ${value} === "boolean"`;
    case "date-time":
      return `${value} instanceof Date`;
    case "bytes":
      return `${value} instanceof Uint8Array`;
    case "array":
    case "set":
      return `Array.isArray(${value})`;
    case "map":
      return `${s}.isObject(${value})`;
    default:
      return "true";
  }
}

/** A union: its members as a TypeScript union, decoded by discriminator or by trying each. */
function mdRenderUnion(t: TypeDef, imports: TsImports): string {
  const s = imports.schemas();
  const name = tsTypeName(t);
  const members = nmArray(t.AssociatedTypes as HostList<TypeDef> | null);
  const open = t.IsUnionOpen === true;
  const nullable = t.IsNullableUnion === true;
  const disc = (t.Discriminator ?? null) as Record<string, unknown> | null;
  const mapping = nmArray((disc?.Mapping ?? null) as HostList<DiscriminatorMapping> | null).filter(
    (m) => m.Type !== null && m.Type !== undefined,
  );
  const property = disc !== null ? String(disc.TypePropertyName ?? "") : "";
  const discriminated = disc !== null && property !== "" && mapping.length > 0;

  const types: string[] = [];
  for (const m of members) {
    const te = tsTypeExpr(m, imports);
    if (!types.includes(te)) types.push(te);
  }
  for (const m of mapping) {
    const te = tsTypeExpr(m.Type, imports);
    if (!types.includes(te)) types.push(te);
  }
  if (open) types.push(`${s}.UnknownVariant`);
  if (nullable) types.push("null");
  if (types.length === 0) types.push("unknown");

  const out: string[] = [];
  out.push(tsDocComment(t.Comments) + `export type ${name} = ${types.join(" | ")};`, "");

  // Decoding.
  out.push(`export function ${tsFromJSONName(t)}(value: unknown, path: string = ${s}.ROOT): ${name} {`);
  if (nullable) out.push("  if (value === null) return null;");
  const fallback = open ? `, ${s}.unknownVariant` : "";
  if (discriminated) {
    const entries = mapping.map(
      (m) => `    ${tsString(String(m.Name))}: ($m: unknown, $mp: string) => ${fromJSONExpr(m.Type, "$m", "$mp", imports)},`,
    );
    out.push(`  return ${s}.decodeDiscriminated<${name}>(value, path, ${tsString(property)}, {`);
    out.push(...entries);
    out.push(`  }${fallback});`);
  } else {
    let ordered = members;
    try {
      ordered = nmArray(sortTypeDefRequiredFieldsDescending(members));
    } catch (_) {
      ordered = members;
    }
    out.push(`  return ${s}.decodeUnion<${name}>(value, path, [`);
    for (const m of ordered) out.push(`    ($m: unknown, $mp: string) => ${fromJSONExpr(m, "$m", "$mp", imports)},`);
    out.push(`  ]${fallback});`);
  }
  out.push("}", "");

  // Encoding: the first member the value matches (by its discriminator when there is one).
  out.push(`export function ${tsToJSONName(t)}(value: ${name}): unknown {`);
  if (nullable) out.push("  if (value === null) return null;");
  if (open) out.push(`  if (${s}.isUnknownVariant(value)) return value.$unknown;`);
  if (discriminated) {
    for (const m of mapping) {
      const mt = m.Type as TypeDef;
      const tagField = tsFieldNames(mt).find((f) => f.key === property);
      const guard = tagField !== undefined
        ? `${s}.isObject(value) && value[${tsString(tagField.name)}] === ${tsString(String(m.Name))}`
        : mdMemberGuard(mt, "value", imports);
      out.push(`  if (${guard}) return ${toJSONExpr(mt, `(value as ${tsTypeExpr(mt, imports)})`, imports)};`);
    }
  }
  const ordered = members.slice();
  try {
    const sorted = nmArray(sortTypeDefRequiredFieldsDescending(members));
    if (sorted.length === members.length) ordered.splice(0, ordered.length, ...sorted);
  } catch (_) {
    // keep the document's order
  }
  for (const m of ordered) {
    out.push(`  if (${mdMemberGuard(m, "value", imports)}) return ${toJSONExpr(m, `(value as ${tsTypeExpr(m, imports)})`, imports)};`);
  }
  out.push("  return value;", "}", "");

  // Matching: any member matches.
  const guards = members.map((m) => mdMemberGuard(m, "value", imports));
  for (const m of mapping) guards.push(mdMemberGuard(m.Type as TypeDef, "value", imports));
  if (open) guards.push(`${s}.isUnknownVariant(value)`);
  if (nullable) guards.push("value === null");
  out.push(`export function ${tsMatchesName(t)}(value: unknown): value is ${name} {`);
  out.push(`  return ${guards.length > 0 ? Array.from(new Set(guards)).map((g) => `(${g})`).join(" || ") : "true"};`);
  out.push("}");
  return out.join("\n") + "\n";
}

/** An error type: its data as a class of fields, and the error class thrown with it. */
function mdRenderError(t: TypeDef, imports: TsImports): string {
  const s = imports.schemas();
  const className = tsErrorClassName(t);
  const dataName = tsErrorDataName(t);
  const base = imports.lib("errors", "SDKError");
  const data = mdRenderClass(t, imports, dataName);
  const messageField = tsFieldNames(t).find((f) => f.field.ErrorMessage === true);
  const message = messageField !== undefined
    ? `typeof data.${messageField.name} === "string" && data.${messageField.name} !== "" ? data.${messageField.name} : ${tsString("API error")}`
    : tsString("API error");
  const out: string[] = [data];
  out.push(tsDocComment(t.Comments) + `export class ${className} extends ${base} {`);
  out.push(`  /** The error's body, decoded. */`);
  out.push(`  readonly data$: ${dataName};`, "");
  out.push(`  constructor(data: ${dataName}, response: Response, body: string) {`);
  out.push(`    super(${message}, response, body);`);
  out.push(`    this.name = ${tsString(className)};`);
  out.push("    this.data$ = data;");
  out.push("  }", "");
  out.push("  /** The error of a response whose body text holds this error's JSON (SDKValidationError when it does not). */");
  out.push(`  static fromBody(response: Response, body: string): ${className} {`);
  out.push(`    return new ${className}(${tsFromJSONName(t)}(${s}.parseJSON(body)), response, body);`);
  out.push("  }");
  out.push("}");
  return out.join("\n") + "\n";
}
