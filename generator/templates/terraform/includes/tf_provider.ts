// The provider's own files: go.mod, main.go and internal/provider/provider.go (the provider
// block's settings — the server URL and the API's credentials, each from the configuration or
// from an environment variable — and the registration of every resource of the model).

require("includes/tf_resources.ts");

/** The versions of the plugin modules the provider is written against. */
var tfFrameworkModules: Array<[string, string]> = [
  ["github.com/hashicorp/terraform-plugin-framework", "v1.16.1"],
  ["github.com/hashicorp/terraform-plugin-go", "v0.29.0"],
  ["github.com/hashicorp/terraform-plugin-log", "v0.9.0"],
];

function tfGoMod(): string {
  const module = tfModule();
  const lines = [`module ${module}`, "", "go 1.24.0", "", "require ("];
  for (const [path, version] of tfFrameworkModules) lines.push(`\t${path} ${version}`);
  lines.push(`\t${module}/internal/sdk v0.0.0`, ")", "", `replace ${module}/internal/sdk => ./internal/sdk`, "");
  return lines.join("\n");
}

function tfMainGo(): string {
  const address = "registry.terraform.io/" + tfRegistryNamespace() + "/" + tfTypeName();
  return [
    "package main",
    "",
    "import (",
    '\t"context"',
    '\t"flag"',
    '\t"log"',
    "",
    '\t"github.com/hashicorp/terraform-plugin-framework/providerserver"',
    "",
    `\t${goString(tfModule() + "/internal/provider")}`,
    ")",
    "",
    "// version is set by the release build (-X main.version=...).",
    'var version = "dev"',
    "",
    "func main() {",
    "\tvar debug bool",
    '\tflag.BoolVar(&debug, "debug", false, "run the provider with support for debuggers")',
    "\tflag.Parse()",
    "\topts := providerserver.ServeOpts{",
    `\t\tAddress: ${goString(address)},`,
    "\t\tDebug:   debug,",
    "\t}",
    "\tif err := providerserver.Serve(context.Background(), provider.New(version), opts); err != nil {",
    "\t\tlog.Fatal(err.Error())",
    "\t}",
    "}",
    "",
  ].join("\n");
}

/** One setting of the provider block. */
interface TfSetting {
  name: string; // attribute
  goName: string;
  env: string;
  sensitive: boolean;
  description: string;
  wire: string[]; // the key path in the SDK's credentials; empty for the server URL and globals
  global?: OpGlobal; // a global parameter of the API, given to the SDK as its option
}

function tfEnvPrefix(): string {
  const given = String(gnConfig().EnvironmentVariablePrefix ?? "").trim();
  if (/^[A-Z][A-Z0-9_]*$/.test(given)) return given;
  return tfTypeName().toUpperCase().replace(/[^A-Z0-9]+/g, "_");
}

function tfSecurityType(): any {
  const main = opMainSDK();
  const sec: any = main ? (main as any).Security : null;
  return sec && sec.Type ? sec.Type : null;
}

var tfSettingsCache: TfSetting[] | null = null;

function tfSettings(): TfSetting[] {
  if (tfSettingsCache !== null) return tfSettingsCache;
  const prefix = tfEnvPrefix();
  const out: TfSetting[] = [{
    name: "server_url", goName: "ServerURL", env: prefix + "_SERVER_URL", sensitive: false,
    description: "The URL of the API's server (default: the first server of the API)", wire: [],
  }];
  const names = new Set<string>(["server_url"]);
  const goNames = new Set<string>(["ServerURL"]);
  const add = (name: string, wire: string[], description: string) => {
    let n = name;
    for (let i = 2; names.has(n); i++) n = name + "_" + i;
    names.add(n);
    out.push({ name: n, goName: goUnique(goPascal(n, "Setting"), goNames), env: prefix + "_" + n.toUpperCase(), sensitive: true, description, wire });
  };
  // The API's global parameters: every call that takes one sends the provider's value unless
  // the resource gives its own.
  for (const g of opGlobals()) {
    let n = tfAttrBase(g.name);
    for (let i = 2; names.has(n); i++) n = tfAttrBase(g.name) + "_" + i;
    names.add(n);
    const where = opParamWhere(g.paramType);
    out.push({
      name: n, goName: goUnique(goPascal(n, "Setting"), goNames), env: prefix + "_" + n.toUpperCase(), sensitive: false,
      description: "The " + where + " parameter " + g.name + " of every operation that takes it", wire: [], global: g,
    });
  }
  const sec = tfSecurityType();
  for (const a of sec ? tfAttributes(sec, false) : []) {
    if (tfKind(a.type) === "object") {
      for (const s of tfAttributes(a.type, false)) {
        if (tfKind(s.type) !== "object") add(a.name + "_" + s.name, [a.wire, s.wire], "Credentials: " + a.name + " " + s.name);
      }
    } else {
      add(a.name, [a.wire], "Credentials: " + a.name);
    }
  }
  tfSettingsCache = out;
  return out;
}

function tfProviderName(): string {
  return goPascal(tfTypeName(), "Terraform") + "Provider";
}

function tfProviderGo(): string {
  const im = goImports();
  const ctxPkg = im.use("context");
  const os = im.use("os");
  const provider = im.use("github.com/hashicorp/terraform-plugin-framework/provider", "provider");
  im.use("github.com/hashicorp/terraform-plugin-framework/provider/schema", "schema");
  im.use("github.com/hashicorp/terraform-plugin-framework/types", "types");
  const resource = im.use("github.com/hashicorp/terraform-plugin-framework/resource", "resource");
  const datasource = im.use("github.com/hashicorp/terraform-plugin-framework/datasource", "datasource");
  const ephemeral = im.use("github.com/hashicorp/terraform-plugin-framework/ephemeral", "ephemeral");
  const action = im.use("github.com/hashicorp/terraform-plugin-framework/action", "action");
  const client = tfSDKStruct(im);
  const sdkPkg = client.split(".")[0];
  const name = tfProviderName();
  const model = name + "Model";
  const settings = tfSettings();
  const sec = tfSecurityType();
  const out: string[] = [];
  out.push(`var _ ${provider}.Provider = &${name}{}`);
  out.push(`var _ ${provider}.ProviderWithEphemeralResources = &${name}{}`);
  out.push(`var _ ${provider}.ProviderWithActions = &${name}{}`, "");
  out.push(`// ${name} is the provider ${goCommentText(tfTypeName())}.`);
  out.push(`type ${name} struct {`, "\tversion string", "}", "");
  out.push(`// ${model} holds the settings of the provider block.`);
  out.push(`type ${model} struct {`);
  for (const s of settings) out.push(`\t${s.goName} types.String \`tfsdk:${goString(s.name)}\``);
  out.push("}", "");
  out.push("// providerSecurity holds the credentials the provider block gives, by their keys in the SDK.");
  out.push("type providerSecurity struct {", "\tvalues map[string]any", "}", "");
  out.push("// providerData is what every resource receives from the provider.");
  out.push(`type providerData struct {`, `\tclient   *${client}`, "\tsecurity *providerSecurity", "}", "");
  out.push(`// New makes the provider of the version.`);
  out.push(`func New(version string) func() ${provider}.Provider {`);
  out.push(`\treturn func() ${provider}.Provider {`, `\t\treturn &${name}{version: version}`, "\t}", "}", "");
  out.push(`func (p *${name}) Metadata(_ ${ctxPkg}.Context, _ ${provider}.MetadataRequest, resp *${provider}.MetadataResponse) {`);
  out.push(`\tresp.TypeName = ${goString(tfTypeName())}`, "\tresp.Version = p.version", "}", "");
  out.push(`func (p *${name}) Schema(_ ${ctxPkg}.Context, _ ${provider}.SchemaRequest, resp *${provider}.SchemaResponse) {`);
  out.push("\tresp.Schema = schema.Schema{", "\t\tAttributes: map[string]schema.Attribute{");
  for (const s of settings) {
    const d = s.description + " (environment variable " + s.env + ")";
    out.push(`\t\t\t${goString(s.name)}: schema.StringAttribute{Optional: true${s.sensitive ? ", Sensitive: true" : ""}, Description: ${goString(d)}},`);
  }
  out.push("\t\t},", "\t}", "}", "");
  out.push("// setting is a value of the provider block, else the environment variable's.");
  out.push(`func setting(v types.String, env string) string {`, "\tif !v.IsNull() && !v.IsUnknown() {", "\t\treturn v.ValueString()", "\t}", `\treturn ${os}.Getenv(env)`, "}", "");
  out.push(`func (p *${name}) Configure(ctx ${ctxPkg}.Context, req ${provider}.ConfigureRequest, resp *${provider}.ConfigureResponse) {`);
  out.push(`\tvar data ${model}`, "\tresp.Diagnostics.Append(req.Config.Get(ctx, &data)...)", "\tif resp.Diagnostics.HasError() {", "\t\treturn", "\t}");
  out.push(`\topts := []${sdkPkg}.SDKOption{}`);
  out.push(`\tif serverURL := setting(data.ServerURL, ${goString(settings[0]!.env)}); serverURL != "" {`);
  out.push(`\t\topts = append(opts, ${sdkPkg}.WithServerURL(serverURL))`, "\t}");
  for (const s of settings.slice(1)) {
    if (!s.global) continue;
    const g = s.global;
    out.push(`\tif v := setting(data.${s.goName}, ${goString(s.env)}); v != "" {`);
    out.push(`\t\tg, err := globalValue[${tfSDKType(g.type, im)}](v, ${goString(tfKind(g.type))})`);
    out.push("\t\tif err != nil {", `\t\t\tresp.Diagnostics.AddError(${goString("Invalid " + s.name)}, err.Error())`, "\t\t\treturn", "\t\t}");
    out.push(`\t\topts = append(opts, ${sdkPkg}.${g.option}(g))`, "\t}");
  }
  out.push("\tvalues := map[string]any{}");
  for (const s of settings.slice(1)) {
    if (s.global) continue;
    out.push(`\tif v := setting(data.${s.goName}, ${goString(s.env)}); v != "" {`);
    if (s.wire.length === 1) out.push(`\t\tvalues[${goString(s.wire[0]!)}] = v`);
    else {
      out.push(`\t\tinner, _ := values[${goString(s.wire[0]!)}].(map[string]any)`, "\t\tif inner == nil {", "\t\t\tinner = map[string]any{}", `\t\t\tvalues[${goString(s.wire[0]!)}] = inner`, "\t\t}");
      out.push(`\t\tinner[${goString(s.wire[1]!)}] = v`);
    }
    out.push("\t}");
  }
  if (sec) {
    out.push("\tif len(values) > 0 {");
    out.push(`\t\tsecurity, err := decodeSecurity[${tfSDKType(sec, im)}](values)`);
    out.push("\t\tif err != nil {", `\t\t\tresp.Diagnostics.AddError("Invalid credentials", err.Error())`, "\t\t\treturn", "\t\t}");
    out.push(`\t\topts = append(opts, ${sdkPkg}.WithSecurity(security))`, "\t}");
  }
  out.push(`\tpdata := &providerData{client: ${sdkPkg}.New(opts...), security: &providerSecurity{values: values}}`);
  out.push("\tresp.DataSourceData = pdata", "\tresp.ResourceData = pdata", "\tresp.EphemeralResourceData = pdata", "\tresp.ActionData = pdata", "}", "");
  const list = (kind: string, fn: string, iface: string) => {
    const entries = tfEntities().filter((e) => e.kind === kind).map((e) => `\t\tNew${tfContext(e).name},`);
    out.push(`func (p *${name}) ${fn}(_ ${ctxPkg}.Context) []func() ${iface} {`, `\treturn []func() ${iface}{`, ...entries, "\t}", "}", "");
  };
  list("resource", "Resources", `${resource}.Resource`);
  list("datasource", "DataSources", `${datasource}.DataSource`);
  list("ephemeral", "EphemeralResources", `${ephemeral}.EphemeralResource`);
  list("action", "Actions", `${action}.Action`);
  const body = out.join("\n");
  const head = im.render(body);
  return "// Package provider is the Terraform provider " + goCommentText(tfTypeName()).replace(/\n/g, " ") + ".\npackage provider\n\n" +
    (head !== "" ? head + "\n" : "") + "// #region imports\n// #endregion imports\n\n" + body + "\n// #region custom\n// #endregion custom\n";
}
