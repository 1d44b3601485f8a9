// The SDK's main example: the operation the document prefers for it (x-vantorel-usage-example),
// else its first operation that is not deprecated.
registerReadmeSection({
  id: "usage",
  title: "SDK Example Usage",
  feature: "",
  render(lang: ReadmeLanguage, sdk: SDK | null): string {
    const main = usageMainExample(sdk);
    if (main === null) return "";
    const op: any = main.Operation;
    const cfg: any = main.Config;
    const title = cfg && String(cfg.Title || "") !== "" ? usageProse(cfg.Title) : "Example";
    const description = cfg && String(cfg.Description || "") !== "" ? usageProse(cfg.Description) + "\n\n" : "";
    const what = op ? usageSummary(op.Comments ? op.Comments.Summary || op.Comments.Description : "") : "";
    const lead = what !== "" ? `\`${lang.methodName(op)}\`: ${what}\n\n` : "";
    return `## SDK Example Usage\n\n### ${title}\n\n${description}${lead}` + usageFence(lang.usage.fence, usageSnippet(lang.usage, main)) +
      "\n\n" + lang.text("usage-more");
  },
});
