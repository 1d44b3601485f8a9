/*
 * Binds the records of the workflow file to their keys, schema constraints and descriptions, and
 * implements the version, location, secret and overlay functions that work on them. Each
 * VANTOREL_RECORD ties members to tag strings, and VANTOREL_SCHEMA_RECORD adds tags for the record
 * as a whole. Rules that span several fields, such as which credentials go together, are not in
 * the tags but in the Validate methods, so a change to a key or an enum often has a counterpart
 * there. Secrets stay in the records as references; the environment is read for them only when
 * ResolveSecret is called.
 */
#include "config/workflow/workflow.h"

#include "support/reflect/codec.h"
#include "support/text/expand.h"
#include "support/yaml/decode.h"

namespace config::workflow {

namespace sr = support::reflect;
namespace y = support::yaml;

// The tag, not the member name, sets the key in the file, so a member can be renamed without
// touching users' files, while a changed tag breaks them. Field order here is the order in which
// keys are written.
VANTOREL_RECORD(Dependent, "workflow.Dependent",
                VANTOREL_FIELD(Location, R"(yaml:location required:true description:"The local path to the repository")"),
                VANTOREL_FIELD(CloneCommand, R"(yaml:cloneCommand,omitempty description:"Optional command to clone the repository")"));
VANTOREL_SCHEMA_RECORD(Dependent, R"(additionalProperties:false description:"A dependent configuration for external repositories")");
// These two keys appear directly in a document's mapping, because Document inlines this record.
// They must therefore stay distinct from the keys of Document itself.
VANTOREL_RECORD(Auth, "workflow.Auth",
                VANTOREL_FIELD(Header, R"(yaml:authHeader required:true description:"A HTTP Header Name")"),
                VANTOREL_FIELD(Secret, R"(yaml:authSecret required:true secret:true description:"A HTTP Header Value")"));
// The ~ in the raw string delimiter is needed wherever the text contains a closing parenthesis
// followed by a quote, as "(optional)" does at its end here. With the plain delimiter the literal
// would stop there.
VANTOREL_SCHEMA_RECORD(Auth, R"~(additionalProperties:false description:"Authentication information for the document (optional)")~");
// Where a tag string is split over two literals, the compiler joins them without a separator, so
// the second begins with a space to keep its first tag apart from the last one before it.
VANTOREL_RECORD(Document, "workflow.Document",
                VANTOREL_FIELD(Location, R"(yaml:location required:true minLength:1)"
                                         R"( description:"The location to resolve the document at. E.g. a file name, relative location, or a HTTP URL")"),
                VANTOREL_FIELD(Auth, "yaml:,inline"),
                VANTOREL_FIELD(ModelNamespace, R"(yaml:modelNamespace,omitempty)"
                                               R"~( description:"The model namespace/group for component schemas (used when merging multiple documents)")~"));
// The schema name is set to WorkflowDocument, while the record itself stays registered as
// workflow.Document.
VANTOREL_SCHEMA_RECORD(Document, R"(name:WorkflowDocument additionalProperties:false description:"A local or remote document.")");
// Overlay::UnmarshalYAML looks for this key by its literal text to recognise a fallback mapping,
// so a change to the tag has to be made there too.
VANTOREL_RECORD(FallbackCodeSamples, "workflow.FallbackCodeSamples",
                VANTOREL_FIELD(FallbackCodeSamplesLanguage, "yaml:fallbackCodeSamplesLanguage,omitempty required:true"));
// Neither key stands in a workflow file: Overlay reads and writes the mapping of the member that
// is set, directly as the list entry, through its own UnmarshalYAML and MarshalYAML.
VANTOREL_RECORD(Overlay, "workflow.Overlay", VANTOREL_FIELD(FallbackCodeSamples, "yaml:fallbackCodeSamples,omitempty"),
                VANTOREL_FIELD(Document, "yaml:document,omitempty"));
// The operations are one comma-separated text rather than a YAML list;
// FilterOperationsOptions::ParseOperations gives them as a list. Include and Exclude are
// optionals, so an absent flag can be told from one set to false.
VANTOREL_RECORD(FilterOperationsOptions, "workflow.FilterOperationsOptions",
                VANTOREL_FIELD(Operations, R"(yaml:operations required:true description:"Comma-separated list of operations to filter")"),
                VANTOREL_FIELD(Include, R"~(yaml:include,omitempty description:"Include the specified operations (mutually exclusive with exclude)")~"),
                VANTOREL_FIELD(Exclude, R"~(yaml:exclude,omitempty description:"Exclude the specified operations (mutually exclusive with include)")~"));
VANTOREL_RECORD(NormalizeOptions, "workflow.NormalizeOptions", VANTOREL_FIELD(PrefixItems, "yaml:prefixItems,omitempty"));
VANTOREL_RECORD(Transformation, "workflow.Transformation",
                VANTOREL_FIELD(RemoveUnused, R"(yaml:removeUnused,omitempty description:"Remove unused components from the OpenAPI document")"),
                VANTOREL_FIELD(FilterOperations, R"(yaml:filterOperations,omitempty description:"Filter operations from the OpenAPI document")"),
                VANTOREL_FIELD(Cleanup, R"(yaml:cleanup,omitempty description:"Clean up the OpenAPI document")"),
                VANTOREL_FIELD(Format, "yaml:format,omitempty"),
                VANTOREL_FIELD(JQSymbolicExecution, "yaml:jqSymbolicExecution,omitempty"),
                VANTOREL_FIELD(Normalize, "yaml:normalize,omitempty"));
// One entry of the list carries exactly one transformation. An entry with both cleanup and format
// has two properties and does not match the schema; it has to be written as two entries.
VANTOREL_SCHEMA_RECORD(Transformation, "additionalProperties:false minProperties:1 maxProperties:1");
VANTOREL_RECORD(SourceRegistry, "workflow.SourceRegistry",
                VANTOREL_FIELD(Location, R"~(yaml:location required:true description:"The registry location to use (for snapshotting/change tracking)")~"),
                VANTOREL_FIELD(Tags, R"(yaml:tags,omitempty description:"The list of tags to use for the registry")"));
VANTOREL_SCHEMA_RECORD(SourceRegistry, R"(description:"The openapi registry configuration")");
// Inputs needs at least one document. Output and Ruleset are optionals, so a present but empty
// text is written back, whereas an empty list of overlays or transformations is left out.
VANTOREL_RECORD(Source, "workflow.Source",
                VANTOREL_FIELD(Inputs, R"(yaml:inputs required:true minItems:1)"
                                       R"( description:"A list of input documents (OpenAPI Specifications). These will be merged together")"),
                VANTOREL_FIELD(Overlays, R"~(yaml:overlays,omitempty description:"A list of overlay files (OpenAPI Overlay Specification)")~"),
                VANTOREL_FIELD(Transformations,
                               R"(yaml:transformations,omitempty description:"A list of transformations to apply to the OpenAPI document")"),
                VANTOREL_FIELD(Output, R"~(yaml:output,omitempty description:"The output file name (optional)")~"),
                VANTOREL_FIELD(Ruleset, R"~(yaml:ruleset,omitempty description:"The linting ruleset to use (optional)")~"),
                VANTOREL_FIELD(Registry, R"(yaml:registry,omitempty description:"The openapi registry configuration")"));
VANTOREL_SCHEMA_RECORD(Source, R"(description:"A source configuration")");
VANTOREL_RECORD(NPM, "workflow.NPM", VANTOREL_FIELD(Token, "yaml:token required:true secret:true"));
VANTOREL_SCHEMA_RECORD(NPM, "additionalProperties:false");
// The token cannot be required in the schema, because Publishing::Validate refuses a token when
// trusted publishing is on.
VANTOREL_RECORD(PyPi, "workflow.PyPi",
                VANTOREL_FIELD(Token, R"(yaml:token,omitempty secret:true)"
                                      R"( description:"PyPI API token for token-based authentication. Not required if using trusted publishing.")"),
                VANTOREL_FIELD(UseTrustedPublishing,
                               R"(yaml:useTrustedPublishing,omitempty description:"Use OIDC trusted publishing instead of token-based authentication. See https://docs.pypi.org/trusted-publishers/")"));
VANTOREL_SCHEMA_RECORD(PyPi, "additionalProperties:false");
VANTOREL_RECORD(Packagist, "workflow.Packagist", VANTOREL_FIELD(Username, "yaml:username required:true"),
                VANTOREL_FIELD(Token, "yaml:token required:true secret:true"));
VANTOREL_SCHEMA_RECORD(Packagist, "additionalProperties:false");
// The username carries no secret tag and may be plain text; the other three credentials are
// references, which matches the checks in Publishing::Validate. Note that the member OSSHRPassword
// is read from the key ossrhPassword.
VANTOREL_RECORD(Java, "workflow.Java", VANTOREL_FIELD(OSSRHUsername, "yaml:ossrhUsername required:true"),
                VANTOREL_FIELD(OSSHRPassword, "yaml:ossrhPassword required:true secret:true"),
                VANTOREL_FIELD(GPGSecretKey, "yaml:gpgSecretKey required:true secret:true"),
                VANTOREL_FIELD(GPGPassPhrase, "yaml:gpgPassPhrase required:true secret:true"),
                // Written only when set, so not required: a file the tool writes must pass its own schema.
                VANTOREL_FIELD(UseSonatypeLegacy, "yaml:useSonatypeLegacy,omitempty"));
VANTOREL_SCHEMA_RECORD(Java, "additionalProperties:false");
VANTOREL_RECORD(RubyGems, "workflow.RubyGems", VANTOREL_FIELD(Token, "yaml:token required:true secret:true"));
VANTOREL_SCHEMA_RECORD(RubyGems, "additionalProperties:false");
VANTOREL_RECORD(Nuget, "workflow.Nuget", VANTOREL_FIELD(APIKey, "yaml:apiKey required:true secret:true"));
VANTOREL_SCHEMA_RECORD(Nuget, "additionalProperties:false");
VANTOREL_RECORD(CLI, "workflow.CLI", VANTOREL_FIELD(GPGPrivateKey, "yaml:gpgPrivateKey required:true secret:true"),
                VANTOREL_FIELD(GPGPassPhrase, "yaml:gpgPassPhrase required:true secret:true"));
VANTOREL_RECORD(Terraform, "workflow.Terraform", VANTOREL_FIELD(GPGPrivateKey, "yaml:gpgPrivateKey required:true secret:true"),
                VANTOREL_FIELD(GPGPassPhrase, "yaml:gpgPassPhrase required:true secret:true"));
// The three enum values are repeated in Publishing::Validate and have to change together with it.
// The token is not required here because github-oidc works without one; for github and dns, that
// method demands it.
VANTOREL_RECORD(MCPRegistry, "workflow.MCPRegistry",
                VANTOREL_FIELD(Auth, R"(yaml:auth required:true enum:github-oidc,github,dns)"
                                     R"~( description:"Authentication method: github-oidc (recommended; needs no token and serves GitHub namespaces in GitHub Actions), github (with a GitHub personal access token) or dns (for custom domain namespaces)")~"),
                VANTOREL_FIELD(Token, R"(yaml:token,omitempty secret:true)"
                                      R"( description:"Authentication token. Not needed for github-oidc. For github auth, a GitHub PAT with read:org and read:user scopes. For dns auth, the Ed25519 private key.")"));
VANTOREL_SCHEMA_RECORD(MCPRegistry, "additionalProperties:false");
// Keys name the package registry or tool, not always the target kind: php reads packagist, ruby
// reads rubygems, csharp reads nuget and python reads pypi, while typescript and mcp-typescript
// both read npm and mcpRegistry. Publishing::Validate and IsPublished make that choice.
VANTOREL_RECORD(Publishing, "workflow.Publishing",
                VANTOREL_FIELD(NPM, R"(yaml:npm,omitempty description:"NPM (Typescript) publishing configuration.")"),
                VANTOREL_FIELD(PyPi, R"(yaml:pypi,omitempty description:"PyPI (Python)publishing configuration.")"),
                VANTOREL_FIELD(Packagist, R"(yaml:packagist,omitempty description:"Packagist (PHP) publishing configuration.")"),
                VANTOREL_FIELD(Java, R"(yaml:java,omitempty description:"Maven (Java) publishing configuration.")"),
                VANTOREL_FIELD(RubyGems, R"(yaml:rubygems,omitempty description:"Rubygems (Ruby) publishing configuration.")"),
                VANTOREL_FIELD(Nuget, R"(yaml:nuget,omitempty description:"NuGet (C#) publishing configuration.")"),
                VANTOREL_FIELD(CLI, R"(yaml:cli,omitempty description:"CLI publishing configuration.")"),
                VANTOREL_FIELD(Terraform, "yaml:terraform,omitempty"),
                VANTOREL_FIELD(MCPRegistry, R"(yaml:mcpRegistry,omitempty)"
                                            R"~( description:"MCP Registry publishing configuration. Publishes server metadata to the official MCP Registry (registry.modelcontextprotocol.io)")~"));
VANTOREL_SCHEMA_RECORD(Publishing,
                       R"(additionalProperties:false description:"The publishing configuration. See https://www.vantorel.dev/docs/publish-sdks")");
// Both keys are optional on their own. That one of them, and not both, must be given is checked in
// Target::Validate, and only while code samples are enabled.
VANTOREL_RECORD(CodeSamplesLabelOverride, "workflow.CodeSamplesLabelOverride",
                VANTOREL_FIELD(FixedValue, R"(yaml:fixedValue,omitempty description:"Optional fixed value for the label.")"),
                VANTOREL_FIELD(Omit, R"(yaml:omit,omitempty description:"Optional flag to omit the label.")"));
// Output is not required, as a registry can take its place; without a registry, Target::Validate
// wants a .yaml or .yml output. The two allowed styles are likewise checked there and only
// described here. Blocking is an optional because its default is true: a plain bool could not tell
// an absent key from false.
VANTOREL_RECORD(CodeSamples, "workflow.CodeSamples",
                VANTOREL_FIELD(Output, R"(yaml:output,omitempty description:"The output file name")"),
                VANTOREL_FIELD(Registry, R"(yaml:registry,omitempty description:"The output registry location.")"),
                VANTOREL_FIELD(Style, R"(yaml:style,omitempty)"
                                      R"( description:"Optional style for the code sample, one of 'standard' or 'readme'. Default is 'standard'.")"),
                VANTOREL_FIELD(LangOverride, R"(yaml:langOverride,omitempty)"
                                             R"( description:"Optional language override for the code sample. Default behavior is to auto-detect.")"),
                VANTOREL_FIELD(LabelOverride, R"(yaml:labelOverride,omitempty)"
                                              R"( description:"Optional label override for the code sample. Default is to use the operationId.")"),
                VANTOREL_FIELD(Blocking, R"(yaml:blocking,omitempty)"
                                         R"( description:"Defaults to true. If false, code samples failures will not consider the workflow as failed")"),
                VANTOREL_FIELD(Disabled, R"(yaml:disabled,omitempty description:"Optional flag to disable code samples.")"));
VANTOREL_SCHEMA_RECORD(CodeSamples,
                       R"(additionalProperties:false description:"Code samples configuration. See https://www.vantorel.dev/docs/code-samples")");
// As an optional, an absent flag stays distinct from false, which matters because the default is
// true.
VANTOREL_RECORD(MockServer, "workflow.MockServer",
                VANTOREL_FIELD(Enabled, R"(yaml:enabled,omitempty description:"Defaults to true. If false, the mock API server will not be started.")"));
VANTOREL_SCHEMA_RECORD(MockServer, "additionalProperties:false");
// The default here is false, the opposite of the flag in MockServer, so code that reads the two
// must not treat an absent value alike.
VANTOREL_RECORD(Testing, "workflow.Testing",
                VANTOREL_FIELD(Enabled, R"(yaml:enabled,omitempty description:"Defaults to false. If true, the target will be tested as part of the workflow.")"),
                VANTOREL_FIELD(MockServer, R"(yaml:mockServer,omitempty)"
                                           R"( description:"Mock API server configuration for testing. By default and if generated, the mock API server is started before testing and used.")"));
VANTOREL_SCHEMA_RECORD(Testing,
                       R"(additionalProperties:false description:"Target testing configuration. By default, targets are not tested as part of the workflow.")");
// The presence of the block is what counts: Target::DeploymentEnabled tests only has_value(), so
// an empty mapping without a project still turns deployment on.
VANTOREL_RECORD(Deployment, "workflow.Deployment",
                VANTOREL_FIELD(Project, R"(yaml:project,omitempty description:"Mirl project name. Defaults to Mirl's authenticated org context.")"));
VANTOREL_SCHEMA_RECORD(Deployment,
                       R"(additionalProperties:false description:"Mirl deployment configuration for MCP servers. Presence of this block enables deployment.")");
// This enum serves the schema, while Target::Validate checks against the list its caller passes
// in. A new kind has to be added to both to be accepted everywhere. The Publishing member is
// stored under the key publish.
VANTOREL_RECORD(Target, "workflow.Target",
                VANTOREL_FIELD(Target, R"(yaml:target required:true)"
                                       R"( enum:cli,csharp,go,java,mcp-typescript,php,python,ruby,swift,terraform,typescript,unity,postman)"),
                VANTOREL_FIELD(Source, "yaml:source required:true"), VANTOREL_FIELD(Output, "yaml:output,omitempty"),
                VANTOREL_FIELD(Publishing, "yaml:publish,omitempty"), VANTOREL_FIELD(CodeSamples, "yaml:codeSamples,omitempty"),
                VANTOREL_FIELD(Testing, "yaml:testing,omitempty"), VANTOREL_FIELD(Deployment, "yaml:deployment,omitempty"));
VANTOREL_SCHEMA_RECORD(Target, "additionalProperties:false");
// The const version matches the one Workflow::Validate accepts, so both change together. Sources
// and Targets lack omitempty and are written even when empty. LocalOverride is tagged "-" to keep
// what came from the local file out of the saved one.
VANTOREL_RECORD(Workflow, "workflow.Workflow",
                VANTOREL_FIELD(Version, R"(yaml:workflowVersion required:true const:1.0.0 description:"The version of the workflow schema")"),
                VANTOREL_FIELD(VantorelVersion, R"(yaml:vantorelVersion,omitempty description:"The version of the vantorel CLI")"),
                VANTOREL_FIELD(Sources, R"(yaml:sources)"
                                        R"( description:"A map of source names to source configurations, where the output is an OpenAPI document")"),
                VANTOREL_FIELD(Targets, R"(yaml:targets)"
                                        R"( description:"A map of target names to target configurations, where the output is a vantorel generation target")"),
                VANTOREL_FIELD(Dependents, R"(yaml:dependents,omitempty)"
                                           R"( description:"A map of dependent names to dependent configurations, used to define external repositories and their locations")"),
                VANTOREL_FIELD(LocalOverride, "yaml:- json:-"));
VANTOREL_SCHEMA_RECORD(Workflow, R"(title:"Vantorel Workflow Schema" additionalProperties:false)");

// "1.2.3" gives "v1.2.3", and "v1.2.3" stays as it is, so both spellings end up the same. The
// stored text is not changed, and a saved file keeps the user's form.
std::string Version::String() const {
  const std::string& v = str();
  if (v.empty()) return "latest";
  if (v == "latest" || v == "pinned" || v.starts_with("v")) return v;
  return "v" + v;
}

std::string LocationString::Resolve() const {
  auto expanded = support::text::ExpandEnv(str());
  // A failed expansion is not reported; the caller goes on with the unexpanded text.
  return expanded ? *expanded : str();
}

// Only the location is needed; CloneCommand may be empty.
support::Error Dependent::Validate() const {
  if (Location.empty()) return support::New("remote must have a location");
  return {};
}

support::Error validateSecret(std::string_view value) {
  // The empty test has to come first, since value[0] on an empty view is undefined. The message
  // leaves the value out, as it may be a real secret typed in by mistake.
  if (value.empty() || value[0] != '$') return support::New("secret must be a environment variable reference (ie $MY_SECRET)");
  return {};
}

// Checks the form before anything else, so literal text is never looked up or echoed.
// "${NPM_TOKEN}" loses its "$", then its braces, and NPM_TOKEN is looked up; "$NPM_TOKEN" loses
// only the "$". Errors from here may show the variable's name but not its value.
support::Result<std::string> ResolveSecret(std::string_view reference) {
  if (auto err = validateSecret(reference)) return std::unexpected(err);
  std::string_view name = reference.substr(1);
  // The size test protects front() and back(), which are undefined on an empty view, as a lone "$"
  // leaves one. An unpaired brace is kept as part of the name.
  if (name.size() >= 2 && name.front() == '{' && name.back() == '}') name = name.substr(1, name.size() - 2);
  auto value = support::text::LookupEnv(name);
  if (!value) return std::unexpected(support::Errorf("environment variable %s is not set", std::string(name)));
  return *value;
}

// Picks the variant by the keys present. A node that cannot be read as a mapping returns before
// the resets and leaves the overlay as it was; a later failure leaves both members empty. Each
// variant is decoded into a local and moved in only on success, so a half-read one is never
// visible.
support::Error Overlay::UnmarshalYAML(const y::Node& node) {
  // Values of any kind are accepted here, as only the keys matter for the choice.
  std::map<std::string, sr::AnyValue> probe;
  if (auto err = sr::detail::DecodeInherited(node, sr::AnyRef::Of(probe))) return err;
  FallbackCodeSamples.reset();
  Document.reset();
  // Tested before location, so a mapping with both keys is decoded as a fallback.
  if (probe.contains("fallbackCodeSamplesLanguage")) {
    workflow::FallbackCodeSamples f;
    if (auto err = y::Decode(node, f)) return err;
    FallbackCodeSamples = std::move(f);
    return {};
  }
  if (probe.contains("location")) {
    workflow::Document d;
    if (auto err = y::Decode(node, d)) return err;
    Document = std::move(d);
    return {};
  }
  return support::New("failed to unmarshal Overlay");
}

support::Result<y::NodePtr> Overlay::MarshalYAML() const {
  // Document wins if code has set both members; after UnmarshalYAML at most one is set. With
  // neither there is nothing to write, and the result is an error rather than an empty node.
  if (Document) return sr::EncodeNode(*Document);
  if (FallbackCodeSamples) return sr::EncodeNode(*FallbackCodeSamples);
  return std::unexpected(support::New("failed to marshal Overlay"));
}

}  // namespace config::workflow
