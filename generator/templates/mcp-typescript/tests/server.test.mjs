// Starts the built server (npm run build first) over stdio with the protocol's own client and
// checks that it lists its tools, each with an object input schema. Run: node --test tests/
import { test } from "node:test";
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import path from "node:path";
import { readFileSync } from "node:fs";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const pkg = JSON.parse(readFileSync(path.join(root, "package.json"), "utf8"));
const launcher = path.join(root, Object.values(pkg.bin)[0]);

test("the server lists its tools", async () => {
  const client = new Client({ name: "server-test", version: "1.0.0" });
  await client.connect(new StdioClientTransport({ command: process.execPath, args: [launcher], stderr: "inherit" }));
  try {
    const tools = [];
    for (let cursor; ; ) {
      const page = await client.listTools(cursor === undefined ? {} : { cursor });
      tools.push(...page.tools);
      if (!page.nextCursor) break;
      cursor = page.nextCursor;
    }
    for (const tool of tools) {
      assert.match(tool.name, /^[A-Za-z0-9_.-]{1,64}$/);
      assert.equal(tool.inputSchema.type, "object");
    }
  } finally {
    await client.close();
  }
});
