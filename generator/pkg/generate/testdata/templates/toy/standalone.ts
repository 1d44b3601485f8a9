// The toy target's standalone renders: its README alone, or one usage snippet per operation
// chosen (Config.Usage), written as files the generator keeps or collects.
function snippet(op: any): string {
  return "<!-- Usage snippet provided for " + op.OperationID + " -->\nsdk." + op.OperationID + "()\n";
}
if (Config.Readme) {
  writeFile(Config.Readme.FileName, "# " + AST.Title + (Config.Readme.HeadersOnly ? "" : "\n\nThe toy SDK.") + "\n");
} else if (Config.Usage) {
  for (const op of Config.Usage.UsageContexts) writeFile("usage/" + op.OperationID + ".md", snippet(op));
  writeFile("usage/index.md", "every snippet\n");
}
