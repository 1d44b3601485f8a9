// The SDK's tests against the mock server, written when the run asks for tests (`generate sdk
// --output-tests`): in tests/, one PHPUnit test class per SDK class with operations (the class's
// name followed by "Test"), one test per operation that builds an SDK on the mock server's
// address (TEST_SERVER_URL, else the mock server's default http://localhost:18080) and calls the
// operation with the values of its usage example; the test passes when the call returns, that
// is when the answer had a declared success status and decoded into its type. Beside them the
// files of the template's Tests folder (the test server's address) and
// phpunit.xml.dist at the top; composer.json then autoloads the tests and requires PHPUnit for
// development.
//
// The tests live in the namespace "<root>\Tests" and name every class of the SDK by its full
// name, so that no name of the document (a group called `TestServer` or `TestCase`) changes what
// they mean. Values reach them only as the usage examples write them; credentials are the usage
// examples' placeholders, with every OAuth2 token URL the mock server's, which answers any
// token request.

require("usage/language.ts");

/** The folder of the tests below the output folder. */
function tstFolder(): string {
  return "tests";
}

/** The tests' namespace: below the root namespace, where no SDK class lives. */
function tstNamespace(): string {
  return phpNamespace() + "\\Tests";
}

/** Whether the run writes tests. */
function tstEnabled(): boolean {
  const main: any = opMainSDK();
  return main !== null && main.OutputTests === true;
}

/** The test classes: one per SDK class with operations. */
function tstClasses(): Array<{ node: OpClass; name: string; file: string }> {
  const out: Array<{ node: OpClass; name: string; file: string }> = [];
  for (const c of opAllClasses()) {
    if (listOf((c.sdk as any).Operations as HostList<any>).length === 0) continue;
    out.push({ node: c, name: c.name + "Test", file: tstFolder() + "/" + c.name + "Test.php" });
  }
  return out;
}

function tstJobs(): TargetJob[] {
  if (!tstEnabled()) return [];
  const jobs: TargetJob[] = auxiliaryJobs("Tests", tstFolder()).map((job) => {
    job.ID = "tests";
    return job;
  });
  jobs.push({ ID: "tests", FileName: "phpunit.xml.dist", Context: { kind: "phpunit" } });
  tstClasses().forEach((c, index) => jobs.push({ ID: "tests", FileName: c.file, Context: { kind: "class", index } }));
  return jobs;
}

function tstRunJob(job: TargetJob): void {
  if (job.Context.kind === "phpunit") {
    writeFile(job.FileName, tstPhpUnitConfig());
    return;
  }
  if (job.Context.kind === "class") {
    const c = tstClasses()[Number(job.Context.index)];
    renderText(job.FileName, phpFileHead(tstNamespace()) + tstClassSource(c.node, c.name));
    return;
  }
  runAuxiliaryJob(job, { Namespace: phpNamespace(), TestNamespace: tstNamespace() });
}

/** PHPUnit's configuration: the bootstrap and the one suite of tests/. */
function tstPhpUnitConfig(): string {
  return [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<phpunit bootstrap="vendor/autoload.php" colors="true" failOnRisky="true" failOnWarning="true">',
    "    <testsuites>",
    '        <testsuite name="sdk">',
    "            <directory>tests</directory>",
    "        </testsuite>",
    "    </testsuites>",
    "</phpunit>",
    "",
  ].join("\n");
}

/** Every line of `text` indented by `indent`. */
function tstIndent(text: string, indent: string): string {
  return text.split("\n").map((l) => (l === "" ? l : indent + l)).join("\n");
}

/** The token URL every client-credentials login of the tests asks: the mock server's. */
var tstTokenURL = "TestServer::url() . '/oauth2/token'";

/** The statements that build the SDK of a test, on the mock server. */
function tstSetup(): string {
  const main: any = opMainSDK();
  const sec: any = main ? main.Security : null;
  const lines = [`$sdk = \\${phpNamespace()}\\${phpSDKClassName()}::builder()`, "    ->setServerURL(TestServer::url())"];
  if (sec && sec.Type) lines.push(`    ->setSecurity(${phpUsageCredentials(sec.Type, 0, tstTokenURL)})`);
  lines.push("    ->build();");
  return lines.join("\n");
}

function tstClassSource(node: OpClass, name: string): string {
  const methods: string[] = [];
  // The path from the SDK object to the class's operations.
  const prefix = tstPathOf(node);
  const ops = listOf((node.sdk as any).Operations as HostList<any>);
  const names = opMethodNames(node);
  ops.forEach((op, i) => {
    const method = String(names[i]);
    const id = String(op.GetID ? op.GetID() : "");
    // Every call goes to the mock server, operations with servers of their own too; an
    // operation with security of its own gets credentials of its own.
    const extra: string[] = [];
    const own = opOwnSecurity(op);
    if (own) extra.push(`security: ${phpUsageCredentials(own.Type, 0, tstTokenURL)}`);
    extra.push(`options: new ${phpUtil("RequestOptions")}(serverURL: TestServer::url())`);
    // A body is always sent: a server may want one that the document leaves optional.
    // An upload sends bytes of memory in place of the example's file.
    const call = phpUsageExampleCall({ path: prefix + method, op, args: opArgs(op) }, extra, true)
      .split("fopen('file.bin', 'rb')").join("\\GuzzleHttp\\Psr7\\Utils::streamFor('example')");
    methods.push([
      `    /** Calls ${phpDocText(id).replace(/[\r\n]+/g, " ")} on the mock server: it answers with a success the SDK decodes. */`,
      `    public function test${method.charAt(0).toUpperCase()}${method.slice(1)}(): void`,
      "    {",
      tstIndent(tstSetup(), "        "),
      tstIndent(call, "        "),
      "        TestServer::answered($this, $result);",
      "    }",
    ].join("\n"));
  });
  return [
    `/** The operations of ${node.name}, each called on the mock server. */`,
    `final class ${name} extends \\PHPUnit\\Framework\\TestCase`,
    "{",
    methods.join("\n\n"),
    "}",
    "",
  ].join("\n");
}

/** The property path from the root SDK object to a class ("" for the root, else "a->b->"). */
function tstPathOf(target: OpClass): string {
  const walk = (c: OpClass, prefix: string, depth: number): string | null => {
    if (c === target) return prefix;
    if (depth > 32) return null;
    for (const child of c.children) {
      const found = walk(child, prefix + child.property + "->", depth + 1);
      if (found !== null) return found;
    }
    return null;
  };
  const root = opClasses();
  return root === null ? "" : walk(root, "", 0) ?? "";
}
