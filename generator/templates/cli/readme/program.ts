// The program's README: how to build and install it, the global flags and environment
// variables, the exit codes, shell completion, and every command with one example.

require("includes/program.ts");
require("usage/command_line.ts");

/** Markdown text from a document's text: one paragraph, no HTML. */
function cliMarkdown(text: unknown): string {
  return usageProse(String(text ?? ""));
}

/** A Markdown table cell. */
function cliCell(text: string): string {
  return text.replace(/\|/g, "\\|").replace(/\s+/g, " ").trim();
}

function cliFence(lang: string, code: string): string {
  return usageFence(lang, code.endsWith("\n") ? code : code + "\n");
}

function cliReadme(): string {
  const bin = cliBinaryName();
  const env = cliEnvPrefix();
  const main: any = opMainSDK();
  const comments: any = main ? main.Comments : null;
  const out: string[] = ["# " + usageProse(bin), ""];
  out.push(`\`${bin}\` is a command-line client of ${usageProse(gnText("SDKName", "the API"))}: one command per operation, built into one binary.`);
  const about = comments ? String(comments.Description || comments.Summary || "") : "";
  if (about.trim() !== "") out.push("", cliMarkdown(about));
  out.push("", "## Installation", "", "Build it with Go 1.19 or later:", "",
    cliFence("bash", `go mod tidy\ngo build -o ${bin} ./cmd/${bin}`),
    "Or install a release: `release/install.sh` downloads the archive of your system, checks it against the release's `checksums.txt` and installs the binary:", "",
    cliFence("bash", `${env}_RELEASE_URL=https://example.com/releases/v1.0.0 sh release/install.sh`));
  out.push("## Global flags", "", "| Flag | Environment variable | Meaning |", "| --- | --- | --- |");
  out.push(`| \`--server-url\` | \`${env}_SERVER_URL\` | send requests to this server instead of the API's |`);
  out.push("| `--server-index` | | pick a server of the API's list by position |");
  if (opServerIDConsts().length > 0) out.push(`| \`--server\` | | pick a server by id (${cliCell(opServerIDConsts().map((c) => c.id).join(", "))}) |`);
  if (opVariableOptions().length > 0) out.push(`| \`--server-variable NAME=VALUE\` | | set a variable of the server URL (${cliCell(opVariableOptions().map((v) => v.name).join(", "))}) |`);
  out.push("| `--timeout` | | bound every request (`30s`) |", "| `--output` | | `json` (the default) or `table` |");
  const creds = new Set<string>();
  for (const t of cliSecurityTypes()) {
    for (const c of cliCredentials(t)) {
      if (creds.has(c.flag)) continue;
      creds.add(c.flag);
      out.push(`| \`--${c.flag}\` | \`${env}_${c.flag.toUpperCase().replace(/-/g, "_")}\` | ${cliCell(c.help)} |`);
    }
  }
  for (const g of opGlobals()) {
    const flag = cliGlobalFlags().get(g.option) ?? "";
    out.push(`| \`--${flag}\` | \`${env}_${flag.toUpperCase().replace(/-/g, "_")}\` | the ${opParamWhere(g.paramType)} parameter \`${cliCell(usageProse(g.name))}\` of every operation |`);
  }
  out.push("", "A request body is given with `--body '<json>'`, `--body @file` or `--body -` (standard input; a required body is also read from a pipe). Paged operations take `--all` to follow every page; downloads go to `--out <file>` or standard output.", "");
  out.push("## Exit codes", "", "| Code | Meaning |", "| --- | --- |", "| 0 | the API answered with a success |",
    "| 1 | the API answered with an error (its status and body are shown) or the request failed |", "| 2 | the command line is wrong |", "");
  out.push("## Shell completion", "", cliFence("bash", `source <(${bin} completion bash)`));
  out.push("## Commands", "");
  for (const g of cliAllGroups()) {
    const path = cliGroupPath(g);
    if (g.commands.length === 0) continue;
    if (path.length > 0) out.push(`### ${usageProse(path.join(" "))}`, "");
    for (const c of g.commands) {
      const full = path.concat([c.name]).join(" ");
      const comments: any = c.op.Comments || {};
      const summary = cliLine(comments.Summary) || cliLine(comments.Description);
      out.push(`#### \`${bin} ${full}\``, "");
      out.push("`" + String(c.op.Method || "get").toUpperCase() + " " + cliCell(String(c.op.Path || "/")).replace(/`/g, "") + "`", "");
      if (summary !== "") out.push(usageProse(summary), "");
      if (comments.Deprecated === true) out.push("Deprecated.", "");
      out.push(cliFence("bash", cliExample(c.op, full)));
    }
  }
  return out.join("\n").replace(/\n{3,}/g, "\n\n").replace(/\s*$/, "\n");
}
