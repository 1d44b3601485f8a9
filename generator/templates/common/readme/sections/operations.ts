// Every operation of the SDK by resource (sub-SDK), each linked to its example in USAGE.md.
registerReadmeSection({
  id: "operations",
  title: "Available Resources and Operations",
  feature: "",
  render(lang: ReadmeLanguage, sdk: SDK | null): string {
    const contexts = usageAllExamples(sdk);
    if (contexts.length === 0) return "";
    const groups = new Map<string, string[]>();
    for (const u of contexts) {
      const op: any = u.Operation;
      if (!op) continue;
      const path = lang.methodName(op);
      const dot = path.lastIndexOf(".");
      const group = dot >= 0 ? path.slice(0, dot) : "";
      const entry = String(generateReadmeTOCEntry(path, 2));
      const slug = /\(#([^)]*)\)/.exec(entry);
      const summary = usageSummary(op.Comments ? op.Comments.Summary || op.Comments.Description : "");
      const deprecated = op.Comments && op.Comments.Deprecated === true ? " (deprecated)" : "";
      const line = `* [\`${path}\`](USAGE.md#${slug && slug[1] ? slug[1] : ""})` + (summary !== "" ? ` - ${summary}` : "") + deprecated;
      const list = groups.get(group) ?? [];
      list.push(line);
      groups.set(group, list);
    }
    const out = ["## Available Resources and Operations", ""];
    for (const [group, lines] of groups) {
      out.push(`### ${group === "" ? lang.text("root-group") : `\`${group}\``}`, "", ...lines, "");
    }
    return out.join("\n");
  },
});
