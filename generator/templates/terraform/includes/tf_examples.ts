// The provider's examples in HCL (the provider block, one file per resource with its required
// attributes, an import.sh per managed resource) and the documentation pages made from them.
//
// Texts reach HCL only as quoted strings (tfHCLString: quotes, backslashes and controls escaped,
// "${" and "%{" doubled so that Terraform reads no template) and Markdown only as plain text.

require("includes/tf_provider.ts");

function tfHCLString(text: string): string {
  const s = String(text);
  let out = '"';
  for (let i = 0; i < s.length; i++) {
    const ch = s.charAt(i);
    const c = s.charCodeAt(i);
    const next = s.charAt(i + 1);
    if (ch === '"') out += '\\"';
    else if (ch === "\\") out += "\\\\";
    else if (ch === "\n") out += "\\n";
    else if (ch === "\r") out += "\\r";
    else if (ch === "\t") out += "\\t";
    else if ((ch === "$" || ch === "%") && next === "{") out += ch + ch;
    else if (c < 0x20 || c === 0x7f || c === 0x2028 || c === 0x2029) out += "\\u" + ("0000" + c.toString(16)).slice(-4);
    else out += ch;
  }
  return out + '"';
}

/** An example value of an attribute as an HCL expression. */
function tfExampleValue(a: TfAttr, depth: number): string {
  const k = tfKind(a.type);
  const values = tfEnumValues(a.type);
  switch (k) {
    case "string": return tfHCLString(values.length > 0 ? values[0]! : "example");
    case "int": return values.length > 0 && /^-?[0-9]+$/.test(values[0]!) ? values[0]! : "1";
    case "float": case "number": return values.length > 0 && /^-?[0-9.eE+-]+$/.test(values[0]!) ? values[0]! : "1.5";
    case "bool": return "true";
    case "json": return "jsonencode({})";
    case "object": return tfExampleObject(a.type, depth + 1, false);
    case "list": case "set": {
      const item: TfAttr = { name: "", goName: "", wire: "", field: { Optional: false }, type: a.type.ItemType };
      return "[" + tfExampleValue(item, depth + 1) + "]";
    }
    case "map": {
      const item: TfAttr = { name: "", goName: "", wire: "", field: { Optional: false }, type: a.type.ItemType };
      return "{\n" + "  ".repeat(depth + 1) + "key = " + tfExampleValue(item, depth + 1) + "\n" + "  ".repeat(depth) + "}";
    }
  }
  return '""';
}

/** The attributes a configuration must give: required, not computed. */
function tfRequiredAttrs(t: any, kind: string, root: boolean): TfAttr[] {
  return tfAttributes(t, root).filter((a) => tfRole(a, kind, false).required);
}

/** An object value with its required attributes as an HCL object. */
function tfExampleObject(t: any, depth: number, _root: boolean): string {
  const attrs = depth > 8 ? [] : tfRequiredAttrs(t, "resource", false);
  if (attrs.length === 0) return "{}";
  return "{\n" + tfAligned(attrs.map((a) => [a.name, tfExampleValue(a, depth)]), depth).join("\n") + "\n" + "  ".repeat(depth - 1) + "}";
}

/** The body lines of a block with the required attributes of a schema. */
function tfExampleBody(t: any, kind: string, depth: number): string[] {
  return tfAligned(tfRequiredAttrs(t, kind, true).map((a) => [a.name, tfExampleValue(a, depth)]), depth);
}

/** Attribute lines in the canonical layout: the "=" of adjacent single-line ones in one column. */
function tfAligned(entries: Array<[string, string]>, depth: number): string[] {
  const pad = "  ".repeat(depth);
  const out: string[] = [];
  let i = 0;
  while (i < entries.length) {
    let j = i;
    let width = 0;
    while (j < entries.length && entries[j]![1].indexOf("\n") < 0) {
      width = Math.max(width, entries[j]![0].length);
      j++;
    }
    if (j === i) {
      out.push(pad + entries[i]![0] + " = " + entries[i]![1]);
      i++;
      continue;
    }
    for (let k = i; k < j; k++) out.push(pad + entries[k]![0].padEnd(width) + " = " + entries[k]![1]);
    i = j;
  }
  return out;
}

function tfLocalName(e: TfEntity): string {
  const name = tfAttrBase(String(e.record.Name ?? "example"));
  return /^[a-z][a-z0-9_]*$/.test(name) ? "my_" + name : "example";
}

interface TfExampleFile {
  path: string;
  content: string;
}

/** The example folder and file of a resource. */
function tfExamplePath(e: TfEntity): string {
  const type = String(e.record.TerraformTypeName);
  switch (e.kind) {
    case "resource": return `examples/resources/${type}/resource.tf`;
    case "datasource": return `examples/data-sources/${type}/data-source.tf`;
    case "ephemeral": return `examples/ephemeral-resources/${type}/ephemeral-resource.tf`;
    default: return `examples/actions/${type}/action.tf`;
  }
}

function tfExample(e: TfEntity): string {
  const type = tfHCLString(String(e.record.TerraformTypeName));
  const local = tfHCLString(tfLocalName(e));
  const t = e.record.SchemaTypeDef;
  switch (e.kind) {
    case "resource": return [`resource ${type} ${local} {`, ...tfExampleBody(t, "resource", 1), "}", ""].join("\n");
    case "datasource": return [`data ${type} ${local} {`, ...tfExampleBody(t, "datasource", 1), "}", ""].join("\n");
    case "ephemeral": return [`ephemeral ${type} ${local} {`, ...tfExampleBody(t, "ephemeral", 1), "}", ""].join("\n");
    default: return [`action ${type} ${local} {`, "  config {", ...tfExampleBody(t, "action", 2), "  }", "}", ""].join("\n");
  }
}

/** A shell word for a text: single-quoted, quotes inside written as '"'"'. */
function tfShellWord(text: string): string {
  return "'" + String(text).replace(/'/g, "'\"'\"'") + "'";
}

/** import.sh of a managed resource: the identifier is the import state type's attribute(s). */
function tfImportScript(e: TfEntity): string {
  const c = tfContext(e);
  const t = e.record.ImportStateTypeDef;
  const fields = goList(t ? (t.Fields as HostList<any>) : null).map((f) => (f ? tfAttrFor(c, f) : null)).filter((a) => a !== null) as TfAttr[];
  const value = (a: TfAttr) => {
    const k = tfKind(a.type);
    return k === "int" ? "1" : k === "float" || k === "number" ? "1.5" : k === "bool" ? "true" : "example";
  };
  let id = "example";
  if (fields.length === 1) id = value(fields[0]!);
  else if (fields.length > 1) {
    id = "{" + fields.map((a) => JSON.stringify(a.name) + ": " + (tfKind(a.type) === "string" ? JSON.stringify(value(a)) : value(a))).join(", ") + "}";
  }
  const address = String(e.record.TerraformTypeName) + "." + tfLocalName(e);
  return ["#!/bin/sh", "# The identifier of an existing " + address.split(".")[0] + " to import.", "terraform import " + tfShellWord(address) + " " + tfShellWord(id), ""].join("\n");
}

function tfProviderExample(): string {
  const name = tfTypeName();
  const lines = [
    "terraform {",
    "  required_providers {",
    `    ${name} = {`,
    `      source  = ${tfHCLString(tfRegistryNamespace() + "/" + name)}`,
    `      version = ${tfHCLString(pkVersionText())}`,
    "    }",
    "  }",
    "}",
    "",
    `provider ${tfHCLString(name)} {`,
  ];
  const main = opMainSDK();
  const servers = main ? opServers((main as any).Servers) : [];
  if (servers.length > 0) lines.push(`  server_url = ${tfHCLString(opServerURL(servers[0]!))}`);
  for (const s of tfSettings().slice(1)) lines.push(`  # ${s.name} = var.${s.name} (or the environment variable ${s.env})`);
  lines.push("}", "");
  return lines.join("\n");
}

function pkVersionText(): string {
  return String(gnConfig().Version ?? "0.0.1").replace(/^v/, "") || "0.0.1";
}

// ---- documentation

function tfMarkdownText(text: unknown): string {
  return String(text ?? "").replace(/\r\n?/g, "\n").replace(/\s*\n\s*/g, " ").replace(/[<>]/g, (c) => (c === "<" ? "&lt;" : "&gt;")).trim();
}

function tfDocAttrs(t: any, kind: string, indent: string, depth: number): string[] {
  const out: string[] = [];
  for (const a of tfAttributes(t, depth === 0)) {
    const role = tfRole(a, kind, false);
    const r = role.required ? "Required" : role.optional ? "Optional" : "Read-Only";
    const k = tfKind(a.type);
    const d = tfMarkdownText(tfDescription(a));
    const wo = role.writeOnly ? ", Write-only" : "";
    out.push(`${indent}- \`${a.name}\` (${k}, ${r}${wo})${d !== "" ? " " + d : ""}${role.forceNew ? " Changing it replaces the resource." : ""}`);
    const nested = k === "object" ? a.type : (k === "list" || k === "set" || k === "map") && tfKind(a.type.ItemType) === "object" ? a.type.ItemType : null;
    if (nested && depth < 6) out.push(...tfDocAttrs(nested, kind, indent + "  ", depth + 1));
  }
  return out;
}

function tfDocPath(e: TfEntity): string {
  const type = String(e.record.TerraformTypeName);
  const short = type.startsWith(tfTypeName() + "_") ? type.slice(tfTypeName().length + 1) : type;
  const folder = e.kind === "resource" ? "resources" : e.kind === "datasource" ? "data-sources" : e.kind === "ephemeral" ? "ephemeral-resources" : "actions";
  return `docs/${folder}/${short}.md`;
}

function tfDocPage(e: TfEntity): string {
  const type = String(e.record.TerraformTypeName);
  const label = e.kind === "resource" ? "Resource" : e.kind === "datasource" ? "Data Source" : e.kind === "ephemeral" ? "Ephemeral Resource" : "Action";
  const lines = [`# ${type} (${label})`, ""];
  const d = tfMarkdownText(e.record.SchemaDescription ? e.record.SchemaDescription() : "");
  if (d !== "") lines.push(d, "");
  lines.push("## Example Usage", "", "```terraform", tfExample(e).trimEnd(), "```", "", "## Schema", "");
  lines.push(...tfDocAttrs(e.record.SchemaTypeDef, e.kind, "", 0));
  const server = tfContext(e).server;
  if (server !== null) lines.push(`- \`${server.name}\` (string, Optional) ${tfMarkdownText(server.description)}`);
  lines.push("");
  if (e.kind === "resource") lines.push("## Import", "", "```shell", tfImportScript(e).split("\n").slice(2).join("\n").trimEnd(), "```", "");
  return lines.join("\n");
}

function tfDocIndex(): string {
  const lines = [`# ${tfTypeName()} Provider`, "", "## Example Usage", "", "```terraform", tfProviderExample().trimEnd(), "```", "", "## Schema", ""];
  for (const s of tfSettings()) lines.push(`- \`${s.name}\` (String, Optional${s.sensitive ? ", Sensitive" : ""}) ${tfMarkdownText(s.description)}; environment variable \`${s.env}\``);
  lines.push("");
  return lines.join("\n");
}

