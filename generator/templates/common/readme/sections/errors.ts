// Errors: the SDK's error types, and a call that handles them (an operation that declares error
// responses when there is one).
registerReadmeSection({
  id: "errors",
  title: "Error Handling",
  feature: "errors",
  render(lang: ReadmeLanguage, sdk: SDK | null): string {
    const failing = usageFeatureExample(sdk, [usageScope("errors", "errors")]) ?? usageMainExample(sdk);
    const snippet = lang.errorsSnippet(failing);
    const text = lang.text("errors");
    if (snippet === "") return "## Error Handling\n\n" + text;
    return "## Error Handling\n\n" + text + "\n\n" + usageFence(lang.usage.fence, snippet);
  },
});
