// The generated part of the server's sources: src/mcp-server/server.ts (the catalog of every
// tool, the groups of tools it imports on first use, the protocol server) and
// src/mcp-server/cli.ts (the command: flags and environment variables for the server, its
// credentials and global parameters, then the server over stdio).


var mcpServerFile = "src/mcp-server/server.ts";
var mcpCLIFile = "src/mcp-server/cli.ts";

/** The prefix of the server's environment variables: the SDK's name in upper snake case. */
function mcpEnvPrefix(): string {
  const s = String(caser().ToSNAKE(sanitizeName(pkText("SDKName", pkSDKClassName())))).replace(/[^A-Z0-9_]/g, "");
  return s === "" || /^[0-9]/.test(s) ? "API" : s;
}

function mcpKebab(text: string): string {
  const s = String(caser().ToKebab(sanitizeName(text))).toLowerCase().replace(/[^a-z0-9-]+/g, "-").replace(/^-+|-+$/g, "");
  return s === "" ? "value" : s;
}

/** A flag of the credentials or the global parameters, and where its value goes. */
interface McpFlag {
  flag: string;
  env: string;
  help: string;
  secret: boolean;
  /** The JSON keys from the security (or options) object to the value. */
  keys: string[];
  kind: string;
}

/** The SDK's security type, or null when the API takes no credentials. */
function mcpSecurityType(): TypeDef | null {
  const main: any = opMainSDK();
  const sec: any = main ? main.Security : null;
  return sec && sec.Type ? (sec.Type as TypeDef) : null;
}

/** The security type an operation takes in place of the SDK's, or null. */
function mcpOwnSecurityType(op: any): TypeDef | null {
  const sec: any = op.Security;
  if (!sec || !sec.Type) return null;
  if (op.GlobalSecurity && sec.Type === op.GlobalSecurity.Type) return null;
  return sec.Type as TypeDef;
}

/**
 * The shape of a security type as the runtime fills it from the credentials: each field by its
 * JSON key, a scheme made of parts (or an option of schemes) as the shape of its fields, every
 * other field as the name of the credential that gives its value.
 */
function mcpSecurityShape(t: TypeDef | null, depth = 0): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  if (t === null || !t.Fields || depth > 4) return out;
  for (const x of tsFieldNames(t)) {
    const inner: any = x.field.Type;
    if (inner && (String(inner.Type) === "class") && inner.Fields) out[x.key] = mcpSecurityShape(inner, depth + 1);
    else out[x.key] = x.key;
  }
  return out;
}

/** The credentials (leaf names of the shapes) of the SDK's and every tool's security, in order. */
function mcpCredentialNames(): string[] {
  const names: string[] = [];
  const visit = (shape: Record<string, unknown>) => {
    for (const v of Object.values(shape)) {
      if (typeof v === "string") {
        if (names.indexOf(v) < 0) names.push(v);
      } else if (v && typeof v === "object") visit(v as Record<string, unknown>);
    }
  };
  visit(mcpSecurityShape(mcpSecurityType()));
  for (const tool of mcpAllTools()) visit(mcpSecurityShape(mcpOwnSecurityType(tool.op)));
  return names;
}

/** One flag per credential, with its environment variable; never shown in results or logs. */
function mcpSecurityFlags(): McpFlag[] {
  const out: McpFlag[] = [];
  const taken = new Set<string>(["scope", "server-url", "server-index", "timeout-ms", "log-level", "help", "version"]);
  for (const name of mcpCredentialNames()) {
    let flag = mcpKebab(name);
    for (let i = 2; taken.has(flag); i++) flag = mcpKebab(name) + "-" + i;
    taken.add(flag);
    out.push({ flag, env: mcpEnvPrefix() + "_" + flag.toUpperCase().replace(/-/g, "_"), help: `The credential ${name}`,
      secret: true, keys: [name], kind: "string" });
  }
  return out;
}

/** The expression of the credentials of security type t (decoded by the SDK), or undefined. */
function mcpSecurityExpr(t: TypeDef, credentials: string, imports: TsImports): string {
  const fill = imports.use(mcpRuntimeFile, "fillCredentials");
  const shape = opLiteral(mcpSecurityShape(t));
  return `${fill}(${shape}, ${credentials}, ($c) => ${fromJSONExpr(t, "$c", tsString("$"), imports)})`;
}

/** One flag per global parameter of the SDK options. */
function mcpGlobalFlags(taken: Set<string>): McpFlag[] {
  const out: McpFlag[] = [];
  const main: any = opMainSDK();
  const t: any = main ? main.Globals : null;
  const types = new Map<string, string>();
  if (t && t.Fields) for (const x of tsFieldNames(t)) types.set(x.name, x.field.Type ? String(x.field.Type.Type) : "string");
  for (const g of opGlobals()) {
    let flag = mcpKebab(g.prop);
    for (let i = 2; taken.has(flag); i++) flag = mcpKebab(g.prop) + "-" + i;
    taken.add(flag);
    out.push({ flag, env: mcpEnvPrefix() + "_" + flag.toUpperCase().replace(/-/g, "_"), help: `The global parameter ${g.name} of every call that takes it`,
      secret: false, keys: [g.prop], kind: types.get(g.prop) ?? "string" });
  }
  return out;
}

/** The expression of a flag's text `v` as the value its kind wants. */
function mcpFlagValue(kind: string, v: string): string {
  switch (kind) {
    case "integer":
    case "int32":
    case "number":
    case "float32":
    case "decimal":
      return `Number(${v})`;
    case "boolean":
      return `${v} === "true"`;
    default:
      return v;
  }
}

function mcpCommandName(): string {
  const bin = pkText("BinName", pkText("binName", ""));
  if (bin !== "" && /^[a-z0-9][a-z0-9._-]*$/.test(bin)) return bin;
  const pkg = pkText("PackageName", "mcp-server").replace(/^@[^/]*\//, "");
  return /^[a-z0-9][a-z0-9._~-]*$/.test(pkg) ? pkg : "mcp-server";
}

function mcpRenderServer(file: string): string {
  const imports = tsImports(file);
  const shared = opSDKFile("shared");
  const security = imports.use(shared, "Security", true);
  const options = imports.use(shared, "Options", true);
  const entry = imports.use(mcpRuntimeFile, "ToolEntry", true);
  const group = imports.use(mcpRuntimeFile, "ToolGroup", true);
  const serve = imports.use(mcpRuntimeFile, "serveTools");
  const inScope = imports.use(mcpRuntimeFile, "toolsInScope");
  const sdkContext = imports.use(mcpRuntimeFile, "SDKContext");
  const lists: string[] = [];
  for (const p of mcpCatalogParts()) lists.push("..." + imports.use(p.file, "tools"));
  const body: string[] = [];
  body.push("/** Every tool of the server, in the order the API declares its operations. */");
  body.push(`export const allTools: readonly ${entry}[] = [${lists.join(", ")}];`);
  body.push("");
  body.push("/**");
  body.push(" * The groups of tools (one per SDK class), each imported when a tool of it is first listed or");
  body.push(" * called: its argument schemas, and its calls with the SDK class they use.");
  body.push(" */");
  body.push(`const groups: readonly ${group}<${security}>[] = [`);
  for (const tf of mcpToolFiles()) {
    const inputs = tsRelativeModule(file, tf.inputs);
    const calls = tsRelativeModule(file, tf.file);
    body.push("  {");
    body.push(`    inputs: async () => (await import(${tsString(inputs)})).inputs,`);
    body.push(`    calls: async () => (await import(${tsString(calls)})).calls,`);
    body.push("  },");
  }
  body.push("];");
  body.push("");
  body.push("/**");
  body.push(" * The protocol server with the tools that carry one of `scopes` (every tool without scopes),");
  body.push(" * calling the API with the SDK `options`.");
  body.push(" */");
  const credentials = imports.use(mcpRuntimeFile, "Credentials", true);
  body.push(`export function createServer(options: ${options} = {}, scopes: readonly string[] = [], credentials: ${credentials} = {}): McpServer {`);
  body.push(`  const server = new McpServer({ name: ${tsString(pkText("PackageName", "mcp-server"))}, version: ${tsString(pkVersion())} });`);
  body.push(`  const context = new ${sdkContext}<${security}>(options, ${imports.use(shared, "ServerList")}, ${imports.use(shared, "securityInputs")});`);
  body.push(`  ${serve}(server, context, ${inScope}(allTools, scopes), groups, credentials);`);
  body.push("  return server;");
  body.push("}");
  const head = imports.render();
  return `import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";\n` + (head !== "" ? head + "\n" : "") + "\n" + body.join("\n") + "\n";
}

function mcpRenderCLI(file: string): string {
  const imports = tsImports(file);
  const options = imports.use(opSDKFile("shared"), "Options", true);
  const createServer = imports.use(mcpServerFile, "createServer");
  const rt = (name: string, asType = false) => imports.use(mcpRuntimeFile, name, asType);
  const parseFlags = rt("parseFlags");
  const flagHelp = rt("flagHelp");
  const log = rt("log");
  const setLogLevel = rt("setLogLevel");
  const printError = rt("printError");
  const flagSpec = rt("FlagSpec", true);
  const hooks = imports.use("src/hooks/types.ts", "SDKHooks");
  const initHooks = imports.use("src/hooks/registration.ts", "initHooks");
  const prefix = mcpEnvPrefix();
  const security = mcpSecurityFlags();
  const taken = new Set<string>(["scope", "server-url", "server-index", "timeout-ms", "log-level", "help", "version"]);
  for (const f of security) taken.add(f.flag);
  const globals = mcpGlobalFlags(taken);
  const main: any = opMainSDK();
  const servers = main ? opServerList(main.Servers) : [];
  const specs: string[] = [
    `{ name: "scope", help: "Keep only the tools that carry this scope", repeated: true, env: ${tsString(prefix + "_SCOPES")} }`,
    `{ name: "server-url", help: "The API's base URL (instead of the document's servers)", env: ${tsString(prefix + "_SERVER_URL")} }`,
    `{ name: "server-index", help: ${tsString(`The index of the document's server to use (0 to ${Math.max(0, servers.length - 1)})`)}, env: ${tsString(prefix + "_SERVER_INDEX")} }`,
    `{ name: "timeout-ms", help: "The timeout of each request attempt in milliseconds", env: ${tsString(prefix + "_TIMEOUT_MS")} }`,
    `{ name: "log-level", help: "What the server logs to standard error: error, warn, info or debug (default warn)", env: ${tsString(prefix + "_LOG_LEVEL")} }`,
    `{ name: "help", help: "Show this help", boolean: true }`,
    `{ name: "version", help: "Show the server's version", boolean: true }`,
  ];
  for (const f of [...security, ...globals]) {
    specs.push(`{ name: ${tsString(f.flag)}, help: ${tsString(f.help)}, env: ${tsString(f.env)}${f.secret ? ", secret: true" : ""} }`);
  }
  const lines: string[] = [];
  lines.push(`const flags: ${flagSpec}[] = [`);
  for (const s of specs) lines.push(`  ${s},`);
  lines.push("];");
  lines.push("");
  lines.push("/** The value of a flag given once (the last one wins). */");
  lines.push("function one(values: Map<string, string[]>, name: string): string | undefined {");
  lines.push("  const list = values.get(name);");
  lines.push("  return list === undefined ? undefined : list[list.length - 1];");
  lines.push("}");
  lines.push("");
  lines.push("/** Starts the server over standard input and output; the exit code on a bad command line. */");
  lines.push("export async function main(argv: readonly string[], env: Record<string, string | undefined>): Promise<number> {");
  lines.push(`  const { values, error } = ${parseFlags}(argv, flags, env);`);
  lines.push(`  if (error !== undefined) {`);
  lines.push(`    ${printError}(\`\${error}\\n\\n\${${flagHelp}(${tsString(mcpCommandName())}, flags)}\`);`);
  lines.push("    return 2;");
  lines.push("  }");
  lines.push(`  if (one(values, "help") === "true") {`);
  lines.push(`    ${printError}(${flagHelp}(${tsString(mcpCommandName())}, flags));`);
  lines.push("    return 0;");
  lines.push("  }");
  lines.push(`  if (one(values, "version") === "true") {`);
  lines.push(`    ${printError}(${tsString(pkVersion() + "\n")});`);
  lines.push("    return 0;");
  lines.push("  }");
  lines.push(`  const level = one(values, "log-level");`);
  lines.push(`  if (level !== undefined && !${setLogLevel}(level)) {`);
  lines.push(`    ${printError}(\`unknown log level \${JSON.stringify(level)}: want error, warn, info or debug\\n\`);`);
  lines.push("    return 2;");
  lines.push("  }");
  lines.push(`  const options: ${options} = {};`);
  lines.push(`  const serverURL = one(values, "server-url");`);
  lines.push("  if (serverURL !== undefined) options.serverURL = serverURL;");
  lines.push(`  const serverIndex = one(values, "server-index");`);
  lines.push("  if (serverIndex !== undefined) {");
  lines.push("    const n = Number(serverIndex);");
  lines.push(`    if (!Number.isInteger(n) || n < 0 || n >= ${Math.max(1, servers.length)}) {`);
  lines.push(`      ${printError}(${tsString(`--server-index must be an integer from 0 to ${Math.max(0, servers.length - 1)}\n`)});`);
  lines.push("      return 2;");
  lines.push("    }");
  lines.push("    options.serverIdx = n;");
  lines.push("  }");
  lines.push(`  const timeout = one(values, "timeout-ms");`);
  lines.push("  if (timeout !== undefined) {");
  lines.push("    const n = Number(timeout);");
  lines.push("    if (!Number.isFinite(n) || n < 0) {");
  lines.push(`      ${printError}("--timeout-ms must be a number of milliseconds\\n");`);
  lines.push("      return 2;");
  lines.push("    }");
  lines.push("    options.timeoutMs = n;");
  lines.push("  }");
  for (const g of globals) {
    lines.push(`  const ${tsCamel("global " + g.flag)} = one(values, ${tsString(g.flag)});`);
    lines.push(`  if (${tsCamel("global " + g.flag)} !== undefined) (options as Record<string, unknown>)[${tsString(g.keys[0] ?? "")}] = ${mcpFlagValue(g.kind, tsCamel("global " + g.flag))};`);
  }
  const credentials = rt("Credentials", true);
  lines.push(`  const credentials: ${credentials} = {};`);
  for (const f of security) {
    lines.push(`  const ${tsCamel("credential " + f.flag)} = one(values, ${tsString(f.flag)});`);
    lines.push(`  if (${tsCamel("credential " + f.flag)} !== undefined) credentials[${tsString(f.keys[0] ?? "")}] = ${tsCamel("credential " + f.flag)};`);
  }
  const secType = mcpSecurityType();
  if (secType !== null) {
    lines.push("  // The SDK's credentials: what the flags and the environment give, decoded by the SDK.");
    lines.push(`  const security = ${mcpSecurityExpr(secType, "credentials", imports)};`);
    lines.push("  if (security !== undefined) options.security = security;");
  }
  lines.push(`  const hooks = new ${hooks}();`);
  lines.push(`  ${initHooks}(hooks);`);
  lines.push("  options.fetch = hooks.wrap((request) => fetch(request));");
  lines.push(`  const server = ${createServer}(options, values.get("scope") ?? [], credentials);`);
  lines.push("  await server.connect(new StdioServerTransport());");
  lines.push(`  ${log}.info("the server is running on standard input and output");`);
  lines.push("  return 0;");
  lines.push("}");
  const head = imports.render();
  return `import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";\n` + (head !== "" ? head + "\n" : "") +
    "\n" + lines.join("\n") + "\n";
}

function mcpServerJobs(): TargetJob[] {
  return [
    { ID: "mcp", FileName: mcpServerFile, Context: { kind: "server" } },
    { ID: "mcp", FileName: mcpCLIFile, Context: { kind: "cli" } },
  ];
}

function mcpRunServerJob(job: TargetJob): boolean {
  if (job.Context.kind === "server") renderText(job.FileName, mcpRenderServer(job.FileName));
  else if (job.Context.kind === "cli") renderText(job.FileName, mcpRenderCLI(job.FileName));
  else return false;
  return true;
}
