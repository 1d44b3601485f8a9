// The folder beside the program in which its usage examples run (a test group's usage,
// `Usage` of the configuration when it is not standalone): build.sh builds the program from its
// folder ("SourceDir", relative to the usage folder) into the usage folder, and examples.sh runs
// every operation's example command line in turn against the server of <PREFIX>_SERVER_URL,
// one shell function each, saying which passed and failing when any did not.

require("includes/program.ts");
require("usage/command_line.ts");

/** The configuration map of the usage folder, when the run renders one. */
function cliUsageFolder(): any | null {
  const config: any = context.Global.Config || {};
  const v: any = config.Usage;
  if (v === null || v === undefined || v.Standalone === true) return null;
  const out = String(v.OutputDir ?? "");
  return out === "" ? null : v;
}

function cliTestUsageJobs(): TargetJob[] {
  const dir = cliUsageFolder();
  if (dir === null) return [];
  const out = String(dir.OutputDir).replace(/\\/g, "/").replace(/\/+$/, "");
  const jobs: TargetJob[] = [];
  for (const job of auxiliaryJobs("testusage", out)) {
    job.ID = "testusage";
    jobs.push(job);
  }
  jobs.push({ ID: "testusage", FileName: out + "/examples.sh", Context: { examples: true } });
  return jobs;
}

function cliRunTestUsageJob(job: TargetJob): void {
  if (job.Context.examples === true) {
    renderText(job.FileName, cliExamplesScript());
    return;
  }
  const dir = cliUsageFolder();
  const source = String(dir ? dir.SourceDir ?? "." : ".").replace(/\\/g, "/").replace(/\/+$/, "") || ".";
  runAuxiliaryJob(job, { bin: cliBinaryName(), main: cliMainFolder(), source: cliShellQuote(source) });
}

/** Text for one line of a shell comment: line breaks and controls made spaces. */
function cliShellComment(text: unknown): string {
  return String(text ?? "").replace(/[\u0000-\u001f\u007f\u0085\u2028\u2029]+/g, " ").trim();
}

/** examples.sh: one function per operation with a command, and the loop that runs them. */
function cliExamplesScript(): string {
  const bin = cliBinaryName();
  const functions: string[] = [];
  const names: string[] = [];
  for (const g of cliAllGroups()) {
    const prefix = g.name === "" ? [] : cliGroupPath(g);
    for (const c of g.commands) {
      const line = cliExample(c.op, prefix.concat([c.name]).join(" "));
      if (!line.startsWith(bin + " ")) continue;
      const name = "example" + String(names.length);
      names.push(name);
      const op: any = c.op;
      const id = String(op.GetID ? op.GetID() : "");
      functions.push(
        `# ${cliShellComment(id)}: ${cliShellComment(String(op.Method || "").toUpperCase())} ${cliShellComment(op.Path || "")}`,
        `${name}() {`,
        `  "$cli" ${line.slice(bin.length + 1)}`,
        "}",
        "",
      );
    }
  }
  const env = cliEnvPrefix();
  return [
    "#!/bin/sh",
    `# The usage examples of the ${bin} program, one function each, run in turn against the server of`,
    `# ${env}_SERVER_URL (the API's own when it is unset). With names, only those examples run:`,
    `#   ${env}_SERVER_URL=http://localhost:8080 sh examples.sh [example0 ...]`,
    "# The program is built first (build.sh) unless it is already in this folder.",
    "set -eu",
    `here="$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)"`,
    `cli="$here/${bin}"`,
    `[ -x "$cli" ] || sh "$here/build.sh"`,
    "",
    ...functions,
    `all="${names.join(" ")}"`,
    `[ $# -gt 0 ] && all="$*"`,
    "failed=0",
    "for example in $all; do",
    `  if "$example"; then`,
    `    echo "ok $example"`,
    "  else",
    `    echo "FAIL $example" >&2`,
    "    failed=$((failed + 1))",
    "  fi",
    "done",
    `[ "$failed" -eq 0 ] || { echo "$failed example(s) failed" >&2; exit 1; }`,
    "",
  ].join("\n");
}
