// How to install the package.
registerReadmeSection({
  id: "installation",
  title: "SDK Installation",
  feature: "",
  render(lang: ReadmeLanguage, _sdk: SDK | null): string {
    return "## SDK Installation\n\n" + lang.installation();
  },
});
