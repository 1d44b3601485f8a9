// Credentials: those the whole SDK takes (given when it is constructed), and those single
// operations take of their own.
registerReadmeSection({
  id: "security",
  title: "Authentication",
  feature: "globalSecurity",
  render(lang: ReadmeLanguage, sdk: SDK | null): string {
    if (sdk === null) return "";
    const sec: any = (sdk as any).Security;
    const out: string[] = [];
    if (sec && sec.Type) {
      const global = usageFeatureExample(sdk, [usageScope("security", "globalSecurity", true)]);
      out.push("### Per-Client Security", "", lang.text("security-global"), "", usageFence(lang.usage.fence, lang.securitySnippet(global)));
    }
    const own = usageFeatureExample(sdk, [usageScope("security", "methodSecurity", false)]);
    if (own !== null) {
      if (out.length > 0) out.push("");
      out.push("### Per-Operation Security", "", lang.text("security-operation"), "", usageFence(lang.usage.fence, lang.securitySnippet(own)));
    }
    if (out.length === 0) return "";
    return "## Authentication\n\n" + out.join("\n");
  },
});
