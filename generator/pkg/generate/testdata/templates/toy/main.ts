// The toy target's render: a README and one Markdown file per operation, filed under the
// operation's tag, and an index written after all jobs.
// With the setting `filePer: path` the operations of one path share a file instead.
function getJobs(): any[] {
  const jobs: any[] = [{ ID: "readme", FileName: "README.md", Context: null }];
  const ops = AST.Operations;
  if (Config.FilePer === "path") {
    const byPath: Record<string, number[]> = {};
    const order: string[] = [];
    for (let i = 0; i < ops.length; i++) {
      if (!(ops[i].Path in byPath)) {
        byPath[ops[i].Path] = [];
        order.push(ops[i].Path);
      }
      byPath[ops[i].Path].push(i);
    }
    for (const p of order) {
      jobs.push({ ID: "path", FileName: "src/paths/" + p.replace(/[^A-Za-z0-9]+/g, "_") + ".md", Context: byPath[p] });
    }
    return jobs;
  }
  for (let i = 0; i < ops.length; i++) {
    jobs.push({ ID: "operation", FileName: "src/" + ops[i].Tag + "/" + ops[i].OperationID + ".md", Context: i });
  }
  return jobs;
}

function describe(op: any): string {
  return "# " + op.OperationID + "\n\n`" + op.Method.toUpperCase() + " " + op.Path + "`\n\n" + (op.Summary || "") + "\n";
}

function runJobs(jobs: any[]) {
  const ops = AST.Operations;
  for (const job of jobs) {
    if (job.ID === "readme") {
      writeFile(job.FileName, "# " + AST.Title + " " + Config.SDKVersion + "\n\n" + ops.length + " operations\n");
      continue;
    }
    if (job.ID === "path") {
      writeFile(job.FileName, job.Context.map((i: number) => describe(ops[i])).join("\n"));
      continue;
    }
    writeFile(job.FileName, describe(ops[job.Context]));
  }
}

function postJobs() {
  const lines = AST.Operations.map((op: any) => "- " + op.OperationID);
  writeFile("src/index.md", "# Operations of " + Config.PackageName + "\n\n" + lines.join("\n") + "\n");
  // The folders of a test project or test usage, when the run renders one.
  if (Config.TestProject || Config.Usage) {
    const project = Config.TestProject
      ? { OutputDir: Config.TestProject.OutputDir, SourceDir: Config.TestProject.SourceDir,
          Standalone: Config.TestProject.Standalone, Operations: Config.TestProject.UsageContexts.length }
      : null;
    writeFile("usage.json", JSON.stringify({ TestProject: project, TestGroup: Config.TestGroup, Usage: Config.Usage || null }) + "\n");
  }
  const readme = readFile("README.md");
  if (readme.indexOf("# ") !== 0) throw new Error("the README of this run was not read back");
}
