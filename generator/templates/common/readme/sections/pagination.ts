// Paged operations: the first one the document pages, read page by page.
registerReadmeSection({
  id: "pagination",
  title: "Pagination",
  feature: "pagination",
  render(lang: ReadmeLanguage, sdk: SDK | null): string {
    const paged = usageFeatureExample(sdk, [usageScope("pagination", "pagination")]);
    if (paged === null) return "";
    const snippet = lang.paginationSnippet(paged);
    if (snippet === "") return "";
    return "## Pagination\n\n" + lang.text("pagination") + "\n\n" + usageFence(lang.usage.fence, snippet);
  },
});
