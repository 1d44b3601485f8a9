// Servers: the document's servers by index (with their variables) and a URL of the user's.
registerReadmeSection({
  id: "server",
  title: "Server Selection",
  feature: "globalServerURLs",
  render(lang: ReadmeLanguage, sdk: SDK | null): string {
    if (sdk === null) return "";
    const servers = listOf(((sdk as any).Servers ? (sdk as any).Servers.Servers : null) as HostList<any>);
    const out = ["## Server Selection", ""];
    if (servers.length > 0) {
      out.push("### Select Server by Index", "", lang.text("server-index"), "", "| # | Server | Variables |", "| --- | --- | --- |");
      servers.forEach((s: any, i: number) => {
        const vars = listOf(s.Variables as HostList<any>).map((v: any) => `\`${usageProse(v.Name).replace(/`/g, "")}\` (default \`${usageProse(v.Default).replace(/`/g, "")}\`)`);
        out.push(`| ${i} | \`${usageProse(s.URL).replace(/[`|]/g, "")}\` | ${vars.join(", ")} |`);
      });
      out.push("");
    }
    const snippet = lang.serverSnippet(usageMainExample(sdk));
    out.push("### Override Server URL", "", lang.text("server-url"));
    if (snippet !== "") out.push("", usageFence(lang.usage.fence, snippet));
    const own = usageFeatureExample(sdk, [usageScope("server", "methodServerURLs", false)]);
    if (own !== null) {
      const perOperation = lang.operationServerSnippet(own);
      if (perOperation !== "") out.push("", "### Per-Operation Servers", "", lang.text("server-operation"), "", usageFence(lang.usage.fence, perOperation));
    }
    return out.join("\n");
  },
});
