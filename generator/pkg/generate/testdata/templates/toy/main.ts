// The toy target's render: a README and one Markdown file per operation, filed under the
// operation's tag, and an index written after all jobs.
function getJobs(): any[] {
  const jobs: any[] = [{ ID: "readme", FileName: "README.md", Context: null }];
  const ops = AST.Operations;
  for (let i = 0; i < ops.length; i++) {
    jobs.push({ ID: "operation", FileName: "src/" + ops[i].Tag + "/" + ops[i].OperationID + ".md", Context: i });
  }
  return jobs;
}

function runJobs(jobs: any[]) {
  const ops = AST.Operations;
  for (const job of jobs) {
    if (job.ID === "readme") {
      writeFile(job.FileName, "# " + AST.Title + " " + Config.SDKVersion + "\n\n" + ops.length + " operations\n");
      continue;
    }
    const op = ops[job.Context];
    writeFile(job.FileName, "# " + op.OperationID + "\n\n`" + op.Method.toUpperCase() + " " + op.Path + "`\n\n" +
      (op.Summary || "") + "\n");
  }
}

function postJobs() {
  const lines = AST.Operations.map((op: any) => "- " + op.OperationID);
  writeFile("src/index.md", "# Operations of " + Config.PackageName + "\n\n" + lines.join("\n") + "\n");
  const readme = readFile("README.md");
  if (readme.indexOf("# ") !== 0) throw new Error("the README of this run was not read back");
}
