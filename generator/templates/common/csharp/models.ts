// The model files of the SDK: one C# file per named type (class, error, enum, union) in the
// namespace of its bucket (src/<Namespace>/Models/Components/Pet.cs).
//
// Classes carry [JsonProperty] names; a required field must be present when decoded (and not
// null unless it is nullable); an optional field is written only when it was set, so that a
// nullable optional field tells null from absent. Additional properties are kept as JSON
// trees. Closed enums of texts or integers are C# enums read and written by their wire values;
// other enums (open ones keep values the API adds later) are classes of values. Unions are a
// class with a tag and one property per member, and a converter that reads a value by its
// discriminator or, without one, by its shape.

require("csharp/names.ts");

var JP = "global::Newtonsoft.Json.JsonProperty";
var JN = "global::Newtonsoft.Json";

/** The lines every generated C# file starts with (the generated-file header comes before). */
function csFilePrelude(): string {
  // Deprecated models and operations are marked [Obsolete] for the SDK's users; the SDK's own
  // code refers to them without a warning.
  return "#pragma warning disable 612, 618\n\n";
}

/**
 * Writes a generated C# file. The scripts write C# in the formatter's own layout (a test holds
 * every generated file to it), so the file is marked to pass the formatter by: running the
 * formatter over thousands of files that it would leave as they are costs most of a run.
 */
function csWriteSource(path: string, content: string): void {
  renderText(path, "__VANTOREL_NO_FORMAT__\n" + content);
}

interface ModelJob {
  ID: string;
  FileName: string;
  Context: { kind: string };
}

var mdByFileCache: Map<string, TypeDef> | null = null;

function mdTypeOfFile(file: string): TypeDef | undefined {
  if (mdByFileCache === null) {
    mdByFileCache = new Map();
    for (const t of csNames().types) mdByFileCache.set(csFile(t), t);
  }
  return mdByFileCache.get(file);
}

function getModelJobs(): ModelJob[] {
  return csNames().types.map((t) => ({ ID: "model", FileName: csFile(t), Context: { kind: "model" } }));
}

function runModelJob(job: ModelJob): void {
  const t = mdTypeOfFile(String(job.FileName));
  if (t === undefined) throw new Error("no model is written to " + job.FileName);
  const body = mdRenderModel(t);
  csWriteSource(job.FileName, csFilePrelude() + `namespace ${csTypeNamespace(t)}\n{\n${body}}\n`);
}

function mdRenderModel(t: TypeDef): string {
  switch (String(t.Type)) {
    case "enum": return csIsPlainEnum(t) ? mdRenderPlainEnum(t) : mdRenderValueEnum(t);
    case "union": return mdRenderUnion(t);
    case "error": return mdRenderClass(t) + mdRenderException(t);
    default: return mdRenderClass(t);
  }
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

/** A scalar as a C# value of type t; null when the value does not fit the type. */
function mdLiteral(value: any, t: TypeDef | null | undefined): string | null {
  if (t === null || t === undefined || value === null || value === undefined) return null;
  const kind = String(t.Type);
  if (kind === "enum") {
    const e: any = t.Enum;
    const values = csList(e ? (e.Values as HostList<string>) : null).map(String);
    const members: string[] = csDerived(t).members ?? [];
    const i = values.indexOf(String(value));
    if (i < 0 || members[i] === undefined) return null;
    if (!csIsPlainEnum(t) && mdValueEnumLiteral(t, values[i] as string) === null) return null;
    return csFullName(t) + "." + members[i];
  }
  if (csIsNamed(t)) return null;
  if (typeof value === "string" && kind === "string") return csString(value);
  if (typeof value === "boolean" && kind === "boolean") return String(value);
  if (typeof value === "number" && Number.isSafeInteger(value)) {
    if (kind === "integer") return csNumber(value, "L");
    if (kind === "int32" && Math.abs(value) < 2147483648) return csNumber(value, "");
  }
  if (typeof value === "number" && Number.isFinite(value)) {
    if (kind === "number") return csNumber(value, "D");
    if (kind === "float32" && Math.abs(value) < 3.4e38) return csNumber(value, "F");
    if (kind === "decimal" && Math.abs(value) < 7.9e28) return csNumber(value, "M");
  }
  return null;
}

/** A field of a class with its constant or default value. */
interface MdField {
  f: CsField;
  type: string;
  optional: boolean;
  nullable: boolean;
  constant: string | null;
  initial: string | null;
}

function mdFieldsOf(t: TypeDef): MdField[] {
  const out: MdField[] = [];
  const keys = new Set<string>();
  for (const f of csFields(t)) {
    if (f.additional) continue;
    // Two fields of one key (a path and a query parameter both named "id"): the later one is
    // left out of JSON, which could not hold both.
    const dup = keys.has(f.key);
    keys.add(f.key);
    const c = mdFixedValue(f.field.Const);
    const d = mdFixedValue(f.field.Default);
    const constant = c !== undefined ? mdLiteral(c, f.field.Type) : null;
    const initial = constant ?? (d !== undefined ? mdLiteral(d, f.field.Type) : null);
    out.push({
      f, type: csFieldType(f), optional: f.field.Optional === true, nullable: f.field.Nullable === true,
      constant: dup ? null : constant, initial,
    });
    if (dup) (out[out.length - 1] as any).dup = true;
  }
  return out;
}

/** A class (a class or the data of an error) with its JSON attributes. */
function mdRenderClass(t: TypeDef): string {
  const name = csName(t);
  const out: string[] = [];
  out.push(csDoc(t.Comments, "    ") + `    [${JN}.JsonObject(${JN}.MemberSerialization.OptIn)]`);
  out.push(`    public class ${name}`, "    {");
  const members: string[] = [];
  const fields = mdFieldsOf(t);
  for (const x of fields) {
    const doc = csDoc(x.f.field.Comments, "        ");
    const dup = (x as any).dup === true;
    const i = x.f.index;
    const attr = dup ? "" : mdPropertyAttribute(x);
    if (x.optional) {
      const init = x.initial !== null ? " = " + x.initial : "";
      // A constant field is always written, so it needs no record of being set.
      const flag = x.constant !== null ? "" : `        private bool _f${i}Set;\n`;
      const mark = x.constant !== null ? "" : ` _f${i}Set = true;`;
      members.push(
        `        private ${x.type} _f${i}${init};\n${flag}\n` +
        doc + attr +
        `        public ${x.type} ${x.f.name}\n        {\n            get {\n                return _f${i};\n            }\n            set {\n                _f${i} = value;\n${mark !== "" ? `                _f${i}Set = true;\n` : ""}            }\n        }\n\n` +
        `        public bool ShouldSerialize${x.f.name}()\n        {\n            return ${x.constant !== null ? "true" : `_f${i}Set${x.nullable ? "" : ` && _f${i} != null`}`};\n        }\n`);
    } else {
      const init = x.initial !== null ? " = " + x.initial + ";" : "";
      members.push(doc + attr + `        public ${x.type} ${x.f.name} { get; set; }${init}\n`);
    }
  }
  const additional = csFields(t).find((f) => f.additional);
  if (additional) {
    members.push(`        /// <summary>The properties of the object that its type does not declare.</summary>\n` +
      `        [${JN}.JsonExtensionData]\n` +
      `        public global::System.Collections.Generic.IDictionary<string, ${JN}.Linq.JToken> ${additional.name} { get; set; } = new global::System.Collections.Generic.Dictionary<string, ${JN}.Linq.JToken>();\n`);
  }
  const constants = fields.filter((x) => x.constant !== null);
  if (constants.length > 0) {
    const checks = constants.map((x) =>
      `            if (!global::System.Object.Equals(${x.f.name}, ${x.constant}))\n            {\n` +
      `                throw new ${JN}.JsonSerializationException(${csString(`${name}: the field ${x.f.key} must hold its constant value`)});\n            }\n`).join("");
    members.push(`        [global::System.Runtime.Serialization.OnDeserialized]\n` +
      `        internal void CheckConstants(global::System.Runtime.Serialization.StreamingContext context)\n        {\n${checks}        }\n`);
  }
  // The formatter's layout: no blank line before a closing brace.
  if (members.length > 0) out.push(members.join("\n").replace(/\n+$/, ""));
  out.push("    }", "");
  return out.join("\n");
}

/** The [JsonProperty] line of a field: its key and whether decoding requires it. */
function mdPropertyAttribute(x: MdField): string {
  let required = "";
  if (!x.optional) required = `, Required = ${JN}.Required.${x.nullable ? "AllowNull" : "Always"}`;
  return `        [${JP}(${csString(x.f.key)}${required})]\n`;
}

/** The exception a declared error response throws, holding the decoded error. */
function mdRenderException(t: TypeDef): string {
  const name = csName(t);
  const exception: string = csDerived(t).exception ?? name + "Exception";
  const message = csFields(t).find((f) => f.field.ErrorMessage === true && f.field.Type && String(f.field.Type.Type) === "string");
  const text = message ? `payload != null && !string.IsNullOrEmpty(payload.${message.name}) ? payload.${message.name} : ` : "";
  return [
    `    /// <summary>The error ${name} of a response, with the response it came in.</summary>`,
    `    public class ${exception} : global::${csNamespace()}.Models.Errors.SDKException`,
    "    {",
    "        /// <summary>The error as the API described it.</summary>",
    `        public ${csFullName(t)} Payload { get; private set; }`,
    "",
    `        public ${exception}(${csFullName(t)} payload, global::System.Net.Http.HttpResponseMessage response, string body)`,
    `            : base(${text}${csString(name)}, response, body)`,
    "        {",
    "            Payload = payload;",
    "        }",
    "    }",
    "",
  ].join("\n");
}

function mdEnumValues(t: TypeDef): string[] {
  const e: any = t.Enum;
  return csList(e ? (e.Values as HostList<string>) : null).map(String);
}

function mdEnumDescription(t: TypeDef, v: string): string {
  const e: any = t.Enum;
  const descriptions: any = e ? e.Descriptions : null;
  try {
    const text = descriptions ? descriptions[v] : undefined;
    return typeof text === "string" ? text : "";
  } catch (_) {
    return "";
  }
}

/** A closed enum of texts or integers as a C# enum. */
function mdRenderPlainEnum(t: TypeDef): string {
  const name = csName(t);
  const values = mdEnumValues(t);
  const members: string[] = csDerived(t).members ?? [];
  const numeric = csEnumBase(t) === "int";
  const out: string[] = [];
  out.push(csDoc(t.Comments, "    ") + `    [${JN}.JsonConverter(typeof(global::${csNamespace()}.Utils.WireEnumConverter))]`);
  if (numeric) out.push(`    [global::${csNamespace()}.Utils.IntegerEnum]`);
  out.push(`    public enum ${name}${numeric ? " : long" : ""}`, "    {");
  const seen = new Set<string>();
  values.forEach((v, i) => {
    const key = numeric ? String(Number(v)) : v;
    if (numeric && !/^-?(0|[1-9][0-9]{0,17})$/.test(v)) return;
    if (seen.has(key)) return;
    seen.add(key);
    const doc = csDocLines("summary", mdEnumDescription(t, v), "        ");
    const member = members[i] ?? "Value" + i;
    if (numeric) out.push(doc + `        ${member} = ${v},`);
    else out.push(doc + `        [global::System.Runtime.Serialization.EnumMember(Value = ${csString(v)})] ${member},`);
  });
  out.push("    }", "");
  return out.join("\n");
}

/** The C# literal of a value of an enum class's base; null when the value does not fit it. */
function mdValueEnumLiteral(t: TypeDef, v: string): string | null {
  switch (csEnumBase(t)) {
    case "int": return /^-?(0|[1-9][0-9]{0,17})$/.test(v) ? v + "L" : null;
    case "float": return /^-?(0|[1-9][0-9]{0,17})(\.[0-9]{1,17})?([eE][+-]?[0-9]{1,3})?$/.test(v) ? v + "D" : null;
    case "bool": return v === "true" || v === "false" ? v : null;
    default: return csString(v);
  }
}

function mdValueEnumBaseType(t: TypeDef): string {
  switch (csEnumBase(t)) {
    case "int": return "long";
    case "float": return "double";
    case "bool": return "bool";
    default: return "string";
  }
}

/** An open enum (or one of numbers or booleans) as a class of values. */
function mdRenderValueEnum(t: TypeDef): string {
  const name = csName(t);
  const values = mdEnumValues(t);
  const members: string[] = csDerived(t).members ?? [];
  const e: any = t.Enum;
  const open = e ? e.Open === true : false;
  const base = mdValueEnumBaseType(t);
  const out: string[] = [];
  out.push(csDoc(t.Comments, "    ") + `    [${JN}.JsonConverter(typeof(global::${csNamespace()}.Utils.ValueEnumConverter))]`);
  out.push(`    public sealed class ${name} : global::System.IEquatable<${name}>`, "    {");
  const known: string[] = [];
  const seen = new Set<string>();
  values.forEach((v, i) => {
    const literal = mdValueEnumLiteral(t, v);
    if (literal === null) return;
    const key = base === "long" || base === "double" ? String(Number(v)) : v;
    if (seen.has(key)) return;
    seen.add(key);
    const member = members[i] ?? "Value" + i;
    known.push(member);
    out.push(csDocLines("summary", mdEnumDescription(t, v), "        ") + `        public static readonly ${name} ${member} = new ${name}(${literal});`, "");
  });
  out.push(
    "        /// <summary>The value as the API writes it.</summary>",
    `        public ${base} Value { get; private set; }`,
    "",
    `        private ${name}(${base} value)`,
    "        {",
    "            Value = value;",
    "        }",
    "",
    "        /// <summary>Every value the API documents.</summary>",
    `        public static global::System.Collections.Generic.IReadOnlyList<${name}> Values { get; } = new ${name}[] { ${known.join(", ")} };`,
    "",
    open
      ? "        /// <summary>The member of the value; a value the API added later is kept as it is.</summary>"
      : "        /// <summary>The member of the value; a value the API does not document is refused.</summary>",
    `        public static ${name} FromValue(${base} value)`,
    "        {",
    "            foreach (var v in Values)",
    "            {",
    "                if (global::System.Object.Equals(v.Value, value)) return v;",
    "            }",
    open ? `            return new ${name}(value);` : `            throw new global::System.ArgumentException(${csString("invalid value for " + name + ": ")} + value);`,
    "        }",
    "",
    "        /// <summary>Whether the value is one the API documents.</summary>",
    "        public bool IsKnown()",
    "        {",
    "            foreach (var v in Values)",
    "            {",
    "                if (global::System.Object.Equals(v.Value, Value)) return true;",
    "            }",
    "            return false;",
    "        }",
    "",
    `        public bool Equals(${name} other)`,
    "        {",
    "            return !global::System.Object.ReferenceEquals(other, null) && global::System.Object.Equals(Value, other.Value);",
    "        }",
    "",
    "        public override bool Equals(object obj)",
    "        {",
    `            return Equals(obj as ${name});`,
    "        }",
    "",
    "        public override int GetHashCode()",
    "        {",
    "            return Value == null ? 0 : Value.GetHashCode();",
    "        }",
    "",
    "        public override string ToString()",
    "        {",
    `            return ${base === "string" ? "Value ?? \"\"" : "global::System.Convert.ToString(Value, global::System.Globalization.CultureInfo.InvariantCulture)"};`,
    "        }",
    "",
    `        public static bool operator ==(${name} a, ${name} b)`,
    "        {",
    "            return global::System.Object.ReferenceEquals(a, null) ? global::System.Object.ReferenceEquals(b, null) : a.Equals(b);",
    "        }",
    "",
    `        public static bool operator !=(${name} a, ${name} b)`,
    "        {",
    "            return !(a == b);",
    "        }",
    "    }",
    "",
  );
  return out.join("\n");
}

/** A union: the member it holds, its tag, and its converter. */
function mdRenderUnion(t: TypeDef): string {
  const name = csName(t);
  const full = csFullName(t);
  const d = csDerived(t);
  const members = csUnionMembers(t);
  const open = t.IsUnionOpen === true;
  const disc: any = t.Discriminator;
  const property = disc ? String(disc.TypePropertyName ?? "") : "";
  const discriminated = property !== "" && members.length > 0 && members.every((m) => m.tag !== "");
  const out: string[] = [];
  out.push(csDoc(t.Comments, "    ") + `    [${JN}.JsonConverter(typeof(${full}.Converter))]`);
  out.push(`    public class ${name}`, "    {");
  out.push("        /// <summary>Which member the value holds.</summary>", "        public enum MemberType", "        {");
  members.forEach((_, i) => out.push(`            ${d.fields[i]},`));
  if (open) out.push("            Unknown,");
  out.push("        }", "");
  out.push("        /// <summary>Which member the value holds.</summary>", "        public MemberType Type { get; private set; }", "");
  members.forEach((m, i) => {
    out.push(`        public ${csNullableTypeExpr(m.type)} ${d.fields[i]} { get; private set; }`, "");
  });
  if (open) {
    out.push("        /// <summary>A value of a member the API added after this SDK was generated.</summary>");
    out.push(`        public ${JN}.Linq.JToken Unknown { get; private set; }`, "");
  }
  members.forEach((m, i) => {
    out.push(`        public static ${full} ${d.creators[i]}(${csTypeExpr(m.type)} value)`, "        {");
    out.push(`            return new ${full} { ${d.fields[i]} = value, Type = MemberType.${d.fields[i]} };`, "        }", "");
  });
  out.push(`        /// <summary>Reads the member a value is${discriminated ? " by its discriminator" : " by its shape"} and writes the member a union holds.</summary>`);
  out.push(`        public sealed class Converter : ${JN}.JsonConverter`, "        {");
  out.push("            public override bool CanConvert(global::System.Type objectType)", "            {", `                return objectType == typeof(${full});`, "            }", "");
  out.push(`            public override object ReadJson(${JN}.JsonReader reader, global::System.Type objectType, object existingValue, ${JN}.JsonSerializer serializer)`, "            {");
  out.push(`                var token = ${JN}.Linq.JToken.Load(reader);`);
  out.push(`                if (token.Type == ${JN}.Linq.JTokenType.Null) return null;`);
  if (discriminated) {
    out.push(`                var tag = global::${csNamespace()}.Utils.JsonHelper.Discriminator(token, ${csString(property)});`);
    out.push("                switch (tag)", "                {");
    members.forEach((m, i) => {
      out.push(`                    case ${csString(m.tag)}:`);
      out.push(`                        return ${d.creators[i]}((${csTypeExpr(m.type)})token.ToObject(typeof(${csTypeExpr(m.type)}), serializer));`);
    });
    out.push("                }");
  } else {
    let ordered = members.map((m, i) => ({ m, i }));
    try {
      const sorted = csList(sortTypeDefRequiredFieldsDescending(members.map((m) => m.type)));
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
    out.push("                object value;");
    for (const strict of [true, false]) {
      for (const { m, i } of ordered) {
        const ty = csTypeExpr(m.type);
        out.push(`                if (global::${csNamespace()}.Utils.JsonHelper.TryDecode(token, typeof(${ty}), serializer, ${strict}, out value)) return ${d.creators[i]}((${ty})value);`);
      }
    }
  }
  if (open) out.push(`                return new ${full} { Unknown = token, Type = MemberType.Unknown };`);
  else out.push(`                throw new ${JN}.JsonSerializationException(${csString("the value is none of the members of " + name)});`);
  out.push("            }", "");
  out.push(`            public override void WriteJson(${JN}.JsonWriter writer, object value, ${JN}.JsonSerializer serializer)`, "            {");
  out.push(`                var u = (${full})value;`);
  out.push("                switch (u.Type)", "                {");
  members.forEach((m, i) => {
    out.push(`                    case MemberType.${d.fields[i]}:`, `                        serializer.Serialize(writer, u.${d.fields[i]});`, "                        return;");
  });
  if (open) out.push("                    case MemberType.Unknown:", "                        if (u.Unknown != null) u.Unknown.WriteTo(writer);", "                        else writer.WriteNull();", "                        return;");
  out.push("                }", "                writer.WriteNull();", "            }", "        }", "    }", "");
  return out.join("\n");
}
