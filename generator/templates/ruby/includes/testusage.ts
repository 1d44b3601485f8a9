// The folders beside the gem in which its usage examples load and run:
//
// - the test project of a usage-snippet request (`TestProject` of the configuration): the
//   chosen operations' examples, which the run's compile step checks there;
// - the test usage of a test group (`Usage` of the configuration, not standalone): every
//   operation's example.
//
// Both lie outside the output folder, in the folders the generator names ("OutputDir", relative
// to the output folder), and load the gem by its path from there ("SourceDir"): a Gemfile from
// the target's `testproject` or `testusage` folder names it for Bundler, and examples.rb puts
// its lib/ on the load path itself, so `ruby examples.rb` runs every example in turn.

require("usage/testusage.ts");
require("includes/naming.ts");
require("usage/language.ts");
require("includes/tests.ts");

/** A configuration map of a usage folder, when the run renders one. */
function tuFolder(key: string): any | null {
  return usageFolderConfig(rbConfig(), key);
}

/** The gem's folder as seen from a usage folder. */
function tuSource(dir: any): string {
  const source = String(dir.SourceDir ?? ".").replace(/\\/g, "/").replace(/\/+$/, "");
  return source === "" ? "." : source;
}

function tuJobs(): TargetJob[] {
  const jobs: TargetJob[] = [];
  const add = (key: string, folder: string) => {
    const dir = tuFolder(key);
    if (dir === null) return;
    const out = String(dir.OutputDir).replace(/\\/g, "/");
    for (const job of auxiliaryJobs(folder, out)) {
      job.ID = "testusage";
      job.Context.key = key;
      jobs.push(job);
    }
    jobs.push({ ID: "testusage", FileName: usageFolderJoin(out, "examples.rb"), Context: { key, examples: true } });
  };
  add("TestProject", "testproject");
  add("Usage", "testusage");
  return jobs;
}

function tuRunJob(job: TargetJob): void {
  const dir = tuFolder(String(job.Context.key));
  if (job.Context.examples === true) {
    // The test project holds the request's operations; a test usage every operation.
    const contexts =
      job.Context.key === "TestProject" ? rbArray(dir.UsageContexts as HostList<UsageContext>) : usageAllExamples(opMainSDK());
    renderText(job.FileName, tuExamplesSource(contexts, tuSource(dir)));
    return;
  }
  runAuxiliaryJob(job, { Gem: rbString(rbGemName()), Source: rbString(tuSource(dir)) });
}

/** examples.rb: one method per usage context with an operation, and `run_all`. */
function tuExamplesSource(contexts: UsageContext[], source: string): string {
  const methods: string[] = [];
  const calls: string[] = [];
  for (const u of contexts) {
    const op: any = u.Operation;
    if (!op) continue;
    const name = "example_" + String(calls.length);
    const id = String(op.GetID ? op.GetID() : "");
    calls.push(`    ${name}`);
    const body = [rbUsageSetup(), rbUsageCall(op)].join("\n");
    methods.push(
      [
        `  # ${tstLine(id + ": " + String(op.Method || "").toUpperCase() + " " + String(op.Path || ""))}`,
        `  def self.${name}`,
        body.split("\n").map((l) => (l === "" ? l : "    " + l)).join("\n"),
        "  end",
      ].join("\n"),
    );
  }
  const lines = [
    "# frozen_string_literal: true",
    "",
    "# The gem, loaded by its path from this folder.",
    `$LOAD_PATH.unshift(File.expand_path(${rbString(source + "/lib")}, __dir__))`,
    rbUsageRequire(),
    "",
    "# The SDK's usage examples, one method each; run_all calls them in turn.",
    "module Examples",
    "  # Calls every example, one after the other.",
    "  def self.run_all",
    ...(calls.length === 0 ? ["    nil"] : calls),
    "  end",
  ];
  for (const m of methods) lines.push("", m);
  lines.push("end", "", "Examples.run_all if $PROGRAM_NAME == __FILE__", "");
  return lines.join("\n");
}
