// The sections of the server's README: installing, running it from an MCP client, its flags,
// authentication, scopes and tools. Texts from the document are written as Markdown prose
// with the characters that would break a table or a code span escaped.


/** A text as one Markdown table cell. */
function mcpCell(text: string): string {
  return String(text).replace(/\r\n?|[\n\u2028\u2029]/g, " ").replace(/([\\|`*_<>\[\]])/g, "\\$1").trim();
}

/** A text as Markdown prose (line breaks kept, HTML and code spans escaped). */
function mcpProse(text: string): string {
  return String(text).replace(/\r\n?|[\u2028\u2029]/g, "\n").replace(/([\\`<>])/g, "\\$1").trim();
}

function mcpFence(lang: string, code: string): string {
  let fence = "```";
  while (code.indexOf(fence) >= 0) fence += "`";
  return fence + lang + "\n" + code.replace(/\n$/, "") + "\n" + fence;
}

function mcpReadme(): string {
  const pkg = pkText("PackageName", "mcp-server");
  const cmd = mcpCommandName();
  const main: any = opMainSDK();
  const comments: any = main ? main.Comments : null;
  const tools = mcpAllTools();
  const security = mcpSecurityFlags();
  const out: string[] = [];
  out.push(`# ${mcpProse(pkg)}`, "");
  out.push(`An MCP server for the API of \`${mcpProse(pkText("SDKName", pkSDKClassName()))}\`: ${tools.length} tool${tools.length === 1 ? "" : "s"}, one per operation, served over standard input and output to any MCP client. The tools call the API through the TypeScript SDK in \`src/sdk\`.`);
  const about = comments ? mcpText(comments.Description || comments.Summary || "") : "";
  if (about !== "") out.push("", mcpProse(about));
  out.push("", "## Installation", "");
  out.push("The server needs Node.js 18 or later. Install and build it with npm:", "");
  out.push(mcpFence("bash", `npm install ${pkg}\n`), "");
  out.push("or, from a checkout of this package:", "", mcpFence("bash", "npm install\nnpm run build\n"), "");
  out.push("## Running the server", "");
  out.push(`The command \`${cmd}\` speaks the protocol on standard input and output and logs to standard error. An MCP client starts it from its configuration, for instance:`, "");
  const env: Record<string, string> = {};
  for (const f of security) env[f.env] = "...";
  const server: Record<string, unknown> = { command: "npx", args: ["-y", pkg, "--scope", "read"] };
  if (security.length > 0) server.env = env;
  out.push(mcpFence("json", JSON.stringify({ mcpServers: { [cmd]: server } }, null, 2) + "\n"), "");
  out.push("## Flags", "");
  out.push("Every flag can also be given as the environment variable named beside it; a flag wins over its variable.", "");
  out.push("| Flag | Environment variable | Meaning |", "| --- | --- | --- |");
  const prefix = mcpEnvPrefix();
  const rows: [string, string, string][] = [
    ["--scope <scope>", prefix + "_SCOPES", "Keep only the tools that carry this scope (repeatable; the variable takes a comma-separated list)"],
    ["--server-url <url>", prefix + "_SERVER_URL", "The API's base URL, instead of the document's servers"],
    ["--server-index <n>", prefix + "_SERVER_INDEX", "The index of the document's server to use"],
    ["--timeout-ms <ms>", prefix + "_TIMEOUT_MS", "The timeout of each request attempt"],
    ["--log-level <level>", prefix + "_LOG_LEVEL", "error, warn (the default), info or debug; the log goes to standard error"],
  ];
  for (const [flag, variable, meaning] of rows) out.push(`| \`${flag}\` | \`${variable}\` | ${meaning} |`);
  const taken = new Set<string>(security.map((f) => f.flag));
  for (const g of mcpGlobalFlags(taken)) out.push(`| \`--${g.flag} <value>\` | \`${g.env}\` | ${mcpCell(g.help)} |`);
  out.push("", "## Authentication", "");
  if (security.length === 0) {
    out.push("The API takes no credentials.");
  } else {
    out.push("The server sends the credentials it is given to the API; they never appear in tool results or in the log.", "");
    out.push("| Flag | Environment variable | Credential |", "| --- | --- | --- |");
    for (const f of security) out.push(`| \`--${f.flag} <value>\` | \`${f.env}\` | ${mcpCell(f.keys.join("."))} |`);
  }
  out.push("", "## Scopes", "");
  const scopes = new Map<string, number>();
  for (const t of tools) for (const s of t.scopes) scopes.set(s, (scopes.get(s) ?? 0) + 1);
  out.push("Each tool carries scopes (from `x-vantorel-mcp`, else `read` for an operation that only reads and `write` for the others). With `--scope` the server lists only the tools that carry one of the scopes given.", "");
  for (const [s, n] of [...scopes.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))) {
    out.push(`- \`${mcpCell(s)}\`: ${n} tool${n === 1 ? "" : "s"}`);
  }
  out.push("", "## Tools", "");
  if (tools.length === 0) out.push("The API has no operations.");
  else {
    out.push("| Tool | Title | Scopes | Read-only |", "| --- | --- | --- | --- |");
    for (const t of tools) {
      out.push(`| \`${t.name}\` | ${mcpCell(t.title)} | ${t.scopes.map((s) => "`" + mcpCell(s) + "`").join(", ")} | ${t.hints.readOnlyHint ? "yes" : "no"} |`);
    }
    out.push("", "Each tool's arguments and an example call are in [USAGE.md](USAGE.md).");
  }
  out.push("");
  return out.join("\n");
}
