// `workflow.yaml`: the project's sources (documents to fetch and prepare), targets (outputs
// to generate) and dependent repositories, with the records' validation and the paths the
// workflow runner derives from them.
//
// Conventions of every record: keys are written in field order; keys marked "when set"
// (`omitempty`) are left out when empty or absent, while a present optional value is always
// written, also holding false or ""; named maps are written with their keys ascending.
// Credentials (`authSecret`, the tokens, passwords and keys of the publishing records) hold
// secret references, "$NAME" or "${NAME}": `ResolveSecret` reads the variable for the one
// component that uses it, and no message, log line or written file ever shows a value.
//
//   auto loaded = config::workflow::Load(dir);           // workflow.yaml with workflow.local.yaml laid over
//   if (auto err = loaded->Workflow.Validate({"go", "typescript"})) ...
//   config::workflow::Save(dir, loaded->Workflow);
//
// Thread-safety: records are plain values; nothing is shared between calls.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/schema/schema.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace config::workflow {

// The host of the registry of API sources, and the prefix of registry locations.
inline constexpr std::string_view kRegistryHost = "registry.vantorel.dev";
inline constexpr std::string_view kRegistryPrefix = "registry.vantorel.dev/";

// The CLI version of a workflow: "latest", "pinned" or a semantic version ("1.2.3", "v1.2.3").
struct Version : support::reflect::NamedText<Version> {
  using VantorelCapabilities = support::reflect::Capabilities<schema::Preparer>;
  using NamedText::NamedText;
  // "" gives "latest"; "latest", "pinned" and texts beginning "v" as they are; else "v" + text.
  std::string String() const;
  // Its JSON Schema node: one of "latest", "pinned" and a semantic version (json_schema.cpp).
  support::Error PrepareJSONSchema(nlohmann::ordered_json& node) const;
};

// A document location: a file path, a URL, a registry location or "source:<name>".
struct LocationString : support::reflect::NamedText<LocationString> {
  using NamedText::NamedText;
  // Environment-variable references replaced; the text as written when that fails.
  std::string Resolve() const;
  // The location as written: what messages show (a resolved URL may carry a token).
  std::string Reference() const { return str(); }
};

// A registry location: [https://|http://]<registry prefix><org>/<workspace>/<image>[:tag|@sha256:digest].
struct SourceRegistryLocation : support::reflect::NamedText<SourceRegistryLocation> {
  using NamedText::NamedText;
  std::string Namespace() const;      // <org>/<workspace>/<image...>
  std::string NamespaceName() const;  // after the namespace's last "/"
};

inline const support::reflect::TypeInfo& VantorelTypeOf(const Version*) {
  static const auto& t = support::reflect::detail::DescribeText<Version>("workflow.Version");
  return t;
}
inline const support::reflect::TypeInfo& VantorelTypeOf(const LocationString*) {
  static const auto& t = support::reflect::detail::DescribeText<LocationString>("workflow.LocationString");
  return t;
}
inline const support::reflect::TypeInfo& VantorelTypeOf(const SourceRegistryLocation*) {
  static const auto& t = support::reflect::detail::DescribeText<SourceRegistryLocation>("workflow.SourceRegistryLocation");
  return t;
}

struct Dependent {
  std::string Location;
  std::string CloneCommand;
  support::Error Validate() const;
};
VANTOREL_DECLARE(Dependent);

struct Auth {
  std::string Header;
  std::string Secret;  // a secret reference
};
VANTOREL_DECLARE(Auth);

enum class LocationKind { SourceRef, Registry, Local, Missing, Remote };

struct Document {
  using VantorelCapabilities = support::reflect::Capabilities<schema::Preparer>;
  LocationString Location;
  std::optional<workflow::Auth> Auth;  // its keys stand in the document's own mapping
  std::string ModelNamespace;

  support::Error Validate() const;
  bool IsRemote() const;
  bool IsVantorelRegistry() const;
  bool IsSourceRef() const;
  std::string SourceRefName() const;
  // A fresh file name under `dir` for the downloaded document.
  std::string GetTempDownloadPath(std::string_view dir) const;
  std::string GetTempRegistryDir(std::string_view dir) const;
  // Its JSON Schema node: `authHeader` and `authSecret` in place of the inline `Auth`.
  support::Error PrepareJSONSchema(nlohmann::ordered_json& node) const;
};
VANTOREL_DECLARE(Document);

struct FallbackCodeSamples {
  std::string FallbackCodeSamplesLanguage;
  support::Error Validate() const;
};
VANTOREL_DECLARE(FallbackCodeSamples);

// One overlay: in the file either a document mapping or a code-sample fallback mapping.
struct Overlay {
  using VantorelCapabilities = support::reflect::Capabilities<schema::Preparer>;
  std::optional<workflow::FallbackCodeSamples> FallbackCodeSamples;
  std::optional<workflow::Document> Document;

  support::Error UnmarshalYAML(const support::yaml::Node& node);
  support::Result<support::yaml::NodePtr> MarshalYAML() const;
  support::Error Validate() const;
  // Its JSON Schema node: one of a document and a code-sample fallback.
  support::Error PrepareJSONSchema(nlohmann::ordered_json& node) const;
};
VANTOREL_DECLARE(Overlay);

struct FilterOperationsOptions {
  std::string Operations;
  std::optional<bool> Include;
  std::optional<bool> Exclude;
  std::vector<std::string> ParseOperations() const;
};
VANTOREL_DECLARE(FilterOperationsOptions);

struct NormalizeOptions {
  std::optional<bool> PrefixItems;
};
VANTOREL_DECLARE(NormalizeOptions);

struct Transformation {
  std::optional<bool> RemoveUnused;
  std::optional<FilterOperationsOptions> FilterOperations;
  std::optional<bool> Cleanup;
  std::optional<bool> Format;
  std::optional<bool> JQSymbolicExecution;
  std::optional<NormalizeOptions> Normalize;
  support::Error Validate() const;
};
VANTOREL_DECLARE(Transformation);

struct SourceRegistry {
  SourceRegistryLocation Location;
  std::vector<std::string> Tags;

  support::Error Validate() const;
  support::Error SetNamespace(std::string_view ns);
  struct Parts {
    std::string Org, Workspace, Image, Reference;
  };
  support::Result<Parts> ParseRegistryLocation() const;
};
VANTOREL_DECLARE(SourceRegistry);

struct Source {
  std::vector<Document> Inputs;
  std::vector<Overlay> Overlays;
  std::vector<Transformation> Transformations;
  std::optional<std::string> Output;
  std::optional<std::string> Ruleset;
  std::optional<SourceRegistry> Registry;

  support::Error Validate() const;
  bool IsSingleInput() const;
  support::Result<std::string> GetOutputLocation() const;
  std::string GetTempMergeLocation() const;
  std::string GetTempOverlayLocation() const;
  std::string GetTempTransformLocation() const;
};
VANTOREL_DECLARE(Source);

struct NPM {
  std::string Token;
};
struct PyPi {
  std::string Token;
  std::optional<bool> UseTrustedPublishing;
};
struct Packagist {
  std::string Username;
  std::string Token;
};
struct Java {
  std::string OSSRHUsername;
  std::string OSSHRPassword;
  std::string GPGSecretKey;
  std::string GPGPassPhrase;
  bool UseSonatypeLegacy = false;
};
struct RubyGems {
  std::string Token;
};
struct Nuget {
  std::string APIKey;
};
struct CLI {
  std::string GPGPrivateKey;
  std::string GPGPassPhrase;
};
struct Terraform {
  std::string GPGPrivateKey;
  std::string GPGPassPhrase;
};
struct MCPRegistry {
  std::string Auth;  // github-oidc, github or dns
  std::string Token;
};
VANTOREL_DECLARE(NPM);
VANTOREL_DECLARE(PyPi);
VANTOREL_DECLARE(Packagist);
VANTOREL_DECLARE(Java);
VANTOREL_DECLARE(RubyGems);
VANTOREL_DECLARE(Nuget);
VANTOREL_DECLARE(CLI);
VANTOREL_DECLARE(Terraform);
VANTOREL_DECLARE(MCPRegistry);

struct Publishing {
  std::optional<workflow::NPM> NPM;
  std::optional<workflow::PyPi> PyPi;
  std::optional<workflow::Packagist> Packagist;
  std::optional<workflow::Java> Java;
  std::optional<workflow::RubyGems> RubyGems;
  std::optional<workflow::Nuget> Nuget;
  std::optional<workflow::CLI> CLI;
  std::optional<workflow::Terraform> Terraform;
  std::optional<workflow::MCPRegistry> MCPRegistry;

  support::Error Validate(std::string_view target) const;
  bool IsPublished(std::string_view target) const;
};
VANTOREL_DECLARE(Publishing);

struct CodeSamplesLabelOverride {
  std::optional<std::string> FixedValue;
  std::optional<bool> Omit;
};
VANTOREL_DECLARE(CodeSamplesLabelOverride);

struct CodeSamples {
  std::string Output;
  std::optional<SourceRegistry> Registry;
  std::optional<std::string> Style;
  std::optional<std::string> LangOverride;
  std::optional<CodeSamplesLabelOverride> LabelOverride;
  std::optional<bool> Blocking;
  std::optional<bool> Disabled;
  bool Enabled() const { return !Disabled || !*Disabled; }
};
VANTOREL_DECLARE(CodeSamples);

struct MockServer {
  std::optional<bool> Enabled;
};
VANTOREL_DECLARE(MockServer);

struct Testing {
  std::optional<bool> Enabled;
  std::optional<workflow::MockServer> MockServer;
};
VANTOREL_DECLARE(Testing);

struct Deployment {
  std::string Project;
};
VANTOREL_DECLARE(Deployment);

struct Target {
  std::string Target;  // the target kind
  std::string Source;  // a source name or a document location
  std::optional<std::string> Output;
  std::optional<workflow::Publishing> Publishing;
  std::optional<workflow::CodeSamples> CodeSamples;
  std::optional<workflow::Testing> Testing;
  std::optional<workflow::Deployment> Deployment;

  support::Error Validate(const std::vector<std::string>& supported, const std::map<std::string, workflow::Source>& sources) const;
  bool IsPublished() const { return Publishing && Publishing->IsPublished(Target); }
  bool CodeSamplesEnabled() const { return CodeSamples && CodeSamples->Enabled(); }
  bool DeploymentEnabled() const { return Deployment.has_value(); }
};
VANTOREL_DECLARE(Target);

struct TargetSource {
  std::optional<workflow::Source> Source;  // when the target names a source of the workflow
  std::string Location;                    // otherwise the document it reads
};

struct Workflow;

// What `Load` laid over the shared file from `workflow.local.yaml` for one workflow, as that file
// gave it. Generic code does not look into it: it is not written, and it plays no part in equality.
class LocalOverride {
 public:
  LocalOverride() = default;
  explicit LocalOverride(std::shared_ptr<const Workflow> values) : values_(std::move(values)) {}
  const Workflow* get() const { return values_.get(); }
  explicit operator bool() const { return values_ != nullptr; }
  friend bool operator==(const LocalOverride&, const LocalOverride&) { return true; }

 private:
  std::shared_ptr<const Workflow> values_;
};
VANTOREL_OPAQUE(LocalOverride, "workflow.LocalOverride");

struct Workflow {
  std::string Version;
  workflow::Version VantorelVersion;
  std::map<std::string, workflow::Source> Sources;
  std::map<std::string, workflow::Target> Targets;
  std::map<std::string, workflow::Dependent> Dependents;
  // What `Load` laid over the shared file from `workflow.local.yaml` for this workflow, as that
  // file gave it; `Save` keeps out of the shared file the values that came from there and that
  // the caller left as they were, and nothing else. None for a workflow not made by `Load` or
  // loaded without an override. Not part of the file's contents.
  workflow::LocalOverride LocalOverride;

  // Lays `override` over this workflow: entries of the named maps are merged deeply (non-empty
  // texts and true flags win, lists are replaced whole, present optionals merge), new entries
  // are added, and non-empty versions replace.
  void Merge(const Workflow& override);
  support::Error Validate(const std::vector<std::string>& supportedTargets) const;
  support::Error ValidateSourceDependencies() const;
  support::Result<TargetSource> GetTargetSource(std::string_view target) const;
  // Fills an empty CLI version and registry locations for code samples.
  Workflow Migrate() const;
  Workflow MigrateNoTelemetry() const;
};
VANTOREL_DECLARE(Workflow);

// Succeeds for a secret reference: non-empty text beginning with "$" (the rest is not examined).
support::Error validateSecret(std::string_view value);
// The value of the variable a secret reference names. Errors name the variable, never a value:
// "environment variable %s is not set".
support::Result<std::string> ResolveSecret(std::string_view reference);

// Location kinds and paths (source.cpp).
LocationKind getFileStatus(std::string_view location);
std::string SanitizeFilePath(std::string_view path);
std::string GetTempDir();

// The target languages that have usage snippets and code samples, in order: go, typescript,
// python, java, php, swift, ruby, csharp, unity.
std::span<const std::string_view> SupportedLanguagesUsageSnippets();

// Registry references of inputs and code samples (source_registry.cpp).
struct VantorelRegistryDocument {
  std::string OrganizationSlug;
  std::string WorkspaceSlug;
  std::string NamespaceID;
  std::string NamespaceName;
  std::string Reference;
};
std::optional<VantorelRegistryDocument> ParseVantorelRegistryReference(std::string_view location);

namespace detail {
// From the last "." of the final path element (after "/" or "\\") to the end; "" without one.
std::string Extension(std::string_view path);
}  // namespace detail

// Code-sample registry naming (migrate.cpp).
std::string codeSamplesNamespace(std::string ns, std::string_view target);
std::string codeSamplesRegistryLocation(std::string_view target, std::string_view sourceLocation);
std::string codeSamplesRegistryUpdatedLocation(const Target& target);

}  // namespace config::workflow
