// The README, the usage examples (USAGE.md: one example per operation) and docs/: a page per
// model (docs/models/<package>/<name>.md) and per SDK struct (docs/sdks/<name>/README.md). The
// README's sections and the snippets' layout are shared by every target (common/readme,
// common/usage); the Go side is in readme/language.ts and usage/language.ts. Nothing is random,
// so every generation writes the same text.

require("readme/language.ts");

function docJobs(): TargetJob[] {
  const jobs: TargetJob[] = [
    { ID: "readme", FileName: "README.md", Context: { kind: "readme" } },
    { ID: "usage", FileName: "USAGE.md", Context: { kind: "usage" } },
  ];
  for (const t of gnNames().types) {
    jobs.push({ ID: "docs", FileName: docModelPage(t), Context: { kind: "model" } });
  }
  opAllStructs().forEach((c, i) => jobs.push({ ID: "docs", FileName: docStructPage(c), Context: { kind: "sdk", index: i } }));
  return jobs;
}

function docModelPage(t: TypeDef): string {
  return "docs/" + gnFile(t).replace(/\.go$/, ".md");
}

function docStructPage(c: OpStruct): string {
  return "docs/sdks/" + c.file.replace(/\.go$/, "") + "/README.md";
}

var docByPageCache: Map<string, TypeDef> | null = null;

function docRunJob(job: TargetJob): void {
  switch (job.Context.kind) {
    case "readme": writeFile(job.FileName, readmeRender(goReadmeLanguage, opMainSDK(), job.FileName)); return;
    case "usage": writeFile(job.FileName, docUsage()); return;
    case "sdk": writeFile(job.FileName, docStruct(opAllStructs()[Number(job.Context.index)] as OpStruct)); return;
    default: {
      if (docByPageCache === null) {
        docByPageCache = new Map();
        for (const t of gnNames().types) docByPageCache.set(docModelPage(t), t);
      }
      const t = docByPageCache.get(String(job.FileName));
      if (t === undefined) throw new Error("no model is documented in " + job.FileName);
      writeFile(job.FileName, docModel(t));
    }
  }
}

/** A text of the document for a Markdown table cell. */
function docCell(text: unknown): string {
  return usageProse(String(text ?? "")).replace(/\|/g, "\\|").replace(/\s*\n\s*/g, " ");
}

/** A model's page: its fields, members or values. */
function docModel(t: TypeDef): string {
  const imports = goImports();
  const name = gnName(t);
  const out: string[] = [`# ${name}`, ""];
  const c: any = t.Comments;
  const about = c ? usageProse(String(c.Description || c.Summary || "")) : "";
  if (about !== "") out.push(readmeDocumentText(about), "");
  const folder = gnFolder(t);
  switch (String(t.Type)) {
    case "enum": {
      const e: any = t.Enum;
      const values = goList(e ? (e.Values as HostList<string>) : null).map(String);
      const consts: string[] = gnDerived(t).consts ?? [];
      out.push("## Values", "", "| Name | Value |", "| ---- | ----- |");
      values.forEach((v, i) => out.push(`| \`${consts[i] ?? ""}\` | ${docCell(JSON.stringify(v))} |`));
      if (e && e.Open === true) out.push("", "The enum is open: values the API adds later are kept.");
      break;
    }
    case "union": {
      const d = gnDerived(t);
      out.push("## Members", "", "| Field | Type | Constructor |", "| ----- | ---- | ----------- |");
      gnUnionMembers(t).forEach((m, i) => out.push(`| \`${d.fields[i]}\` | \`${docCell(gnTypeExpr(m.type, imports, folder))}\` | \`${d.creators[i]}\` |`));
      break;
    }
    default: {
      out.push("## Fields", "", "| Field | Type | Required | Description |", "| ----- | ---- | -------- | ----------- |");
      for (const f of gnFields(t)) {
        const ty = f.additional ? "map[string]" + gnTypeExpr(f.field.Type && String(f.field.Type.Type) === "map" ? f.field.Type.ItemType : f.field.Type, imports, folder) : mdFieldType(t, f, imports, folder).type;
        const fc: any = f.field.Comments;
        const text = fc ? String(fc.Description || fc.Summary || "") : "";
        out.push(`| \`${f.name}\` | \`${docCell(ty)}\` | ${f.field.Optional === true || f.additional ? "" : "yes"} | ${docCell(text)} |`);
      }
    }
  }
  return out.join("\n") + "\n";
}

/** An SDK struct's page: its groups and its operations with their examples. */
function docStruct(c: OpStruct): string {
  const out: string[] = [`# ${c.name}`, ""];
  const comments: any = (c.sdk as any).Comments;
  const about = comments ? usageProse(String(comments.Description || comments.Summary || "")) : "";
  if (about !== "") out.push(readmeDocumentText(about), "");
  if (c.children.length > 0) {
    out.push("## Groups", "");
    for (const k of c.children) out.push(`* [${k.field}](../${k.file.replace(/\.go$/, "")}/README.md)`);
    out.push("");
  }
  const ops = goList((c.sdk as any).Operations as HostList<any>);
  if (ops.length > 0) out.push("## Operations", "");
  const examples = docExamplesByOperation();
  for (const op of ops) {
    out.push(`### ${goUsageMethodPath(op)}`, "");
    const summary = usageProse(op.Comments ? op.Comments.Summary || op.Comments.Description : "");
    if (summary !== "") out.push(summary, "");
    if (op.Comments && op.Comments.Deprecated === true) out.push("This operation is deprecated.", "");
    const u = examples.get(goUsageOpKey(op));
    if (u) out.push(usageFence("go", goUsageSnippet(u)), "");
  }
  return out.join("\n") + "\n";
}

var docExamplesCache: Map<string, UsageContext> | null = null;

/** The example of every operation of the SDK, by operation (the SDK struct pages each show
 *  their own operations'). */
function docExamplesByOperation(): Map<string, UsageContext> {
  if (docExamplesCache === null) {
    docExamplesCache = new Map();
    for (const u of usageAllExamples(opMainSDK())) if (u.Operation) docExamplesCache.set(goUsageOpKey(u.Operation), u);
  }
  return docExamplesCache;
}

/** USAGE.md: every operation's example, in SDK order. */
function docUsage(): string {
  const out: string[] = ["# Usage examples", ""];
  const contexts = usageAllExamples(opMainSDK());
  for (const u of contexts) {
    const op: any = u.Operation;
    if (!op) continue;
    out.push(`## ${goUsageMethodPath(op)}`, "");
    const summary = usageProse(op.Comments ? op.Comments.Summary || op.Comments.Description : "");
    if (summary !== "") out.push(summary, "");
    if (op.Comments && op.Comments.Deprecated === true) out.push("This operation is deprecated.", "");
    out.push(usageFence(goUsageLanguage.fence, goUsageSnippet(u)), "");
  }
  if (contexts.length === 0) out.push("The API has no operations.", "");
  return out.join("\n");
}
