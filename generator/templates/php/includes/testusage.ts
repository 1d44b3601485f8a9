// The Composer projects beside the SDK in which its usage examples load and run:
//
// - the test project of a usage-snippet request (`TestProject` of the configuration): the
//   chosen operations' examples;
// - the test usage of a test group (`Usage` of the configuration, not standalone): every
//   operation's example.
//
// Both lie outside the output folder, in the folders the generator names ("OutputDir", relative
// to the output folder), and require the SDK through a path repository that names its folder
// from there ("SourceDir"). composer.json and run.php come from the template's `testproject` and
// `testusage` folders; Examples.php, one static method per example and `runAll` calling them in
// turn, is written here.

require("usage/testusage.ts");
require("usage/language.ts");

/** A configuration map of a usage folder, when the run renders one. */
function tuFolder(key: string): any | null {
  return usageFolderConfig(phpConfig(), key);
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
      job.Context.folder = folder;
      jobs.push(job);
    }
    jobs.push({ ID: "testusage", FileName: usageFolderJoin(out, "Examples.php"), Context: { key, examples: true } });
  };
  add("TestProject", "testproject");
  add("Usage", "testusage");
  return jobs;
}

function tuRunJob(job: TargetJob): void {
  const dir = tuFolder(String(job.Context.key));
  if (job.Context.examples === true) {
    // The test project holds the request's operations; a test usage every operation.
    const contexts = job.Context.key === "TestProject" ? listOf(dir.UsageContexts as HostList<UsageContext>) : usageAllExamples(opMainSDK());
    renderText(job.FileName, tuExamplesSource(contexts));
    return;
  }
  const source = String(dir.SourceDir ?? ".").replace(/\\/g, "/").replace(/\/+$/, "");
  const [vendor, pkg] = phpPackageName().split("/");
  runAuxiliaryJob(job, {
    // JSON strings of composer.json: the project's own name, the SDK's and the SDK's folder.
    name: JSON.stringify(vendor + "/" + pkg + "-" + String(job.Context.folder)),
    package: JSON.stringify(phpPackageName()),
    sdkPath: JSON.stringify(source === "" ? "." : source),
  });
}

/** Every line of `text` indented by `indent`. */
function tuIndent(text: string, indent: string): string {
  return text.split("\n").map((l) => (l === "" ? l : indent + l)).join("\n");
}

/** The examples file: one method per usage context with an operation, and `runAll`. */
function tuExamplesSource(contexts: UsageContext[]): string {
  const setup = phpUsageSetup().split("\n");
  const build = setup.slice(setup.findIndex((l) => l.startsWith("$sdk = "))).join("\n");
  const methods: string[] = [];
  const calls: string[] = [];
  for (const u of contexts) {
    const m = phpUsageMethodOf(u.Operation);
    if (m === null) continue;
    const name = "example" + String(calls.length);
    const op: any = m.op;
    const id = String(op.GetID ? op.GetID() : "");
    const title = phpDocText(`${id}: ${String(op.Method || "").toUpperCase()} ${String(op.Path || "")}`).replace(/\n+/g, " ");
    calls.push(`        self::${name}();`);
    methods.push([
      `    /** ${title} */`,
      `    public static function ${name}(): void`,
      "    {",
      tuIndent(build, "        "),
      tuIndent(phpUsageExampleCall(m), "        "),
      "        var_dump($result);",
      "    }",
    ].join("\n"));
  }
  const lines = [
    "<?php",
    "",
    "declare(strict_types=1);",
    "",
    "/** The SDK's usage examples, one method each; runAll calls them in turn. */",
    "final class Examples",
    "{",
    "    /** Calls every example, one after the other. */",
    "    public static function runAll(): void",
    "    {",
    ...calls,
    "    }",
  ];
  for (const m of methods) lines.push("", m);
  lines.push("}", "");
  return lines.join("\n");
}
