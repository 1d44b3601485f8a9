// A client of the user's for the HTTP requests (proxies, logging, tests).
registerReadmeSection({
  id: "http-client",
  title: "Custom HTTP Client",
  feature: "",
  render(lang: ReadmeLanguage, _sdk: SDK | null): string {
    const snippet = lang.httpClientSnippet();
    if (snippet === "") return "";
    return "## Custom HTTP Client\n\n" + lang.text("http-client") + "\n\n" + usageFence(lang.usage.fence, snippet);
  },
});
