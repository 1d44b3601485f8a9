// The command lines of the program's examples: one per operation, with its required flags and
// those the document gives examples for, and the body as JSON (the README, each command's help
// and the standalone usage snippets show them).

require("includes/program.ts");

/** Single-quoted for a POSIX shell. */
function cliShellQuote(s: string): string {
  if (/^[A-Za-z0-9_.,:\/=@+-]+$/.test(s)) return s;
  return "'" + s.replace(/'/g, "'\\''") + "'";
}

/** A flag's example value as the user types it. */
function cliExampleText(v: unknown): string {
  if (typeof v === "string") return v;
  if (typeof v === "number" || typeof v === "boolean") return String(v);
  return JSON.stringify(v);
}

/** The command line of one example of an operation: its required flags and those with examples. */
function cliExample(op: any, path: string): string {
  const req = cliRequest(op);
  const examples = usageOperationExamples(op);
  const parts: string[] = [cliBinaryName(), path];
  for (const f of req.flags) {
    let v = examples.params.get(String(f.field.field.Name));
    if (v !== undefined && !goUsageFits(f.field.field.Type, v, 0)) v = undefined;
    if (v === undefined && !f.required) continue;
    if (v === undefined) v = usageSynthesize(f.field.field.Type, f.field.key);
    if (v === undefined || v === null) continue;
    const values = f.array && Array.isArray(v) ? v : [v];
    for (const item of values) parts.push("--" + f.flag, cliShellQuote(cliExampleText(item)));
  }
  if (req.body !== null && req.body.raw === "" && (req.body.required || examples.body !== undefined)) {
    let body = examples.body;
    const t = req.body.field ? req.body.field.field.Type : req.shape ? req.shape.type : null;
    if (body !== undefined && !goUsageFits(t, body, 0)) body = undefined;
    if (body === undefined) body = usageSynthesize(t, "body");
    if (body !== undefined) parts.push("--body", cliShellQuote(JSON.stringify(body)));
  } else if (req.body !== null && req.body.raw !== "" && req.body.required) {
    parts.push("--body", "@file");
  }
  return parts.join(" ");
}

/** The command line of a usage context's operation. */
function cliUsageLine(u: UsageContext): string {
  const op: any = u.Operation;
  if (!op) return "";
  const path = cliCommandPath(op);
  return path === "" ? "" : cliExample(op, path);
}
