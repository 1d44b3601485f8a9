// The table of contents: its entries are built from the README's level-2 headers once every
// other section is in place (readmeWithTOC).
registerReadmeSection({
  id: "toc",
  title: "Table of Contents",
  feature: "",
  render(_lang: ReadmeLanguage, _sdk: SDK | null): string {
    return "## Table of Contents";
  },
});
