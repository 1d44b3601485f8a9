// The project beside the SDK in which its usage examples compile and run: for a usage-snippet
// request that is not standalone (`TestProject` of the configuration) the chosen operations'
// examples, for a test group (`Usage`, not standalone) every operation's. It lies in the folder
// the generator names ("OutputDir", relative to the output folder) and builds the SDK from its
// path from there ("SourceDir") as an included Gradle build. The project files come from the
// target's testusage folder; Examples.java holds one method per example and a main calling
// them in turn.

require("usage/testusage.ts");
require("usage/language.ts");

/** A configuration map of a usage folder, when the run renders one. */
function tuFolder(key: string): any | null {
  return usageFolderConfig(jnConfig(), key);
}

function tuJobs(): TargetJob[] {
  const jobs: TargetJob[] = [];
  for (const key of ["TestProject", "Usage"]) {
    const dir = tuFolder(key);
    if (dir === null) continue;
    const out = String(dir.OutputDir).replace(/\\/g, "/");
    for (const job of auxiliaryJobs("testusage", out)) {
      job.ID = "testusage";
      job.Context.key = key;
      jobs.push(job);
    }
    jobs.push({ ID: "testusage", FileName: usageFolderJoin(out, "src/main/java/Examples.java"), Context: { key, examples: true } });
  }
  return jobs;
}

function tuRunJob(job: TargetJob): void {
  const dir = tuFolder(String(job.Context.key));
  if (job.Context.examples === true) {
    const contexts = job.Context.key === "TestProject" ? jvList(dir.UsageContexts as HostList<UsageContext>) : usageAllExamples(opMainSDK());
    renderText(job.FileName, tuExamplesSource(contexts));
    return;
  }
  const source = String(dir.SourceDir ?? ".").replace(/\\/g, "/").replace(/\/+$/, "");
  runAuxiliaryJob(job, { sdkPath: pkGroovy(source === "" ? "." : source), sdkCoordinates: pkGroovy(pkGroupID() + ":" + pkArtifactID()) });
}

/** Examples.java: one method per usage context with an operation, and a main calling them in turn. */
function tuExamplesSource(contexts: UsageContext[]): string {
  const imports = new Set<string>();
  const methods: string[] = [];
  const calls: string[] = [];
  for (const u of contexts) {
    const op: any = u.Operation;
    if (!op || jvUsageMethod(op) === null) continue;
    const name = "example" + String(calls.length);
    const id = String(op.GetID ? op.GetID() : "");
    calls.push(`        ${name}();`);
    // The snippet's setup opens a class and its main; the method keeps only the lines inside.
    const setup = jvUsageSetup(imports).split("\n").slice(2).join("\n");
    methods.push(
      `    /** ${jvCommentText(id + ": " + String(op.Method || "").toUpperCase() + " " + String(op.Path || ""))} */\n` +
        `    static void ${name}() throws Exception {\n${setup}\n${jvUsageCall(op, imports)}\n    }`,
    );
  }
  const lines: string[] = [];
  const sorted = Array.from(imports).sort();
  if (sorted.length > 0) lines.push(...sorted.map((i) => `import ${i};`), "");
  lines.push(
    "/** The SDK's usage examples, one method each; main calls them in turn. */",
    "public final class Examples {",
    "    private Examples() {}",
    "",
    "    public static void main(String[] args) throws Exception {",
    ...calls,
    "    }",
  );
  for (const m of methods) lines.push("", m);
  lines.push("}", "");
  return lines.join("\n");
}
