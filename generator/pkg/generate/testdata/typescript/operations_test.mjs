// Drives the SDK generated from operations.yaml (compiled into dist/) against the scripted fake
// server whose URL is in FAKE_URL: typed errors per declared error response, pages followed by
// next-page URLs, and global parameters set on the SDK options. Run as
// `node operations_test.mjs <group>`; prints "ok <case>" per passing case and
// "not ok <case>: <reason>" per failure, and exits 1 when any case failed.
import assert from "node:assert/strict";

import { SDK, SDKError } from "./dist/index.js";
import { ConflictError, ProblemError } from "./dist/models/errors/index.js";

const base = process.env.FAKE_URL;
if (!base) throw new Error("FAKE_URL is not set");

let failures = 0;
async function check(name, fn) {
  try {
    await control("/__reset", {});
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
const script = (replies) => control("/__script", replies);
const seen = () => control("/__requests");
const json = (status, body, type = "application/json") => ({ status, headers: { "Content-Type": type }, body });
const query = (r) => new URL(r.target, "http://fake").searchParams;

async function rejection(promise) {
  try {
    await promise;
  } catch (err) {
    return err;
  }
  throw new Error("the call did not fail");
}

const groups = {
  async errors() {
    const sdk = new SDK({ serverURL: base });
    await check("a problem+json 404 beside problem+xml raises its typed error", async () => {
      await script([json(404, { title: "Not Found", status: 404 }, "application/problem+json")]);
      const err = await rejection(sdk.parcels.getParcel({ id: "p1" }));
      assert.ok(err instanceof ProblemError, `got ${err && err.name}`);
      assert.ok(err instanceof SDKError);
      assert.equal(err.statusCode, 404);
      assert.equal(err.data$.title, "Not Found");
      assert.match(err.body, /Not Found/);
    });
    await check("a JSON 409 raises the error of its own type", async () => {
      await script([json(409, { reason: "taken" })]);
      const err = await rejection(sdk.parcels.getParcel({ id: "p1" }));
      assert.ok(err instanceof ConflictError, `got ${err && err.name}`);
      assert.equal(err.data$.reason, "taken");
    });
    await check("an undeclared content type of an error status is a plain SDKError", async () => {
      await script([{ status: 404, headers: { "Content-Type": "text/plain" }, body: "gone" }]);
      const err = await rejection(sdk.parcels.getParcel({ id: "p1" }));
      assert.equal(err.constructor, SDKError);
      assert.equal(err.statusCode, 404);
      assert.equal(err.body, "gone");
    });
    await check("an error status the document does not list is a plain SDKError", async () => {
      await script([json(503, { title: "busy" })]);
      const err = await rejection(sdk.parcels.getParcel({ id: "p1" }));
      assert.equal(err.constructor, SDKError);
      assert.equal(err.statusCode, 503);
    });
  },

  async paging() {
    await check("pages follow relative and absolute next links until a page has none", async () => {
      const sdk = new SDK({ serverURL: base + "/api" });
      await script([
        json(200, { data: [{ id: "a" }], links: { next: "/api/parcels?cursor=2" } }),
        json(200, { data: [{ id: "b" }], links: { next: base + "/api/parcels?cursor=3" } }),
        json(200, { data: [{ id: "c" }], links: {} }),
      ]);
      const ids = [];
      for await (const page of sdk.parcels.listParcelsPages({ status: "open" }, { headers: { "X-Trace": "t1" } })) {
        ids.push(...page.data.map((p) => p.id));
      }
      assert.deepEqual(ids, ["a", "b", "c"]);
      const requests = await seen();
      assert.deepEqual(requests.map((r) => r.target), ["/api/parcels?status=open", "/api/parcels?cursor=2", "/api/parcels?cursor=3"]);
      for (const r of requests) {
        assert.equal(r.method, "GET");
        assert.equal(r.headers["x-trace"], "t1", "the call's options reach every page");
      }
    });
    await check("the iterator starts again from the first page and the plain method gives one page", async () => {
      const sdk = new SDK({ serverURL: base });
      await script([
        json(200, { data: [{ id: "a" }], links: { next: "/parcels?cursor=2" } }),
        json(200, { data: [], links: {} }),
        json(200, { data: [{ id: "a" }], links: { next: "/parcels?cursor=2" } }),
      ]);
      const pages = sdk.parcels.listParcelsPages();
      let count = 0;
      for await (const _ of pages) count++;
      assert.equal(count, 2);
      const one = await sdk.parcels.listParcels();
      assert.equal(one.links.next, "/parcels?cursor=2");
      assert.deepEqual((await seen()).map((r) => r.target), ["/parcels", "/parcels?cursor=2", "/parcels"]);
    });
    await check("a next link to another origin is refused, not followed with the credentials", async () => {
      const sdk = new SDK({ serverURL: base });
      const elsewhere = new URL(base);
      elsewhere.hostname = elsewhere.hostname === "localhost" ? "127.0.0.1" : "localhost";
      await script([json(200, { data: [{ id: "a" }], links: { next: elsewhere.toString() + "parcels?cursor=2" } })]);
      let count = 0;
      const err = await rejection((async () => {
        for await (const _ of sdk.parcels.listParcelsPages()) count++;
      })());
      assert.equal(count, 1);
      assert.equal(err.name, "SDKValidationError");
      assert.match(err.message, /another origin/);
      assert.equal((await seen()).length, 1);
    });
    await check("an error page ends the iteration with its error", async () => {
      const sdk = new SDK({ serverURL: base });
      await script([
        json(200, { data: [{ id: "a" }], links: { next: "/parcels?cursor=2" } }),
        json(500, { title: "down", status: 500 }, "application/problem+json"),
      ]);
      let count = 0;
      const err = await rejection((async () => {
        for await (const _ of sdk.parcels.listParcelsPages()) count++;
      })());
      assert.equal(count, 1);
      assert.ok(err instanceof SDKError, `got ${err && err.name}`);
      assert.equal(err.statusCode, 500);
    });
  },

  async globals() {
    await check("globals of the options reach every operation that takes them", async () => {
      const sdk = new SDK({ serverURL: base, tenant: "acme", xApiVersion: "2" });
      await script([json(200, { id: "p1" }), json(200, { data: [], links: {} }), json(200, ["d1"])]);
      await sdk.parcels.getParcel({ id: "p1" });
      await sdk.parcels.listParcels({ status: "open" });
      await sdk.depots.listDepots();
      const [get, list, depots] = await seen();
      assert.equal(query(get).get("tenant"), "acme");
      assert.equal(get.headers["x-api-version"], undefined, "getParcel has no version header");
      assert.equal(query(list).get("tenant"), "acme");
      assert.equal(query(list).get("status"), "open");
      assert.equal(list.headers["x-api-version"], "2");
      assert.equal(depots.target, "/depots", "listDepots takes no globals");
      assert.equal(depots.headers["x-api-version"], undefined);
    });
    await check("a call's own value wins over the options' one", async () => {
      const sdk = new SDK({ serverURL: base, tenant: "acme", xApiVersion: "2" });
      await script([json(200, { data: [], links: {} })]);
      await sdk.parcels.listParcels({ tenant: "other", xApiVersion: "3" });
      const [list] = await seen();
      assert.equal(query(list).getAll("tenant").join(","), "other");
      assert.equal(list.headers["x-api-version"], "3");
    });
    await check("without globals nothing is sent, and sub-SDKs share the options", async () => {
      const sdk = new SDK({ serverURL: base });
      await script([json(200, { id: "p1" }), json(200, { id: "p1" })]);
      await sdk.parcels.getParcel({ id: "p1" });
      const withGlobals = new SDK({ serverURL: base, tenant: "t9" });
      const parcels = withGlobals.parcels;
      await parcels.getParcel({ id: "p1" });
      const [plain, shared] = await seen();
      assert.equal(plain.target, "/parcels/p1");
      assert.equal(query(shared).get("tenant"), "t9");
    });
  },
};

const group = groups[process.argv[2]];
if (!group) {
  console.error(`usage: node operations_test.mjs <${Object.keys(groups).join("|")}>`);
  process.exit(2);
}
await group();
process.exit(failures > 0 ? 1 : 0);
