// The summary: what the package is, and the API's own description (its headers moved below
// the section's).
registerReadmeSection({
  id: "summary",
  title: "Summary",
  feature: "",
  render(lang: ReadmeLanguage, _sdk: SDK | null): string {
    return "## Summary\n\n" + lang.summary();
  },
});
