// `gen.yaml`: the generation settings of one target.
//
// `Configuration` is the whole file: its layout version, the language-neutral `generation`
// section and one section per target language (every other key of the file). Records marked
// "keeps extra keys" below hold the keys they do not name in `AdditionalProperties` and write
// them back after their fields. Reading and writing go through the record codec
// (support/reflect/codec.h); loading over the defaults, upgrading and saving are in io.h.
//
//   auto cfg = config::GetDefaultConfig(true, nullptr, {{"go", true}});
//   cfg->Generation.SDKClassName = "Petstore";
//
// The defaults come from one table of setting descriptions (`GetGenerationDefaults`), which
// the generator's upgrade checker reads too.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/schema/schema.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace config {

using support::reflect::AnyValue;
using ExtraKeys = std::map<std::string, AnyValue>;

// Text types of settings with a fixed set of allowed values (not enforced on reading).
VANTOREL_TEXT(OptionalPropertyRendering, "config.OptionalPropertyRendering");  // always, never, withExample
VANTOREL_TEXT(SDKInitStyle, "config.SDKInitStyle");                            // constructor, builder
VANTOREL_TEXT(AllOfMergeStrategy, "config.AllOfMergeStrategy");                // deepMerge, shallowMerge
VANTOREL_TEXT(VersioningStrategy, "config.VersioningStrategy");                // automatic, manual
// A server index ("1", read from an integer too) or a server id.
struct ServerIndex : support::reflect::NamedText<ServerIndex> {
  using VantorelCapabilities = support::reflect::Capabilities<schema::Preparer>;
  using NamedText::NamedText;
  // Its JSON Schema node: a text or an integer (json_schema.cpp).
  support::Error PrepareJSONSchema(nlohmann::ordered_json& node) const;
};
inline const support::reflect::TypeInfo& VantorelTypeOf(const ServerIndex*) {
  static const auto& t = support::reflect::detail::DescribeText<ServerIndex>("config.ServerIndex");
  return t;
}
inline std::string VantorelTypeName(const ServerIndex* p) { return VantorelTypeOf(p).Name(); }

struct DevContainers {  // keeps extra keys
  bool Enabled = false;
  std::string SchemaPath;
  ExtraKeys AdditionalProperties;
};
VANTOREL_DECLARE(DevContainers);

struct UsageSnippets {  // keeps extra keys
  config::OptionalPropertyRendering OptionalPropertyRendering;
  config::SDKInitStyle SDKInitStyle;
  ServerIndex ServerToShowInSnippets;
  ExtraKeys AdditionalProperties;
};
VANTOREL_DECLARE(UsageSnippets);

// The fix flags as plain fields; `Fixes` adds its reading rule.
struct FixFlags {
  bool NameResolutionDec2023 = false;
  bool NameResolutionFeb2025 = false;
  bool ParameterOrderingFeb2024 = false;
  bool RequestResponseComponentNamesFeb2024 = false;
  bool SecurityFeb2025 = false;
  bool SharedErrorComponentsApr2025 = false;
  bool SharedNestedComponentsJan2026 = false;
  bool NameOverrideFeb2026 = false;
  ExtraKeys AdditionalProperties;
};
VANTOREL_DECLARE(FixFlags);

// A `fixes` section replaces every flag when read (a flag it does not name is false, whatever
// the defaults said), and `nameResolutionFeb2025` implies `nameResolutionDec2023`.
struct Fixes : FixFlags {
  support::Error UnmarshalYAML(const support::yaml::Node& node);
};
VANTOREL_DECLARE(Fixes);

struct Auth {
  bool OAuth2ClientCredentialsEnabled = false;
  bool OAuth2PasswordEnabled = false;
  bool HoistGlobalSecurity = false;
};
VANTOREL_DECLARE(Auth);

struct Schemas {
  config::AllOfMergeStrategy AllOfMergeStrategy;
};
VANTOREL_DECLARE(Schemas);

struct MockServer {
  bool Disabled = false;
};
VANTOREL_DECLARE(MockServer);

struct PersistentEdits {  // keeps extra keys
  std::optional<std::string> Enabled;  // "true" or "never"
  std::optional<bool> CompilePristine;
  ExtraKeys AdditionalProperties;

  // Safe on an absent record (a null pointer).
  static bool IsEnabled(const PersistentEdits* p) { return p && p->Enabled && *p->Enabled == "true"; }
  static bool IsNever(const PersistentEdits* p) { return p && p->Enabled && *p->Enabled == "never"; }
  static bool ShouldCompilePristine(const PersistentEdits* p) { return !p || !p->CompilePristine || *p->CompilePristine; }
};
VANTOREL_DECLARE(PersistentEdits);

struct Tests {  // keeps extra keys
  bool GenerateTests = false;
  bool GenerateNewTests = false;
  bool SkipResponseBodyAssertions = false;
  ExtraKeys AdditionalProperties;
};
VANTOREL_DECLARE(Tests);

struct Generation {  // keeps extra keys
  std::optional<config::DevContainers> DevContainers;
  std::string BaseServerURL;
  std::string SDKClassName;
  bool MaintainOpenAPIOrder = false;
  bool DeduplicateErrors = false;
  std::optional<config::UsageSnippets> UsageSnippets;
  bool UseClassNamesForArrayFields = false;
  std::optional<config::Fixes> Fixes;
  std::optional<config::Auth> Auth;
  bool SkipErrorSuffix = false;
  bool InferSSEOverload = false;
  bool SDKHooksConfigAccess = false;
  config::Schemas Schemas;
  std::string RequestBodyFieldName;
  config::VersioningStrategy VersioningStrategy;
  std::optional<config::MockServer> MockServer;
  config::PersistentEdits PersistentEdits;
  config::Tests Tests;
  ExtraKeys AdditionalProperties;
};
VANTOREL_DECLARE(Generation);

struct LanguageConfig {
  std::string Version;  // the SDK's release version
  std::map<std::string, AnyValue> Cfg;  // the language's own settings
};
VANTOREL_DECLARE(LanguageConfig);

struct Configuration {
  std::string ConfigVersion;
  config::Generation Generation;
  std::map<std::string, LanguageConfig> Languages;  // every other key of the file
  std::map<std::string, bool> New;  // not stored: languages new to this target (set by Load)

  // The `generation` section as a generic mapping keyed as in the file.
  support::Result<std::map<std::string, AnyValue>> GetGenerationFieldsMap() const;
};
VANTOREL_DECLARE(Configuration);

// One setting of the defaults table.
struct SDKGenConfigField {
  std::string Name;  // the path below `generation`, parts joined by "."
  bool Required = false;
  std::optional<bool> RequiredForPublishing;
  AnyValue DefaultValue;
  std::optional<std::string> Description;
  std::optional<std::string> Language;
  std::optional<std::string> SecretName;
  std::optional<std::string> ValidationRegex;
  std::optional<std::string> ValidationMessage;
  AnyValue TestValue;
};
VANTOREL_DECLARE(SDKGenConfigField);

inline constexpr std::string_view kConfigVersion = "2.0.0";

// The 29 rows of the generation defaults, built afresh on every call.
std::vector<SDKGenConfigField> GetGenerationDefaults(bool newSDK);

// (language, is new) → the language's default section.
using GetLanguageDefaultFunc = std::function<support::Result<LanguageConfig>(const std::string& lang, bool isNew)>;

// A complete default configuration: version 2.0.0, the defaults table decoded into
// `generation` (keys matched exactly, then without regard to case; a row that names no field
// is dropped), and one section per language from `getDefault` ("0.0.1" and no settings
// without it). The hook's error is returned as it is.
support::Result<Configuration> GetDefaultConfig(bool newSDK, const GetLanguageDefaultFunc& getDefault,
                                                const std::map<std::string, bool>& langs);

}  // namespace config
