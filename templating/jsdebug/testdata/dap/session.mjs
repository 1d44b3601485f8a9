// Drives one debugging session against the script debugger's protocol server as an editor
// would, with the protocol's own test client, and records every byte the server sends.
//
//   node session.mjs PORT TEMPLATE_DIR OUT_FILE
//
// The host (templating/jsdebug/dap_session_test.cpp) runs, in order: lib/calc.ts,
// page.stmpl, lib/fail.ts (throws), lib/spin.ts (loops until told to stop), then ends the
// session. Exit status 0 when every step went as expected; the failure is printed otherwise.
import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const require = createRequire(import.meta.url);
const { DebugClient } = require("@vscode/debugadapter-testsupport");

const [port, dir, outFile] = [Number(process.argv[2]), process.argv[3], process.argv[4]];
const calc = path.join(dir, "lib", "calc.ts");
const page = path.join(dir, "page.stmpl");
const spin = path.join(dir, "lib", "spin.ts");

const raw = [];
const guard = setTimeout(() => {
  console.error("session timed out");
  fs.writeFileSync(outFile, Buffer.concat(raw));
  process.exit(2);
}, 90000);

const dc = new DebugClient("node", "unused", "vantorel");
dc.defaultTimeout = 20000;

// Events in arrival order, so that none is lost between two waits.
const queues = new Map();
const waiters = new Map();
function record(name) {
  queues.set(name, []);
  waiters.set(name, []);
  dc.on(name, (event) => {
    const w = waiters.get(name);
    if (w.length) w.shift()(event);
    else queues.get(name).push(event);
  });
}
for (const name of ["stopped", "output", "terminated", "initialized"]) record(name);
function next(name) {
  const q = queues.get(name);
  if (q.length) return Promise.resolve(q.shift());
  return new Promise((resolve) => waiters.get(name).push(resolve));
}

async function top() {
  const st = await dc.stackTraceRequest({ threadId: 1 });
  return { frames: st.body.stackFrames, frame: st.body.stackFrames[0] };
}
async function stoppedAt(reason, file, line) {
  const e = await next("stopped");
  const t = await top();
  const where = () => JSON.stringify(t.frames.map((f) => [f.name, f.source.path, f.line]));
  assert.equal(e.body.reason, reason, "stop reason at " + where());
  assert.equal(e.body.threadId, 1);
  if (file) assert.equal(t.frame.source.path, file, "stop file at " + where());
  if (line) assert.equal(t.frame.line, line, "stop line at " + where());
  return t;
}
async function evaluate(expression, frameId) {
  const r = await dc.evaluateRequest({ expression, frameId, context: "repl" });
  return r.body.result;
}
async function localScope(frameId) {
  const s = await dc.scopesRequest({ frameId });
  const local = s.body.scopes.find((x) => x.name === "Local");
  assert.ok(local, "a Local scope: " + JSON.stringify(s.body.scopes));
  return local;
}

async function main() {
  await dc.start(port);
  dc._socket.on("data", (chunk) => raw.push(chunk));

  const init = await dc.initializeRequest({ adapterID: "vantorel", linesStartAt1: true, columnsStartAt1: true, pathFormat: "path" });
  assert.equal(init.body.supportsConfigurationDoneRequest, true);
  assert.deepEqual(init.body.exceptionBreakpointFilters.map((f) => f.filter), ["all", "uncaught"]);
  await next("initialized");
  await dc.launchRequest({ stopOnEntry: true });
  const bps = await dc.setBreakpointsRequest({
    source: { path: calc },
    breakpoints: [{ line: 11 }, { line: 8, logMessage: "sum={sum} items={items.length} nope={nope}" }],
  });
  assert.deepEqual(bps.body.breakpoints.map((b) => [b.verified, b.line]), [[true, 11], [true, 8]]);
  await dc.setBreakpointsRequest({ source: { path: "file://" + page }, breakpoints: [{ line: 4 }] });
  await dc.setBreakpointsRequest({ source: { path: spin }, breakpoints: [{ line: 2, logMessage: "spinning" }] });
  await dc.setExceptionBreakpointsRequest({ filters: ["all"] });
  await dc.configurationDoneRequest();

  // Stop on entry, then the breakpoint in price() of the TypeScript file.
  await stoppedAt("pause", calc);
  await dc.continueRequest({ threadId: 1 });
  let t = await stoppedAt("breakpoint", calc, 11);
  assert.deepEqual(t.frames.map((f) => f.name), ["price", "total", "<anonymous>"]);
  assert.equal(await evaluate("it.price", t.frame.id), "1");
  assert.equal(await evaluate("sum", t.frames[1].id), "0", "the caller's frame");
  const local = await localScope(t.frame.id);
  const vars = (await dc.variablesRequest({ variablesReference: local.variablesReference })).body.variables;
  const it = vars.find((v) => v.name === "it");
  assert.equal(it.value, "Object");
  const fields = (await dc.variablesRequest({ variablesReference: it.variablesReference })).body.variables;
  assert.deepEqual(fields.map((f) => [f.name, f.value, f.type]), [["name", "a", "string"], ["price", "1", "int64"]]);

  // Step over to the return, change the local, step out to the caller.
  await dc.nextRequest({ threadId: 1 });
  t = await stoppedAt("step", calc, 12);
  assert.equal(await evaluate("p", t.frame.id), "2");
  const local2 = await localScope(t.frame.id);
  const set = await dc.setVariableRequest({ variablesReference: local2.variablesReference, name: "p", value: "40" });
  assert.equal(set.body.value, "40");
  await dc.stepOutRequest({ threadId: 1 });
  t = await stoppedAt("step", calc, 6);
  assert.equal(t.frame.name, "total");
  await dc.stepInRequest({ threadId: 1 });
  t = await stoppedAt("step", calc);
  assert.ok(t.frames.length >= 2, "still inside total()");

  // The second call stops again; the log point reports the changed sum and keeps a failed
  // expression as it was.
  await dc.continueRequest({ threadId: 1 });
  t = await stoppedAt("breakpoint", calc, 11);
  assert.equal(await evaluate("it.name", t.frame.id), "b");
  await dc.continueRequest({ threadId: 1 });
  const log = await next("output");
  assert.equal(log.body.category, "console");
  assert.equal(log.body.output, "sum=44 items=2 nope={nope}\n");
  assert.equal(log.body.line, 8);

  // The "all" filter stops at a caught throw; from then on only uncaught ones stop.
  t = await stoppedAt("exception", calc, 16);
  await dc.setExceptionBreakpointsRequest({ filters: ["uncaught"] });
  await dc.continueRequest({ threadId: 1 });

  // An inline script block of a template stops on the template's line.
  t = await stoppedAt("breakpoint", page, 4);
  assert.equal(await evaluate("context.Local.name", t.frame.id), "acme");
  await dc.continueRequest({ threadId: 1 });

  // An uncaught throw in a called function, under a finally-only try.
  t = await stoppedAt("exception");
  assert.equal(t.frame.name, "boom");
  await dc.continueRequest({ threadId: 1 });

  // A running loop is paused on request and released by assignment.
  const spinning = await next("output");
  assert.equal(spinning.body.output, "spinning\n");
  await dc.pauseRequest({ threadId: 1 });
  t = await stoppedAt("pause", spin);
  await evaluate("stopNow = true", t.frame.id);
  await dc.continueRequest({ threadId: 1 });

  // The host ends the session.
  await next("terminated");
  await assert.rejects(dc.threadsRequest(), /Program has terminated/);
  await dc.disconnectRequest({});
  await new Promise((resolve) => setTimeout(resolve, 100));
}

main().then(
  () => {
    clearTimeout(guard);
    fs.writeFileSync(outFile, Buffer.concat(raw));
    dc._socket.destroy();
    process.exit(0);
  },
  (err) => {
    console.error("session failed:", err && err.stack ? err.stack : err);
    fs.writeFileSync(outFile, Buffer.concat(raw));
    process.exit(1);
  },
);
