// The call harness of `make sdk-check TARGET=postman` (bench/sdk_check/postman/check.cpp runs it
// with node): loads a generated collection with the collection library, runs it with the runner
// against the driver's fake server (FAKE_URL), reads the runner's JSON report back, and checks
// every request the server saw against the document.
//
//   node harness.js <collection.json> <environment.json> <document.json> <report.json>
//
// Prints one line per problem ("... : FAIL ...") and last
//   loaded=0|1 items=N calls=K calls_ok=J
// where calls are the requests the runner sent and calls_ok those that reached the server with
// the method, path, query, headers, credentials and body the document asks for and whose
// item's tests all passed.
'use strict';

const fs = require('fs');
const path = require('path');
const childProcess = require('child_process');
const { Collection } = require('postman-collection');

const [collectionPath, environmentPath, documentPath, reportPath] = process.argv.slice(2);
const fakeURL = process.env.FAKE_URL;
const problems = [];
const fail = (what, why) => problems.push(what + ': FAIL ' + why);

async function http(method, route, body) {
  // A fresh connection each time, tried again once when the server dropped an idle one.
  for (let attempt = 0; ; attempt++) {
    try {
      const res = await fetch(fakeURL + route, {
        method, headers: { Connection: 'close' }, body: body === undefined ? undefined : JSON.stringify(body),
      });
      return await res.json();
    } catch (e) {
      if (attempt >= 1) throw new Error(method + ' ' + route + ': ' + e.message + (e.cause ? ' (' + e.cause.message + ')' : ''));
    }
  }
}

// ---- the document

// The driver's bundle: the document and the files beside it, by relative path. Every "$ref" is
// rewritten to "<file>#<pointer>" from the root, so that one lookup finds what it names.
const bundle = JSON.parse(fs.readFileSync(documentPath, 'utf8'));
function absolute(ref, file) {
  const hash = ref.indexOf('#');
  const target = hash < 0 ? ref : ref.slice(0, hash);
  const pointer = hash < 0 ? '' : ref.slice(hash + 1);
  if (target === '') return file + '#' + pointer;
  if (/^[a-z]+:/i.test(target)) return ref;
  return path.posix.normalize(path.posix.join(path.posix.dirname(file), target)) + '#' + pointer;
}
function rewrite(v, file) {
  if (Array.isArray(v)) { v.forEach((x) => rewrite(x, file)); return; }
  if (!v || typeof v !== 'object') return;
  if (typeof v.$ref === 'string') v.$ref = absolute(v.$ref, file);
  for (const x of Object.values(v)) rewrite(x, file);
}
for (const [file, content] of Object.entries(bundle.files)) rewrite(content, file);
const doc = bundle.files[bundle.root];

/** The value a "$ref" points at; undefined for one outside the bundle. */
function resolve(v, depth = 0) {
  if (!v || typeof v !== 'object' || typeof v.$ref !== 'string' || depth > 20) return v;
  const hash = v.$ref.indexOf('#');
  let at = bundle.files[hash < 0 ? v.$ref : v.$ref.slice(0, hash)];
  const pointer = hash < 0 ? '' : v.$ref.slice(hash + 1);
  for (const raw of pointer.split('/').slice(1)) {
    const key = decodeURIComponent(raw).replace(/~1/g, '/').replace(/~0/g, '~');
    at = at && typeof at === 'object' ? at[key] : undefined;
  }
  return resolve(at, depth + 1);
}

const methods = ['get', 'put', 'post', 'delete', 'options', 'head', 'patch', 'trace'];
const operations = [];
for (const [template, rawItem] of Object.entries(doc.paths || {})) {
  const item = resolve(rawItem) || {};
  for (const method of methods) {
    const op = item[method];
    if (!op || typeof op !== 'object') continue;
    const params = new Map();
    for (const list of [item.parameters || [], op.parameters || []]) {
      for (const p of list) {
        const r = resolve(p);
        if (r && r.name && r.in) params.set(r.in + ':' + r.name, r);
      }
    }
    let pattern = '';
    let fixed = 0;
    for (const part of template.split(/(\{[^{}]+\})/)) {
      if (/^\{[^{}]+\}$/.test(part)) pattern += '[^/]+';
      else {
        pattern += part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
        fixed += part.length;
      }
    }
    operations.push({
      method: method.toUpperCase(), template, regex: new RegExp('^' + pattern + '/?$'), fixed,
      params: [...params.values()], body: resolve(op.requestBody),
      security: op.security !== undefined ? op.security : doc.security || [],
    });
  }
}
const schemes = (doc.components && doc.components.securitySchemes) || {};

function operationOf(method, route) {
  const found = operations.filter((o) => o.method === method && o.regex.test(route));
  found.sort((a, b) => b.fixed - a.fixed);
  return found[0];
}

// ---- loading

const collectionJSON = JSON.parse(fs.readFileSync(collectionPath, 'utf8'));
const environmentJSON = JSON.parse(fs.readFileSync(environmentPath, 'utf8'));
let loaded = 0;
let items = [];
try {
  const collection = new Collection(collectionJSON);
  const defined = new Set(collection.variables.all().map((v) => v.key));
  for (const v of environmentJSON.values || []) defined.add(v.key);
  collection.forEachItem((item) => items.push(item));
  for (const item of items) {
    const request = item.request;
    if (!request || !request.method) fail('item ' + item.name, 'no method');
    if (!request || !request.url || request.url.getHost() === '') fail('item ' + item.name, 'no URL');
    const used = JSON.stringify(item.toJSON().request).match(/\{\{[^{}]*?\}\}/g) || [];
    for (const u of used) {
      const name = u.slice(2, -2);
      if (!defined.has(name)) fail('item ' + item.name, 'uses the undefined variable ' + name);
    }
  }
  loaded = 1;
} catch (e) {
  fail('collection', 'does not load: ' + e.message);
}

// ---- the run

/** The reply for an item: its first success status (else its first), with its saved body. */
function replyOf(item) {
  const responses = item.responses ? item.responses.all() : [];
  const pick = responses.find((r) => r.code >= 200 && r.code < 300) || responses[0];
  if (!pick) return { status: 200, headers: { 'Content-Type': 'application/json' }, body: '{}' };
  const type = pick.headers.get('Content-Type') || '';
  const reply = { status: pick.code, headers: {}, body: pick.body || '' };
  if (type !== '') reply.headers['Content-Type'] = type;
  if (/json/i.test(type) && reply.body === '') reply.body = '{}';
  return reply;
}

async function main() {
  await http('POST', '/__reset');
  await http('POST', '/__script', items.map(replyOf));
  // Test credentials: every secret of the environment has its own value; every server variable
  // points at the fake server.
  const secrets = new Map();
  const args = [path.join(__dirname, 'node_modules', 'newman', 'bin', 'newman.js'), 'run', collectionPath,
    '--environment', environmentPath, '--reporters', 'json', '--reporter-json-export', reportPath,
    '--timeout-request', '20000', '--disable-unicode', '--env-var', 'baseUrl=' + fakeURL];
  for (const v of environmentJSON.values || []) {
    if (v.type === 'secret') {
      const value = 'test-' + v.key;
      secrets.set(v.key, value);
      args.push('--env-var', v.key + '=' + value);
    } else if (/^serverUrl[0-9]*$/.test(v.key)) {
      args.push('--env-var', v.key + '=' + fakeURL);
    }
  }
  // The largest documents have thousands of requests: the run may take many minutes.
  const run = childProcess.spawnSync(process.execPath, args, { encoding: 'utf8', timeout: 40 * 60000, maxBuffer: 64 << 20 });
  if (!fs.existsSync(reportPath)) {
    fail('newman', 'no report (exit ' + run.status + '): ' + (run.stderr || run.stdout || '').slice(0, 400));
    return { calls: 0, ok: 0 };
  }
  const report = JSON.parse(fs.readFileSync(reportPath, 'utf8'));
  const seen = await http('GET', '/__requests');
  const executions = (report.run && report.run.executions) || [];
  const values = new Set(secrets.values());
  let calls = 0;
  let ok = 0;
  let next = 0; // the server's next request: a request not sent has none
  executions.forEach((ex, i) => {
    const name = 'call ' + (ex.item ? ex.item.name : i);
    if (!ex.request) return;
    calls++;
    let good = true;
    const bad = (why) => { good = false; fail(name, why); };
    if (ex.requestError) bad('not sent: ' + (ex.requestError.message || JSON.stringify(ex.requestError)));
    // Only the target's own two tests ran: nothing of the document became a script.
    const own = ['the status is one the document declares', 'a JSON body parses'];
    for (const a of ex.assertions || []) {
      if (own.indexOf(a.assertion) < 0) bad('a test the target does not write ran: ' + a.assertion);
      if (a.error) bad('test "' + a.assertion + '" failed: ' + a.error.message);
    }
    if ((ex.assertions || []).length !== own.length) bad((ex.assertions || []).length + ' tests ran, not ' + own.length);
    const r = ex.requestError ? undefined : seen[next++];
    if (!r) {
      if (!ex.requestError) bad('the fake server saw no request');
    } else {
      // Matched on the path as sent: a parameter value may hold an encoded "/".
      const sentPath = new URL(r.target, 'http://fake').pathname;
      const op = operationOf(r.method, sentPath);
      if (!op) bad(r.method + ' ' + sentPath + ' is no operation of the document');
      else checkRequest(op, r, values, bad);
    }
    if (good) ok++;
  });
  if (seen.length !== calls) fail('run', 'the fake server saw ' + seen.length + ' requests, the runner sent ' + calls);
  for (const f of (report.run && report.run.failures) || []) {
    if (f.error && f.error.name !== 'AssertionError') fail('run', f.error.name + ': ' + f.error.message);
  }
  return { calls, ok };
}

/** Whether the request carries what the operation asks for. */
function checkRequest(op, r, secrets, bad) {
  const url = new URL(r.target, 'http://fake');
  const headers = r.headers || {};
  const cookies = new Map();
  for (const c of String(headers.cookie || '').split(/;\s*/)) {
    const at = c.indexOf('=');
    if (at > 0) cookies.set(c.slice(0, at), c.slice(at + 1));
  }
  for (const p of op.params) {
    if (p.required !== true && p.in !== 'path') continue;
    if (p.in === 'query') {
      const schema = resolve(p.schema) || {};
      const object = schema.type === 'object' || p.style === 'deepObject';
      const present = url.searchParams.has(p.name) || (object && [...url.searchParams.keys()].length > 0);
      if (!present) bad('the required query parameter ' + p.name + ' is missing');
    } else if (p.in === 'header') {
      if (headers[String(p.name).toLowerCase()] === undefined) bad('the required header ' + p.name + ' is missing');
    } else if (p.in === 'cookie') {
      if (!cookies.has(p.name)) bad('the required cookie ' + p.name + ' is missing');
    }
  }
  // Credentials: one requirement of the operation's security is met with the test values.
  const requirements = Array.isArray(op.security) ? op.security : [];
  if (requirements.length > 0 && !requirements.some((req) => Object.keys(req || {}).length === 0)) {
    // A request has one Authorization header: of the schemes of one requirement that use it,
    // one must be met; every other scheme must be met as it is.
    const usesAuthorization = (s) => s && (s.type === 'http' || s.type === 'oauth2' || s.type === 'openIdConnect');
    const met = requirements.some((req) => {
      const list = Object.keys(req).map((key) => resolve(schemes[key]));
      const authorization = list.filter(usesAuthorization);
      const others = list.filter((s) => !usesAuthorization(s));
      return others.every((s) => schemeMet(s, headers, url, cookies, secrets)) &&
        (authorization.length === 0 || authorization.some((s) => schemeMet(s, headers, url, cookies, secrets)));
    });
    if (!met) bad('no security requirement of ' + JSON.stringify(requirements) + ' is met');
  }
  // The body.
  const body = op.body;
  if (body && typeof body === 'object') {
    const types = Object.keys(body.content || {}).map((t) => t.toLowerCase());
    const sent = String(headers['content-type'] || '').split(';')[0].trim().toLowerCase();
    const hasBody = (r.body || '') !== '' || (r.parts || []).length > 0;
    if (body.required === true && !hasBody) bad('the required body is missing');
    if (hasBody) {
      const fits = types.some((t) => t === sent || (t.endsWith('/*') && sent.startsWith(t.slice(0, -1))) || t === '*/*');
      if (!fits) bad('the body is sent as ' + sent + ', the document takes ' + types.join(', '));
      if (/json/.test(sent)) {
        try { JSON.parse(r.body); } catch (e) { bad('the JSON body does not parse: ' + e.message); }
      }
    }
  }
}

function schemeMet(s, headers, url, cookies, secrets) {
  if (!s) return true;
  const auth = String(headers.authorization || '');
  if (s.type === 'apiKey') {
    const value = s.in === 'query' ? url.searchParams.get(s.name) : s.in === 'cookie' ? cookies.get(s.name) : headers[String(s.name).toLowerCase()];
    return value !== undefined && value !== null && secrets.has(value);
  }
  if (s.type === 'http' && String(s.scheme).toLowerCase() === 'basic') {
    if (!auth.startsWith('Basic ')) return false;
    const [user, pass] = Buffer.from(auth.slice(6), 'base64').toString('utf8').split(':');
    return secrets.has(user) && secrets.has(pass);
  }
  // Flows other than client credentials (authorization code, implicit, password) have no
  // credentials of the security model: a collection leaves them to its client.
  if (s.type === 'oauth2' && !(s.flows && s.flows.clientCredentials)) return true;
  if (s.type === 'http' || s.type === 'oauth2' || s.type === 'openIdConnect') {
    return auth.startsWith('Bearer ') && secrets.has(auth.slice(7));
  }
  return true;
}

main().then(({ calls, ok }) => {
  for (const p of problems) console.log(p);
  console.log('loaded=' + loaded + ' items=' + items.length + ' calls=' + calls + ' calls_ok=' + ok);
}, (e) => {
  for (const p of problems) console.log(p);
  console.log('harness failed: ' + (e && e.stack ? e.stack : e));
  console.log('loaded=' + loaded + ' items=' + items.length + ' calls=0 calls_ok=0');
});
