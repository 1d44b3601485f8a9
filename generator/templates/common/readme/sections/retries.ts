// Retries: the policy of one call, and the default of every call of the client.
registerReadmeSection({
  id: "retries",
  title: "Retries",
  feature: "retries",
  render(lang: ReadmeLanguage, sdk: SDK | null): string {
    const retried = usageFeatureExample(sdk, [usageScope("retries", "retries")]) ?? usageMainExample(sdk);
    const snippet = lang.retriesSnippet(retried);
    if (snippet === "") return "";
    return "## Retries\n\n" + lang.text("retries") + "\n\n" + usageFence(lang.usage.fence, snippet);
  },
});
