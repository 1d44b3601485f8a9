// The provider's README: what it holds, its resources, how to build it and try it locally,
// and its settings.

require("includes/tf_examples.ts");

function tfReadme(): string {
  const name = tfTypeName();
  const module = tfModule();
  const lines = [
    `# Terraform provider ${name}`,
    "",
    "A Terraform provider for the API, written with the Terraform plugin framework. It calls the API through the Go SDK in `internal/sdk` (standard library only).",
    "",
    "## Contents",
    "",
    "- `main.go`, `internal/provider/`: the provider, one file per resource, data source, ephemeral resource and action",
    "- `internal/planmodifier/`: plan modifiers of attributes that force replacement or that only the API sets",
    "- `internal/sdk/`: the Go SDK of the API",
    "- `examples/`: HCL examples, the source of `docs/`",
    "",
    "## Resources",
    "",
  ];
  for (const e of tfEntities()) lines.push(`- \`${e.record.TerraformTypeName}\` (${e.kind === "datasource" ? "data source" : e.kind === "ephemeral" ? "ephemeral resource" : e.kind})`);
  if (tfEntities().length === 0) lines.push("The API document names no entity operations yet, so the provider has no resources.");
  const writeOnly = tfEntities().filter((e) => e.kind === "resource" && tfContext(e).writeOnly).map((e) => "`" + e.record.TerraformTypeName + "`");
  if (writeOnly.length > 0) {
    lines.push("", `Some attributes of ${writeOnly.join(", ")} are write-only: they are sent to the API and kept in neither the plan nor the state, which needs Terraform 1.11 or later.`);
  }
  lines.push(
    "",
    "## Building",
    "",
    "The provider needs the modules of the Terraform plugin framework (`terraform-plugin-framework`, `terraform-plugin-go`, `terraform-plugin-log`); `go mod tidy` and `go build` download them, so the first build needs the network, as does `terraform init` for a configuration that uses a published provider.",
    "",
    "```shell",
    "go mod tidy",
    "go build -o terraform-provider-" + name,
    "```",
    "",
    "To try a local build, point Terraform at it in `~/.terraformrc`:",
    "",
    "```hcl",
    "provider_installation {",
    "  dev_overrides {",
    `    ${tfHCLString("registry.terraform.io/" + tfRegistryNamespace() + "/" + name)} = "/path/to/the/build/folder"`,
    "  }",
    "  direct {}",
    "}",
    "```",
    "",
    "## Settings",
    "",
  );
  for (const s of tfSettings()) lines.push(`- \`${s.name}\`${s.sensitive ? " (sensitive)" : ""}: ${tfMarkdownText(s.description)}; environment variable \`${s.env}\``);
  lines.push("", "Module: `" + module + "`.", "");
  return lines.join("\n");
}
