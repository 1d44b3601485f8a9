// Call harness of `make sdk-check TARGET=typescript`: drives one generated, compiled SDK
// (<sdk>/dist) through the calls of a plan against the scripted fake server at FAKE_URL
// (support/testing/scripted_server.h), and checks what the server saw and what the SDK gave.
//
//   node harness.mjs <sdk folder> <plan.json>
//
// Plan: {"basePath": "/v1", "options": {SDK options}, "calls": [call...]}; a call:
//   "name"       label of the call
//   "operation"  the operationId (or a list of candidate names, for operations without one);
//                the SDK method is found by name (case and separators ignored) anywhere in the
//                SDK's tree of sub-SDKs
//   "args"       the method's arguments; {"$date": text} stands for a Date, {"$blob": text} for a
//                Blob of that text, {"$url": path} for that path on the fake server
//   "options"    SDK options for this call's client (merged over the plan's)
//   "replies"    the fake server's scripted replies, in order
//   "expect":
//     "requests"  what the server must have seen, one entry per request, each optional:
//                 "method", "path", "query" (name to value or list of values), "headers"
//                 (lower-case name to value, null: absent), "json" (the parsed body, subset),
//                 "bodyIncludes" (texts the raw body holds)
//     "result"    a JSON subset the method's result (or its decoded body) must hold somewhere
//     "dates"     keys whose values in the result must be Date objects
//     "error"     {"status": N, "typed": true|false}: the call must reject with an SDKError of
//                 that status (typed: a subclass of SDKError)
//     "pages"     the result is an async iterable of that many pages
//     "refused"   the generator refuses the operation with this message (a warning): the SDK has
//                 no method for it, and nothing is called. The driver checks the warning.
//   "server"     "dead": the call goes to a closed port of 127.0.0.1 instead; it passes when it
//                fails without a response within "expect": {"failsWithinMs": N} (default 5000),
//                as a call without a retry policy must
// Prints one line per call, "call <name>: ok" or "call <name>: FAIL <reason>" ("call <name>:
// absent" for a refused operation that the SDK indeed lacks), then "calls=C calls_ok=K", where K
// counts the calls made that passed; exits 0 whether or not calls failed (the driver counts them).
//
// With MOCK_URL (instead of FAKE_URL) the calls go to the generated mock server of the same
// document: each call the plan expects a success of is made with its arguments and passes when
// the SDK resolves it (it decoded the 2xx answer into its declared type); the other calls are
// skipped ("call <name>: skipped") and not counted. A request sent without credentials gets a
// bearer token, so that operations whose security the plan leaves to the fake server still
// reach the server's answer.
import { readFileSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [sdkDir, planFile] = process.argv.slice(2);
// A port of the loopback address that nothing listens on: connections are refused at once.
const DEAD_URL = "http://127.0.0.1:9";
const mockURL = process.env.MOCK_URL;
const base = mockURL || process.env.FAKE_URL;
if (!sdkDir || !planFile || !base) {
  console.error("usage: FAKE_URL=... node harness.mjs <sdk folder> <plan.json> (or MOCK_URL=...)");
  process.exit(2);
}
const plan = JSON.parse(readFileSync(planFile, "utf8"));
const dist = path.resolve(sdkDir, "dist");
const index = await import(pathToFileURL(path.join(dist, "index.js")).href);
const { ClientSDK } = await import(pathToFileURL(path.join(dist, "lib", "sdks.js")).href);
const { SDKError } = await import(pathToFileURL(path.join(dist, "lib", "errors.js")).href);

const SDKClass = Object.values(index).find((v) => typeof v === "function" && v.prototype instanceof ClientSDK);

async function control(p, body) {
  const res = await fetch(base + p, { method: body === undefined ? "GET" : "POST", body: body === undefined ? undefined : JSON.stringify(body) });
  return res.json();
}

// Plan values that JSON cannot hold: {"$date": text}, {"$blob": text} and {"$url": path}.
function revive(v) {
  if (Array.isArray(v)) return v.map(revive);
  if (v && typeof v === "object") {
    const keys = Object.keys(v);
    if (keys.length === 1 && keys[0] === "$date") return new Date(v.$date);
    if (keys.length === 1 && keys[0] === "$blob") return new Blob([v.$blob]);
    if (keys.length === 1 && keys[0] === "$url") return base + v.$url;
    return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, revive(x)]));
  }
  return v;
}

const squash = (s) => s.toLowerCase().replace(/[^a-z0-9]/g, "");

// Every method of the SDK and its sub-SDKs, by squashed name, breadth first.
function findMethod(sdk, operation) {
  if (Array.isArray(operation)) {
    for (const candidate of operation) {
      const found = findMethod(sdk, candidate);
      if (found) return found;
    }
    return null;
  }
  const want = squash(operation);
  const seen = new Set();
  let level = [sdk];
  for (let depth = 0; depth < 4 && level.length > 0; depth++) {
    const next = [];
    for (const obj of level) {
      if (seen.has(obj)) continue;
      seen.add(obj);
      const names = new Set();
      for (let p = obj; p && p !== Object.prototype && p !== ClientSDK.prototype; p = Object.getPrototypeOf(p)) {
        for (const n of Object.getOwnPropertyNames(p)) names.add(n);
      }
      for (const n of names) {
        if (n === "constructor" || n.startsWith("_")) continue;
        let v;
        try {
          v = obj[n];
        } catch {
          continue;
        }
        if (typeof v === "function" && squash(n) === want) return v.bind(obj);
        if (v instanceof ClientSDK) next.push(v);
      }
    }
    level = next;
  }
  return null;
}

function toPlain(v, depth = 0) {
  if (depth > 8) return v;
  if (v instanceof Date) return v.toISOString();
  if (Array.isArray(v)) return v.map((x) => toPlain(x, depth + 1));
  if (v && typeof v === "object" && !(v instanceof Response) && !(v instanceof Blob)) {
    const out = {};
    for (const [k, x] of Object.entries(v)) out[k] = toPlain(x, depth + 1);
    return out;
  }
  return v;
}

function isSubset(want, have) {
  if (want === null || typeof want !== "object") return want === have || (typeof have === "number" && String(have) === String(want));
  if (Array.isArray(want)) return Array.isArray(have) && want.every((w, i) => isSubset(w, have[i]));
  if (!have || typeof have !== "object") return false;
  return Object.entries(want).every(([k, w]) => isSubset(w, have[k]));
}

// True when `want` is a subset of `have` or of a value nested in it (wrappers such as
// {statusCode, result} differ between operations).
function holdsSomewhere(want, have, depth = 0) {
  if (isSubset(want, have)) return true;
  if (depth > 3 || !have || typeof have !== "object") return false;
  return Object.values(have).some((v) => holdsSomewhere(want, v, depth + 1));
}

function findKey(have, key, depth = 0) {
  if (!have || typeof have !== "object" || depth > 5) return undefined;
  if (Object.prototype.hasOwnProperty.call(have, key)) return have[key];
  for (const v of Object.values(have)) {
    const f = findKey(v, key, depth + 1);
    if (f !== undefined) return f;
  }
  return undefined;
}

function checkRequest(want, got, i) {
  const where = `request ${i + 1}`;
  if (!got) return `${where}: not sent`;
  const url = new URL(got.target, "http://fake");
  if (want.method && want.method.toUpperCase() !== got.method) return `${where}: method ${got.method}, want ${want.method}`;
  if (want.path && want.path !== url.pathname) return `${where}: path ${url.pathname}, want ${want.path}`;
  for (const [name, value] of Object.entries(want.query ?? {})) {
    const all = url.searchParams.getAll(name);
    const expected = Array.isArray(value) ? value.map(String) : value === null ? [] : [String(value)];
    if (JSON.stringify(all) !== JSON.stringify(expected)) return `${where}: query ${name}=${JSON.stringify(all)}, want ${JSON.stringify(expected)} (${got.target})`;
  }
  if (want.rawQuery !== undefined && url.search.replace(/^\?/, "") !== want.rawQuery) return `${where}: query ${url.search}, want ?${want.rawQuery}`;
  for (const [name, value] of Object.entries(want.headers ?? {})) {
    const have = got.headers[name];
    if (value === null ? have !== undefined : typeof value === "string" && value.startsWith("~") ? !new RegExp(value.slice(1)).test(have ?? "") : have !== value) {
      return `${where}: header ${name}=${JSON.stringify(have)}, want ${JSON.stringify(value)}`;
    }
  }
  if (want.json !== undefined) {
    let parsed;
    try {
      parsed = JSON.parse(got.body);
    } catch {
      return `${where}: body is not JSON: ${got.body.slice(0, 200)}`;
    }
    if (!isSubset(want.json, parsed)) return `${where}: body ${got.body.slice(0, 300)}, want ${JSON.stringify(want.json)}`;
  }
  const raw = got.body + got.parts.map((p) => `${p.name} ${p.fileName} ${p.content}`).join("\n");
  for (const text of want.bodyIncludes ?? []) if (!raw.includes(text)) return `${where}: body lacks ${JSON.stringify(text)}`;
  return null;
}

// A call against the mock server: made when the plan expects it to succeed.
async function runMockCall(call) {
  const expect = call.expect ?? {};
  const first = (call.replies ?? [])[0];
  if (expect.refused !== undefined || call.server === "dead" || expect.error || expect.cancelled || call.cancelAfterMs) return "skipped";
  if (first && (first.status < 200 || first.status > 299)) return "skipped";
  const options = { serverURL: mockURL + (plan.basePath ?? ""), ...(plan.options ?? {}), ...(call.options ?? {}) };
  options.serverURL = mockURL + (plan.basePath ?? "");
  const sdk = new SDKClass(options);
  const method = findMethod(sdk, call.operation);
  if (!method) return `no method for operation ${call.operation}`;
  try {
    const result = await method(...revive(call.args ?? []));
    if (result instanceof Response) await result.arrayBuffer();
  } catch (err) {
    return `threw ${err && err.name}: ${err && err.message}`;
  }
  return null;
}

if (mockURL) {
  const plainFetch = globalThis.fetch;
  globalThis.fetch = (input, init) => {
    const request = new Request(input, init);
    if (!request.headers.has("authorization")) request.headers.set("authorization", "Bearer mock-token");
    return plainFetch(request);
  };
}

async function runCall(call) {
  if (mockURL) return runMockCall(call);
  if (call.expect?.refused !== undefined) {
    const sdk = new SDKClass({ serverURL: base });
    const found = findMethod(sdk, call.operation) ?? findMethod(sdk, [call.operation].flat().map((n) => n + "Pages"));
    return found ? "the SDK has a method for the operation the plan expects refused" : "absent";
  }
  if (call.server === "dead") {
    const sdk = new SDKClass({ ...(plan.options ?? {}), ...(call.options ?? {}), serverURL: DEAD_URL });
    const method = findMethod(sdk, call.operation);
    if (!method) return `no method for operation ${call.operation}`;
    const limit = call.expect?.failsWithinMs ?? 5000;
    const started = Date.now();
    try {
      await method(...revive(call.args ?? []));
    } catch (err) {
      const ms = Date.now() - started;
      if (err instanceof SDKError) return `an SDKError of status ${err.statusCode} from a dead server`;
      return ms > limit ? `failed after ${ms} ms, want within ${limit} ms` : null;
    }
    return "no error from a dead server";
  }
  await control("/__reset", {});
  await control("/__script", call.replies ?? []);
  const options = { serverURL: base + (plan.basePath ?? ""), ...(plan.options ?? {}), ...(call.options ?? {}) };
  const sdk = new SDKClass(options);
  const expect = call.expect ?? {};
  // A paged operation's pages come from its "<method>Pages" companion where the SDK has one.
  const pagedNames = expect.pages !== undefined ? [call.operation].flat().map((n) => n + "Pages") : [];
  const method = (pagedNames.length > 0 ? findMethod(sdk, pagedNames) : null) ?? findMethod(sdk, call.operation);
  if (!method) return `no method for operation ${call.operation}`;
  let result;
  let error;
  try {
    result = await method(...revive(call.args ?? []));
    if (expect.pages !== undefined) {
      let pages = 0;
      if (!result || typeof result[Symbol.asyncIterator] !== "function") return "the result is not an async iterable of pages";
      for await (const _page of result) if (++pages > expect.pages + 5) break;
      if (pages !== expect.pages) return `${pages} pages, want ${expect.pages}`;
    }
  } catch (err) {
    error = err;
  }
  const requests = await control("/__requests");
  if (expect.error) {
    if (!error) return `no error, want status ${expect.error.status}`;
    if (!(error instanceof SDKError)) return `error ${error && error.name}: ${error && error.message}, want an SDKError`;
    if (error.statusCode !== expect.error.status) return `error status ${error.statusCode}, want ${expect.error.status}`;
    if (expect.error.typed && error.constructor === SDKError) return "a plain SDKError, want a typed error";
  } else if (error) {
    return `threw ${error && error.name}: ${error && error.message}`;
  }
  const wantRequests = expect.requests ?? [];
  if (expect.requests !== undefined && requests.length !== wantRequests.length) {
    return `${requests.length} requests, want ${wantRequests.length}: ${requests.map((r) => r.method + " " + r.target).join(", ")}`;
  }
  for (let i = 0; i < wantRequests.length; i++) {
    const problem = checkRequest(wantRequests[i], requests[i], i);
    if (problem) return problem;
  }
  if (expect.result !== undefined) {
    let value = result;
    if (value instanceof Response) value = await value.json();
    if (!holdsSomewhere(expect.result, toPlain(value))) return `result ${JSON.stringify(toPlain(value)).slice(0, 300)} lacks ${JSON.stringify(expect.result)}`;
  }
  for (const key of expect.dates ?? []) {
    const v = findKey(result, key);
    if (!(v instanceof Date)) return `result ${key} is ${v === undefined ? "missing" : typeof v}, want a Date`;
  }
  return null;
}

let ok = 0;
let counted = 0;
const calls = plan.calls ?? [];
for (const call of calls) {
  let problem;
  if (!SDKClass) problem = "dist/index.js exports no SDK class";
  else {
    try {
      problem = await runCall(call);
    } catch (err) {
      problem = `harness: ${err && err.stack ? err.stack : err}`;
    }
  }
  if (problem !== "skipped") counted++;
  if (problem === "skipped") console.log(`call ${call.name}: skipped`);
  else if (problem === "absent") console.log(`call ${call.name}: absent`);
  else if (problem) console.log(`call ${call.name}: FAIL ${problem}`);
  else {
    ok++;
    console.log(`call ${call.name}: ok`);
  }
}
console.log(`calls=${counted} calls_ok=${ok}`);
