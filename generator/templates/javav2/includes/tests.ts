// The library's tests against the mock server, written when the run asks for tests (`generate
// sdk --output-tests`), below src/test/java in the package <package>.tests: one class per SDK
// class with operations, one test per operation that builds the SDK on the mock server's address
// (TEST_SERVER_URL, else http://localhost:18080) and calls the operation with the values of its
// usage example, expecting a success status. The tests need nothing but the library: TestRunner's
// main runs them (`./gradlew mockServerTests`, which `./gradlew test` runs too) and exits with
// status 1 when one fails; TestServer and TestRunner come from the target's tests folder.
//
// Values reach the tests only as the usage examples write them (escaped literals and builders),
// and the test harness's own classes are named by their full names.

require("usage/language.ts");

/** The package of the tests. */
function tsPackage(): string {
  return jnPackage() + ".tests";
}

/** The folder of the tests' sources. */
function tsFolder(): string {
  return "src/test/java/" + tsPackage().split(".").join("/");
}

/** Whether the run writes tests. */
function tsEnabled(): boolean {
  const main: any = opMainSDK();
  return main !== null && main.OutputTests === true;
}

/** The test classes: an SDK class's is its name followed by "Tests", apart from the harness's own. */
var tsClassesCache: Array<{ index: number; name: string }> | null = null;

function tsClasses(): Array<{ index: number; name: string }> {
  if (tsClassesCache !== null) return tsClassesCache;
  const taken = new Set<string>(["TestServer", "TestRunner", "AllTests"]);
  const out: Array<{ index: number; name: string }> = [];
  opAllClasses().forEach((c, index) => {
    if (c.ops.length === 0) return;
    out.push({ index, name: jvUnique(c.name + "Tests", taken) });
  });
  tsClassesCache = out;
  return out;
}

function tsJobs(): TargetJob[] {
  if (!tsEnabled()) return [];
  const jobs: TargetJob[] = auxiliaryJobs("tests", tsFolder()).map((job) => {
    job.ID = "tests";
    return job;
  });
  jobs.push({ ID: "tests", FileName: tsFolder() + "/AllTests.java", Context: { kind: "all" } });
  for (const c of tsClasses()) {
    jobs.push({ ID: "tests", FileName: tsFolder() + "/" + c.name + ".java", Context: { kind: "class", index: c.index, name: c.name } });
  }
  return jobs;
}

function tsRunJob(job: TargetJob): void {
  if (job.Context.kind === "all") {
    renderText(job.FileName, tsAllSource());
    return;
  }
  if (job.Context.kind === "class") {
    renderText(job.FileName, tsClassSource(Number(job.Context.index), String(job.Context.name)));
    return;
  }
  runAuxiliaryJob(job, { tests: tsPackage(), pkg: jnPackage() });
}

/** AllTests: every test of every class, in order, under "<class>.<method>". */
function tsAllSource(): string {
  const lines = [
    `package ${tsPackage()};`,
    "",
    "/** Every test of the SDK, for TestRunner. */",
    "final class AllTests {",
    "    private AllTests() {}",
    "",
    "    static void register(TestRunner runner) {",
  ];
  for (const t of tsClasses()) {
    const c = opAllClasses()[t.index] as OpClass;
    for (const m of c.ops) lines.push(`        runner.add(${jvString(t.name + "." + m.method)}, ${t.name}::${m.method});`);
  }
  lines.push("    }", "}", "");
  return lines.join("\n");
}

/** A test's code with the token URL placeholder pointing at the mock server, which answers any token request. */
function tsTokenURL(code: string): string {
  return code.split(jvString("<YOUR_TOKEN_URL>")).join(tsPackage() + ".TestServer.URL + \"/oauth2/token\"");
}

/** The test of one operation: the SDK on the mock server, the call with its example's values. */
function tsMethodSource(m: OpMethod, imports: Set<string>): string {
  const sdk = opSDKName();
  imports.add(jnPackage() + "." + sdk);
  imports.add(opResponsePackage() + "." + m.response);
  const main: any = opMainSDK();
  const sec: any = main ? main.Security : null;
  const calls = [`.serverURL(${tsPackage()}.TestServer.URL)`];
  if (sec && sec.Type && jnIsNamed(sec.Type)) {
    calls.push(`.security(${jvUsageLiteral(sec.Type, jvUsageCredentials(sec.Type), "security", "                ", 0, imports)})`);
  }
  const args = jvUsageArguments(m.op, "        ", imports);
  const id = String(m.op.GetID ? m.op.GetID() : m.method);
  return tsTokenURL([
    `    /** Calls ${jvCommentText(id)} on the mock server. */`,
    `    static void ${m.method}() throws Exception {`,
    `        ${sdk} sdk = ${sdk}.builder()`,
    ...calls.map((c) => "                " + c),
    "                .build();",
    `        ${m.response} res = sdk.${jvUsageMethodPath(m.op)}(${args.join(", ")});`,
    `        ${tsPackage()}.TestRunner.expectSuccess(res.statusCode());`,
    "    }",
  ].join("\n"));
}

function tsClassSource(index: number, name: string): string {
  const c = opAllClasses()[index] as OpClass;
  const imports = new Set<string>();
  const methods = c.ops.map((m) => tsMethodSource(m, imports));
  const lines = [`package ${tsPackage()};`, ""];
  const sorted = Array.from(imports).sort();
  if (sorted.length > 0) lines.push(...sorted.map((i) => `import ${i};`), "");
  lines.push(
    `/** The operations of ${c.name}, each called on the mock server. */`,
    `final class ${name} {`,
    `    private ${name}() {}`,
    "",
    methods.join("\n\n"),
    "}",
    "",
  );
  return lines.join("\n");
}
