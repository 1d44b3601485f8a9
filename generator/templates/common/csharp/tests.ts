// The SDK's tests against the mock server, written when the run asks for tests (`generate sdk
// --output-tests`): one test class per SDK class with operations, one test per operation that
// makes an SDK object on the mock server's address (TEST_SERVER_URL, else the mock server's
// default http://localhost:18080) and calls the operation with the values of its usage example,
// expecting a success status. Beside them, the test project of the target (its `tests` folder:
// a project file or an assembly definition) and TestServer.cs, rendered from the templates.
//
// How a test waits for its call differs between the targets (`csLayoutTestMethod` of
// includes/layout.ts): an async NUnit test for .NET, a coroutine the Unity test runner steps on
// the main thread for Unity. Values reach the tests only as the usage examples write them, and
// the tests name every type of a library by its full name, so that no name of the SDK (a group
// called `Task` or `Assert`) changes what they mean.

require("csharp/usage.ts");

/** The test namespace: below the root namespace, whose "Tests" no SDK class takes. */
function tstNamespace(): string {
  return csNamespace() + ".Tests";
}

/** Whether the run writes tests. */
function tstEnabled(): boolean {
  const main: any = opMainSDK();
  return main !== null && main.OutputTests === true;
}

/** The test classes: an SDK class's test class is its name followed by "Tests". */
function tstClasses(): Array<{ index: number; name: string; file: string }> {
  const out: Array<{ index: number; name: string; file: string }> = [];
  opAllClasses().forEach((c, index) => {
    if (c.ops.length === 0) return;
    out.push({ index, name: c.name + "Tests", file: csLayoutTestsFolder() + "/" + c.name + "Tests.cs" });
  });
  return out;
}

function tstJobs(): TargetJob[] {
  if (!tstEnabled()) return [];
  const jobs: TargetJob[] = auxiliaryJobs("tests", csLayoutTestsFolder()).map((job) => {
    job.FileName = String(job.FileName).replace(/\/_package([^/]*)$/, "/" + csNamespace() + "$1");
    job.ID = "tests";
    return job;
  });
  jobs.push({ ID: "tests", FileName: csLayoutTestsFolder() + "/TestServer.cs", Context: { kind: "server" } });
  for (const c of tstClasses()) jobs.push({ ID: "tests", FileName: c.file, Context: { kind: "class", index: c.index, name: c.name } });
  return jobs;
}

function tstRunJob(job: TargetJob): void {
  const data = { ns: csNamespace(), tests: tstNamespace(), project: csProjectFolder() };
  if (job.Context.kind === "server") {
    templateFile("csharp/tests/TestServer.cs.stmpl", job.FileName, data);
    return;
  }
  if (job.Context.kind === "class") {
    renderText(job.FileName, tstClassSource(Number(job.Context.index), String(job.Context.name)));
    return;
  }
  runAuxiliaryJob(job, data);
}

/** Every line of `text` indented four more blanks. */
function tstIndent(text: string): string {
  return text.split("\n").map((l) => (l === "" ? l : "    " + l)).join("\n");
}

/**
 * The method that makes the SDK object and calls the operation with its example values, giving
 * the response's status: what both targets' test methods await.
 */
function tstCallMethod(m: OpMethod): string {
  // Token requests go to the mock server too, which answers any of them.
  const token = (text: string) => text.split(csString("<YOUR_TOKEN_URL>")).join('TestServer.URL + "/oauth2/token"');
  const args = csUsageArguments(m.op, "            ").map(token);
  const setup = token(tstIndent(csUsageSetup(["ServerURL = TestServer.URL,"])));
  return [
    `        private static async global::System.Threading.Tasks.Task<int> ${m.method}Call()`,
    "        {",
    setup,
    `            var res = await sdk.${csUsageMethodPath(m.op)}(${args.join(", ")});`,
    "            return res.StatusCode;",
    "        }",
  ].join("\n");
}

function tstClassSource(index: number, name: string): string {
  const c = opAllClasses()[index];
  const methods: string[] = [];
  for (const m of c.ops) {
    const id = String(m.op.GetID ? m.op.GetID() : "");
    methods.push(csSummary(`Calls ${id} on the mock server.`, "        ") + csLayoutTestMethod(m.method, m.method + "Call"));
    methods.push(tstCallMethod(m));
  }
  return [
    csFilePrelude().replace(/\n+$/, ""),
    "",
    `namespace ${tstNamespace()}`,
    "{",
    csSummary(`The operations of ${c.name}, each called on the mock server.`, "    ") + `    public class ${name}`,
    "    {",
    methods.join("\n\n"),
    "    }",
    "}",
    "",
  ].join("\n");
}
