// The model modules of the SDK: one module per named type (class, error, enum, union) in the
// package its bucket gives it (src/pkg/models/components/pet.py), and an __init__.py per package
// that re-exports its modules' names.
//
// Each model module defines the type and two converters: `<stem>_from_json(value, path)` checks a
// parsed JSON value and builds the type (SDKValidationError with the path of what does not fit),
// `<stem>_to_json(value)` gives the JSON-ready form. Classes are dataclasses whose optional fields
// default to UNSET (absent is not None); error types have a `<Name>Data` dataclass and an
// exception `<Name>` derived from SDKError.
//
// The file declares only functions, `var`s and types, so that it may be loaded more than once.

require("includes/naming.ts");

interface ModelJob {
  ID: string;
  FileName: string;
  Context: { kind: string; folder: string };
}

var mdNamedTypesCache: TypeDef[] | null = null;
var mdByFileCache: Map<string, TypeDef> | null = null;

function mdTypeOfFile(file: string): TypeDef | undefined {
  if (mdByFileCache === null) {
    mdByFileCache = new Map();
    for (const t of mdNamedTypes()) mdByFileCache.set(pyModelFile(t), t);
  }
  return mdByFileCache.get(file);
}

/** Every named type of the run, one per module, in registration order. */
function mdNamedTypes(): TypeDef[] {
  if (mdNamedTypesCache !== null) return mdNamedTypesCache;
  const out: TypeDef[] = [];
  const seen = new Set<string>();
  const visit = (t: TypeDef | null | undefined, depth: number): void => {
    if (t === null || t === undefined || depth > 64) return;
    if (pyIsNamedType(t)) {
      const file = pyModelFile(t);
      if (seen.has(file)) return;
      seen.add(file);
      out.push(t);
      for (const f of nmArray(t.Fields)) visit(f.Type, 0);
    }
    visit(t.ItemType, depth + 1);
    for (const m of nmArray(t.AssociatedTypes as HostList<TypeDef> | null)) visit(m, depth + 1);
    const disc = (t.Discriminator ?? null) as Record<string, unknown> | null;
    for (const m of nmArray((disc?.Mapping ?? null) as HostList<DiscriminatorMapping> | null)) visit(m.Type, depth + 1);
  };
  for (const t of nmArray(getAllTypes())) visit(t, 0);
  mdNamedTypesCache = out;
  return out;
}

/** Every package folder below the SDK package that holds models, with their parents. */
function mdFolders(): string[] {
  const folders = new Set<string>(["models", "models/errors"]);
  for (const t of mdNamedTypes()) {
    const parts = pyModelFolder(t).split("/");
    for (let i = 1; i <= parts.length; i++) folders.add(parts.slice(0, i).join("/"));
  }
  return Array.from(folders).sort();
}

function getModelJobs(): ModelJob[] {
  const jobs: ModelJob[] = [];
  for (const t of mdNamedTypes()) {
    jobs.push({ ID: "model", FileName: pyModelFile(t), Context: { kind: "model", folder: pyModelFolder(t) } });
  }
  for (const folder of mdFolders()) {
    jobs.push({ ID: "model", FileName: "src/" + pyImportName() + "/" + folder + "/__init__.py", Context: { kind: "index", folder } });
  }
  return jobs;
}

function runModelJob(job: ModelJob): void {
  const file = String(job.FileName);
  let code: string;
  if (String(job.Context.kind) === "index") {
    code = mdRenderIndex(String(job.Context.folder));
  } else {
    const t = mdTypeOfFile(file);
    if (t === undefined) throw new Error("no model is written to " + file);
    code = mdRenderModel(t, file);
  }
  templateFile("includes/modelfile.stmpl", file, { Code: code });
}

/** The names a model module exports. */
function mdExports(t: TypeDef): string[] {
  if (String(t.Type) === "error") return [pyTypeName(t), pyErrorDataName(t), pyFromJSONName(t), pyToJSONName(t)];
  return [pyTypeName(t), pyFromJSONName(t), pyToJSONName(t)];
}

/**
 * Above this many model modules a package's __init__.py imports nothing when it is imported: a
 * name is imported from its module when first used (a module-level `__getattr__` over a table of
 * names), and type checkers read the same names from imports under TYPE_CHECKING. Importing the
 * SDK then loads only the modules its code reaches, not every model of a large API.
 */
var mdLazyIndexAbove = 500;

/** Whether the packages' __init__.py import their names lazily (`mdLazyIndexAbove`). */
function mdLazyIndex(): boolean {
  return mdNamedTypes().length > mdLazyIndexAbove;
}

/** A package's __init__.py: its own modules' names, and its sub-packages (models leaves out the errors). */
function mdRenderIndex(folder: string): string {
  if (mdLazyIndex()) return mdRenderLazyIndex(folder);
  const lines: string[] = [];
  for (const s of mdIndexSources(folder)) {
    if (s.names.length > 0) lines.push(`from ${s.module} import ${s.names.map((n) => `${n} as ${n}`).join(", ")}`);
    else lines.push(`from . import ${s.module.slice(1)} as ${s.module.slice(1)}`);
  }
  if (lines.length === 0) return "\"\"\"No models here.\"\"\"\n";
  return lines.join("\n") + "\n";
}

/**
 * What a package's __init__.py imports, in order: its own modules' names (".pet"), then each
 * sub-package's names (".components"; no names: the sub-package itself is imported).
 */
function mdIndexSources(folder: string): Array<{ module: string; names: string[] }> {
  const sources: Array<{ module: string; names: string[] }> = [];
  const own = mdNamedTypes().filter((t) => pyModelFolder(t) === folder);
  own.sort((a, b) => (pyModelStem(a) < pyModelStem(b) ? -1 : pyModelStem(a) > pyModelStem(b) ? 1 : 0));
  const exported = new Set<string>();
  for (const t of own) {
    const names = mdExports(t).filter((n) => !exported.has(n));
    for (const n of names) exported.add(n);
    if (names.length > 0) sources.push({ module: "." + pyModelStem(t), names });
  }
  const subs = mdFolders().filter((f) => f.startsWith(folder + "/") && f.slice(folder.length + 1).indexOf("/") < 0);
  for (const sub of subs) {
    if (sub === "models/errors") continue;
    const name = sub.slice(folder.length + 1);
    const names: string[] = [];
    for (const t of mdNamedTypes()) {
      if (pyModelFolder(t) !== sub) continue;
      for (const n of mdExports(t)) if (!exported.has(n)) names.push(n);
    }
    for (const n of names) exported.add(n);
    sources.push({ module: "." + name, names });
  }
  return sources;
}

/**
 * The lazy form of a package's __init__.py: the same names, each imported from its module on
 * first use (and kept in the package's namespace), and its modules and sub-packages importable
 * as attributes as after an eager import; imports under TYPE_CHECKING give type checkers the
 * names.
 */
function mdRenderLazyIndex(folder: string): string {
  const all = mdIndexSources(folder);
  const sources = all.filter((s) => s.names.length > 0);
  const packages = all.filter((s) => s.names.length === 0).map((s) => s.module.slice(1));
  if (all.length === 0) return "\"\"\"No models here.\"\"\"\n";
  const out: string[] = [
    "\"\"\"Models of this package, each imported from its module when first used.\"\"\"",
    "",
    "import importlib as _importlib",
    "import typing as _typing",
    "",
    "if _typing.TYPE_CHECKING:",
  ];
  for (const s of sources) out.push(`    from ${s.module} import ${s.names.map((n) => `${n} as ${n}`).join(", ")}`);
  for (const p of packages) out.push(`    from . import ${p} as ${p}`);
  out.push("");
  out.push("_NAMES: _typing.Dict[str, str] = {");
  for (const s of sources) for (const n of s.names) out.push(`    ${pyString(n)}: ${pyString(s.module)},`);
  out.push("}");
  const more = packages.map((p) => pyString("." + p)).join(", ");
  out.push(packages.length > 0 ? `_MODULES = frozenset(list(_NAMES.values()) + [${more}])` : "_MODULES = frozenset(_NAMES.values())");
  out.push("");
  out.push("");
  out.push("def __getattr__(name: str) -> _typing.Any:");
  out.push("    module = _NAMES.get(name)");
  out.push("    if module is not None:");
  out.push("        value = getattr(_importlib.import_module(module, __name__), name)");
  out.push("    elif \".\" + name in _MODULES:");
  out.push("        value = _importlib.import_module(\".\" + name, __name__)");
  out.push("    else:");
  out.push("        raise AttributeError(f\"module {__name__!r} has no attribute {name!r}\")");
  out.push("    globals()[name] = value");
  out.push("    return value");
  out.push("");
  out.push("");
  out.push("def __dir__() -> _typing.List[str]:");
  out.push("    return sorted(set(globals()) | set(_NAMES) | {m[1:] for m in _MODULES})");
  return out.join("\n") + "\n";
}

function mdRenderModel(t: TypeDef, file: string): string {
  const imports = pyImports(file);
  const kind = String(t.Type);
  let body: string;
  if (kind === "enum") body = mdRenderEnum(t, imports);
  else if (kind === "union") body = mdRenderUnion(t, imports);
  else if (kind === "error") body = mdRenderError(t, imports);
  else body = mdRenderClass(t, imports, pyTypeName(t));
  return pyDropSelf(imports.render() + "\n\n\n" + body);
}

/** The plain value of an AST value holder (a default or constant), or undefined. */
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

function mdIsAdditional(f: FieldDef): boolean {
  return f.IsAdditionalProperties === true;
}

/** A dataclass (an object with fields) and its converters. */
function mdRenderClass(t: TypeDef, imports: PyImports, name: string): string {
  const s = imports.lib("schemas");
  const typing = imports.std("typing");
  const dc = imports.std("dataclasses");
  const fields = pyFieldNames(t);
  const from = pyFromJSONName(t);
  const to = pyToJSONName(t);
  const known = fields.filter((f) => !mdIsAdditional(f.field)).map((f) => pyString(f.key));
  const out: string[] = [];
  out.push(`@${dc}.dataclass`);
  out.push(`class ${name}:`);
  const doc = pyDocstring(t.Comments, "    ");
  if (doc !== "") out.push(doc.replace(/\n$/, ""), "");
  // Fields without a default come first, as dataclasses want.
  const required = fields.filter((f) => f.field.Optional !== true && !mdIsAdditional(f.field));
  const optional = fields.filter((f) => f.field.Optional === true || mdIsAdditional(f.field));
  for (const f of [...required, ...optional]) {
    const ft = f.field;
    let line: string;
    if (mdIsAdditional(ft)) {
      line = `    ${f.name}: ${pyTypeExpr(ft.Type, imports)} = ${dc}.field(default_factory=dict)`;
    } else if (ft.Optional === true) {
      line = `    ${f.name}: ${pyFieldTypeExpr(ft, imports)} = ${s}.UNSET`;
    } else {
      line = `    ${f.name}: ${pyFieldTypeExpr(ft, imports)}`;
    }
    out.push(line);
    const extra: string[] = [];
    const def = mdHeld(ft.Default);
    if (def !== undefined) extra.push("Default: " + JSON.stringify(def));
    const fdoc = pyDocstring(ft.Comments, "    ", extra);
    if (fdoc !== "") out.push(fdoc.replace(/\n$/, ""));
  }
  if (fields.length === 0 && doc === "") out.push("    pass");
  out.push("", `    def _to_json(self) -> ${typing}.Any:`, `        return ${to}(self)`, "", "");

  // Decoding.
  out.push(`def ${from}(value: ${typing}.Any, path: str = ${s}.ROOT) -> ${name}:`);
  out.push(`    """Checks a parsed JSON value and makes a ${name} of it."""`);
  out.push(`    _o = ${s}.expect_object(value, path)`);
  const args: string[] = [];
  fields.forEach((f, i) => {
    const ft = f.field;
    const key = pyString(f.key);
    const p = `${s}.path_key(path, ${key})`;
    const v = `_f${i}`;
    const x = `_x${i}`;
    if (mdIsAdditional(ft)) {
      const inner: any = ft.Type;
      const item = inner && inner.ItemType ? inner.ItemType : null;
      out.push(`    ${v} = {k: ${pyDecodeExpr(item, "x", `${s}.path_key(path, k)`, imports)} for k, x in ${s}.other_properties(_o, [${known.join(", ")}]).items()}`);
      args.push(`${f.name}=${v}`);
      return;
    }
    const constValue = mdHeld(ft.Const);
    let decode = constValue !== undefined ? `${s}.decode_const(${v}, ${p}, ${pyJSONLiteral(constValue)})` : pyDecodeExpr(ft.Type, v, p, imports);
    if (ft.Nullable === true && !pyTypeHoldsNull(ft.Type)) decode = `None if ${v} is None else ${decode}`;
    if (ft.Optional === true) {
      out.push(`    ${v} = ${s}.get_key(_o, ${key})`);
      const def = mdHeld(ft.Default);
      if (def !== undefined) {
        out.push(`    if isinstance(${v}, ${s}.Unset):`);
        out.push(`        ${v} = ${pyJSONLiteral(def)}`);
        out.push(`    ${x} = ${decode}`);
      } else {
        out.push(`    ${x}: ${pyFieldTypeExpr(ft, imports)} = ${s}.UNSET if isinstance(${v}, ${s}.Unset) else ${decode}`);
      }
    } else {
      out.push(`    ${v} = ${s}.require_key(_o, ${key}, path)`);
      out.push(`    ${x} = ${decode}`);
    }
    args.push(`${f.name}=${x}`);
  });
  if (fields.length === 0) out.push("    del _o");
  out.push(`    return ${name}(${args.join(", ")})`, "", "");

  // Encoding.
  out.push(`def ${to}(value: ${name}) -> ${typing}.Dict[str, ${typing}.Any]:`);
  out.push(`    """The JSON-ready form of a ${name}."""`);
  out.push(`    out: ${typing}.Dict[str, ${typing}.Any] = {}`);
  let additional: PyField | null = null;
  for (const f of fields) {
    const ft = f.field;
    if (mdIsAdditional(ft)) {
      additional = f;
      continue;
    }
    let enc = pyEncodeExpr(ft.Type, `value.${f.name}`, imports);
    if (ft.Nullable === true && !pyTypeHoldsNull(ft.Type) && enc !== `value.${f.name}`) enc = `None if value.${f.name} is None else ${enc}`;
    if (ft.Optional === true) {
      out.push(`    if not isinstance(value.${f.name}, ${s}.Unset):`);
      out.push(`        out[${pyString(f.key)}] = ${enc}`);
    } else {
      out.push(`    out[${pyString(f.key)}] = ${enc}`);
    }
  }
  if (additional !== null) {
    const inner: any = additional.field.Type;
    const item = inner && inner.ItemType ? inner.ItemType : null;
    out.push(`    for k, x in value.${additional.name}.items():`);
    out.push(`        out.setdefault(k, ${pyEncodeExpr(item, "x", imports)})`);
  }
  out.push("    return out");
  return out.join("\n") + "\n";
}

/** An enum class and its converters; an open enum also keeps values it does not know. */
function mdRenderEnum(t: TypeDef, imports: PyImports): string {
  const s = imports.lib("schemas");
  const typing = imports.std("typing");
  const en = imports.std("enum");
  const name = pyTypeName(t);
  const e = (t.Enum ?? null) as Record<string, unknown> | null;
  const descriptions = (e?.Descriptions ?? null) as Record<string, unknown> | null;
  const base = pyEnumBase(t);
  const open = pyEnumOpen(t);
  const out: string[] = [];
  out.push(base === "str" || base === "int" ? `class ${name}(${base}, ${en}.Enum):` : `class ${name}(${en}.Enum):`);
  const doc = pyDocstring(t.Comments, "    ");
  if (doc !== "") out.push(doc.replace(/\n$/, ""), "");
  const members = pyEnumMembers(t);
  for (const m of members) {
    out.push(`    ${m.key} = ${m.literal}`);
    try {
      const d = descriptions !== null ? descriptions[m.value] : undefined;
      if (typeof d === "string" && pyDocText(d).trim() !== "") out.push(`    """${pyDocText(d).trim().replace(/\n\s*/g, " ")}"""`);
    } catch (_) {
      // no description
    }
  }
  if (members.length === 0) out.push("    pass");
  out.push("", "");
  const type = open ? `${typing}.Union[${name}, ${base}]` : name;
  out.push(`def ${pyFromJSONName(t)}(value: ${typing}.Any, path: str = ${s}.ROOT) -> ${type}:`);
  if (open) out.push(`    return ${s}.decode_open_${base}_enum(value, path, ${name})`);
  else out.push(`    return ${s}.decode_enum(value, path, ${name})`);
  out.push("", "");
  out.push(`def ${pyToJSONName(t)}(value: ${type}) -> ${typing}.Any:`);
  out.push(`    return value.value if isinstance(value, ${name}) else value`);
  return out.join("\n") + "\n";
}

/** A guard: whether `value` (of the union's Python type) is a value of member m. */
function mdMemberGuard(m: TypeDef, value: string, imports: PyImports): string {
  if (pyIsNamedType(m)) {
    const alias = imports.module(pyModelFile(m));
    const kind = String(m.Type);
    if (kind === "class") return `isinstance(${value}, ${alias}.${pyTypeName(m)})`;
    if (kind === "error") return `isinstance(${value}, ${alias}.${pyErrorDataName(m)})`;
    if (kind === "enum") {
      const base = pyEnumBase(m);
      return pyEnumOpen(m) ? `isinstance(${value}, (${alias}.${pyTypeName(m)}, ${base}))` : `isinstance(${value}, ${alias}.${pyTypeName(m)})`;
    }
    return "True";
  }
  switch (String(m.Type)) {
    case "string": return `isinstance(${value}, str)`;
    case "date": return `isinstance(${value}, ${imports.std("datetime")}.date) and not isinstance(${value}, ${imports.std("datetime")}.datetime)`;
    case "date-time": return `isinstance(${value}, ${imports.std("datetime")}.datetime)`;
    case "integer": case "int32": case "bigint": return `isinstance(${value}, int) and not isinstance(${value}, bool)`;
    case "number": case "float32": return `isinstance(${value}, (int, float)) and not isinstance(${value}, bool)`;
    case "decimal": return `isinstance(${value}, ${imports.std("decimal")}.Decimal)`;
    case "boolean": return `isinstance(${value}, bool)`;
    case "bytes": return `isinstance(${value}, bytes)`;
    case "array": case "set": return `isinstance(${value}, list)`;
    case "map": return `isinstance(${value}, dict)`;
    default: return "True";
  }
}

/** A union: its type alias, decoded by discriminator or by trying each member. */
function mdRenderUnion(t: TypeDef, imports: PyImports): string {
  const s = imports.lib("schemas");
  const typing = imports.std("typing");
  const name = pyTypeName(t);
  const members = nmArray(t.AssociatedTypes as HostList<TypeDef> | null);
  const nullable = t.IsNullableUnion === true;
  const disc = (t.Discriminator ?? null) as Record<string, unknown> | null;
  const mapping = nmArray((disc?.Mapping ?? null) as HostList<DiscriminatorMapping> | null).filter((m) => m.Type !== null && m.Type !== undefined);
  const property = disc !== null ? String(disc.TypePropertyName ?? "") : "";
  const discriminated = disc !== null && property !== "" && mapping.length > 0;
  const all: TypeDef[] = [];
  const seen = new Set<string>();
  for (const m of [...members, ...mapping.map((x) => x.Type as TypeDef)]) {
    const te = pyTypeExpr(m, imports);
    if (seen.has(te)) continue;
    seen.add(te);
    all.push(m);
  }
  // Members are written as forward references, so that unions of models that refer to each
  // other import in any order.
  const open = t.IsUnionOpen === true;
  if (open) seen.add(`${s}.UnknownVariant`);
  const types = Array.from(seen).map((x) => pyString(x));
  if (types.length === 0) types.push(pyString(typing + ".Any"));
  const out: string[] = [];
  const doc = pyDocLines(t.Comments);
  out.push(`${name} = ${typing}.Union[${types.join(", ")}]`);
  if (doc.length > 0) out.push(pyDocstring(t.Comments).replace(/\n$/, ""));
  out.push("", "");
  const type = nullable ? `${typing}.Optional[${name}]` : name;
  out.push(`def ${pyFromJSONName(t)}(value: ${typing}.Any, path: str = ${s}.ROOT) -> ${type}:`);
  if (nullable) out.push("    if value is None:", "        return None");
  if (discriminated) {
    out.push(`    result = ${typing}.cast(${name}, ${s}.decode_discriminated(value, path, ${pyString(property)}, {`);
    for (const m of mapping) out.push(`        ${pyString(String(m.Name))}: ${pyDecoderFn(pyDecodeExpr(m.Type, "v", "p", imports, 1), "v", "p", imports)},`);
    out.push(open ? "    }, open=True))" : "    }))");
  } else {
    let ordered = all;
    try {
      const sorted = nmArray(sortTypeDefRequiredFieldsDescending(all));
      if (sorted.length === all.length) ordered = sorted;
    } catch (_) {
      ordered = all;
    }
    out.push(`    result = ${typing}.cast(${name}, ${s}.decode_union(value, path, [`);
    for (const m of ordered) out.push(`        ${pyDecoderFn(pyDecodeExpr(m, "v", "p", imports, 1), "v", "p", imports)},`);
    out.push(open ? "    ], open=True))" : "    ]))");
  }
  out.push("    return result", "", "");
  out.push(`def ${pyToJSONName(t)}(value: ${type}) -> ${typing}.Any:`);
  if (nullable) out.push("    if value is None:", "        return None");
  if (open) out.push(`    if isinstance(value, ${s}.UnknownVariant):`, "        return value.raw");
  for (const m of all) {
    const guard = mdMemberGuard(m, "value", imports);
    const enc = pyEncodeExpr(m, "value", imports);
    if (guard === "True") {
      out.push(`    return ${s}.encode_any(value)`);
      return out.join("\n") + "\n";
    }
    out.push(`    if ${guard}:`, `        return ${enc}`);
  }
  out.push(`    return ${s}.encode_any(value)`);
  return out.join("\n") + "\n";
}

/** An error type: its data class and the exception raised with it. */
function mdRenderError(t: TypeDef, imports: PyImports): string {
  const s = imports.lib("schemas");
  const err = imports.lib("errors");
  const sdks = imports.lib("sdks");
  const className = pyTypeName(t);
  const dataName = pyErrorDataName(t);
  imports.std("httpx");
  const data = mdRenderClass(t, imports, dataName);
  const messageField = pyFieldNames(t).find((f) => f.field.ErrorMessage === true);
  const out: string[] = [data, "", ""];
  out.push(`class ${className}(${err}.SDKError):`);
  const doc = pyDocstring(t.Comments, "    ");
  if (doc !== "") out.push(doc.replace(/\n$/, ""), "");
  out.push(`    data: ${dataName}`, "");
  out.push(`    def __init__(self, data: ${dataName}, response: _httpx.Response, body: str) -> None:`);
  if (messageField !== undefined) {
    out.push(`        message = data.${messageField.name} if isinstance(data.${messageField.name}, str) and data.${messageField.name} != "" else "API error"`);
    out.push("        super().__init__(message, response, body)");
  } else {
    out.push("        super().__init__(\"API error\", response, body)");
  }
  out.push("        self.data = data", "");
  out.push("    @classmethod");
  out.push(`    def from_response(cls, response: _httpx.Response) -> "${className}":`);
  out.push("        \"\"\"The error of a response whose body holds this error's JSON (SDKValidationError when not).\"\"\"");
  out.push(`        body = ${sdks}.read_text(response)`);
  out.push(`        return cls(${pyFromJSONName(t)}(${s}.parse_json(body)), response, body)`);
  return out.join("\n") + "\n";
}
