// The projects beside the SDK in which its usage examples compile and run:
//
// - the test project of a usage-snippet request (`TestProject` of the configuration): the
//   chosen operations' examples, which the run's compile step builds there;
// - the test usage of a test group (`Usage` of the configuration, not standalone): every
//   operation's example.
//
// Both lie outside the output folder, in the folders the generator names ("OutputDir", relative
// to the output folder), and refer to the SDK by its path from there ("SourceDir"). The project
// files come from the target's `testproject` and `testusage` folders; the examples file, one
// method per example and `RunAll` calling them in turn, is the same for every target written in
// C# (`csLayoutUsageExamples` says where it goes and whether a console program runs it).

require("usage/testusage.ts");
require("csharp/usage.ts");

/** A configuration map of a usage folder, when the run renders one. */
function tuFolder(key: string): any | null {
  return usageFolderConfig(csConfig(), key);
}

/** A path of the generator's as text for an XML attribute or element. */
function tuXml(text: string): string {
  return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

function tuJobs(): TargetJob[] {
  const jobs: TargetJob[] = [];
  const add = (key: string, folder: string) => {
    const dir = tuFolder(key);
    if (dir === null) return;
    const out = String(dir.OutputDir);
    for (const job of auxiliaryJobs(folder, out.replace(/\\/g, "/"))) {
      job.ID = "testusage";
      job.Context.key = key;
      jobs.push(job);
    }
    jobs.push({ ID: "testusage", FileName: usageFolderJoin(out, csLayoutUsageExamples().file), Context: { key, examples: true } });
  };
  add("TestProject", "testproject");
  add("Usage", "testusage");
  return jobs;
}

function tuRunJob(job: TargetJob): void {
  const dir = tuFolder(String(job.Context.key));
  const source = String(dir.SourceDir ?? ".").replace(/\\/g, "/").replace(/\/+$/, "");
  if (job.Context.examples === true) {
    // The test project holds the request's operations; a test usage every operation.
    const contexts = job.Context.key === "TestProject" ? csList(dir.UsageContexts as HostList<UsageContext>) : usageAllExamples(opMainSDK());
    renderText(job.FileName, tuExamplesSource(contexts));
    return;
  }
  const project = usageFolderJoin(source, csProjectFolder() + "/" + csNamespace() + ".csproj");
  runAuxiliaryJob(job, {
    ns: csNamespace(),
    // The SDK's project from the folder, for a project file; the package's folder from the
    // folder's Packages, for a Unity manifest (a JSON string).
    sdkProject: tuXml(project),
    packagePath: JSON.stringify("file:" + usageFolderJoin("..", source)),
    packageName: JSON.stringify(csLayoutUsagePackageName()),
  });
}

/** The examples file: one method per usage context with an operation, and `RunAll`. */
function tuExamplesSource(contexts: UsageContext[]): string {
  const methods: string[] = [];
  const calls: string[] = [];
  for (const u of contexts) {
    const op: any = u.Operation;
    if (!op) continue;
    const name = "Example" + String(calls.length);
    const id = String(op.GetID ? op.GetID() : "");
    calls.push(`        await ${name}();`);
    methods.push(
      csSummary(`${id}: ${String(op.Method || "").toUpperCase()} ${String(op.Path || "")}`, "    ") +
        `    public static async global::System.Threading.Tasks.Task ${name}()\n    {\n${csUsageSetup()}\n${csUsageCall(op)}\n    }`,
    );
  }
  const lines = [
    csFilePrelude().replace(/\n+$/, ""),
    "",
    "/// <summary>The SDK's usage examples, one method each; RunAll calls them in turn.</summary>",
    "public static class Examples",
    "{",
    "    /// <summary>Calls every example, one after the other.</summary>",
    "    public static async global::System.Threading.Tasks.Task RunAll()",
    "    {",
    ...calls,
    "    }",
  ];
  for (const m of methods) lines.push("", m);
  lines.push("}", "");
  if (csLayoutUsageExamples().program) {
    lines.push(
      "/// <summary>Runs the examples.</summary>",
      "public static class Program",
      "{",
      "    public static async global::System.Threading.Tasks.Task Main()",
      "    {",
      "        await Examples.RunAll();",
      "    }",
      "}",
      "",
    );
  }
  return lines.join("\n");
}
