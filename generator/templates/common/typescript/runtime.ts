// The runtime library of the TypeScript SDK (common/typescript/runtime/*.ts): the request
// client, encodings, decoders, retries, security and pagination helpers every SDK of this
// family carries, written unchanged to <source root>/lib/. The files are read through the
// template engine, so they must hold no template action ("{{") and no inline script block.

require("typescript/naming.ts");

var tsRuntimeModules: string[] = [
  "config", "encodings", "errors", "matchers", "pagination", "primitives", "retries", "schemas", "sdks", "security",
];

/** One job per module of the runtime library. */
function tsRuntimeJobs(): TargetJob[] {
  return tsRuntimeModules.map((m) => ({
    ID: "runtime",
    FileName: tsSourceRoot() + "/lib/" + m + ".ts",
    Context: { source: "typescript/runtime/" + m + ".ts" },
  }));
}

/** Writes one module of the runtime library as it stands in the tree. */
function tsRunRuntimeJob(job: TargetJob): void {
  writeFile(job.FileName, templateString(job.Context.source, {}));
}
