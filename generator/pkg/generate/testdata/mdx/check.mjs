// Compiles each MDX page named on the command line as the documentation site does: the front
// matter block is taken off, the rest must compile. Prints one line per page and fails when any
// page does not compile.
import { readFile } from "node:fs/promises";
import { compile } from "@mdx-js/mdx";

let failed = 0;
for (const path of process.argv.slice(2)) {
  const text = await readFile(path, "utf8");
  const body = text.replace(/^---\n[\s\S]*?\n---\n/, "");
  try {
    await compile(body);
    console.log("ok " + path);
  } catch (err) {
    failed++;
    console.log("fail " + path + ": " + String(err && err.message ? err.message : err).split("\n")[0]);
  }
}
process.exit(failed ? 1 : 0);
