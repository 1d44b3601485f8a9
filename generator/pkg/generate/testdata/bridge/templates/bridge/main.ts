// Jobs of the test target: a templated page per entry of `Config.Pages`, a job that fails when
// the configuration asks for it, one that asks another target for a text, one that runs long
// and grows, and an index written by `postJobs`.
require("common/templating.ts");

function getJobs(_: unknown): any[] {
  const cfg: any = context.Global.Config;
  const jobs: any[] = [];
  for (const page of cfg.Pages || []) jobs.push({ ID: "page", FileName: "pages/" + page + ".txt", Context: { name: page } });
  if (cfg.Fail) jobs.push({ ID: "fail", FileName: "never.txt" });
  if (cfg.Interop) jobs.push({ ID: "interop", FileName: "interop.txt" });
  if (cfg.Spin) jobs.push({ ID: "spin", FileName: "spin.txt" });
  return jobs;
}

function runJobs(jobs: any[]): void {
  for (const job of jobs) {
    if (job.ID === "page") templateFile("page.stmpl", job.FileName, job.Context);
    else if (job.ID === "fail") throw new Error("job " + job.FileName + " cannot be rendered");
    else if (job.ID === "spin") {
      // Runs for a few seconds, holding more and more memory.
      const keep: string[] = [];
      for (const end = Date.now() + 5000; Date.now() < end;) keep.push(job.FileName + keep.length);
      writeFile(job.FileName, String(keep.length) + "\n");
    } else if (job.ID === "interop") {
      const text = interoptCallMethod(context.Global.AST as any, "other", "describe", "pets") as string;
      writeFile(job.FileName, text + "\n");
    }
  }
}

function postJobs(_: unknown): void {
  const cfg: any = context.Global.Config;
  writeFile("index.txt", (cfg.Pages || []).map((p: string) => shout(p)).join(",") + "\n");
}
