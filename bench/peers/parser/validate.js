// One run of the parser a user would pick instead of ours, for bench_load_memory: parse,
// dereference and validate the document at argv[2] (swagger-parser's `validate`), then print
// the process's peak resident size as `rss-kb N` (VmHWM, as our side reports it).
"use strict";
const fs = require("fs");
const SwaggerParser = require("@apidevtools/swagger-parser");

function peakKb() {
  const m = /VmHWM:\s*(\d+)\s*kB/.exec(fs.readFileSync("/proc/self/status", "utf8"));
  return m ? Number(m[1]) : 0;
}

SwaggerParser.validate(process.argv[2])
  .then(() => {
    console.log(`valid: yes`);
    console.log(`rss-kb ${peakKb()}`);
  })
  .catch((err) => {
    console.log(`valid: no (${String(err.message).split("\n")[0].slice(0, 200)})`);
    console.log(`rss-kb ${peakKb()}`);
    process.exitCode = 1;
  });
