// The model files of the SDK: one Java file per named type in the package its output location
// gives it (models/components/Pet.java).
//
// - Classes are immutable with a builder that checks required fields; optional fields are
//   `Optional` (or `JsonNullable`, which tells null from absent, when the API allows null too);
//   additional properties are a map; JSON is read and written through each type's `CODEC`.
// - Error types are the same, as exceptions.
// - Closed enums are Java enums that refuse unknown values; open enums are classes with a
//   constant per known value that keep any other value.
// - Unions hold one member, made with `of<Member>` and read with `<member>()`; they are read by
//   their discriminator property, else by shape (every required key present and no unknown key
//   first, then every required key present).
// - In the null-friendly builder style (`jnNullFriendly`) builders have one setter per field
//   that takes null, and getters give the value or null where the standard style gives an
//   `Optional`.

require("includes/names.ts");

interface ModelJob {
  ID: string;
  FileName: string;
  Context: { kind: string };
}

var mdByFileCache: Map<string, TypeDef> | null = null;

function mdTypeOfFile(file: string): TypeDef | undefined {
  if (mdByFileCache === null) {
    mdByFileCache = new Map();
    for (const t of jnNamedTypes()) mdByFileCache.set(jnFile(t), t);
  }
  return mdByFileCache.get(file);
}

function getModelJobs(): ModelJob[] {
  return jnNamedTypes().map((t) => ({ ID: "model", FileName: jnFile(t), Context: { kind: "model" } }));
}

function runModelJob(job: ModelJob): void {
  const file = String(job.FileName);
  const t = mdTypeOfFile(file);
  if (t === undefined) throw new Error("no model is written to " + file);
  const imports = jnImports();
  const code = mdRenderModel(t, imports);
  renderText(file, jnFileText(jnPackageOf(t), imports, code));
}

function mdRenderModel(t: TypeDef, imports: JnImports): string {
  switch (String(t.Type)) {
    case "enum": return mdRenderEnum(t);
    case "union": return mdRenderUnion(t, imports);
    case "error": return mdRenderClass(t, imports, true);
    default: return mdRenderClass(t, imports, false);
  }
}

/** A doc comment and the @Deprecated mark of a thing. */
function mdHead(comments: any, indent: string, fallback: string): string {
  let doc = jvDocComment(comments, indent);
  if (doc === "" && fallback !== "") doc = jvDoc(fallback, indent);
  return doc + (jvDeprecated(comments) ? indent + "@Deprecated\n" : "");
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

/** A scalar as a Java literal of type t; null when it does not fit or t is no scalar. */
function mdLiteral(value: any, t: TypeDef | null | undefined): string | null {
  if (!t || value === null || value === undefined) return null;
  const kind = String(t.Type);
  if (typeof value === "string" && kind === "string") return jvString(value);
  if (typeof value === "boolean" && kind === "boolean") return String(value);
  if (typeof value === "number" && Number.isFinite(value)) {
    if (kind === "integer" && Number.isSafeInteger(value)) return String(value) + "L";
    if (kind === "int32" && Number.isSafeInteger(value) && Math.abs(value) < 2147483648) return String(value);
    if (kind === "number") return String(value) + (Number.isInteger(value) ? ".0" : "") + "d";
    if (kind === "float32" && Math.abs(value) < 3.4e38) return String(value) + (Number.isInteger(value) ? ".0" : "") + "f";
  }
  if (kind === "enum" && jnIsNamed(t)) {
    const ref = mdEnumConstantFor(t, value);
    return ref;
  }
  return null;
}

/** The constant of an enum type for a value, as an expression; null when it has none. */
function mdEnumConstantFor(t: TypeDef, value: any): string | null {
  const e: any = t.Enum;
  const values = jvList(e ? (e.Values as HostList<string>) : null).map(String);
  const i = values.indexOf(String(value));
  if (i < 0) return null;
  const m = mdEnumMembers(t).find((x) => x.index === i);
  return m ? jnName(t) + "." + m.name : null;
}

// ---- classes and errors

function mdRenderClass(t: TypeDef, imports: JnImports, isError: boolean): string {
  const name = jnName(t);
  const fields = jnFields(t);
  for (const f of fields) imports.add(f.field.Type);
  const out: string[] = [];
  out.push(mdHead(t.Comments, "", "") + (isError ? "@SuppressWarnings(\"serial\")\n" : "") +
    `public final class ${name}${isError ? " extends RuntimeException" : ""} {`);
  if (isError) out.push("    private static final long serialVersionUID = 1L;", "");
  out.push(`    /** Reads and writes ${name} as JSON. */`);
  out.push(`    public static final Codec<${name}> CODEC = Codecs.of(${name}::toJson, ${name}::fromJson);`, "");
  const additional = fields.find((f) => f.additional) ?? null;
  const known = fields.filter((f) => !f.additional);
  // Constants the API fixes.
  const consts = new Map<JnField, string>();
  for (const f of known) {
    const c = mdFixedValue(f.field.Const);
    if (c !== undefined) {
      consts.set(f, JSON.stringify(c));
    }
  }
  for (const f of fields) {
    out.push(`    private final ${isError ? "transient " : ""}${jnStoredType(f)} ${f.name};`);
  }
  if (fields.length > 0) out.push("");
  // Constructor from the builder.
  out.push(`    private ${name}(Builder b) {`);
  if (isError) out.push(`        super(${mdErrorMessage(fields)});`);
  for (const f of fields) {
    if (f.additional) out.push(`        this.${f.name} = Collections.unmodifiableMap(new LinkedHashMap<>(b.${f.name}));`);
    else out.push(`        this.${f.name} = b.${f.name};`);
  }
  out.push("    }", "");
  // Getters.
  for (const f of fields) {
    out.push(mdHead(f.field.Comments, "    ", "") + `    public ${jnGetterType(f)} ${f.name}() {`);
    if (!f.additional && !(f.optional && f.nullable) && (f.optional || f.nullable) && !jnNullFriendly()) {
      out.push(`        return Optional.ofNullable(this.${f.name});`);
    }
    else out.push(`        return this.${f.name};`);
    out.push("    }", "");
  }
  // Builder access.
  out.push(`    /** A builder of ${name}. */`);
  out.push("    public static Builder builder() {", "        return new Builder();", "    }", "");
  out.push("    /** A builder holding this value's fields. */");
  out.push("    public Builder toBuilder() {", "        Builder b_ = new Builder();");
  for (const f of fields) {
    if (f.additional) out.push(`        b_.${f.name}.putAll(this.${f.name});`);
    else out.push(`        b_.${f.name} = this.${f.name};`);
  }
  out.push("        return b_;", "    }", "");
  // JSON.
  out.push(`    /** The JSON form of the value. */`);
  out.push("    public ObjectNode toJson() {");
  out.push("        ObjectNode o_ = Codecs.object();");
  for (const f of known) {
    const codec = jnCodec(f.field.Type);
    const k = jvString(f.key);
    const c = consts.get(f);
    if (c !== undefined) {
      out.push(`        o_.set(${k}, Codecs.parse(${jvString(c)}.getBytes(java.nio.charset.StandardCharsets.UTF_8)));`);
      continue;
    }
    if (f.optional && f.nullable) {
      out.push(`        if (this.${f.name}.isPresent()) o_.set(${k}, ${codec}.encode(this.${f.name}.toOptional().orElse(null)));`);
    } else if (f.optional) {
      out.push(`        if (this.${f.name} != null) o_.set(${k}, ${codec}.encode(this.${f.name}));`);
    } else {
      out.push(`        o_.set(${k}, ${codec}.encode(this.${f.name}));`);
    }
  }
  if (additional !== null) {
    const codec = jnCodec(jnMapItem(additional));
    out.push(`        for (Map.Entry<String, ${jnType(jnMapItem(additional))}> e_ : this.${additional.name}.entrySet()) {`);
    out.push(`            if (!o_.has(e_.getKey())) o_.set(e_.getKey(), ${codec}.encode(e_.getValue()));`);
    out.push("        }");
  }
  out.push("        return o_;", "    }", "");
  out.push(`    /** Reads a ${name} from JSON; a value that does not fit is refused. */`);
  out.push(`    public static ${name} fromJson(JsonNode node, String path) {`);
  out.push(`        Codecs.requireObject(node, path, ${jvString(name)});`);
  out.push("        Builder b_ = new Builder();");
  for (const f of known) {
    const codec = jnCodec(f.field.Type);
    const k = jvString(f.key);
    const c = consts.get(f);
    if (c !== undefined) out.push(`        Codecs.checkConst(node, ${k}, ${jvString(c)}, path);`);
    if (f.optional && f.nullable) out.push(`        b_.${f.name} = Codecs.nullable(node, ${k}, ${codec}, path);`);
    else if (f.optional) out.push(`        b_.${f.name} = Codecs.optional(node, ${k}, ${codec}, path).orElse(${mdDefault(f) ?? "null"});`);
    else out.push(`        b_.${f.name} = Codecs.required(node, ${k}, ${codec}, path, ${f.nullable ? "true" : "false"});`);
  }
  if (additional !== null) {
    const item = jnMapItem(additional);
    const keys = known.map((f) => jvString(f.key));
    out.push(`        java.util.Set<String> known_ = new java.util.HashSet<String>(Arrays.<String>asList(${keys.length > 0 ? keys.join(", ") : ""}));`);
    out.push("        for (java.util.Iterator<Map.Entry<String, JsonNode>> it_ = node.fields(); it_.hasNext();) {");
    out.push("            Map.Entry<String, JsonNode> e_ = it_.next();");
    out.push("            if (known_.contains(e_.getKey())) continue;");
    out.push(`            b_.${additional.name}.put(e_.getKey(), ${jnCodec(item)}.decode(e_.getValue(), path + "." + e_.getKey()));`);
    out.push("        }");
  }
  out.push("        return b_.build();", "    }", "");
  out.push(`    /** Reads a ${name} from JSON text. */`);
  out.push(`    public static ${name} fromJson(String json) {`);
  out.push(`        return fromJson(Codecs.parse(json.getBytes(java.nio.charset.StandardCharsets.UTF_8)), "");`);
  out.push("    }", "");
  if (!isError) {
    out.push("    @Override", "    public boolean equals(Object o_) {", "        if (this == o_) return true;");
    out.push(`        if (!(o_ instanceof ${name})) return false;`);
    if (fields.length > 0) {
      out.push(`        ${name} other_ = (${name}) o_;`);
      out.push("        return " + fields.map((f) => `Objects.deepEquals(this.${f.name}, other_.${f.name})`).join("\n                && ") + ";");
    } else {
      out.push("        return true;");
    }
    out.push("    }", "");
    out.push("    @Override", "    public int hashCode() {");
    out.push(`        return Arrays.deepHashCode(new Object[] {${fields.map((f) => "this." + f.name).join(", ")}});`);
    out.push("    }", "");
  }
  if (isError) {
    out.push("    private transient int httpStatusCode;", "    private transient HttpHeaders httpHeaders;", "    private transient byte[] httpBody;", "");
    out.push("    /** This error with the response that carried it (the SDK sets it before throwing). */");
    out.push(`    public ${name} withResponse(int statusCode, HttpHeaders headers, byte[] body) {`);
    out.push("        this.httpStatusCode = statusCode;", "        this.httpHeaders = headers;", "        this.httpBody = body == null ? null : body.clone();", "        return this;", "    }", "");
    out.push("    /** The HTTP status of the response (0 for an error not read from one). */", "    public int httpStatusCode() {", "        return httpStatusCode;", "    }", "");
    out.push("    /** The headers of the response. */", "    public HttpHeaders httpHeaders() {", "        return httpHeaders;", "    }", "");
    out.push("    /** The body of the response as received. */", "    public byte[] httpBody() {", "        return httpBody == null ? null : httpBody.clone();", "    }", "");
    out.push("    @Override", "    public String getMessage() {", "        String m = super.getMessage();",
      "        return m != null ? m : Codecs.write(toJson());", "    }", "");
  }
  out.push("    @Override", "    public String toString() {", `        return Codecs.write(toJson());`, "    }", "");
  out.push(mdRenderBuilder(name, fields, consts));
  out.push("}", "");
  return out.join("\n");
}

/** A field's default as a Java literal, when it has one that fits. */
function mdDefault(f: JnField): string | null {
  const d = mdFixedValue(f.field.Default);
  if (d === undefined) return null;
  return mdLiteral(d, f.field.Type);
}

/** The message of an error type: its message field when it has one, else its JSON. */
function mdErrorMessage(fields: JnField[]): string {
  const message = fields.find((f) => f.field.ErrorMessage === true && f.field.Type && String(f.field.Type.Type) === "string" && !f.additional);
  if (message === undefined) return "(String) null";
  if (message.optional && message.nullable) return `b.${message.name}.toOptional().orElse(null)`;
  return `b.${message.name}`;
}

function mdRenderBuilder(name: string, fields: JnField[], consts: Map<JnField, string>): string {
  const out: string[] = [];
  out.push(`    /** Builds a ${name}; {@code build} refuses a value lacking a required field. */`);
  out.push("    public static final class Builder {");
  for (const f of fields) {
    let init = "";
    if (f.additional) init = " = new LinkedHashMap<>()";
    else if (f.optional && f.nullable) init = " = JsonNullable.undefined()";
    else {
      const c = consts.get(f);
      const lit = c !== undefined ? mdLiteral(JSON.parse(c), f.field.Type) : mdDefault(f);
      if (lit !== null) init = " = " + lit;
    }
    out.push(`        private ${jnStoredType(f)} ${f.name}${init};`);
  }
  if (fields.length > 0) out.push("");
  out.push("        private Builder() {}", "");
  if (jnNullFriendly()) {
    out.push(...mdNullFriendlySetters(fields));
  }
  for (const f of jnNullFriendly() ? [] : fields) {
    const type = jnType(f.field.Type);
    if (f.additional) {
      const item = jnType(jnMapItem(f));
      out.push(`        public Builder ${f.name}(Map<String, ${item}> value) {`);
      out.push(`            this.${f.name} = new LinkedHashMap<>(Objects.requireNonNull(value, ${jvString(f.name)}));`);
      out.push("            return this;", "        }", "");
      out.push(`        public Builder put${f.name.charAt(0).toUpperCase() + f.name.slice(1)}(String key, ${item} value) {`);
      out.push(`            this.${f.name}.put(key, value);`);
      out.push("            return this;", "        }", "");
      continue;
    }
    if (f.optional && f.nullable) {
      out.push(`        public Builder ${f.name}(${type} value) {`, `            this.${f.name} = JsonNullable.of(value);`, "            return this;", "        }", "");
      out.push(`        public Builder ${f.name}(JsonNullable<${type}> value) {`, `            this.${f.name} = Objects.requireNonNull(value, ${jvString(f.name)});`, "            return this;", "        }", "");
      continue;
    }
    if (!f.optional && !f.nullable) {
      out.push(`        public Builder ${f.name}(${type} value) {`, `            this.${f.name} = Objects.requireNonNull(value, ${jvString(f.name)});`, "            return this;", "        }", "");
      continue;
    }
    out.push(`        public Builder ${f.name}(${type} value) {`, `            this.${f.name} = value;`, "            return this;", "        }", "");
    out.push(`        public Builder ${f.name}(Optional<${type}> value) {`, `            this.${f.name} = value.orElse(null);`, "            return this;", "        }", "");
  }
  out.push(`        public ${name} build() {`);
  for (const f of fields) {
    if (f.additional || f.optional || f.nullable) continue;
    out.push(`            if (${f.name} == null) throw new IllegalStateException(${jvString(name + ": the required field " + f.key + " is not set")});`);
  }
  out.push(`            return new ${name}(this);`, "        }", "    }");
  return out.join("\n");
}

/**
 * The setters of the null-friendly builder style: one per field, of the plain type, each taking
 * null (a required field is then not set and build() names it; an optional one is absent; one
 * the API also allows to be null is sent as null; the additional properties are emptied).
 */
function mdNullFriendlySetters(fields: JnField[]): string[] {
  const out: string[] = [];
  for (const f of fields) {
    const type = jnType(f.field.Type);
    if (f.additional) {
      const item = jnType(jnMapItem(f));
      out.push(`        /** Sets every additional property; null clears them. */`);
      out.push(`        public Builder ${f.name}(Map<String, ${item}> value) {`);
      out.push(`            this.${f.name} = value == null ? new LinkedHashMap<>() : new LinkedHashMap<>(value);`);
      out.push("            return this;", "        }", "");
      out.push(`        public Builder put${f.name.charAt(0).toUpperCase() + f.name.slice(1)}(String key, ${item} value) {`);
      out.push(`            this.${f.name}.put(key, value);`);
      out.push("            return this;", "        }", "");
      continue;
    }
    if (f.optional && f.nullable) {
      out.push(`        /** Sets ${jvCommentText(f.key)}; null is sent as null, and a field never set is left out. */`);
      out.push(`        public Builder ${f.name}(${type} value) {`, `            this.${f.name} = JsonNullable.of(value);`, "            return this;", "        }", "");
      continue;
    }
    const doc = f.optional ? "null leaves it out" : f.nullable ? "null is sent as null" : "null leaves it unset, which build() refuses";
    out.push(`        /** Sets ${jvCommentText(f.key)}; ${doc}. */`);
    out.push(`        public Builder ${f.name}(${type} value) {`, `            this.${f.name} = value;`, "            return this;", "        }", "");
  }
  return out;
}

// ---- enums

/** The base kind of an enum's values: "String", "Long", "Double" or "Boolean". */
function mdEnumBase(t: TypeDef): string {
  const e: any = t.Enum;
  const base: any = e ? e.Type : null;
  const kind = base ? String(base.Type) : "string";
  if (kind === "integer" || kind === "int32" || kind === "bigint") return "Long";
  if (kind === "number" || kind === "float32" || kind === "decimal") return "Double";
  if (kind === "boolean") return "Boolean";
  return "String";
}

/** The Java literal of an enum value of the base kind; null when the value does not fit it. */
function mdEnumLiteral(base: string, v: string): string | null {
  switch (base) {
    case "Long": return /^-?(0|[1-9][0-9]{0,17})$/.test(v) ? v + "L" : null;
    case "Double": return /^-?(0|[1-9][0-9]{0,17})(\.[0-9]{1,17})?([eE][+-]?[0-9]{1,3})?$/.test(v) && isFinite(Number(v)) ? String(Number(v)) + (Number.isInteger(Number(v)) ? ".0" : "") + "d" : null;
    case "Boolean": return v === "true" || v === "false" ? v : null;
    default: return jvString(v);
  }
}

/** The members of an enum that Java can hold: constant name, literal and value index. */
function mdEnumMembers(t: TypeDef): Array<{ name: string; literal: string; index: number; doc: string }> {
  const cached = jnNames().derived.get(t);
  if (cached && cached.members) return cached.members;
  const e: any = t.Enum;
  const values = jvList(e ? (e.Values as HostList<string>) : null).map(String);
  const given = jvList(e ? (e.Names as HostList<string>) : null).map(String);
  const names = jvEnumMemberNames(values, given);
  const base = mdEnumBase(t);
  const descriptions: any = e ? e.Descriptions : null;
  const members: Array<{ name: string; literal: string; index: number; doc: string }> = [];
  const seen = new Set<string>();
  values.forEach((v, i) => {
    const literal = mdEnumLiteral(base, v);
    if (literal === null) return;
    const key = base === "Long" || base === "Double" ? String(Number(v)) : literal;
    if (seen.has(key)) return;
    seen.add(key);
    let doc = "";
    try {
      const text = descriptions ? descriptions[v] : undefined;
      if (typeof text === "string") doc = jvDoc(text, "    ");
    } catch (_) {
      doc = "";
    }
    members.push({ name: names[i] ?? "VALUE" + i, literal, index: i, doc });
  });
  jnNames().derived.set(t, { members });
  return members;
}

function mdRenderEnum(t: TypeDef): string {
  const name = jnName(t);
  const e: any = t.Enum;
  const open = e ? e.Open === true : false;
  const base = mdEnumBase(t);
  const codec = base === "Long" ? "Codecs.LONG" : base === "Double" ? "Codecs.DOUBLE" : base === "Boolean" ? "Codecs.BOOLEAN" : "Codecs.STRING";
  const members = mdEnumMembers(t);
  const out: string[] = [];
  if (!open) {
    out.push(mdHead(t.Comments, "", "") + `public enum ${name} {`);
    if (members.length === 0) out.push("    ;");
    members.forEach((m, i) => out.push(`${m.doc}    ${m.name}(${m.literal})${i === members.length - 1 ? ";" : ","}`));
    out.push("");
    out.push(`    /** Reads and writes ${name} as JSON. */`);
    out.push(`    public static final Codec<${name}> CODEC = Codecs.of(${name}::toJson, ${name}::fromJson);`, "");
    out.push(`    private final ${base} value;`, "");
    out.push(`    ${name}(${base} value) {`, "        this.value = value;", "    }", "");
    out.push("    /** The value on the wire. */", `    public ${base} value() {`, "        return value;", "    }", "");
    out.push("    public JsonNode toJson() {", `        return ${codec}.encode(value);`, "    }", "");
    out.push(`    /** The member of a value, when the API documents it. */`);
    out.push(`    public static Optional<${name}> fromValue(${base} value) {`);
    out.push(`        for (${name} m : values()) {`, "            if (m.value.equals(value)) return Optional.of(m);", "        }");
    out.push("        return Optional.empty();", "    }", "");
    out.push(`    /** Reads a member from JSON; a value the API does not document is refused. */`);
    out.push(`    public static ${name} fromJson(JsonNode node, String path) {`);
    out.push(`        ${base} v = ${codec}.decode(node, path);`);
    out.push(`        return fromValue(v).orElseThrow(() -> new JsonMismatchException((path.isEmpty() ? "$" : path) + ${jvString(": not a value of " + name + ": ")} + v));`);
    out.push("    }");
    out.push("}", "");
    return out.join("\n");
  }
  out.push(mdHead(t.Comments, "", "") + `public final class ${name} {`);
  for (const m of members) out.push(`${m.doc}    public static final ${name} ${m.name} = new ${name}(${m.literal});`);
  if (members.length > 0) out.push("");
  out.push(`    private static final List<${name}> KNOWN = List.of(${members.map((m) => m.name).join(", ")});`, "");
  out.push(`    /** Reads and writes ${name} as JSON. */`);
  out.push(`    public static final Codec<${name}> CODEC = Codecs.of(${name}::toJson, ${name}::fromJson);`, "");
  out.push(`    private final ${base} value;`, "");
  out.push(`    private ${name}(${base} value) {`, "        this.value = value;", "    }", "");
  out.push("    /** The member of a value: a known constant, or a value the API added later. */");
  out.push(`    public static ${name} of(${base} value) {`);
  out.push(`        for (${name} m : KNOWN) {`, "            if (m.value.equals(value)) return m;", "        }");
  out.push(`        return new ${name}(Objects.requireNonNull(value, "value"));`, "    }", "");
  out.push("    /** The value on the wire. */", `    public ${base} value() {`, "        return value;", "    }", "");
  out.push("    /** Whether the value is one the API documents. */", "    public boolean isKnown() {", "        return KNOWN.contains(this);", "    }", "");
  out.push(`    /** The known members. */`, `    public static List<${name}> values() {`, "        return KNOWN;", "    }", "");
  out.push("    public JsonNode toJson() {", `        return ${codec}.encode(value);`, "    }", "");
  out.push(`    /** Reads a member from JSON; unknown values are kept. */`);
  out.push(`    public static ${name} fromJson(JsonNode node, String path) {`, `        return of(${codec}.decode(node, path));`, "    }", "");
  out.push("    @Override", "    public boolean equals(Object o) {");
  out.push(`        return o instanceof ${name} && ((${name}) o).value.equals(value);`, "    }", "");
  out.push("    @Override", "    public int hashCode() {", "        return value.hashCode();", "    }", "");
  out.push("    @Override", "    public String toString() {", "        return String.valueOf(value);", "    }");
  out.push("}", "");
  return out.join("\n");
}

// ---- unions

/** The members of a union: its types, and the types of its discriminator's mapping. */
function mdUnionMembers(t: TypeDef): Array<{ type: TypeDef; tag: string }> {
  const out: Array<{ type: TypeDef; tag: string }> = [];
  const disc: any = t.Discriminator;
  const mapping = disc ? jvList(disc.Mapping as HostList<any>).filter((m: any) => m.Type) : [];
  const property = disc ? String(disc.TypePropertyName ?? "") : "";
  if (property !== "" && mapping.length > 0) {
    const tags = new Set<string>();
    for (const m of mapping) {
      const tag = String(m.Name ?? "");
      if (tags.has(tag)) continue;
      tags.add(tag);
      out.push({ type: m.Type as TypeDef, tag });
    }
    return out;
  }
  const seen = new Set<TypeDef>();
  for (const m of jvList(t.AssociatedTypes as HostList<TypeDef> | null)) {
    if (seen.has(m)) continue;
    seen.add(m);
    out.push({ type: m, tag: "" });
  }
  return out;
}

/** A member's label ("Cat", "Str", "ArrayOfLong"). */
function mdMemberLabel(t: TypeDef): string {
  if (jnIsNamed(t)) return jnName(t);
  switch (String(t.Type)) {
    case "string": return "Str";
    case "date": return "Date";
    case "integer": return "Long";
    case "int32": return "Integer";
    case "number": return "Double";
    case "float32": return "Float";
    case "decimal": return "Decimal";
    case "bigint": return "BigInteger";
    case "boolean": return "Boolean";
    case "date-time": return "DateTime";
    case "bytes": return "Bytes";
    case "array": case "set": return "ArrayOf" + (t.ItemType ? mdMemberLabel(t.ItemType) : "Any");
    case "map": return "MapOf" + (t.ItemType ? mdMemberLabel(t.ItemType) : "Any");
    default: return "Any";
  }
}

/** The JSON keys of a class member: required ones and all of them. */
function mdKeys(t: TypeDef): { required: string[]; all: string[]; open: boolean } | null {
  if (!jnIsNamed(t) || (String(t.Type) !== "class" && String(t.Type) !== "error")) return null;
  const fields = jnFields(t);
  return {
    required: fields.filter((f) => !f.additional && !f.optional).map((f) => f.key),
    all: fields.filter((f) => !f.additional).map((f) => f.key),
    open: fields.some((f) => f.additional),
  };
}

function mdRenderUnion(t: TypeDef, imports: JnImports): string {
  const name = jnName(t);
  const members = mdUnionMembers(t);
  for (const m of members) imports.add(m.type);
  const open = t.IsUnionOpen === true;
  const disc: any = t.Discriminator;
  const property = disc ? String(disc.TypePropertyName ?? "") : "";
  const discriminated = property !== "" && members.length > 0 && members.every((m) => m.tag !== "");
  const taken = new Set<string>(["CODEC", "value", "toJson", "fromJson", "unknown", "isUnknown"]);
  const labels = members.map((m) => {
    const label = jvUnique(mdMemberLabel(m.type), taken);
    return { label, getter: jvCamel(label, "member") };
  });
  const out: string[] = [];
  out.push(mdHead(t.Comments, "", `One of: ${members.map((m) => jvCommentText(mdMemberLabel(m.type))).join(", ")}.`) +
    `public final class ${name} {`);
  out.push(`    /** Reads and writes ${name} as JSON. */`);
  out.push(`    public static final Codec<${name}> CODEC = Codecs.of(${name}::toJson, ${name}::fromJson);`, "");
  out.push("    private final Object value;", "    private final int member;", "");
  out.push(`    private ${name}(Object value, int member) {`, "        this.value = value;", "        this.member = member;", "    }", "");
  members.forEach((m, i) => {
    const type = jnType(m.type);
    out.push(`    /** A ${name} holding a ${jvCommentText(labels[i]?.label ?? "")}. */`);
    out.push(`    public static ${name} of${labels[i]?.label}(${type} value) {`);
    out.push(`        return new ${name}(Objects.requireNonNull(value, "value"), ${i});`, "    }", "");
    const generic = jnIsGeneric(m.type);
    if (generic) out.push("    @SuppressWarnings(\"unchecked\")");
    if (jnNullFriendly()) {
      out.push(`    public ${type} ${labels[i]?.getter}() {`);
      out.push(`        return member == ${i} ? (${type}) value : null;`, "    }", "");
    } else {
      out.push(`    public Optional<${type}> ${labels[i]?.getter}() {`);
      out.push(`        return member == ${i} ? Optional.of((${type}) value) : Optional.empty();`, "    }", "");
    }
  });
  if (open) {
    out.push("    /** Whether the value is of a member the API added after this SDK was generated. */");
    out.push("    public boolean isUnknown() {", "        return member < 0;", "    }", "");
  }
  out.push("    /** The member's value. */", "    public Object value() {", "        return value;", "    }", "");
  const anyGeneric = members.some((m) => jnIsGeneric(m.type));
  if (anyGeneric) out.push("    @SuppressWarnings(\"unchecked\")");
  out.push("    public JsonNode toJson() {", "        switch (member) {");
  members.forEach((m, i) => {
    out.push(`            case ${i}:`, `                return ${jnCodec(m.type)}.encode((${jnType(m.type)}) value);`);
  });
  out.push("            default:", "                return (JsonNode) value;", "        }", "    }", "");
  out.push(`    /** Reads the member a JSON value is${discriminated ? " by its " + jvCommentText(property) + " property" : ""}. */`);
  out.push(`    public static ${name} fromJson(JsonNode node, String path) {`);
  if (discriminated) {
    out.push(`        JsonNode tag = node.isObject() ? node.get(${jvString(property)}) : null;`);
    out.push(`        String t = tag != null && tag.isTextual() ? tag.textValue() : null;`);
    out.push("        if (t != null) {");
    members.forEach((m, i) => {
      out.push(`            if (t.equals(${jvString(m.tag)})) return new ${name}(${jnCodec(m.type)}.decode(node, path), ${i});`);
    });
    out.push("        }");
  } else {
    let ordered = members.map((m, i) => ({ m, i }));
    try {
      const sorted = jvList(sortTypeDefRequiredFieldsDescending(members.map((m) => m.type)));
      if (sorted.length === members.length) {
        const used = new Set<number>();
        ordered = sorted.map((s) => {
          const i = members.findIndex((m, j) => !used.has(j) && m.type === s);
          used.add(i);
          return { m: members[i] as { type: TypeDef; tag: string }, i };
        }).filter((x) => x.i >= 0);
      }
    } catch (_) {
      // the document's order
    }
    for (const strict of [true, false]) {
      for (const { m, i } of ordered) {
        const keys = mdKeys(m.type);
        let guard = "true";
        if (keys !== null) {
          guard = `Codecs.hasKeys(node${keys.required.map((k) => ", " + jvString(k)).join("")})`;
          if (strict && !keys.open) guard += ` && Codecs.onlyKeys(node${keys.all.map((k) => ", " + jvString(k)).join("")})`;
        } else if (!strict) {
          continue;
        }
        out.push(`        if (${guard}) {`);
        out.push("            try {");
        out.push(`                return new ${name}(${jnCodec(m.type)}.decode(node, path), ${i});`);
        out.push("            } catch (JsonMismatchException e) {", "                // another member", "            }", "        }");
      }
    }
  }
  if (open) out.push(`        return new ${name}(node, -1);`);
  else out.push(`        throw new JsonMismatchException((path.isEmpty() ? "$" : path) + ${jvString(": the value is none of the members of " + name)});`);
  out.push("    }", "");
  out.push("    @Override", "    public boolean equals(Object o) {");
  out.push(`        return o instanceof ${name} && ((${name}) o).member == member && Objects.deepEquals(((${name}) o).value, value);`, "    }", "");
  out.push("    @Override", "    public int hashCode() {", "        return Arrays.deepHashCode(new Object[] {value, member});", "    }", "");
  out.push("    @Override", "    public String toString() {", "        return Codecs.write(toJson());", "    }");
  out.push("}", "");
  return out.join("\n");
}
