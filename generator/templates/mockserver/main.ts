// The mock server: a Go program (the standard library only) that answers every operation of
// the document. Its runtime (auxiliary: main.go, go.mod, the Dockerfile, internal/server with
// the request log's page) is copied; internal/handlers describes the document's operations
// and types.

require("common/templating.ts");
require("common/jobs.ts");
require("includes/sanitization.ts");
require("includes/spec.ts");

function getJobs(_: unknown): TargetJob[] {
  const jobs: TargetJob[] = [];
  jobs.push(...auxiliaryJobs("auxiliary", ""));
  jobs.push({ ID: "handlers", FileName: "internal/handlers/handlers.go", Context: { kind: "index" } });
  jobs.push({ ID: "handlers", FileName: "internal/handlers/types.go", Context: { kind: "types" } });
  msGroups().forEach((g, i) => jobs.push({ ID: "handlers", FileName: g.file, Context: { kind: "group", index: i } }));
  return jobs;
}

function runJobs(jobs: TargetJob[]): void {
  for (const job of jobs) {
    switch (job.ID) {
      case "auxiliary": runAuxiliaryJob(job, {}); break;
      case "handlers": runHandlerJob(job); break;
      default: throw new Error("unknown job " + job.ID + " for " + job.FileName);
    }
  }
}

function runHandlerJob(job: TargetJob): void {
  switch (String(job.Context.kind)) {
    case "index": renderText(job.FileName, msHandlersFile()); break;
    case "types": renderText(job.FileName, msTypesFile()); break;
    default: {
      const group = msGroups()[Number(job.Context.index)];
      if (group === undefined) throw new Error("no handlers are written to " + job.FileName);
      renderText(job.FileName, msHandlerFile(group));
    }
  }
}
