// Harness of `make sdk-check TARGET=mcp-typescript`: starts one generated, compiled MCP server
// (<server>/dist, through its launcher in bin/) over stdio with the protocol SDK's own Client
// and StdioClientTransport, lists its tools, and calls up to two tools of the plan's calls
// against the scripted fake server at FAKE_URL (support/testing/scripted_server.h). The list is
// read page by page.
//
//   node harness.mjs <server folder> [<plan.json>]
//
// The plan is the TypeScript check's (bench/sdk_check/typescript/plans): its calls name an
// operation and give the SDK method's arguments in the SDK's property names. A call is taken
// when it goes to the live server, expects no pages and no refusal, sets no client options and
// sends no Blob; its first argument becomes the tool's arguments, each key matched (case and
// separators ignored) to a property of the tool's input schema. The tool is the one whose name
// matches the operation in the same way.
//
// Prints "tools=N schemas_ok=M" (tools listed, and how many have an object input schema), one
// line per call ("call <name>: ok" or "call <name>: FAIL <reason>"), then
// "calls=C calls_ok=K"; exits 0 whether or not calls failed (the driver counts them), 1 when
// the server could not be started or listed.
import { readFileSync } from "node:fs";
import path from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [serverDir, planFile] = process.argv.slice(2);
const base = process.env.FAKE_URL;
if (!serverDir || !base) {
  console.error("usage: FAKE_URL=... node harness.mjs <server folder> [<plan.json>]");
  process.exit(2);
}
const plan = planFile ? JSON.parse(readFileSync(planFile, "utf8")) : { calls: [] };
const pkg = JSON.parse(readFileSync(path.join(serverDir, "package.json"), "utf8"));
const launcher = path.resolve(serverDir, Object.values(pkg.bin ?? {})[0] ?? "");

const squash = (s) => String(s).toLowerCase().replace(/[^a-z0-9]/g, "");

async function control(p, body) {
  const res = await fetch(base + p, { method: body === undefined ? "GET" : "POST", body: body === undefined ? undefined : JSON.stringify(body) });
  return res.json();
}

// The plan's values that JSON cannot hold, as a tool's JSON arguments carry them.
function revive(v) {
  if (Array.isArray(v)) return v.map(revive);
  if (v && typeof v === "object") {
    const keys = Object.keys(v);
    if (keys.length === 1 && keys[0] === "$date") return new Date(v.$date).toISOString();
    if (keys.length === 1 && keys[0] === "$url") return base + v.$url;
    return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, revive(x)]));
  }
  return v;
}

// A schema with its references followed (root: the tool's whole input schema).
function resolve(schema, root, depth = 0) {
  if (!schema || typeof schema !== "object" || depth > 32) return schema ?? {};
  if (typeof schema.$ref === "string") {
    const parts = schema.$ref.replace(/^#\//, "").split("/");
    let at = root;
    for (const p of parts) at = at?.[decodeURIComponent(p)];
    return resolve(at, root, depth + 1);
  }
  return schema;
}

// The alternatives of a schema (anyOf/oneOf), each resolved.
function alternatives(schema, root) {
  const s = resolve(schema, root);
  const list = s.anyOf ?? s.oneOf;
  return Array.isArray(list) ? list.flatMap((x) => alternatives(x, root)) : [s];
}

// A plan value in the SDK's property names as the schema's JSON: each key to the property
// of the same squashed name.
function toArguments(value, schema, root, depth = 0) {
  const alts = alternatives(schema, root);
  // Bytes travel as base64 in JSON; the plan gives their text.
  if (typeof value === "string" && alts.some((a) => a.contentEncoding === "base64" || a.format === "base64")) {
    return Buffer.from(value, "utf8").toString("base64");
  }
  if (depth > 16 || value === null || typeof value !== "object") return value;
  if (Array.isArray(value)) {
    const arr = alts.find((a) => a.type === "array" || a.items) ?? {};
    return value.map((x) => toArguments(x, arr.items ?? {}, root, depth + 1));
  }
  const objects = alts.filter((a) => a.properties || a.type === "object");
  const keys = Object.keys(value);
  let best = objects[0] ?? {};
  let bestHits = -1;
  for (const o of objects) {
    const props = Object.keys(o.properties ?? {}).map(squash);
    const hits = keys.filter((k) => props.includes(squash(k))).length;
    if (hits > bestHits) {
      best = o;
      bestHits = hits;
    }
  }
  const props = best.properties ?? {};
  const out = {};
  for (const [k, v] of Object.entries(value)) {
    const name = Object.keys(props).find((p) => squash(p) === squash(k)) ?? k;
    out[name] = toArguments(v, props[name] ?? (best.additionalProperties || {}), root, depth + 1);
  }
  return out;
}

function isSubset(want, have) {
  if (want === null || typeof want !== "object") return want === have || (have !== undefined && have !== null && String(have) === String(want));
  if (Array.isArray(want)) return Array.isArray(have) && want.every((w, i) => isSubset(w, have[i]));
  if (!have || typeof have !== "object") return false;
  return Object.entries(want).every(([k, w]) => {
    const key = Object.keys(have).find((h) => squash(h) === squash(k));
    return key !== undefined && isSubset(w, have[key]);
  });
}

function holdsSomewhere(want, have, depth = 0) {
  if (isSubset(want, have)) return true;
  if (depth > 3 || !have || typeof have !== "object") return false;
  return Object.values(have).some((v) => holdsSomewhere(want, v, depth + 1));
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
  const raw = got.body + (got.parts ?? []).map((p) => `${p.name} ${p.fileName} ${p.content}`).join("\n");
  for (const text of want.bodyIncludes ?? []) if (!raw.includes(text)) return `${where}: body lacks ${JSON.stringify(text)}`;
  return null;
}

// Whether the harness can make a plan's call through a tool.
function eligible(call) {
  const e = call.expect ?? {};
  if (e.refused !== undefined || e.pages !== undefined || call.server === "dead" || call.options !== undefined) return false;
  if ((call.args ?? []).length > 1) return false;
  return !JSON.stringify(call.args ?? []).includes('"$blob"');
}

// A server started with `flags` beside the fake server's URL, and a client connected to it.
let serverLog = "";
async function startServer(flags = []) {
  const client = new Client({ name: "sdk-check", version: "1.0.0" });
  const transport = new StdioClientTransport({
    command: process.execPath,
    args: [launcher, "--server-url", base + (plan.basePath ?? ""), ...flags],
    cwd: serverDir,
    env: { PATH: process.env.PATH ?? "/usr/bin:/bin" },
    stderr: "pipe",
  });
  transport.stderr?.on("data", (d) => {
    serverLog += d.toString();
  });
  await client.connect(transport);
  return client;
}

// The credential flags of a plan's security argument: one per leaf value, named by its key in
// kebab case ("apiKeyHeader" is --api-key-header).
function credentialFlags(value, out = []) {
  for (const [k, v] of Object.entries(value ?? {})) {
    if (v && typeof v === "object") credentialFlags(v, out);
    else out.push("--" + k.replace(/([a-z0-9])([A-Z])/g, "$1-$2").replace(/([A-Z]+)([A-Z][a-z])/g, "$1-$2").replace(/_/g, "-").toLowerCase(), String(v));
  }
  return out;
}

let client;
let tools;
try {
  client = await startServer();
  // The list may come in pages (a server of thousands of tools pages it).
  tools = [];
  let pages = 0;
  for (let cursor; ; ) {
    const page = await client.listTools(cursor === undefined ? {} : { cursor });
    tools.push(...page.tools);
    pages++;
    if (!page.nextCursor) break;
    cursor = page.nextCursor;
  }
  if (pages > 1) console.log(`listed in ${pages} pages`);
} catch (err) {
  console.log(`the server did not start or list its tools: ${err && err.message}\n${serverLog.slice(0, 2000)}`);
  process.exit(1);
}
const schemasOK = tools.filter((t) => t.inputSchema && t.inputSchema.type === "object").length;
console.log(`tools=${tools.length} schemas_ok=${schemasOK}`);

function findTool(operation) {
  for (const candidate of [operation].flat()) {
    const want = squash(candidate);
    const tool = tools.find((t) => squash(t.name) === want);
    if (tool) return tool;
  }
  return null;
}

async function runCall(call, tool) {
  await control("/__reset", {});
  await control("/__script", call.replies ?? []);
  const schema = tool.inputSchema ?? {};
  const props = Object.keys(schema.properties ?? {});
  const value = revive((call.args ?? [])[0] ?? {});
  // A tool without arguments whose call the plan gives a value: the operation's credentials,
  // which the server takes as flags.
  const credentials = props.length === 0 && value && typeof value === "object" && Object.keys(value).length > 0;
  const args = credentials ? {}
    : props.length === 1 && props[0] === "body" && !(value && typeof value === "object" && "body" in value)
    ? { body: toArguments(value, schema.properties.body, schema) }
    : toArguments(value, schema, schema);
  const caller = credentials ? await startServer(credentialFlags(value)) : client;
  let result;
  try {
    result = await caller.callTool({ name: tool.name, arguments: args });
  } finally {
    if (caller !== client) await caller.close();
  }
  const requests = await control("/__requests");
  const expect = call.expect ?? {};
  const text = (result.content ?? []).filter((c) => c.type === "text").map((c) => c.text).join("\n");
  let decoded;
  try {
    decoded = text === "" ? undefined : JSON.parse(text);
  } catch {
    decoded = text;
  }
  if (expect.error) {
    if (result.isError !== true) return `no error result, want status ${expect.error.status}: ${text.slice(0, 200)}`;
    if (!decoded || decoded.status !== expect.error.status) return `error result ${text.slice(0, 200)}, want status ${expect.error.status}`;
  } else if (result.isError) {
    return `error result: ${text.slice(0, 300)}`;
  }
  const wantRequests = expect.requests ?? [];
  if (expect.requests !== undefined && requests.length !== wantRequests.length) {
    return `${requests.length} requests, want ${wantRequests.length}: ${requests.map((r) => r.method + " " + r.target).join(", ")}`;
  }
  for (let i = 0; i < wantRequests.length; i++) {
    const problem = checkRequest(wantRequests[i], requests[i], i);
    if (problem) return problem;
  }
  if (expect.result !== undefined && !holdsSomewhere(expect.result, decoded)) {
    return `result ${text.slice(0, 300)} lacks ${JSON.stringify(expect.result)}`;
  }
  return null;
}

let made = 0;
let ok = 0;
for (const call of plan.calls ?? []) {
  if (made >= 2 || !eligible(call)) continue;
  const tool = findTool(call.operation);
  made++;
  let problem;
  try {
    problem = tool ? await runCall(call, tool) : `no tool for operation ${JSON.stringify(call.operation)}`;
  } catch (err) {
    problem = `harness: ${err && err.stack ? err.stack : err}`;
  }
  if (problem) console.log(`call ${call.name}: FAIL ${problem}`);
  else {
    ok++;
    console.log(`call ${call.name}: ok`);
  }
}
console.log(`calls=${made} calls_ok=${ok}`);
await client.close();
