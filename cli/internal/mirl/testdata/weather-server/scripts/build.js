// Writes the server's bundle; a test may make this step fail with FAIL_BUILD=1.
const fs = require("fs");
const path = require("path");
if (process.env.FAIL_BUILD === "1") {
  console.error("build: failing on purpose");
  process.exit(2);
}
fs.mkdirSync(path.join(__dirname, "..", "dist"), { recursive: true });
fs.writeFileSync(path.join(__dirname, "..", "dist", "index.js"), "export const tools = ['search', 'fetch'];\n");
console.log("built dist/index.js");
