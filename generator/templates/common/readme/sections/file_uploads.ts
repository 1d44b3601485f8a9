// File uploads: an operation whose body is a file, or a multipart form with a file field.
registerReadmeSection({
  id: "file-upload",
  title: "File uploads",
  feature: "uploadStreams",
  render(lang: ReadmeLanguage, sdk: SDK | null): string {
    const upload = usageFeatureExample(sdk, [usageScope("file-upload", "uploadStreams")]);
    if (upload === null) return "";
    const snippet = lang.fileUploadSnippet(upload);
    if (snippet === "") return "";
    return "## File uploads\n\n" + lang.text("file-upload") + "\n\n" + usageFence(lang.usage.fence, snippet);
  },
});
