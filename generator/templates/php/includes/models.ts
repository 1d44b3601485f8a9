// The model classes of the SDK: one file per named type (class, error, enum, union) in the
// namespace its bucket gives it (src/Models/Components/Pet.php).
//
// A class has one typed property per field, set by its constructor: required fields first, then
// the optional ones, which default to Utils\Absent::Value (absent is not null). Its field table
// (FIELDS) drives the runtime's decoding and encoding: `fromJson` checks a parsed JSON value and
// builds the class (Utils\ValidationException with the path of what does not fit), `toJson`
// gives its JSON form. Closed enums of strings or integers are backed enums; open enums (and
// enums of other kinds) are value classes that keep any value. A union is a class holding the
// member value, decoded by discriminator or by the first member the value fits. An error type
// is a data class and an exception beside it that carries it.
//
// The file declares only functions, `var`s and types, so that it may be loaded more than once.

require("includes/naming.ts");

interface ModelJob {
  ID: string;
  FileName: string;
  Context: { kind: string; index: number };
}

var mdNamedTypesCache: TypeDef[] | null = null;

/**
 * Every named type of the run, one per class, in registration order. The register holds every
 * type of the AST, the types of fields and union members included, so its list is read as it is:
 * each render engine makes this list, and walking every field of every type in each of them costs
 * a large document (tens of thousands of types) hundreds of megabytes.
 */
function mdNamedTypes(): TypeDef[] {
  if (mdNamedTypesCache !== null) return mdNamedTypesCache;
  const out: TypeDef[] = [];
  const seen = new Set<string>();
  for (const t of nmArray(getAllTypes())) {
    if (!phpIsNamedType(t)) continue;
    const key = nmTypeKey(t);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(t);
  }
  mdNamedTypesCache = out;
  return out;
}

function getModelJobs(): ModelJob[] {
  const jobs: ModelJob[] = [];
  mdNamedTypes().forEach((t, i) => {
    jobs.push({ ID: "model", FileName: phpModelFile(t), Context: { kind: "model", index: i } });
    if (String(t.Type) === "error") {
      jobs.push({ ID: "model", FileName: phpFileOf(phpModelFolder(t), phpExceptionName(t)), Context: { kind: "exception", index: i } });
    }
  });
  return jobs;
}

function runModelJob(job: ModelJob): void {
  const t = mdNamedTypes()[Number(job.Context.index)];
  if (t === undefined) throw new Error("no model is written to " + job.FileName);
  const body = String(job.Context.kind) === "exception" ? mdRenderException(t) : mdRenderModel(t);
  renderText(String(job.FileName), phpFileHead(phpTypeNamespace(t)) + body);
}

/** The head of every PHP file: the opening tag, strict types and the namespace. */
function phpFileHead(namespace: string): string {
  return "<?php\n\ndeclare(strict_types=1);\n\nnamespace " + namespace + ";\n\n";
}

function mdRenderModel(t: TypeDef): string {
  const kind = String(t.Type);
  if (kind === "enum") return phpEnumBacked(t) ? mdRenderBackedEnum(t) : mdRenderValueEnum(t);
  if (kind === "union") return mdRenderUnion(t);
  return mdRenderClass(t, phpClassName(t));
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

/** The spec of an additional-properties field: the item type of its map. */
function mdAdditionalSpec(f: FieldDef): string {
  const inner: any = f.Type;
  return phpSpec(inner && inner.ItemType ? inner.ItemType : null, inner ? inner.ContainsNull === true : false);
}

/** A class with typed properties, its field table, fromJson and toJson. */
function mdRenderClass(t: TypeDef, name: string): string {
  const json = phpUtil("Json");
  const absent = phpUtil("Absent");
  const fields = phpFields(t);
  const out: string[] = [];
  const doc = phpDoc(t.Comments);
  if (doc !== "") out.push(doc.replace(/\n$/, ""));
  out.push(`final class ${name} implements \\JsonSerializable`);
  out.push("{");
  // The field table: property, JSON key, type, required, default (JSON text), additional.
  const rows: string[] = [];
  for (const f of fields) {
    const ft = f.field;
    if (mdIsAdditional(ft)) {
      rows.push(`[${phpString(f.name)}, '', ${mdAdditionalSpec(ft)}, false, null, true]`);
      continue;
    }
    const def = mdHeld(ft.Default);
    const constant = mdHeld(ft.Const);
    const fallback = def !== undefined ? def : constant;
    const defText = fallback !== undefined && ft.Optional === true ? phpString(JSON.stringify(fallback)) : "null";
    rows.push(`[${phpString(f.name)}, ${phpString(f.key)}, ${phpSpec(ft.Type, ft.Nullable === true)}, ${ft.Optional === true ? "false" : "true"}, ${defText}, false]`);
  }
  out.push("    /** @var array<int, array{0: string, 1: string, 2: string|array, 3: bool, 4: ?string, 5: bool}> */");
  out.push(`    public const FIELDS = [${rows.map((r) => "\n        " + r + ",").join("")}${rows.length > 0 ? "\n    " : ""}];`);
  out.push("");
  // Constructor: required fields first.
  const required = fields.filter((f) => f.field.Optional !== true && !mdIsAdditional(f.field));
  const optional = fields.filter((f) => f.field.Optional === true || mdIsAdditional(f.field));
  const params: string[] = [];
  const paramDocs: string[] = [];
  for (const f of [...required, ...optional]) {
    const ft = f.field;
    const fdoc = phpDocLines(ft.Comments).filter((l) => l !== "").join(" ").replace(/^@deprecated/, "Deprecated.");
    if (mdIsAdditional(ft)) {
      params.push(`public array $${f.name} = []`);
      paramDocs.push(`@param array<string, ${phpDocType((ft.Type as any)?.ItemType)}> $${f.name} ${fdoc}`.trim());
      continue;
    }
    const decl = phpTypeDecl(ft.Type, ft.Nullable === true, ft.Optional === true);
    params.push(ft.Optional === true ? `public ${decl} $${f.name} = ${absent}::Value` : `public ${decl} $${f.name}`);
    const kind = ft.Type ? String(ft.Type.Type) : "";
    const docType = kind === "array" || kind === "set" || kind === "map" || fdoc !== "";
    if (docType) {
      let dt = phpDocType(ft.Type);
      if (ft.Nullable === true && !/\|null$/.test(dt)) dt += "|null";
      if (ft.Optional === true) dt += "|" + absent;
      paramDocs.push(`@param ${dt} $${f.name} ${fdoc}`.trim());
    }
  }
  if (paramDocs.length > 0) out.push(phpDoc(null, "    ", [], paramDocs).replace(/\n$/, ""));
  if (params.length === 0) out.push("    public function __construct()", "    {", "    }");
  else out.push("    public function __construct(", ...params.map((p) => "        " + p + ","), "    ) {", "    }");
  out.push("");
  out.push(`    /** Checks a parsed JSON value and makes a ${name} of it. */`);
  out.push("    public static function fromJson(mixed $value, string $path = '$'): self");
  out.push("    {");
  out.push(`        return new self(...${json}::decodeFields($value, self::FIELDS, $path));`);
  out.push("    }");
  out.push("");
  out.push("    /** The JSON form of this value (absent fields left out). */");
  out.push("    public function toJson(): \\stdClass");
  out.push("    {");
  out.push(`        return ${json}::encodeFields($this, self::FIELDS);`);
  out.push("    }");
  out.push("");
  out.push("    public function jsonSerialize(): mixed");
  out.push("    {");
  out.push("        return $this->toJson();");
  out.push("    }");
  out.push("}");
  return out.join("\n") + "\n";
}

/** The description lines of an enum's values, for its docblock. */
function mdEnumValueDocs(t: TypeDef): string[] {
  const e = (t.Enum ?? null) as Record<string, unknown> | null;
  const descriptions = (e?.Descriptions ?? null) as Record<string, unknown> | null;
  const out: string[] = [];
  for (const m of phpEnumMembers(t)) {
    try {
      const d = descriptions !== null ? descriptions[m.value] : undefined;
      if (typeof d === "string" && phpDocText(d).trim() !== "") out.push(`${m.key}: ${phpDocText(d).trim().replace(/\s*\n\s*/g, " ")}`);
    } catch (_) {
      // no description
    }
  }
  return out;
}

/** A closed enum of strings or integers: a backed enum. */
function mdRenderBackedEnum(t: TypeDef): string {
  const name = phpClassName(t);
  const base = phpEnumBase(t);
  const out: string[] = [];
  const doc = phpDoc(t.Comments, "", mdEnumValueDocs(t));
  if (doc !== "") out.push(doc.replace(/\n$/, ""));
  out.push(`enum ${name}: ${base} implements \\JsonSerializable`);
  out.push("{");
  for (const m of phpEnumMembers(t)) out.push(`    case ${m.key} = ${m.literal};`);
  out.push("");
  out.push("    /** The case of a parsed JSON value; a value that is none is a validation error. */");
  out.push("    public static function fromJson(mixed $value, string $path = '$'): self");
  out.push("    {");
  out.push(`        $case = ${phpUtil("Json")}::enumCase(self::class, $value, ${base === "int" ? "true" : "false"}, $path);`);
  out.push("        \\assert($case instanceof self);");
  out.push("        return $case;");
  out.push("    }");
  out.push("");
  out.push(`    public function toJson(): ${base}`);
  out.push("    {");
  out.push("        return $this->value;");
  out.push("    }");
  out.push("");
  out.push("    public function jsonSerialize(): mixed");
  out.push("    {");
  out.push("        return $this->value;");
  out.push("    }");
  out.push("}");
  return out.join("\n") + "\n";
}

/**
 * An open enum (or one of floats or booleans): a value class with a constant per known value;
 * an open enum keeps values it does not know, a closed one refuses them.
 */
function mdRenderValueEnum(t: TypeDef): string {
  const name = phpClassName(t);
  const base = phpEnumBase(t);
  const open = ((t.Enum ?? null) as Record<string, unknown> | null)?.Open === true;
  const members = phpEnumMembers(t);
  const spec = base === "int" ? "'int'" : base === "float" ? "'float'" : base === "bool" ? "'bool'" : "'string'";
  const out: string[] = [];
  const doc = phpDoc(t.Comments, "", mdEnumValueDocs(t));
  if (doc !== "") out.push(doc.replace(/\n$/, ""));
  out.push(`final class ${name} implements \\JsonSerializable`);
  out.push("{");
  for (const m of members) out.push(`    public const ${m.key} = ${m.literal};`);
  out.push(`    public const VALUES = [${members.map((m) => m.literal).join(", ")}];`);
  out.push("");
  out.push(`    public function __construct(public readonly ${base} $value)`);
  out.push("    {");
  out.push("    }");
  out.push("");
  out.push("    /** Whether the value is one the API documents. */");
  out.push("    public function isKnown(): bool");
  out.push("    {");
  out.push("        return \\in_array($this->value, self::VALUES, true);");
  out.push("    }");
  out.push("");
  out.push("    public static function fromJson(mixed $value, string $path = '$'): self");
  out.push("    {");
  out.push(`        $v = new self(${phpUtil("Json")}::decode($value, ${spec}, $path));`);
  if (!open) {
    out.push("        if (!$v->isKnown()) {");
    out.push(`            throw new ${phpUtil("ValidationException")}($path . ': not a value of ' . self::class, $path);`);
    out.push("        }");
  }
  out.push("        return $v;");
  out.push("    }");
  out.push("");
  out.push(`    public function toJson(): ${base}`);
  out.push("    {");
  out.push("        return $this->value;");
  out.push("    }");
  out.push("");
  out.push("    public function jsonSerialize(): mixed");
  out.push("    {");
  out.push("        return $this->value;");
  out.push("    }");
  out.push("}");
  return out.join("\n") + "\n";
}

/** A union: a class holding the member value, decoded by discriminator or by shape. */
function mdRenderUnion(t: TypeDef): string {
  const name = phpClassName(t);
  const json = phpUtil("Json");
  const members = nmArray(t.AssociatedTypes as HostList<TypeDef> | null);
  const disc = (t.Discriminator ?? null) as Record<string, unknown> | null;
  const mapping = nmArray((disc?.Mapping ?? null) as HostList<DiscriminatorMapping> | null).filter((m) => m.Type !== null && m.Type !== undefined);
  const property = disc !== null ? String(disc.TypePropertyName ?? "") : "";
  const discriminated = disc !== null && property !== "" && mapping.length > 0;
  let ordered = members;
  try {
    const sorted = nmArray(sortTypeDefRequiredFieldsDescending(members));
    if (sorted.length === members.length) ordered = sorted;
  } catch (_) {
    ordered = members;
  }
  const specs: string[] = [];
  const docTypes: string[] = [];
  for (const m of [...ordered, ...mapping.map((x) => x.Type as TypeDef)]) {
    const s = phpSpec(m);
    if (specs.indexOf(s) >= 0) continue;
    specs.push(s);
    docTypes.push(phpDocType(m));
  }
  const out: string[] = [];
  const doc = phpDoc(t.Comments, "", [], ["One of: " + Array.from(new Set(docTypes)).join(", ")]);
  out.push(doc.replace(/\n$/, ""));
  out.push(`final class ${name} implements \\JsonSerializable`);
  out.push("{");
  out.push(`    public const MEMBERS = [${specs.join(", ")}];`);
  if (discriminated) {
    const entries = mapping.map((m) => `${phpString(String(m.Name))} => ${phpSpec(m.Type)}`);
    out.push(`    public const DISCRIMINATOR = [${phpString(property)}, [${entries.join(", ")}]];`);
  } else {
    out.push("    public const DISCRIMINATOR = null;");
  }
  out.push("");
  out.push("    public function __construct(public readonly mixed $value)");
  out.push("    {");
  out.push("    }");
  out.push("");
  out.push("    /** The member a parsed JSON value is: by its discriminator, else the first it fits. */");
  out.push("    public static function fromJson(mixed $value, string $path = '$'): self");
  out.push("    {");
  out.push(`        return new self(${json}::union($value, self::MEMBERS, self::DISCRIMINATOR, $path));`);
  out.push("    }");
  out.push("");
  out.push("    public function toJson(): mixed");
  out.push("    {");
  out.push(`        return ${json}::encodeAny($this->value);`);
  out.push("    }");
  out.push("");
  out.push("    public function jsonSerialize(): mixed");
  out.push("    {");
  out.push("        return $this->toJson();");
  out.push("    }");
  out.push("}");
  return out.join("\n") + "\n";
}

/** The exception of an error type: an SDKException that carries the decoded body. */
function mdRenderException(t: TypeDef): string {
  const name = phpExceptionName(t);
  const data = phpFQCN(t);
  const base = phpUtil("SDKException");
  const messageField = phpFields(t).find((f) => (f.field as any).ErrorMessage === true);
  const out: string[] = [];
  const doc = phpDoc(t.Comments);
  if (doc !== "") out.push(doc.replace(/\n$/, ""));
  out.push(`final class ${name} extends ${base}`);
  out.push("{");
  out.push("    /**");
  out.push("     * @param array<string, array<int, string>> $headers");
  out.push("     */");
  out.push(`    public function __construct(public readonly ${data} $data, string $message, int $statusCode, array $headers, string $body)`);
  out.push("    {");
  out.push("        parent::__construct($message, $statusCode, $headers, $body);");
  out.push("    }");
  out.push("");
  out.push("    /** The error of a response whose body holds this error's JSON (a ValidationException when not). */");
  out.push("    public static function fromErrorResponse(\\Psr\\Http\\Message\\ResponseInterface $response): self");
  out.push("    {");
  out.push("        $body = (string) $response->getBody();");
  out.push(`        $data = ${data}::fromJson(${phpUtil("Json")}::parse($body));`);
  if (messageField !== undefined) {
    out.push(`        $message = \\is_string($data->${messageField.name}) && $data->${messageField.name} !== '' ? $data->${messageField.name} : 'API error';`);
  } else {
    out.push("        $message = 'API error';");
  }
  out.push("        return new self($data, $message . ': status ' . $response->getStatusCode(), $response->getStatusCode(), $response->getHeaders(), $body);");
  out.push("    }");
  out.push("}");
  return out.join("\n") + "\n";
}
