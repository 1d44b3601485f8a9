// The command-line program around the Go SDK (common/go): go.mod, cmd/<name>/main.go with the
// global flags and the SDK's construction, and one file per group of operations with one
// command per operation. Each command is a table (internal/cli.Operation) and a call: the flags
// and the body make the JSON form of the request, which decodes into the SDK's request type,
// so that every parameter type the SDK reads (enums, dates, unions, nullables) is read here
// the same way.
//
// Outside input reaches code only escaped: command and flag names through the sanitiser and
// kebab casing (never one of the built-in flags), identifiers through the Go casing, help
// texts as Go string literals (`goString`) and comments through `goComment`. The example
// command lines come from usage/command_line.ts, which the entry scripts load.

require("go/names.ts");
require("go/operations.ts");
require("usage/usage.ts");
require("usage/language.ts");

/** The flags every command has, which no parameter or credential may take. */
var cliBuiltinFlags: string[] = ["help", "output", "server-url", "server-index", "server", "server-variable", "timeout", "body", "all", "out", "version"];

/** The command names cobra keeps for itself. */
var cliBuiltinCommands: string[] = ["help", "completion", "__complete", "__completeNoDesc"];

/** The command's name: the configured one, else the module path's last element in kebab case. */
function cliBinaryName(): string {
  const configured = gnText("BinaryName", "");
  if (/^[a-z][a-z0-9-]{0,63}$/.test(configured)) return configured;
  const parts = gnModule().split("/");
  let last = parts[parts.length - 1] ?? "";
  if (/^v[0-9]+$/.test(last) && parts.length > 1) last = parts[parts.length - 2] ?? "";
  let name = last.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "");
  if (name === "") name = "cli";
  if (/^[0-9]/.test(name)) name = "cli-" + name;
  return name.slice(0, 64).replace(/-+$/, "");
}

/** The prefix of the program's environment variables (ACME for acme-cli's ACME_CLI). */
function cliEnvPrefix(): string {
  return cliBinaryName().toUpperCase().replace(/-/g, "_");
}

/** The folder of the main package. */
function cliMainFolder(): string {
  return "cmd/" + cliBinaryName();
}

var cliKebabCache: Map<string, string> = new Map();

/** A command or flag name from a name of the document: lower-case letters, digits and dashes. */
function cliKebab(name: string, fallback: string): string {
  const key = String(name) + "\u0000" + fallback;
  let out = cliKebabCache.get(key);
  if (out !== undefined) return out;
  out = String(caser().ToKebab(sanitizeName(String(name)))).toLowerCase().replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
  if (out === "") out = fallback;
  cliKebabCache.set(key, out);
  return out;
}

/** A unique kebab name: `name`, else `name-2`, `name-3`, ... */
function cliUniqueName(name: string, taken: Set<string>): string {
  let out = name;
  for (let i = 2; taken.has(out); i++) out = name + "-" + i;
  taken.add(out);
  return out;
}

/** One line of help: the text's first paragraph with its line breaks made plain. */
function cliLine(text: unknown): string {
  const s = String(text ?? "").replace(/\r\n?/g, "\n").trim();
  const first = s.split(/\n\s*\n/)[0] ?? "";
  return first.replace(/\s+/g, " ").trim();
}

/** A command's one-line summary: the first line of the text, its first sentence when long. */
function cliShort(text: unknown): string {
  const line = (String(text ?? "").replace(/\r\n?/g, "\n").trim().split("\n")[0] ?? "").replace(/\s+/g, " ").trim();
  if (line.length <= 100) return line;
  const stop = line.indexOf(". ");
  return stop > 0 && stop < 160 ? line.slice(0, stop + 1) : line;
}

/** A text without surrounding blanks and with plain line breaks. */
function cliText(text: unknown): string {
  return String(text ?? "").replace(/\r\n?/g, "\n").trim();
}

// ---- credentials

/** A flag of the security settings, with where it goes in one security type. */
interface CliCredential {
  flag: string;
  path: string[];
  help: string;
  scheme: string; // the scheme's key
  part: string;   // the key inside the scheme ("" for a scheme of one value)
  kind: string;
}

var cliCredentialFlagsCache: Map<string, string> | null = null;

/** The credential leaves of a security type, before their flags are named. */
function cliCredentialLeaves(t: any): CliCredential[] {
  const out: CliCredential[] = [];
  if (!t || !t.Fields) return out;
  const leaves = (x: GnField, prefix: string[]) => {
    const a = opSecurityAnnotation(x.field);
    const kind = a ? String(a.SecType || "") + (a.SubType ? ":" + String(a.SubType) : "") : "";
    const inner: any = x.field.Type;
    if (inner && inner.Fields && goList(inner.Fields).length > 0) {
      for (const y of gnFields(inner)) {
        const k = y.field.Type ? String(y.field.Type.Type) : "string";
        if (k !== "string") continue;
        out.push({ flag: "", path: prefix.concat([x.key, y.key]), help: cliCredentialHelp(kind, x.key, y.key), scheme: x.key, part: y.key, kind });
      }
      return;
    }
    out.push({ flag: "", path: prefix.concat([x.key]), help: cliCredentialHelp(kind, x.key, ""), scheme: x.key, part: "", kind });
  };
  for (const x of gnFields(t)) {
    const a = opSecurityAnnotation(x.field);
    const inner: any = x.field.Type;
    if (a && a.Option === true && inner && inner.Fields) {
      for (const y of gnFields(inner)) if (opSecurityAnnotation(y.field) !== null) leaves(y, [x.key]);
    } else if (a) {
      leaves(x, []);
    }
  }
  return out;
}

/** What a credential is, for its flag's help ("the API key of scheme api_key"). */
function cliCredentialHelp(kind: string, scheme: string, part: string): string {
  const what: Record<string, string> = {
    "apiKey:header": "the API key", "apiKey:query": "the API key", "apiKey:cookie": "the API key",
    "http:bearer": "the bearer token", "http:basic": "the HTTP basic credentials", oauth2: "the OAuth2 access token",
    "oauth2:client_credentials": "the OAuth2 client credentials", openIdConnect: "the OpenID Connect access token",
  };
  const base = what[kind] ?? "the credential";
  const piece = part !== "" ? base.replace(/credentials$/, "") .trim() + " " + part : base;
  return piece + " of scheme " + scheme;
}

/** The name a credential's flag has when no other takes it. */
function cliCredentialBaseName(c: CliCredential): string {
  if (c.part !== "") return cliKebab(c.part, "value");
  if (c.kind.startsWith("apiKey")) return "api-key";
  if (c.kind === "http:bearer") return "bearer-token";
  if (c.kind.startsWith("oauth2") || c.kind.startsWith("openIdConnect")) return "access-token";
  return cliKebab(c.scheme, "credential");
}

/** The security types of the program: the global one, then each operation's own. */
function cliSecurityTypes(): any[] {
  const out: any[] = [];
  const main: any = opMainSDK();
  if (main && main.Security && main.Security.Type) out.push(main.Security.Type);
  for (const node of opAllStructs()) {
    for (const m of node.ops) {
      const s: any = m.op.Security;
      if (s && s.Type && out.indexOf(s.Type) < 0) out.push(s.Type);
    }
  }
  return out;
}

/** The flag of every credential, by "<scheme>\0<part>": one name per credential, a second
 *  scheme of the same kind named after its scheme. */
function cliCredentialFlags(): Map<string, string> {
  if (cliCredentialFlagsCache !== null) return cliCredentialFlagsCache;
  const all: CliCredential[] = [];
  for (const t of cliSecurityTypes()) all.push(...cliCredentialLeaves(t));
  const byBase = new Map<string, Set<string>>();
  for (const c of all) {
    const base = cliCredentialBaseName(c);
    let s = byBase.get(base);
    if (s === undefined) {
      s = new Set();
      byBase.set(base, s);
    }
    s.add(c.scheme + "\u0000" + c.part);
  }
  const taken = new Set<string>(cliBuiltinFlags);
  const out = new Map<string, string>();
  for (const c of all) {
    const key = c.scheme + "\u0000" + c.part;
    if (out.has(key)) continue;
    let name = cliCredentialBaseName(c);
    if ((byBase.get(name) as Set<string>).size > 1) {
      name = cliKebab(c.scheme, "credential") + (c.part !== "" ? "-" + cliKebab(c.part, "value") : "");
    }
    out.set(key, cliUniqueName(name, taken));
  }
  cliCredentialFlagsCache = out;
  return out;
}

/** The credentials of one security type with their flags. */
function cliCredentials(t: any): CliCredential[] {
  const flags = cliCredentialFlags();
  return cliCredentialLeaves(t).map((c) => Object.assign({}, c, { flag: flags.get(c.scheme + "\u0000" + c.part) ?? "credential" }));
}

function cliCredentialList(t: any, indent: string): string {
  const items = cliCredentials(t).map((c) =>
    `${indent}\t{Flag: ${goString(c.flag)}, Path: []string{${c.path.map(goString).join(", ")}}, Help: ${goString(c.help.trim())}},`);
  return items.length === 0 ? "nil" : "[]cli.Credential{\n" + items.join("\n") + "\n" + indent + "}";
}

// ---- globals

var cliGlobalFlagsCache: Map<string, string> | null = null;

/** The flag of each global parameter, by its SDK option. */
function cliGlobalFlags(): Map<string, string> {
  if (cliGlobalFlagsCache !== null) return cliGlobalFlagsCache;
  const taken = new Set<string>(cliBuiltinFlags);
  for (const f of cliCredentialFlags().values()) taken.add(f);
  const out = new Map<string, string>();
  for (const g of opGlobals()) out.set(g.option, cliUniqueName(cliKebab(g.name, "global"), taken));
  cliGlobalFlagsCache = out;
  return out;
}

// ---- commands

/** A command of one operation. */
interface CliCommand {
  op: any;
  method: string;
  name: string;
  func: string;
}

/** A group of commands: one struct of the SDK. */
interface CliGroup {
  node: OpStruct;
  name: string;   // the command's name ("" for the root)
  file: string;   // the file in the main package, or in its folder
  folder: string; // the folder of its package: "" for the main package, else a top-level group's
  func: string;   // the function that adds it
  access: string; // the struct's path from the SDK ("Pets.Dogs")
  top: OpStruct | null; // in a split SDK, the top-level group it belongs to (its package's SDK struct)
  commands: CliCommand[];
  children: CliGroup[];
}

var cliGroupsCache: CliGroup | null = null;

function cliGroups(): CliGroup | null {
  if (cliGroupsCache !== null) return cliGroupsCache;
  const root = opStructs();
  if (root === null) return null;
  const funcs = new Set<string>(["main", "run", "newSDK", "groupSDK", "init"]);
  const files = new Set<string>(["main", "commands"]);
  const visit = (node: OpStruct, name: string, access: string, file: string, folder: string, top: OpStruct | null): CliGroup => {
    const label = access === "" ? "" : access.replace(/\./g, "");
    // The commands of a split SDK's top-level group are a package of their own, added by an
    // exported function.
    const own = folder !== "" && access.indexOf(".") < 0;
    const func = goUnique((own ? "Add" : "add") + label + "Commands", funcs);
    const g: CliGroup = { node, name, file, folder, func, access, top, commands: [], children: [] };
    const names = new Set<string>(cliBuiltinCommands);
    node.children.forEach((child, i) => {
      const childName = cliUniqueName(cliKebab(child.field, "group"), names);
      const childFile = goUnique(sanitizeFileName(child.name), files) + ".go";
      const childFolder = access === "" && gnSplit() ? "internal/commands/" + (gnGroups()[i] as GnGroup).pkg : folder;
      const childTop = access === "" && gnSplit() ? child : top;
      g.children.push(visit(child, childName, access === "" ? child.field : access + "." + child.field, childFile, childFolder, childTop));
    });
    for (const m of node.ops) {
      const cmd = cliUniqueName(cliKebab(m.method, "call"), names);
      g.commands.push({ op: m.op, method: m.method, name: cmd, func: goUnique("new" + label + m.method + "Command", funcs) });
    }
    return g;
  };
  cliGroupsCache = visit(root, "", "", "commands.go", "", null);
  return cliGroupsCache;
}

function cliAllGroups(): CliGroup[] {
  const out: CliGroup[] = [];
  const walk = (g: CliGroup | null) => {
    if (g === null) return;
    out.push(g);
    for (const c of g.children) walk(c);
  };
  walk(cliGroups());
  return out;
}

/** The command path of an operation ("pets find-pets"), or "" when it has no command. */
function cliCommandPath(op: any): string {
  const walk = (g: CliGroup, prefix: string[]): string => {
    for (const c of g.commands) if (c.op === op || String(c.op.GetID()) === String(op.GetID())) return prefix.concat([c.name]).join(" ");
    for (const child of g.children) {
      const found = walk(child, prefix.concat([child.name]));
      if (found !== "") return found;
    }
    return "";
  };
  const root = cliGroups();
  return root === null ? "" : walk(root, []);
}

/** A parameter's flag, from the request field that holds it. */
interface CliFlag {
  flag: string;
  path: string[];
  kind: string;
  array: boolean;
  enumValues: string[];
  required: boolean;
  help: string;
  field: GnField;
  where: string;
  wire: string;
}

/** The flag kind of a value type, and whether it is a list of such values. */
function cliKindOf(t: any): { kind: string; array: boolean; enumValues: string[] } {
  const scalar = (x: any): { kind: string; enumValues: string[] } | null => {
    if (!x) return null;
    const k = String(x.Type);
    if (k === "enum") {
      const e: any = x.Enum;
      const values = goList(e ? (e.Values as HostList<string>) : null).map(String);
      const base = mdEnumBase(x);
      const kind = base === "int" ? "KindInt" : base === "float" ? "KindNumber" : base === "bool" ? "KindBool" : "KindString";
      return { kind, enumValues: e && e.Open === true ? [] : values };
    }
    switch (k) {
      case "string": case "date": case "date-time": return { kind: "KindString", enumValues: [] };
      case "integer": case "int32": return { kind: "KindInt", enumValues: [] };
      case "number": case "float32": return { kind: "KindNumber", enumValues: [] };
      case "boolean": return { kind: "KindBool", enumValues: [] };
      case "decimal": case "bigint": return { kind: "KindRaw", enumValues: [] };
    }
    return null;
  };
  const s = scalar(t);
  if (s !== null) return { kind: s.kind, array: false, enumValues: s.enumValues };
  if (t && (String(t.Type) === "array" || String(t.Type) === "set")) {
    const item = scalar(t.ItemType);
    if (item !== null) return { kind: item.kind, array: true, enumValues: item.enumValues };
  }
  return { kind: "KindJSON", array: false, enumValues: [] };
}

/** The help of a field: its description (else summary) on one line. */
function cliFieldHelp(f: any): string {
  const c: any = f && f.Comments ? f.Comments : null;
  if (!c) return "";
  const text = cliLine(c.Description) || cliLine(c.Summary);
  return c.Deprecated === true ? ("(deprecated) " + text).trim() : text;
}

/** How an operation's command reads its request. */
interface CliRequest {
  shape: { type: any; bodyOnly: boolean; optional: boolean } | null;
  flags: CliFlag[];
  body: { path: string[] | null; required: boolean; raw: string; field: GnField | null; help: string } | null;
}

function cliRequest(op: any): CliRequest {
  const shape = opRequestShape(op);
  const out: CliRequest = { shape, flags: [], body: null };
  if (shape === null) return out;
  const request: any = op.BaseOperation.Request;
  const bodyField: any = request ? request.RequestBody : null;
  const rawKind = (t: any): string => {
    const k = t ? String(t.Type) : "";
    return k === "request-stream" ? "stream" : k === "bytes" ? "bytes" : "";
  };
  const bodyHelp = bodyField ? cliFieldHelp(bodyField) : "";
  if (shape.bodyOnly) {
    out.body = { path: null, required: !shape.optional, raw: rawKind(shape.type), field: null, help: bodyHelp };
    return out;
  }
  const taken = new Set<string>(cliBuiltinFlags);
  for (const f of cliCredentialFlags().values()) taken.add(f);
  const globals = new Map<string, string>();
  for (const g of opGlobals()) globals.set(g.paramType + "\u0000" + g.name, cliGlobalFlags().get(g.option) ?? "");
  const keys = new Set<string>();
  for (const x of gnFields(shape.type)) {
    const a = opParamAnnotation(x.field);
    const duplicate = keys.has(x.key);
    keys.add(x.key);
    if (a === null) {
      if (bodyField && out.body === null) {
        out.body = { path: [x.key], required: !shape.optional && x.field.Optional !== true, raw: rawKind(x.field.Type), field: x, help: bodyHelp };
      }
      continue;
    }
    const where = opParamWhere(String(a.ParamType));
    // A field left out of JSON (a second parameter of the same name) cannot be set through it.
    if (where === "" || duplicate || x.additional) continue;
    const wire = String(a.Name || x.key);
    let flag = cliKebab(wire, "param");
    const global = a.HasGlobal === true ? globals.get(String(a.ParamType) + "\u0000" + String(x.field.Name)) : undefined;
    if (global !== undefined && global !== "") flag = global;
    else if (taken.has(flag)) flag = cliUniqueName(flag + "-" + where, taken);
    else taken.add(flag);
    const k = cliKindOf(x.field.Type);
    out.flags.push({
      flag, path: [x.key], kind: k.kind, array: k.array, enumValues: k.enumValues,
      required: !shape.optional && x.field.Optional !== true && x.field.Nullable !== true && global === undefined,
      help: cliFieldHelp(x.field), field: x, where, wire,
    });
  }
  return out;
}

// ---- rendering

function cliGoSlice(values: string[]): string {
  return "[]string{" + values.map(goString).join(", ") + "}";
}

function cliRenderCommand(g: CliGroup, c: CliCommand, imports: GoImports): string {
  const op = c.op;
  const comments: any = op.Comments || {};
  const req = cliRequest(op);
  const lines: string[] = [];
  const fields: string[] = [`\t\tUse: ${goString(c.name)},`];
  const short = cliShort(comments.Summary) || cliShort(comments.Description) || String(op.Method || "").toUpperCase() + " " + String(op.Path || "");
  fields.push(`\t\tShort: ${goString(short)},`);
  const long = [cliText(comments.Summary), cliText(comments.Description)].filter((t, i, all) => t !== "" && all.indexOf(t) === i).join("\n\n");
  if (long !== "" && long !== short) fields.push(`\t\tLong: ${goString(long)},`);
  const path = (g.name === "" ? [] : cliGroupPath(g)).concat([c.name]).join(" ");
  fields.push(`\t\tExample: ${goString("  " + cliExample(op, path))},`);
  if (comments.Deprecated === true) {
    const message = cliLine(comments.DeprecationMessage) || "this operation will be removed in a future release";
    fields.push(`\t\tDeprecated: ${goString(message)},`);
  }
  if (req.flags.length > 0) {
    fields.push("\t\tParams: []cli.Param{");
    for (const f of req.flags) {
      const parts = [`Flag: ${goString(f.flag)}`, `Path: ${cliGoSlice(f.path)}`, `Kind: cli.${f.kind}`];
      if (f.array) parts.push("Array: true");
      if (f.enumValues.length > 0) parts.push(`Enum: ${cliGoSlice(f.enumValues)}`);
      if (f.required) parts.push("Required: true");
      if (f.help !== "") parts.push(`Help: ${goString(f.help)}`);
      fields.push(`\t\t\t{${parts.join(", ")}},`);
    }
    fields.push("\t\t},");
  }
  if (req.body !== null) {
    const parts = [`Path: ${req.body.path === null ? "nil" : cliGoSlice(req.body.path)}`];
    if (req.body.required) parts.push("Required: true");
    if (req.body.raw !== "") parts.push("Raw: true");
    if (req.body.help !== "") parts.push(`Help: ${goString(req.body.help)}`);
    fields.push(`\t\tBody: &cli.Body{${parts.join(", ")}},`);
  }
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  const paged = opPaging(pg, req.shape, new Map(req.flags.map((f) => [f.wire, f.field] as [string, GnField])), opContents(op.BaseOperation.Response, goImports())) !== null;
  if (paged) fields.push("\t\tPaged: true,");
  const context = imports.use("context");
  lines.push(`func ${c.func}(app *cli.App${cliSDKParam(g, imports)}) *cobra.Command {`);
  lines.push("\treturn app.Command(&cli.Operation{");
  lines.push(...fields);
  lines.push(`\t}, func(ctx ${context}.Context, in *cli.Input) (any, error) {`);
  lines.push("\t\tcliSDK, err := newSDK(app)");
  lines.push("\t\tif err != nil {", "\t\t\treturn nil, err", "\t\t}");
  const args: string[] = ["ctx"];
  if (req.shape !== null) {
    const type = gnTypeExpr(req.shape.type, imports, cliMainFolder());
    const raw = req.body !== null ? req.body.raw : "";
    if (req.shape.bodyOnly && raw === "stream") {
      args.push("in.Reader()");
    } else if (req.shape.bodyOnly && raw === "bytes") {
      args.push("in.Bytes()");
    } else if (req.shape.bodyOnly && req.shape.optional && !gnHasNil(req.shape.type)) {
      lines.push(`\t\tvar cliReq *${type}`);
      lines.push("\t\tif in.HasBody() {", `\t\t\tcliReq = new(${type})`, "\t\t\tif err := in.Decode(cliReq); err != nil {", "\t\t\t\treturn nil, err", "\t\t\t}", "\t\t}");
      args.push("cliReq");
    } else {
      lines.push(`\t\tvar cliReq ${type}`);
      const guard = req.shape.bodyOnly && gnHasNil(req.shape.type) && req.shape.optional;
      if (guard) lines.push("\t\tif in.HasBody() {");
      lines.push((guard ? "\t" : "") + "\t\tif err := in.Decode(&cliReq); err != nil {", (guard ? "\t" : "") + "\t\t\treturn nil, err", (guard ? "\t" : "") + "\t\t}");
      if (guard) lines.push("\t\t}");
      if (req.body !== null && req.body.field !== null && raw !== "") {
        const name = req.body.field.name;
        if (raw === "stream") lines.push(`\t\tif r := in.Reader(); r != nil {`, `\t\t\tcliReq.${name} = r`, "\t\t}");
        else lines.push(`\t\tcliReq.${name} = in.Bytes()`);
      }
      args.push(req.shape.optional && !gnHasNil(req.shape.type) ? "&cliReq" : "cliReq");
    }
  }
  const sec: any = op.Security;
  const ownSecurity = sec && sec.Type && !(op.GlobalSecurity && sec.Type === op.GlobalSecurity.Type);
  if (ownSecurity) {
    lines.push(`\t\tvar cliSec ${gnTypeExpr(sec.Type, imports, cliMainFolder())}`);
    lines.push(`\t\tif _, err := app.Security(${cliCredentialList(sec.Type, "\t\t").replace(/\n/g, "\n")}, &cliSec); err != nil {`);
    lines.push("\t\t\treturn nil, err", "\t\t}");
    args.push("cliSec");
  }
  const access = cliSDKAccess(g);
  lines.push(`\t\tcliRes, err := ${access}.${c.method}(${args.join(", ")})`);
  lines.push("\t\tif err != nil {", "\t\t\treturn nil, cli.Failed(err)", "\t\t}");
  lines.push("\t\treturn cliRes, nil");
  lines.push("\t})", "}", "");
  return lines.join("\n");
}

/** The parameter through which the commands of a split SDK get what they call, made from the
 *  global flags by newSDK of the main package, which their packages cannot import: in the main
 *  package the SDK, in a top-level group's package that group's struct; none otherwise.
 *  A group's package never names the SDK's own type: the go command writes into a package's
 *  compiled form every type its exported functions reach, and the SDK reaches all of them
 *  (hundreds of megabytes and minutes of compiling for each group's package of a large API). */
function cliSDKParam(g: CliGroup, imports: GoImports): string {
  if (!gnSplit()) return "";
  return `, newSDK func(*cli.App) (*${cliSDKType(g, imports)}, error)`;
}

/** The type of what a group's commands call: the SDK, or in a top-level group's package of a
 *  split SDK, that group's struct. */
function cliSDKType(g: CliGroup, imports: GoImports): string {
  if (g.top !== null && g.folder !== "") return gnUseFolder(imports, g.top.folder) + "." + g.top.name;
  return imports.own(gnModule(), gnRootPackage()) + "." + (opStructs() ? (opStructs() as OpStruct).name : opSDKName());
}

/** How a command reaches its group's struct from what newSDK gave its package ("cliSDK.Pets.Dogs",
 *  or in the package of the top-level group "Pets", "cliSDK.Dogs"). */
function cliSDKAccess(g: CliGroup): string {
  let path = g.access;
  if (g.top !== null && g.folder !== "") {
    const top = g.top.field;
    path = path === top ? "" : path.slice(top.length + 1);
  }
  return path === "" ? "cliSDK" : "cliSDK." + path;
}

/** The local name of a top-level group's command package ("<name>commands"). */
function cliUseCommands(imports: GoImports, folder: string): string {
  return imports.own(gnImportPath(folder), (folder.split("/").pop() as string) + "commands");
}

/** The command names from the root to a group ("pets dogs"). */
function cliGroupPath(g: CliGroup): string[] {
  const find = (at: CliGroup, prefix: string[]): string[] | null => {
    if (at === g) return prefix;
    for (const child of at.children) {
      const found = find(child, prefix.concat([child.name]));
      if (found !== null) return found;
    }
    return null;
  };
  const root = cliGroups();
  return root === null ? [] : find(root, []) ?? [];
}

/** One group's file: the function that adds the group's command and its commands. */
function cliRenderGroup(g: CliGroup, imports: GoImports): string {
  imports.own(gnImportPath("internal/cli"), "cli");
  imports.own("github.com/spf13/cobra");
  const lines: string[] = [];
  const isRoot = g.name === "";
  lines.push(`// ${g.func} adds the ${isRoot ? "top-level commands" : "command " + goCommentText(g.name).replace(/\n/g, " ")} and ${isRoot ? "the groups" : "its commands"}.`);
  const sdkParam = cliSDKParam(g, imports);
  lines.push(`func ${g.func}(app *cli.App, parent *cobra.Command${sdkParam}) {`);
  let target = "parent";
  if (!isRoot) {
    const comments: any = (g.node.sdk as any).Comments || {};
    const short = cliShort(comments.Summary) || cliShort(comments.Description) || "The " + g.name + " operations";
    const long = [cliText(comments.Summary), cliText(comments.Description)].filter((t, i, all) => t !== "" && all.indexOf(t) === i).join("\n\n");
    lines.push(`\tgroup := app.Group(${goString(g.name)}, ${goString(short)}, ${goString(long)})`);
    target = "group";
  }
  const sdkArg = sdkParam === "" ? "" : ", newSDK";
  for (const c of g.commands) lines.push(`\t${target}.AddCommand(${c.func}(app${sdkArg}))`);
  for (const child of g.children) {
    const func = child.folder === g.folder ? child.func : cliUseCommands(imports, child.folder) + "." + child.func;
    let arg = sdkArg;
    if (child.folder !== g.folder && child.top !== null) {
      // A top-level group's package is given its struct of the SDK that newSDK makes.
      const root = cliSDKType(g, imports);
      arg = `, groupSDK(newSDK, func(s *${root}) *${cliSDKType(child, imports)} { return s.${child.top.field} })`;
    }
    lines.push(`\t${func}(app, ${target}${arg})`);
  }
  if (!isRoot) lines.push("\tparent.AddCommand(group)");
  lines.push("}", "");
  for (const c of g.commands) lines.push(cliRenderCommand(g, c, imports));
  return lines.join("\n");
}

/** main.go: the root command, its global flags and the SDK they configure. */
function cliRenderMain(imports: GoImports): string {
  const os = imports.use("os");
  imports.own(gnImportPath("internal/cli"), "cli");
  const root = imports.own(gnModule(), gnRootPackage());
  const main: any = opMainSDK();
  const title = cliLine(gnText("SDKName", "")) || cliBinaryName();
  const comments: any = main ? main.Comments : null;
  const short = "A command-line client of " + title;
  const long = comments ? cliText(comments.Description || comments.Summary || "") : "";
  const lines: string[] = [];
  lines.push("func main() {", `\t${os}.Exit(run(${os}.Args[1:]))`, "}", "");
  lines.push("// run runs the command line and returns the exit code.");
  lines.push("func run(args []string) int {");
  lines.push(`\tapp := cli.New(${goString(cliBinaryName())}, ${goString(cliEnvPrefix())}, ${goString(short)}, ${goString(long)}, ${goString(gnText("SDKVersion", "0.0.1").replace(/^v/, ""))})`);
  const all: CliCredential[] = [];
  const seen = new Set<string>();
  for (const t of cliSecurityTypes()) {
    for (const c of cliCredentials(t)) {
      if (seen.has(c.flag)) continue;
      seen.add(c.flag);
      all.push(c);
    }
  }
  if (all.length > 0) {
    lines.push("\tapp.AddCredentials([]cli.Credential{");
    for (const c of all) lines.push(`\t\t{Flag: ${goString(c.flag)}, Help: ${goString(c.help)}},`);
    lines.push("\t})");
  }
  const ids = opServerIDConsts();
  if (ids.length > 0) lines.push(`\tapp.AddServerIDs(${cliGoSlice(ids.map((i) => i.id))})`);
  const variables = opVariableOptions();
  if (variables.length > 0) lines.push(`\tapp.AddServerVariables(${cliGoSlice(variables.map((v) => v.name))})`);
  for (const g of opGlobals()) {
    lines.push(`\tapp.AddGlobal(${goString(cliGlobalFlags().get(g.option) ?? "")}, ${goString("the " + opParamWhere(g.paramType) + " parameter " + g.name + " of every operation that takes it")})`);
  }
  const rootGroup = cliGroups();
  if (rootGroup !== null) lines.push(`\t${rootGroup.func}(app, app.Root${gnSplit() ? ", newSDK" : ""})`);
  lines.push("\t// #region commands", "\t// #endregion commands");
  lines.push("\treturn app.Execute(args)", "}", "");
  lines.push("// newSDK makes the SDK with the global flags' settings.");
  lines.push(`func newSDK(app *cli.App) (*${root}.${opStructs() ? (opStructs() as OpStruct).name : opSDKName()}, error) {`);
  lines.push(`\topts := []${root}.SDKOption{}`);
  lines.push(`\tif u := app.ServerURL(); u != "" {`, `\t\topts = append(opts, ${root}.WithServerURL(u))`, "\t}");
  lines.push("\tif i, ok := app.ServerIndex(); ok {", `\t\topts = append(opts, ${root}.WithServerIndex(i))`, "\t}");
  if (ids.length > 0) lines.push(`\tif id := app.Server(); id != "" {`, `\t\topts = append(opts, ${root}.WithServer(id))`, "\t}");
  lines.push("\tif t := app.Timeout(); t > 0 {", `\t\topts = append(opts, ${root}.WithTimeout(t))`, "\t}");
  for (const v of opVariableOptions()) {
    lines.push(`\tif v, ok := app.ServerVariable(${goString(v.name)}); ok {`, `\t\topts = append(opts, ${root}.${v.option}(v))`, "\t}");
  }
  if (main && main.Security && main.Security.Type) {
    lines.push(`\tvar security ${gnTypeExpr(main.Security.Type, imports, cliMainFolder())}`);
    lines.push(`\tif ok, err := app.Security(${cliCredentialList(main.Security.Type, "\t")}, &security); err != nil {`);
    lines.push("\t\treturn nil, err", "\t} else if ok {", `\t\topts = append(opts, ${root}.WithSecurity(security))`, "\t}");
  }
  opGlobals().forEach((g, i) => {
    const v = "global" + i;
    lines.push(`\tvar ${v} ${gnTypeExpr(g.type, imports, cliMainFolder())}`);
    lines.push(`\tif ok, err := app.Global(${goString(cliGlobalFlags().get(g.option) ?? "")}, &${v}); err != nil {`);
    lines.push("\t\treturn nil, err", "\t} else if ok {", `\t\topts = append(opts, ${root}.${g.option}(${v}))`, "\t}");
  });
  lines.push(`\treturn ${root}.New(opts...), nil`, "}", "");
  if (gnSplit()) {
    const sdk = `*${root}.${opStructs() ? (opStructs() as OpStruct).name : opSDKName()}`;
    lines.push("// groupSDK gives a top-level group's commands that group's struct of the SDK made by newSDK.");
    lines.push(`func groupSDK[T any](newSDK func(*cli.App) (${sdk}, error), pick func(${sdk}) T) func(*cli.App) (T, error) {`);
    lines.push("	return func(app *cli.App) (T, error) {", "		s, err := newSDK(app)", "		if err != nil {", "			var none T", "			return none, err", "		}");
    lines.push("		return pick(s), nil", "	}", "}", "");
  }
  return lines.join("\n");
}

/** A Go file of the main package with its imports (only those its code uses). */
function cliGoFile(path: string, body: string, imports: GoImports, pkg: string = "main"): void {
  const head = imports.render(body);
  renderText(path, `package ${pkg}\n\n` + (head !== "" ? head + "\n" : "") + "// #region imports\n// #endregion imports\n\n" + body);
}

function cliProgramJobs(): TargetJob[] {
  const jobs: TargetJob[] = [
    { ID: "module", FileName: "go.mod", Context: { kind: "go.mod" } },
    { ID: "module", FileName: ".gitignore", Context: { kind: ".gitignore" } },
    { ID: "program", FileName: cliMainFolder() + "/main.go", Context: { kind: "main" } },
    { ID: "program", FileName: cliMainFolder() + "/main_test.go", Context: { kind: "test" } },
  ];
  cliAllGroups().forEach((g, i) => jobs.push({ ID: "program", FileName: (g.folder !== "" ? g.folder : cliMainFolder()) + "/" + g.file, Context: { kind: "group", index: i } }));
  return jobs;
}

/** go.mod: the module path, Go 1.19 and the command-line library. */
function cliGoMod(): string {
  return [
    `module ${gnModule()}`, "", "go 1.19", "",
    "require github.com/spf13/cobra v1.6.1", "",
    "require (",
    "\tgithub.com/inconshreveable/mousetrap v1.0.1 // indirect",
    "\tgithub.com/spf13/pflag v1.0.5 // indirect",
    ")", "",
  ].join("\n");
}

function cliRunProgramJob(job: TargetJob): void {
  switch (job.Context.kind) {
    case "go.mod": writeFile(job.FileName, cliGoMod()); break;
    case ".gitignore": writeFile(job.FileName, ["# Build output", "/" + cliBinaryName(), "/dist/", "*.test", "*.out", ".DS_Store", ""].join("\n")); break;
    case "main": {
      const imports = goImports();
      cliGoFile(job.FileName, cliRenderMain(imports), imports);
      break;
    }
    case "test": templateFile("tests/main_test.go.stmpl", job.FileName, {}); break;
    case "group": {
      const g = cliAllGroups()[Number(job.Context.index)];
      if (g === undefined) return;
      const imports = goImports();
      cliGoFile(job.FileName, cliRenderGroup(g, imports), imports, g.folder !== "" ? (g.folder.split("/").pop() as string) : "main");
      break;
    }
  }
}
