// Drives the compiled TypeScript SDK runtime (dist/lib) against the scripted fake server whose
// URL is in FAKE_URL. Run as `node runtime_test.mjs <group>`; prints "ok <case>" per passing
// case and "not ok <case>: <reason>" per failure, and exits 1 when any case failed.
import assert from "node:assert/strict";

import { serverURLFromOptions, templateServerURL } from "./dist/lib/config.js";
import {
  buildPath,
  encodeCookieParam,
  encodeFormBody,
  encodeHeaderParam,
  encodeMultipart,
  encodePathParam,
  encodeQueryParam,
  joinQuery,
  percentEncode,
} from "./dist/lib/encodings.js";
import {
  ConnectionError,
  RequestAbortedError,
  RequestTimeoutError,
  SDKError,
  SDKValidationError,
} from "./dist/lib/errors.js";
import { matchContentType, matchResponse, matchStatusCode } from "./dist/lib/matchers.js";
import { nextCursor, nextOffset, nextURL, paginate, valueAtPath } from "./dist/lib/pagination.js";
import { base64ToBytes, bytesToBase64, parseRFC3339 } from "./dist/lib/primitives.js";
import { backoffMs, retry, retryAfterMs } from "./dist/lib/retries.js";
import { ClientSDK } from "./dist/lib/sdks.js";
import { resolveSecurity, TokenCache } from "./dist/lib/security.js";

const base = process.env.FAKE_URL;
if (!base) throw new Error("FAKE_URL is not set");

let failures = 0;
async function check(name, fn) {
  try {
    await fn();
    console.log(`ok ${name}`);
  } catch (err) {
    failures++;
    console.log(`not ok ${name}: ${err && err.stack ? err.stack : err}`);
  }
}

async function control(path, body) {
  const res = await fetch(base + path, { method: body === undefined ? "GET" : "POST", body: body === undefined ? undefined : JSON.stringify(body) });
  return res.json();
}
const reset = () => control("/__reset", {});
const script = (replies) => control("/__script", replies);
const seen = () => control("/__requests");

class TestSDK extends ClientSDK {
  constructor(options = {}, securityInputs) {
    super(options, [{ url: base + "/{version}", variables: { version: { default: "v1" } } }], securityInputs);
  }
  call(spec, options) {
    return this._request(spec, options);
  }
}

const fast = { strategy: "backoff", backoff: { initialInterval: 10, maxInterval: 50, exponent: 1.5, maxElapsedTime: 5000 } };
const noJitter = () => 0;

const groups = {
  async encodings() {
    const prim = "blue";
    const arr = ["blue", "black", "brown"];
    const obj = { R: 100, G: 200, B: 150 };
    // Path styles: [style, explode, value, expected]
    const pathCases = [
      ["simple", false, prim, "blue"],
      ["simple", false, arr, "blue,black,brown"],
      ["simple", true, arr, "blue,black,brown"],
      ["simple", false, obj, "R,100,G,200,B,150"],
      ["simple", true, obj, "R=100,G=200,B=150"],
      ["label", false, prim, ".blue"],
      ["label", false, arr, ".blue,black,brown"],
      ["label", true, arr, ".blue.black.brown"],
      ["label", false, obj, ".R,100,G,200,B,150"],
      ["label", true, obj, ".R=100.G=200.B=150"],
      ["matrix", false, prim, ";color=blue"],
      ["matrix", false, arr, ";color=blue,black,brown"],
      ["matrix", true, arr, ";color=blue;color=black;color=brown"],
      ["matrix", false, obj, ";color=R,100,G,200,B,150"],
      ["matrix", true, obj, ";R=100;G=200;B=150"],
      ["simple", false, "a b/c&d", "a%20b%2Fc%26d"],
      ["simple", false, 5, "5"],
      ["simple", false, true, "true"],
      ["simple", false, new Date(Date.UTC(2024, 0, 2, 3, 4, 5)), "2024-01-02T03%3A04%3A05.000Z"],
    ];
    await check("path styles", () => {
      for (const [style, explode, value, want] of pathCases) {
        assert.equal(encodePathParam("color", value, { style, explode }), want, `${style} explode=${explode} ${JSON.stringify(value)}`);
      }
    });
    const queryCases = [
      ["form", true, prim, ["color=blue"]],
      ["form", false, prim, ["color=blue"]],
      ["form", true, arr, ["color=blue", "color=black", "color=brown"]],
      ["form", false, arr, ["color=blue,black,brown"]],
      ["form", true, obj, ["R=100", "G=200", "B=150"]],
      ["form", false, obj, ["color=R,100,G,200,B,150"]],
      ["spaceDelimited", false, arr, ["color=blue%20black%20brown"]],
      ["spaceDelimited", true, arr, ["color=blue", "color=black", "color=brown"]],
      ["spaceDelimited", false, obj, ["color=R%20100%20G%20200%20B%20150"]],
      ["pipeDelimited", false, arr, ["color=blue|black|brown"]],
      ["pipeDelimited", true, arr, ["color=blue", "color=black", "color=brown"]],
      ["pipeDelimited", false, obj, ["color=R|100|G|200|B|150"]],
      ["deepObject", true, obj, ["color[R]=100", "color[G]=200", "color[B]=150"]],
      ["form", true, [], []],
      ["form", true, undefined, []],
      ["form", true, null, ["color="]],
      ["form", true, "x&y=z #", ["color=x%26y%3Dz%20%23"]],
    ];
    await check("query styles", () => {
      for (const [style, explode, value, want] of queryCases) {
        assert.deepEqual(encodeQueryParam("color", value, { style, explode }), want, `${style} explode=${explode} ${JSON.stringify(value)}`);
      }
      assert.deepEqual(encodeQueryParam("color", { R: 1 }, { style: "form" }), ["R=1"], "form explodes by default");
      assert.deepEqual(encodeQueryParam("color", ["a", "b"], { style: "spaceDelimited" }), ["color=a%20b"], "other styles do not");
    });
    await check("allowReserved keeps reserved characters but never '#'", () => {
      assert.deepEqual(encodeQueryParam("q", "a/b?c=d#e", { allowReserved: true }), ["q=a/b?c=d%23e"]);
      assert.equal(percentEncode("!'()*"), "%21%27%28%29%2A");
    });
    await check("header and cookie styles", () => {
      assert.equal(encodeHeaderParam(prim), "blue");
      assert.equal(encodeHeaderParam(arr), "blue,black,brown");
      assert.equal(encodeHeaderParam(arr, true), "blue,black,brown");
      assert.equal(encodeHeaderParam(obj), "R,100,G,200,B,150");
      assert.equal(encodeHeaderParam(obj, true), "R=100,G=200,B=150");
      assert.equal(encodeHeaderParam(undefined), undefined);
      assert.deepEqual(encodeCookieParam("color", prim), ["color=blue"]);
      assert.deepEqual(encodeCookieParam("color", arr, false), ["color=blue,black,brown"]);
      assert.deepEqual(encodeCookieParam("color", arr, true), ["color=blue", "color=black", "color=brown"]);
      assert.deepEqual(encodeCookieParam("color", obj, false), ["color=R,100,G,200,B,150"]);
      assert.deepEqual(encodeCookieParam("color", obj, true), ["R=100", "G=200", "B=150"]);
      assert.deepEqual(encodeCookieParam("c", "a;b c"), ["c=a%3Bb%20c"]);
    });
    await check("path template", () => {
      assert.equal(buildPath("/pets/{petId}/toys/{toy}", { petId: "12", toy: "a%20b" }), "/pets/12/toys/a%20b");
      assert.throws(() => buildPath("/pets/{petId}", {}), /petId/);
    });
    await check("form body", () => {
      assert.equal(encodeFormBody({ name: "Rex the dog", tags: ["a", "b"], skip: undefined, meta: { k: "v" } }), "name=Rex+the+dog&tags=a&tags=b&k=v");
      assert.equal(encodeFormBody({ meta: { k: "v" } }, {}, false), "meta=%7B%22k%22%3A%22v%22%7D");
      // Fields of the deepObject and delimited styles.
      const styles = {
        meta: { style: "deepObject", explode: true },
        items: { style: "deepObject", explode: true },
        ids: { style: "pipeDelimited", explode: false },
        words: { style: "spaceDelimited", explode: false },
      };
      assert.equal(
        encodeFormBody({ meta: { a: 1, b: { c: "x y" } }, items: [{ p: "q" }], ids: [1, 2], words: ["a", "b"], n: 1 }, styles),
        "meta%5Ba%5D=1&meta%5Bb%5D%5Bc%5D=x+y&items%5B0%5D%5Bp%5D=q&ids=1%7C2&words=a+b&n=1",
      );
    });
    await check("request on the wire", async () => {
      await reset();
      await script([{ status: 200, body: { ok: true } }]);
      const sdk = new TestSDK({ userAgent: "runtime-test/1" });
      const path = buildPath("/pets/{id}", { id: encodePathParam("id", "a b", {}) });
      const query = joinQuery([...encodeQueryParam("tags", ["x", "y"], { explode: true }), ...encodeQueryParam("f", { a: 1 }, { style: "deepObject" })]);
      const res = await sdk.call({
        method: "POST", path, query, headers: { "X-Trace": encodeHeaderParam(["1", "2"]), "X-None": undefined },
        cookies: encodeCookieParam("session", "s1"), body: JSON.stringify({ name: "Rex" }), contentType: "application/json", accept: "application/json",
      }, { headers: { "X-Extra": "e" } });
      assert.equal(res.status, 200);
      const [req] = await seen();
      assert.equal(req.method, "POST");
      assert.equal(req.target, "/v1/pets/a%20b?tags=x&tags=y&f[a]=1");
      assert.equal(req.headers["x-trace"], "1,2");
      assert.equal(req.headers["x-none"], undefined);
      assert.equal(req.headers["x-extra"], "e");
      assert.equal(req.headers["cookie"], "session=s1");
      assert.equal(req.headers["content-type"], "application/json");
      assert.equal(req.headers["accept"], "application/json");
      assert.equal(req.headers["user-agent"], "runtime-test/1");
      assert.deepEqual(JSON.parse(req.body), { name: "Rex" });
    });
    await check("multipart body with a file", async () => {
      await reset();
      await script([{ status: 204 }]);
      const sdk = new TestSDK();
      const form = encodeMultipart({
        title: "report", count: 3, tags: ["a", "b"],
        file: { content: new TextEncoder().encode("file-bytes"), fileName: "r.txt", contentType: "text/plain" },
      });
      const res = await sdk.call({ method: "POST", path: "/upload", body: form, contentType: "multipart/form-data" });
      assert.equal(res.status, 204);
      const [req] = await seen();
      assert.match(req.headers["content-type"], /^multipart\/form-data; boundary=/);
      const parts = req.parts.length > 0 ? req.parts : parseMultipart(req.body, req.headers["content-type"]);
      const byName = (n) => parts.filter((p) => p.name === n);
      assert.equal(byName("title")[0].content, "report");
      assert.equal(byName("count")[0].content, "3");
      assert.deepEqual(byName("tags").map((p) => p.content), ["a", "b"]);
      assert.equal(byName("file")[0].fileName, "r.txt");
      assert.equal(byName("file")[0].content, "file-bytes");
      assert.equal(byName("file")[0].contentType, "text/plain");
    });
    await check("servers", () => {
      const servers = [{ url: "https://{region}.example.com/{v}", variables: { region: { default: "eu", enum: ["eu", "us"] }, v: { default: "v1" } } }, { url: "http://localhost:8080" }];
      assert.equal(serverURLFromOptions({}, servers).toString(), "https://eu.example.com/v1");
      assert.equal(serverURLFromOptions({ serverVariables: { region: "us" } }, servers).toString(), "https://us.example.com/v1");
      assert.equal(serverURLFromOptions({ serverIdx: 1 }, servers).toString(), "http://localhost:8080/");
      assert.equal(serverURLFromOptions({ serverURL: "http://override.test/x" }, servers).toString(), "http://override.test/x");
      assert.throws(() => templateServerURL(servers[0], { region: "mars" }), /mars/);
      assert.throws(() => serverURLFromOptions({ serverIdx: 5 }, servers), /out of range/);
      assert.throws(() => serverURLFromOptions({}, [{ url: "/relative" }]), /not absolute/);
      assert.equal(serverURLFromOptions({}, []), null);
    });
    await check("server precedence: call, client override, operation servers, client servers", async () => {
      await reset();
      await script([{ status: 200 }, { status: 200 }, { status: 200 }, { status: 200 }]);
      const opServers = [{ url: base + "/op/{stage}", variables: { stage: { default: "live" } } }];
      await new TestSDK().call({ method: "GET", path: "/x" });
      await new TestSDK().call({ method: "GET", path: "/x", servers: opServers });
      await new TestSDK({ serverURL: base + "/client" }).call({ method: "GET", path: "/x", servers: opServers });
      await new TestSDK({ serverURL: base + "/client" }).call({ method: "GET", path: "/x", servers: opServers }, { serverURL: base + "/call/" });
      assert.deepEqual((await seen()).map((r) => r.target), ["/v1/x", "/op/live/x", "/client/x", "/call/x"]);
    });
  },

  async retries() {
    await check("a 503 then 200 is retried", async () => {
      await reset();
      await script([{ status: 503 }, { status: 200, body: { ok: true } }]);
      const sdk = new TestSDK({ retryConfig: fast });
      const res = await sdk.call({ method: "GET", path: "/r", retryCodes: ["503"] });
      assert.equal(res.status, 200);
      assert.equal((await seen()).length, 2);
    });
    await check("status classes and the per-call policy", async () => {
      await reset();
      await script([{ status: 502 }, { status: 201 }]);
      const sdk = new TestSDK();
      const res = await sdk.call({ method: "GET", path: "/r", retryCodes: ["5XX"] }, { retries: fast });
      assert.equal(res.status, 201);
      await reset();
      await script([{ status: 502 }]);
      const none = await sdk.call({ method: "GET", path: "/r", retryCodes: ["5XX"] });
      assert.equal(none.status, 502, "no policy: no retry");
      assert.equal((await seen()).length, 1);
    });
    await check("Retry-After is honoured and capped at maxInterval", async () => {
      await reset();
      await script([{ status: 429, headers: { "Retry-After": "30" } }, { status: 200 }]);
      const sdk = new TestSDK({ retryConfig: { strategy: "backoff", backoff: { initialInterval: 1, maxInterval: 300, exponent: 1, maxElapsedTime: 10000 } } });
      const started = Date.now();
      const res = await sdk.call({ method: "GET", path: "/r", retryCodes: ["429"] });
      const took = Date.now() - started;
      assert.equal(res.status, 200);
      assert.ok(took >= 280, `waited ${took}ms, less than the capped Retry-After`);
      assert.ok(took < 5000, `waited ${took}ms, Retry-After not capped`);
      const now = Date.UTC(2025, 0, 1, 0, 0, 0);
      const h = new Headers({ "Retry-After": new Date(now + 7000).toUTCString() });
      assert.equal(retryAfterMs(h, now), 7000);
      assert.equal(retryAfterMs(new Headers({ "Retry-After": "2" })), 2000);
      assert.equal(retryAfterMs(new Headers({ "Retry-After": "soon" })), undefined);
    });
    await check("backoff grows, jitters and stays under maxInterval", () => {
      const b = { initialInterval: 100, maxInterval: 1000, exponent: 2, maxElapsedTime: 1e6 };
      assert.equal(backoffMs(0, b, noJitter), 100);
      assert.equal(backoffMs(2, b, noJitter), 400);
      assert.equal(backoffMs(0, b, () => 0.5), 600);
      assert.equal(backoffMs(10, b, () => 0.99), 1000);
    });
    await check("gives up after maxElapsedTime with the last response", async () => {
      await reset();
      await script(Array.from({ length: 50 }, () => ({ status: 503 })));
      const sdk = new TestSDK({ retryConfig: { strategy: "backoff", backoff: { initialInterval: 20, maxInterval: 40, exponent: 1, maxElapsedTime: 300 } } });
      const started = Date.now();
      const res = await sdk.call({ method: "GET", path: "/r", retryCodes: ["503"] });
      const took = Date.now() - started;
      assert.equal(res.status, 503);
      const attempts = (await seen()).length;
      assert.ok(attempts >= 2 && attempts < 50, `attempts ${attempts}`);
      assert.ok(took < 2000, `took ${took}ms`);
      await reset();
    });
    await check("maxRetries bounds the attempts", async () => {
      await reset();
      await script(Array.from({ length: 5 }, () => ({ status: 500 })));
      const sdk = new TestSDK({ retryConfig: { ...fast, maxRetries: 2 } });
      const res = await sdk.call({ method: "GET", path: "/r", retryCodes: ["500"] });
      assert.equal(res.status, 500);
      assert.equal((await seen()).length, 3);
      await reset();
    });
    await check("a streamed upload is sent once and never retried", async () => {
      await reset();
      await script([{ status: 503 }, { status: 200 }]);
      const body = new ReadableStream({
        start(controller) {
          controller.enqueue(new TextEncoder().encode("chunk-1,"));
          controller.enqueue(new TextEncoder().encode("chunk-2"));
          controller.close();
        },
      });
      const res = await new TestSDK({ retryConfig: fast }).call({ method: "PUT", path: "/up", body, contentType: "application/octet-stream", retryCodes: ["503"] });
      assert.equal(res.status, 503);
      const reqs = await seen();
      assert.equal(reqs.length, 1);
      assert.equal(reqs[0].body, "chunk-1,chunk-2");
      await reset();
    });
    await check("connection errors: retried, or raised when not", async () => {
      await reset();
      await script([{ status: 200 }]);
      let calls = 0;
      const flaky = (req) => (calls++ === 0 ? Promise.reject(new TypeError("fetch failed")) : fetch(req));
      const sdk = new TestSDK({ retryConfig: fast, fetch: flaky });
      const res = await sdk.call({ method: "GET", path: "/r", retryCodes: ["503"] });
      assert.equal(res.status, 200);
      assert.equal(calls, 2);
      calls = 0;
      const strict = new TestSDK({ retryConfig: { ...fast, retryConnectionErrors: false }, fetch: flaky });
      await assert.rejects(strict.call({ method: "GET", path: "/r" }), ConnectionError);
      assert.equal(calls, 1);
      const dead = new TestSDK({ serverURL: process.env.DEAD_URL ?? "http://127.0.0.1:9" });
      await assert.rejects(dead.call({ method: "GET", path: "/r" }), ConnectionError);
    });
    await check("timeouts and aborts", async () => {
      await reset();
      await script([{ status: 200, delayMs: 1500 }]);
      const sdk = new TestSDK({ timeoutMs: 100 });
      const started = Date.now();
      await assert.rejects(sdk.call({ method: "GET", path: "/slow" }), (err) => err instanceof RequestTimeoutError && err.timeoutMs === 100);
      assert.ok(Date.now() - started < 1000, "the timeout did not cut the wait");
      await reset();
      await script([{ status: 200, delayMs: 1500 }]);
      const controller = new AbortController();
      setTimeout(() => controller.abort(), 50);
      await assert.rejects(new TestSDK().call({ method: "GET", path: "/slow" }, { signal: controller.signal }), RequestAbortedError);
      await reset();
      await script([{ status: 200, delayMs: 300 }]);
      const res = await sdk.call({ method: "GET", path: "/slow" }, { timeoutMs: 2000 });
      assert.equal(res.status, 200, "the per-call timeout wins over the client's");
      await new Promise((r) => setTimeout(r, 1600));
      await reset();
    });
    await check("retry() alone: non-backoff strategy runs once", async () => {
      let n = 0;
      const res = await retry(async () => { n++; return new Response("", { status: 503 }); }, { config: { strategy: "none" }, statusCodes: ["503"] });
      assert.equal(res.status, 503);
      assert.equal(n, 1);
    });
  },

  async security() {
    const inputsOf = (s) => [
      [{ type: "apiKey", in: "header", name: "X-API-Key", value: s.apiKey }],
      [{ type: "http:basic", value: s.basic }],
    ];
    await check("alternatives: first satisfied wins", () => {
      assert.equal(resolveSecurity([[{ type: "http:bearer", value: undefined }], [{ type: "http:bearer", value: "tok" }]]).headers["Authorization"], "Bearer tok");
      assert.equal(resolveSecurity([[{ type: "http:bearer", value: "" }]]), null);
      const both = resolveSecurity([[{ type: "apiKey", in: "query", name: "k", value: "1" }, { type: "apiKey", in: "cookie", name: "c", value: "2" }]]);
      assert.deepEqual([both.queryParams, both.cookies], [{ k: "1" }, { c: "2" }]);
      assert.deepEqual(resolveSecurity([[]]).headers, {}, "an empty requirement is satisfied");
    });
    const cases = [
      ["api key in header", [[{ type: "apiKey", in: "header", name: "X-API-Key", value: "k1" }]], (r) => assert.equal(r.headers["x-api-key"], "k1")],
      ["api key in query", [[{ type: "apiKey", in: "query", name: "api key", value: "k&2" }]], (r) => assert.equal(r.target, "/v1/s?a=1&api%20key=k%262")],
      ["api key in cookie", [[{ type: "apiKey", in: "cookie", name: "sid", value: "k3" }]], (r) => assert.equal(r.headers["cookie"], "pre=1; sid=k3")],
      ["http basic", [[{ type: "http:basic", value: { username: "ann", password: "pä:ss" } }]], (r) => assert.equal(r.headers["authorization"], "Basic " + Buffer.from("ann:pä:ss").toString("base64"))],
      ["http bearer", [[{ type: "http:bearer", value: "tok" }]], (r) => assert.equal(r.headers["authorization"], "Bearer tok")],
      ["http bearer already prefixed", [[{ type: "http:bearer", value: "Bearer tok" }]], (r) => assert.equal(r.headers["authorization"], "Bearer tok")],
      ["no credentials", [[{ type: "http:bearer", value: undefined }]], (r) => assert.equal(r.headers["authorization"], undefined)],
    ];
    for (const [name, alternatives, verify] of cases) {
      await check(name, async () => {
        await reset();
        await script([{ status: 200 }]);
        await new TestSDK().call({ method: "GET", path: "/s", query: "a=1", cookies: ["pre=1"], security: alternatives });
        const [req] = await seen();
        verify(req);
      });
    }
    await check("client security value and async security function", async () => {
      await reset();
      await script([{ status: 200 }, { status: 200 }]);
      await new TestSDK({ security: { basic: { username: "u", password: "p" } } }, inputsOf).call({ method: "GET", path: "/s" });
      await new TestSDK({ security: async () => ({ apiKey: "from-fn" }) }, inputsOf).call({ method: "GET", path: "/s" });
      const [a, b] = await seen();
      assert.equal(a.headers["authorization"], "Basic " + Buffer.from("u:p").toString("base64"));
      assert.equal(b.headers["x-api-key"], "from-fn");
    });
    await check("OAuth2 client credentials: token fetched once and cached", async () => {
      await reset();
      await script([
        { status: 200, body: { access_token: "t1", token_type: "Bearer", expires_in: 3600 } },
        { status: 200 }, { status: 200 },
      ]);
      const creds = { clientID: "id 1", clientSecret: "s3cret", tokenURL: base + "/oauth/token", scopes: ["read", "write"] };
      const sdk = new TestSDK({ security: { creds } }, (s) => [[{ type: "oauth2:client_credentials", value: s.creds }]]);
      await sdk.call({ method: "GET", path: "/a" });
      await sdk.call({ method: "GET", path: "/b" });
      const [token, a, b] = await seen();
      assert.equal(token.path, "/oauth/token");
      assert.equal(token.method, "POST");
      const form = new URLSearchParams(token.body);
      assert.equal(form.get("grant_type"), "client_credentials");
      assert.equal(form.get("client_id"), "id 1");
      assert.equal(form.get("client_secret"), "s3cret");
      assert.equal(form.get("scope"), "read write");
      assert.equal(a.headers["authorization"], "Bearer t1");
      assert.equal(b.headers["authorization"], "Bearer t1");
      assert.equal((await seen()).length, 3, "one token request for two calls");
    });
    await check("OAuth2 client credentials: refreshed before expiry and after a 401", async () => {
      await reset();
      await script([
        { status: 200, body: { access_token: "short", expires_in: 30 } }, { status: 200 },
        { status: 200, body: { access_token: "long", expires_in: 3600 } }, { status: 401 },
        { status: 200, body: { access_token: "after401", expires_in: 3600 } }, { status: 200 },
      ]);
      const creds = { clientID: "c", clientSecret: "s", tokenURL: base + "/oauth/token" };
      const sdk = new TestSDK({ security: { creds } }, (s) => [[{ type: "oauth2:client_credentials", value: s.creds, tokenEndpointAuth: "client_secret_basic" }]]);
      await sdk.call({ method: "GET", path: "/a" });
      const refused = await sdk.call({ method: "GET", path: "/b" });
      assert.equal(refused.status, 401);
      await sdk.call({ method: "GET", path: "/c" });
      const reqs = await seen();
      assert.deepEqual(reqs.map((r) => r.path), ["/oauth/token", "/v1/a", "/oauth/token", "/v1/b", "/oauth/token", "/v1/c"]);
      assert.equal(reqs[0].headers["authorization"], "Basic " + Buffer.from("c:s").toString("base64"));
      assert.equal(new URLSearchParams(reqs[0].body).get("client_secret"), null, "basic auth keeps the secret out of the form");
      assert.deepEqual([reqs[1], reqs[3], reqs[5]].map((r) => r.headers["authorization"]), ["Bearer short", "Bearer long", "Bearer after401"]);
    });
    await check("OAuth2 token endpoint failures raise SDKError", async () => {
      await reset();
      await script([{ status: 400, body: { error: "invalid_client" } }, { status: 200, body: { token_type: "bearer" } }]);
      const cache = new TokenCache();
      const creds = { clientID: "c", clientSecret: "s", tokenURL: base + "/oauth/token" };
      await assert.rejects(cache.token(creds, (r) => fetch(r)), (err) => err instanceof SDKError && err.statusCode === 400 && err.body.includes("invalid_client"));
      await assert.rejects(cache.token(creds, (r) => fetch(r)), /no access_token/);
    });
  },

  async pagination() {
    await check("offset/limit pages until a short page", async () => {
      await reset();
      await script([{ body: { data: [1, 2] } }, { body: { data: [3, 4] } }, { body: { data: [5] } }]);
      const sdk = new TestSDK();
      const fetchPage = (offset) => async () => {
        const res = await sdk.call({ method: "GET", path: "/items", query: joinQuery([...encodeQueryParam("offset", offset), ...encodeQueryParam("limit", 2)]) });
        return { offset, body: await res.json() };
      };
      const seenItems = [];
      for await (const page of paginate(fetchPage(0), (p) => {
        const next = nextOffset({ current: p.offset, limit: 2, results: valueAtPath(p.body, "data"), kind: "offset" });
        return next === null ? null : fetchPage(next);
      })) seenItems.push(...page.body.data);
      assert.deepEqual(seenItems, [1, 2, 3, 4, 5]);
      assert.deepEqual((await seen()).map((r) => r.target), ["/v1/items?offset=0&limit=2", "/v1/items?offset=2&limit=2", "/v1/items?offset=4&limit=2"]);
      assert.equal(nextOffset({ current: 1, results: [1], kind: "page", numPages: 1 }), null);
      assert.equal(nextOffset({ current: 1, results: [1], kind: "page", numPages: 3 }), 2);
      assert.equal(nextOffset({ current: 3, results: [], kind: "page" }), null);
    });
    await check("cursor pages until the cursor runs out", async () => {
      await reset();
      await script([{ body: { items: ["a"], meta: { next: "c2" } } }, { body: { items: ["b"], meta: { next: "" } } }]);
      const sdk = new TestSDK();
      const fetchPage = (cursor) => async () => (await sdk.call({ method: "GET", path: "/c", query: joinQuery(encodeQueryParam("cursor", cursor)) })).json();
      const pages = [];
      for await (const p of paginate(fetchPage(undefined), (p) => {
        const c = nextCursor(p, "meta.next");
        return c === null ? null : fetchPage(c);
      })) pages.push(p.items[0]);
      assert.deepEqual(pages, ["a", "b"]);
      assert.deepEqual((await seen()).map((r) => r.target), ["/v1/c", "/v1/c?cursor=c2"]);
      assert.equal(nextCursor({ meta: { next: null } }, "meta.next"), null);
      assert.equal(nextCursor({ meta: { next: 7 } }, "meta.next"), 7);
    });
    await check("next URL pages follow relative and absolute links", async () => {
      await reset();
      await script([{ body: { n: 1, links: { next: "/v1/u?page=2" } } }, { body: { n: 2, links: { next: base + "/v1/u?page=3" } } }, { body: { n: 3, links: {} } }]);
      const sdk = new TestSDK();
      const fetchPage = (url) => async () => {
        const res = await sdk.call(url === undefined ? { method: "GET", path: "/u" } : { method: "GET", path: "", url });
        return { url: res.url, body: await res.json() };
      };
      const ns = [];
      for await (const p of paginate(fetchPage(undefined), (p) => {
        const u = nextURL(p.body, "links.next", p.url);
        return u === null ? null : fetchPage(u);
      })) ns.push(p.body.n);
      assert.deepEqual(ns, [1, 2, 3]);
      assert.deepEqual((await seen()).map((r) => r.target), ["/v1/u", "/v1/u?page=2", "/v1/u?page=3"]);
    });
  },

  async errors() {
    await check("SDKError carries status, headers and body", async () => {
      await reset();
      await script([{ status: 404, headers: { "X-Request-Id": "r-1" }, body: { message: "no such pet" } }]);
      const res = await new TestSDK().call({ method: "GET", path: "/pets/9" });
      const err = await SDKError.fromResponse(res);
      assert.ok(err instanceof Error);
      assert.equal(err.statusCode, 404);
      assert.equal(err.headers.get("x-request-id"), "r-1");
      assert.deepEqual(JSON.parse(err.body), { message: "no such pet" });
      assert.equal(err.rawResponse, res);
      assert.match(err.message, /status 404/);
      class NotFound extends SDKError {}
      assert.ok(new NotFound("typed", res, "") instanceof SDKError);
      const v = new SDKValidationError("expected a number", "x", "pet.id");
      assert.equal(v.message, "pet.id: expected a number");
      assert.equal(v.rawValue, "x");
    });
    await check("status and content-type matching", () => {
      const table = [[200, "200", true], [201, "2XX", true], [201, "2xx", true], [404, "2XX", false], [500, "default", true], [404, 404, true], [404, "40", false]];
      for (const [status, code, want] of table) assert.equal(matchStatusCode(status, code), want, `${status} ~ ${code}`);
      const ct = [["application/json; charset=utf-8", "application/json", true], ["Application/JSON", "application/json", true], ["text/plain", "text/*", true], ["image/png", "*/*", true], ["application/xml", "application/json", false], [null, "application/json", false]];
      for (const [actual, pattern, want] of ct) assert.equal(matchContentType(actual, pattern), want, `${actual} ~ ${pattern}`);
      assert.equal(matchContentType("application/problem+json", "application/json", true), true);
      const res = new Response("{}", { status: 422, headers: { "Content-Type": "application/json" } });
      assert.equal(matchResponse(res, ["4XX"], "application/json"), true);
      assert.equal(matchResponse(res, "200"), false);
    });
    await check("primitives", () => {
      const bytes = new Uint8Array([0, 1, 2, 250, 255]);
      assert.equal(bytesToBase64(bytes), "AAEC+v8=");
      assert.deepEqual(base64ToBytes("AAEC-v8"), bytes);
      assert.equal(parseRFC3339("2024-01-02T03:04:05Z").toISOString(), "2024-01-02T03:04:05.000Z");
      assert.equal(parseRFC3339("2024-01-02"), null);
      assert.equal(parseRFC3339("2024-13-02T03:04:05Z"), null);
    });
  },
};

// Reads a multipart body when the server did not split it into parts itself.
function parseMultipart(body, contentType) {
  const boundary = /boundary=([^;]+)/.exec(contentType)[1];
  return body.split(`--${boundary}`).slice(1, -1).map((chunk) => {
    const [head, ...rest] = chunk.replace(/^\r\n/, "").split("\r\n\r\n");
    const content = rest.join("\r\n\r\n").replace(/\r\n$/, "");
    return {
      name: /name="([^"]*)"/.exec(head)?.[1],
      fileName: /filename="([^"]*)"/.exec(head)?.[1] ?? "",
      contentType: /content-type: *([^\r\n]+)/i.exec(head)?.[1] ?? "",
      content,
    };
  });
}

const group = process.argv[2];
const names = group ? [group] : Object.keys(groups);
for (const name of names) {
  if (!groups[name]) throw new Error(`unknown group ${name}`);
  await groups[name]();
}
process.exit(failures === 0 ? 0 : 1);
