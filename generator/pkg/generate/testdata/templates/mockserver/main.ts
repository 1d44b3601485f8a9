function getJobs(): any[] {
  return [{ ID: "server", FileName: "server.md", Context: null }];
}
function runJobs(jobs: any[]) {
  for (const job of jobs) writeFile(job.FileName, "# mock server of " + AST.Title + "\n");
}
