// The gem's tests against the mock server, written when the run asks for tests (`generate sdk
// --output-tests`): below tests/, one minitest file per SDK class with operations (the same
// layout as lib/<gem>/: tests/sdk_test.rb, tests/groups/<group>_test.rb), one test per
// operation that makes an SDK object on the mock server's address (TEST_SERVER_URL, else the
// mock server's default http://localhost:18080) and calls the operation with the values of its
// usage example; the call raises on any status the operation does not declare as a success.
// Beside them tests/test_helper.rb (from the `tests` folder), which loads the gem by its path.
//
// The test classes live in a module of their own (`<Module>Tests`), so no name of the SDK can
// change what they mean; values reach them only as the usage examples write them.

require("includes/naming.ts");
require("includes/operations.ts");
require("usage/language.ts");

/** The module of the test classes. */
function tstModule(): string {
  return rbModule() + "Tests";
}

/** Whether the run writes tests. */
function tstEnabled(): boolean {
  const main: any = opMainSDK();
  return main !== null && main.OutputTests === true;
}

/** The test files: an SDK class's file below tests/, named as its file below lib/<gem>/. */
function tstClasses(): Array<{ index: number; name: string; file: string }> {
  const out: Array<{ index: number; name: string; file: string }> = [];
  const lib = "lib/" + rbGemFolder() + "/";
  opAllClasses().forEach((c, index) => {
    if (rbArray((c.sdk as any).Operations as HostList<any>).length === 0) return;
    const rel = c.file.startsWith(lib) ? c.file.slice(lib.length) : rbFileStem(c.name) + ".rb";
    out.push({ index, name: c.name + "Test", file: "tests/" + rel.replace(/\.rb$/, "_test.rb") });
  });
  return out;
}

function tstJobs(): TargetJob[] {
  if (!tstEnabled()) return [];
  const jobs: TargetJob[] = auxiliaryJobs("tests", "tests").map((job) => {
    job.ID = "tests";
    return job;
  });
  for (const c of tstClasses()) jobs.push({ ID: "tests", FileName: c.file, Context: { kind: "class", index: c.index, name: c.name } });
  return jobs;
}

function tstRunJob(job: TargetJob): void {
  if (job.Context.kind === "class") {
    renderText(job.FileName, tstClassSource(Number(job.Context.index), String(job.Context.name), job.FileName));
    return;
  }
  runAuxiliaryJob(job, { Module: rbModule(), Tests: tstModule(), Entry: rbGemFolder() });
}

/** A text as the rest of one comment line. */
function tstLine(text: string): string {
  return rbCommentText(String(text).replace(/\s+/g, " "));
}

/** Every line of `text` indented by `pad`. */
function tstIndent(text: string, pad: string): string {
  return text.split("\n").map((l) => (l === "" ? l : pad + l)).join("\n");
}

// Token requests of the tests go to the mock server, which answers any of them; uploads read a
// string in place of the examples' file.
var tstFills: Map<string, string> = new Map([["tokenURL", "SERVER_URL + '/oauth2/token'"]]);

function tstTestMethod(op: any, method: string): string {
  const args = rbUsageArguments(op, tstFills).map((a) => a.split("File.open('example.file', 'rb')").join("StringIO.new('example')"));
  const path = rbUsageMethodPath(op);
  // Laid out as the usage examples are: one short argument stays on the line of the call.
  let call = `sdk.${path}(\n${args.map((a) => "  " + a).join(",\n")}\n)`;
  if (args.length === 0) call = `sdk.${path}`;
  else if (args.length === 1 && args[0].length < 60) call = `sdk.${path}(${args[0]})`;
  const id = String(op.GetID ? op.GetID() : "");
  return [
    `# Calls ${tstLine(id)} on the mock server.`,
    `def test_${method}`,
    tstIndent(rbUsageSetup(["server_url: SERVER_URL"], tstFills), "  "),
    tstIndent(call, "  "),
    "end",
  ].join("\n");
}

function tstClassSource(index: number, name: string, file: string): string {
  const c = opAllClasses()[index];
  const ops = rbArray((c.sdk as any).Operations as HostList<any>);
  const names = opMethodNames(c);
  const methods = ops.map((op, i) => tstTestMethod(op, String(names[i])));
  // tests/groups/x_test.rb reaches the helper one folder up.
  const up = "../".repeat(file.split("/").length - 2);
  const body = [
    `# The operations of ${tstLine(c.name)}, each called on the mock server.`,
    `class ${name} < Minitest::Test`,
    tstIndent(methods.join("\n\n"), "  "),
    "end",
  ].join("\n");
  const wrapped = ["module " + tstModule(), tstIndent(body, "  "), "end", ""].join("\n");
  return ["# frozen_string_literal: true", "", `require_relative '${up}test_helper'`, "", wrapped].join("\n");
}
