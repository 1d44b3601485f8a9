// The README (installation, a first call, the SDK's options and errors, the operations) and
// USAGE.md (one example per operation). The examples build each request with its required
// fields; nothing is random, so every generation writes the same text.

require("includes/names.ts");
require("includes/operations.ts");

function docJobs(): TargetJob[] {
  return [
    { ID: "readme", FileName: "README.md", Context: { kind: "readme" } },
    { ID: "usage", FileName: "USAGE.md", Context: { kind: "usage" } },
  ];
}

function docRunJob(job: TargetJob): void {
  if (job.Context.kind === "readme") writeFile(job.FileName, docReadme());
  else writeFile(job.FileName, docUsage());
}

/** A Java expression of an example value of t (required fields only, bounded depth). */
function docExample(t: TypeDef | null | undefined, name: string, depth: number, imports: Set<string>): string {
  if (!t) return jvString(name);
  if (jnIsNamed(t)) imports.add(jnQualified(t));
  switch (String(t.Type)) {
    case "string": return jvString(name === "" ? "value" : name);
    case "integer": return "1L";
    case "int32": return "1";
    case "number": return "1.0d";
    case "float32": return "1.0f";
    case "boolean": return "true";
    case "decimal": imports.add("java.math.BigDecimal"); return "new BigDecimal(\"1\")";
    case "bigint": imports.add("java.math.BigInteger"); return "BigInteger.ONE";
    case "date": imports.add("java.time.LocalDate"); return "LocalDate.parse(\"2024-01-01\")";
    case "date-time": imports.add("java.time.OffsetDateTime"); return "OffsetDateTime.parse(\"2024-01-01T00:00:00Z\")";
    case "bytes": return "new byte[0]";
    case "map": imports.add("java.util.Map"); return "Map.of()";
    case "array": case "set": imports.add("java.util.List"); return "List.of()";
    case "request-stream": imports.add("java.io.ByteArrayInputStream"); return "new ByteArrayInputStream(new byte[0])";
    case "enum": {
      const members = mdMemberNamesFor(t);
      const e: any = t.Enum;
      if (members.length > 0) return jnName(t) + "." + members[0];
      return e && e.Open === true ? jnName(t) + ".of(" + jvString("value") + ")" : "null";
    }
    case "union": {
      const members = mdUnionMembers(t);
      if (members.length === 0 || depth > 3) return "null";
      const m = members[0] as { type: TypeDef; tag: string };
      return `${jnName(t)}.of${mdMemberLabel(m.type)}(${docExample(m.type, name, depth + 1, imports)})`;
    }
    case "class": case "error": {
      if (depth > 3) return "null";
      let expr = jnName(t) + ".builder()";
      for (const f of jnFields(t)) {
        if (f.additional || f.optional || f.nullable) continue;
        expr += `\n${"    ".repeat(depth + 3)}.${f.name}(${docExample(f.field.Type, f.key, depth + 1, imports)})`;
      }
      return expr + `\n${"    ".repeat(depth + 3)}.build()`;
    }
    default: return jvString("value");
  }
}

function mdMemberNamesFor(t: TypeDef): string[] {
  return mdEnumMembers(t).map((m) => m.name);
}

/** The example of one operation: a whole class that calls it. */
function docOperationExample(c: OpClass, m: OpMethod, chain: string): string {
  const imports = new Set<string>([jnPackage() + "." + opSDKName(), opResponsePackage() + "." + m.response]);
  const shape = opRequestShape(m.op);
  const args: string[] = [];
  if (shape) args.push(docExample(shape.type, "request", 0, imports));
  const opSecurity: any = m.op.Security;
  if (opSecurity && opSecurity.Type && jnIsNamed(opSecurity.Type) && !(m.op.GlobalSecurity && opSecurity.Type === m.op.GlobalSecurity.Type)) {
    args.push(docExample(opSecurity.Type, "security", 0, imports));
  }
  const lines = Array.from(imports).sort().map((i) => `import ${i};`);
  lines.push("", "public class Application {", "    public static void main(String[] args) throws Exception {");
  lines.push(`        ${opSDKName()} sdk = ${opSDKName()}.builder().build();`, "");
  lines.push(`        ${m.response} res = sdk${chain}.${m.method}(${args.join(", ")});`);
  lines.push("        System.out.println(res.statusCode());", "    }", "}");
  return lines.join("\n");
}

/** Every operation with the chain of group accessors that reaches it. */
function docOperations(): Array<{ c: OpClass; m: OpMethod; chain: string }> {
  const out: Array<{ c: OpClass; m: OpMethod; chain: string }> = [];
  const walk = (c: OpClass, chain: string) => {
    for (const m of c.ops) out.push({ c, m, chain });
    for (const k of c.children) walk(k, chain + "." + k.accessor + "()");
  };
  const root = opClasses();
  if (root !== null) walk(root, "");
  return out;
}

/** A text of the document for Markdown. */
function docText(text: unknown): string {
  return String(text ?? "").replace(/[<>&]/g, (c) => (c === "<" ? "&lt;" : c === ">" ? "&gt;" : "&amp;")).replace(/\s*\n\s*/g, " ").trim();
}

function docUsage(): string {
  const out: string[] = ["# Usage", ""];
  for (const { c, m, chain } of docOperations()) {
    out.push(`## ${c.name}.${m.method}`, "", "```java", docOperationExample(c, m, chain), "```", "");
  }
  return out.join("\n");
}

function docReadme(): string {
  const main: any = opMainSDK();
  const title = docText(jnText("SDKName", "SDK"));
  const group = pkGroupID();
  const artifact = pkArtifactID();
  const version = pkVersion();
  const out: string[] = [`# ${title}`, ""];
  const about = main && main.Comments ? docText(main.Comments.Description || main.Comments.Summary || "") : "";
  if (about !== "") out.push(about, "");
  out.push("## Installation", "", "Gradle:", "", "```groovy", `implementation '${group}:${artifact}:${version}'`, "```", "");
  out.push("Maven:", "", "```xml", "<dependency>", `    <groupId>${group}</groupId>`, `    <artifactId>${artifact}</artifactId>`,
    `    <version>${version}</version>`, "</dependency>", "```", "");
  out.push("The library needs Java 11 or later and Jackson databind 2.14 or later. `./gradlew build` builds it with the Gradle on your PATH.", "");
  const ops = docOperations();
  if (ops.length > 0) {
    const first = ops[0] as { c: OpClass; m: OpMethod; chain: string };
    out.push("## SDK Example Usage", "", "```java", docOperationExample(first.c, first.m, first.chain), "```", "");
  }
  out.push("## Configuration", "",
    `\`${opSDKName()}.builder()\` takes the server (\`serverURL\`, \`serverIndex\`, \`server\` and the server variables), ` +
    "the HTTP client (`client`), a timeout (`timeout`), a retry policy (`retryConfig`) and the credentials (`security`). " +
    "Every method also takes `RequestOptions` for one call.", "");
  out.push("## Error Handling", "",
    "A response that the operation declares as an error is thrown as its typed exception; any other failure response is an " +
    "`SDKError` with the status, the headers and the body.", "");
  out.push("## Pagination", "", "The response of a paged operation has `next()` and `pages()`, an `Iterable` of every page.", "");
  if (ops.length > 0) {
    out.push("## Available Resources and Operations", "");
    for (const { c, m } of ops) {
      const summary = m.op.Comments ? docText(m.op.Comments.Summary || m.op.Comments.Description || "") : "";
      out.push(`* \`${c.name}.${m.method}\`${summary !== "" ? " - " + summary : ""}`);
    }
    out.push("");
  }
  return out.join("\n");
}
