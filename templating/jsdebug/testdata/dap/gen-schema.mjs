// Writes the protocol's JSON Schema (draft 4, one definition per message and type) from the
// TypeScript declarations of the protocol published in @vscode/debugprotocol, which are made
// from that schema: interfaces become object schemas (an interface that extends another is
// allOf the base and its own members), the `// type: 'x';`, `// event: 'x';` and
// `// command: 'x';` markers become one-value enums, unions of string literals become enums
// unless they are open (`| string`), and index signatures become additionalProperties.
//
//   node gen-schema.mjs TYPESCRIPT_MODULE DEBUGPROTOCOL_D_TS > debugAdapterProtocol.json
import fs from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const ts = require(process.argv[2]);
const text = fs.readFileSync(process.argv[3], "utf8");
const file = ts.createSourceFile("debugProtocol.d.ts", text, ts.ScriptTarget.Latest, true);

const decls = new Map();
function collect(node) {
  if (ts.isInterfaceDeclaration(node) || ts.isTypeAliasDeclaration(node)) decls.set(node.name.text, node);
  ts.forEachChild(node, collect);
}
collect(file);

function doc(node) {
  const jsDoc = node.jsDoc && node.jsDoc[0];
  if (!jsDoc || typeof jsDoc.comment !== "string") return undefined;
  return jsDoc.comment.replace(/\r/g, "").split("\n").map((l) => l.trim()).join("\n").trim();
}

function literal(t) {
  if (ts.isLiteralTypeNode(t)) {
    if (ts.isStringLiteral(t.literal)) return { ok: true, value: t.literal.text, kind: "string" };
    if (ts.isNumericLiteral(t.literal)) return { ok: true, value: Number(t.literal.text), kind: "number" };
    if (t.literal.kind === ts.SyntaxKind.TrueKeyword) return { ok: true, value: true, kind: "boolean" };
    if (t.literal.kind === ts.SyntaxKind.FalseKeyword) return { ok: true, value: false, kind: "boolean" };
  }
  return { ok: false };
}

function schemaOf(t) {
  switch (t.kind) {
    case ts.SyntaxKind.StringKeyword: return { type: "string" };
    case ts.SyntaxKind.NumberKeyword: return { type: "number" };
    case ts.SyntaxKind.BooleanKeyword: return { type: "boolean" };
    case ts.SyntaxKind.NullKeyword: return { type: "null" };
    case ts.SyntaxKind.AnyKeyword:
    case ts.SyntaxKind.UnknownKeyword: return {};
    case ts.SyntaxKind.ParenthesizedType: return schemaOf(t.type);
    case ts.SyntaxKind.ArrayType: return { type: "array", items: schemaOf(t.elementType) };
    case ts.SyntaxKind.TypeLiteral: return objectOf(t.members);
    case ts.SyntaxKind.LiteralType: {
      const l = literal(t);
      if (l.kind === "number" && Number.isInteger(l.value)) return { type: "integer", enum: [l.value] };
      if (l.ok) return { type: l.kind, enum: [l.value] };
      if (t.literal.kind === ts.SyntaxKind.NullKeyword) return { type: "null" };
      throw new Error("literal " + t.getText());
    }
    case ts.SyntaxKind.TypeReference: {
      const name = t.typeName.getText();
      if (name === "Array" && t.typeArguments) return { type: "array", items: schemaOf(t.typeArguments[0]) };
      if (!decls.has(name)) throw new Error("unknown type " + name);
      return { $ref: "#/definitions/" + name };
    }
    case ts.SyntaxKind.UnionType: {
      const parts = t.types;
      const lits = parts.map(literal);
      const open = parts.some((p) => p.kind === ts.SyntaxKind.StringKeyword);
      if (parts.every((p, i) => lits[i].ok ? lits[i].kind === "string" : p.kind === ts.SyntaxKind.StringKeyword)) {
        const values = lits.filter((l) => l.ok).map((l) => l.value);
        return open ? { type: "string", _enum: values } : { type: "string", enum: values };
      }
      const simple = parts.map(schemaOf);
      if (simple.every((s) => Object.keys(s).length === 1 && typeof s.type === "string")) {
        return { type: [...new Set(simple.map((s) => s.type))] };
      }
      return { oneOf: simple };
    }
    default:
      throw new Error("type " + ts.SyntaxKind[t.kind] + ": " + t.getText());
  }
}

// The `// name: 'value';` markers among an interface's members.
function markers(node) {
  const out = {};
  for (const m of node.getText().matchAll(/^\s*\/\/\s*(\w+):\s*'([^']*)';/gm)) out[m[1]] = m[2];
  return out;
}

function objectOf(members, extra = {}) {
  const properties = {};
  const required = [];
  let additional;
  for (const [k, v] of Object.entries(extra)) {
    properties[k] = { type: "string", enum: [v] };
    required.push(k);
  }
  for (const m of members) {
    if (ts.isIndexSignatureDeclaration(m)) {
      additional = schemaOf(m.type);
      continue;
    }
    if (!ts.isPropertySignature(m)) continue;
    const name = m.name.getText().replace(/^['"]|['"]$/g, "");
    const s = m.type ? schemaOf(m.type) : {};
    const d = doc(m);
    properties[name] = d && !s.$ref ? { ...s, description: d } : s;
    if (!m.questionToken && !required.includes(name)) required.push(name);
  }
  const out = { type: "object", properties };
  if (required.length) out.required = required;
  if (additional) out.additionalProperties = additional;
  return out;
}

const definitions = {};
for (const [name, node] of decls) {
  let s;
  if (ts.isTypeAliasDeclaration(node)) {
    s = schemaOf(node.type);
  } else {
    const own = objectOf(node.members, markers(node));
    const bases = (node.heritageClauses || []).flatMap((h) => h.types.map((x) => x.expression.getText()));
    s = bases.length ? { allOf: [...bases.map((b) => ({ $ref: "#/definitions/" + b })), own] } : own;
  }
  const d = doc(node);
  if (d) s = { ...s, description: d };
  definitions[name] = s;
}

process.stdout.write(JSON.stringify({
  $schema: "http://json-schema.org/draft-04/schema#",
  title: "Debug Adapter Protocol",
  description: "The Debug Adapter Protocol defines the protocol used between an editor or IDE and a debugger or runtime. " +
    "Made from the declarations of @vscode/debugprotocol " + JSON.parse(fs.readFileSync(new URL("node_modules/@vscode/debugprotocol/package.json", import.meta.url))).version + ".",
  type: "object",
  definitions,
}, null, "\t") + "\n");
