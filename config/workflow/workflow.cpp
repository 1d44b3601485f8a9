#include "config/workflow/workflow.h"

#include "support/reflect/codec.h"
#include "support/text/expand.h"
#include "support/yaml/decode.h"

namespace config::workflow {

namespace sr = support::reflect;
namespace y = support::yaml;

VANTOREL_RECORD(Dependent, "workflow.Dependent", VANTOREL_FIELD(Location, "yaml:location"),
                VANTOREL_FIELD(CloneCommand, "yaml:cloneCommand,omitempty"));
VANTOREL_RECORD(Auth, "workflow.Auth", VANTOREL_FIELD(Header, "yaml:authHeader"), VANTOREL_FIELD(Secret, "yaml:authSecret"));
VANTOREL_RECORD(Document, "workflow.Document", VANTOREL_FIELD(Location, "yaml:location"), VANTOREL_FIELD(Auth, "yaml:,inline"),
                VANTOREL_FIELD(ModelNamespace, "yaml:modelNamespace,omitempty"));
VANTOREL_RECORD(FallbackCodeSamples, "workflow.FallbackCodeSamples",
                VANTOREL_FIELD(FallbackCodeSamplesLanguage, "yaml:fallbackCodeSamplesLanguage,omitempty"));
VANTOREL_RECORD(Overlay, "workflow.Overlay", VANTOREL_FIELD(FallbackCodeSamples, "yaml:fallbackCodeSamples,omitempty"),
                VANTOREL_FIELD(Document, "yaml:document,omitempty"));
VANTOREL_RECORD(FilterOperationsOptions, "workflow.FilterOperationsOptions", VANTOREL_FIELD(Operations, "yaml:operations"),
                VANTOREL_FIELD(Include, "yaml:include,omitempty"), VANTOREL_FIELD(Exclude, "yaml:exclude,omitempty"));
VANTOREL_RECORD(NormalizeOptions, "workflow.NormalizeOptions", VANTOREL_FIELD(PrefixItems, "yaml:prefixItems,omitempty"));
VANTOREL_RECORD(Transformation, "workflow.Transformation", VANTOREL_FIELD(RemoveUnused, "yaml:removeUnused,omitempty"),
                VANTOREL_FIELD(FilterOperations, "yaml:filterOperations,omitempty"),
                VANTOREL_FIELD(Cleanup, "yaml:cleanup,omitempty"), VANTOREL_FIELD(Format, "yaml:format,omitempty"),
                VANTOREL_FIELD(JQSymbolicExecution, "yaml:jqSymbolicExecution,omitempty"),
                VANTOREL_FIELD(Normalize, "yaml:normalize,omitempty"));
VANTOREL_RECORD(SourceRegistry, "workflow.SourceRegistry", VANTOREL_FIELD(Location, "yaml:location"),
                VANTOREL_FIELD(Tags, "yaml:tags,omitempty"));
VANTOREL_RECORD(Source, "workflow.Source", VANTOREL_FIELD(Inputs, "yaml:inputs"), VANTOREL_FIELD(Overlays, "yaml:overlays,omitempty"),
                VANTOREL_FIELD(Transformations, "yaml:transformations,omitempty"),
                VANTOREL_FIELD(Output, "yaml:output,omitempty"), VANTOREL_FIELD(Ruleset, "yaml:ruleset,omitempty"),
                VANTOREL_FIELD(Registry, "yaml:registry,omitempty"));
VANTOREL_RECORD(NPM, "workflow.NPM", VANTOREL_FIELD(Token, "yaml:token"));
VANTOREL_RECORD(PyPi, "workflow.PyPi", VANTOREL_FIELD(Token, "yaml:token,omitempty"),
                VANTOREL_FIELD(UseTrustedPublishing, "yaml:useTrustedPublishing,omitempty"));
VANTOREL_RECORD(Packagist, "workflow.Packagist", VANTOREL_FIELD(Username, "yaml:username"), VANTOREL_FIELD(Token, "yaml:token"));
VANTOREL_RECORD(Java, "workflow.Java", VANTOREL_FIELD(OSSRHUsername, "yaml:ossrhUsername"),
                VANTOREL_FIELD(OSSHRPassword, "yaml:ossrhPassword"), VANTOREL_FIELD(GPGSecretKey, "yaml:gpgSecretKey"),
                VANTOREL_FIELD(GPGPassPhrase, "yaml:gpgPassPhrase"),
                VANTOREL_FIELD(UseSonatypeLegacy, "yaml:useSonatypeLegacy,omitempty"));
VANTOREL_RECORD(RubyGems, "workflow.RubyGems", VANTOREL_FIELD(Token, "yaml:token"));
VANTOREL_RECORD(Nuget, "workflow.Nuget", VANTOREL_FIELD(APIKey, "yaml:apiKey"));
VANTOREL_RECORD(CLI, "workflow.CLI", VANTOREL_FIELD(GPGPrivateKey, "yaml:gpgPrivateKey"),
                VANTOREL_FIELD(GPGPassPhrase, "yaml:gpgPassPhrase"));
VANTOREL_RECORD(Terraform, "workflow.Terraform", VANTOREL_FIELD(GPGPrivateKey, "yaml:gpgPrivateKey"),
                VANTOREL_FIELD(GPGPassPhrase, "yaml:gpgPassPhrase"));
VANTOREL_RECORD(MCPRegistry, "workflow.MCPRegistry", VANTOREL_FIELD(Auth, "yaml:auth"), VANTOREL_FIELD(Token, "yaml:token,omitempty"));
VANTOREL_RECORD(Publishing, "workflow.Publishing", VANTOREL_FIELD(NPM, "yaml:npm,omitempty"),
                VANTOREL_FIELD(PyPi, "yaml:pypi,omitempty"), VANTOREL_FIELD(Packagist, "yaml:packagist,omitempty"),
                VANTOREL_FIELD(Java, "yaml:java,omitempty"), VANTOREL_FIELD(RubyGems, "yaml:rubygems,omitempty"),
                VANTOREL_FIELD(Nuget, "yaml:nuget,omitempty"), VANTOREL_FIELD(CLI, "yaml:cli,omitempty"),
                VANTOREL_FIELD(Terraform, "yaml:terraform,omitempty"), VANTOREL_FIELD(MCPRegistry, "yaml:mcpRegistry,omitempty"));
VANTOREL_RECORD(CodeSamplesLabelOverride, "workflow.CodeSamplesLabelOverride",
                VANTOREL_FIELD(FixedValue, "yaml:fixedValue,omitempty"), VANTOREL_FIELD(Omit, "yaml:omit,omitempty"));
VANTOREL_RECORD(CodeSamples, "workflow.CodeSamples", VANTOREL_FIELD(Output, "yaml:output,omitempty"),
                VANTOREL_FIELD(Registry, "yaml:registry,omitempty"), VANTOREL_FIELD(Style, "yaml:style,omitempty"),
                VANTOREL_FIELD(LangOverride, "yaml:langOverride,omitempty"),
                VANTOREL_FIELD(LabelOverride, "yaml:labelOverride,omitempty"),
                VANTOREL_FIELD(Blocking, "yaml:blocking,omitempty"), VANTOREL_FIELD(Disabled, "yaml:disabled,omitempty"));
VANTOREL_RECORD(MockServer, "workflow.MockServer", VANTOREL_FIELD(Enabled, "yaml:enabled,omitempty"));
VANTOREL_RECORD(Testing, "workflow.Testing", VANTOREL_FIELD(Enabled, "yaml:enabled,omitempty"),
                VANTOREL_FIELD(MockServer, "yaml:mockServer,omitempty"));
VANTOREL_RECORD(Deployment, "workflow.Deployment", VANTOREL_FIELD(Project, "yaml:project,omitempty"));
VANTOREL_RECORD(Target, "workflow.Target", VANTOREL_FIELD(Target, "yaml:target"), VANTOREL_FIELD(Source, "yaml:source"),
                VANTOREL_FIELD(Output, "yaml:output,omitempty"), VANTOREL_FIELD(Publishing, "yaml:publish,omitempty"),
                VANTOREL_FIELD(CodeSamples, "yaml:codeSamples,omitempty"), VANTOREL_FIELD(Testing, "yaml:testing,omitempty"),
                VANTOREL_FIELD(Deployment, "yaml:deployment,omitempty"));
VANTOREL_RECORD(Workflow, "workflow.Workflow", VANTOREL_FIELD(Version, "yaml:workflowVersion"),
                VANTOREL_FIELD(VantorelVersion, "yaml:vantorelVersion,omitempty"), VANTOREL_FIELD(Sources, "yaml:sources"),
                VANTOREL_FIELD(Targets, "yaml:targets"), VANTOREL_FIELD(Dependents, "yaml:dependents,omitempty"),
                VANTOREL_FIELD(LocalOverride, "yaml:- json:-"));

std::string Version::String() const {
  const std::string& v = str();
  if (v.empty()) return "latest";
  if (v == "latest" || v == "pinned" || v.starts_with("v")) return v;
  return "v" + v;
}

std::string LocationString::Resolve() const {
  auto expanded = support::text::ExpandEnv(str());
  return expanded ? *expanded : str();
}

support::Error Dependent::Validate() const {
  if (Location.empty()) return support::New("remote must have a location");
  return {};
}

support::Error validateSecret(std::string_view value) {
  if (value.empty() || value[0] != '$') return support::New("secret must be a environment variable reference (ie $MY_SECRET)");
  return {};
}

support::Result<std::string> ResolveSecret(std::string_view reference) {
  if (auto err = validateSecret(reference)) return std::unexpected(err);
  std::string_view name = reference.substr(1);
  if (name.size() >= 2 && name.front() == '{' && name.back() == '}') name = name.substr(1, name.size() - 2);
  auto value = support::text::LookupEnv(name);
  if (!value) return std::unexpected(support::Errorf("environment variable %s is not set", std::string(name)));
  return *value;
}

support::Error Overlay::UnmarshalYAML(const y::Node& node) {
  std::map<std::string, sr::AnyValue> probe;
  if (auto err = sr::detail::DecodeInherited(node, sr::AnyRef::Of(probe))) return err;
  FallbackCodeSamples.reset();
  Document.reset();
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
  if (Document) return sr::EncodeNode(*Document);
  if (FallbackCodeSamples) return sr::EncodeNode(*FallbackCodeSamples);
  return std::unexpected(support::New("failed to marshal Overlay"));
}

}  // namespace config::workflow
