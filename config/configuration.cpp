#include "config/configuration.h"

#include "support/reflect/codec.h"
#include "support/text/strings.h"
#include "support/yaml/decode.h"

namespace config {

namespace sr = support::reflect;
namespace y = support::yaml;

VANTOREL_RECORD(DevContainers, "config.DevContainers", VANTOREL_FIELD(Enabled, "yaml:enabled"),
                VANTOREL_FIELD(SchemaPath, "yaml:schemaPath"), VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
VANTOREL_RECORD(UsageSnippets, "config.UsageSnippets",
                VANTOREL_FIELD(OptionalPropertyRendering, "yaml:optionalPropertyRendering"),
                VANTOREL_FIELD(SDKInitStyle, "yaml:sdkInitStyle"),
                VANTOREL_FIELD(ServerToShowInSnippets, "yaml:serverToShowInSnippets,omitempty"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
VANTOREL_RECORD(FixFlags, "config.FixFlags", VANTOREL_FIELD(NameResolutionDec2023, "yaml:nameResolutionDec2023,omitempty"),
                VANTOREL_FIELD(NameResolutionFeb2025, "yaml:nameResolutionFeb2025"),
                VANTOREL_FIELD(ParameterOrderingFeb2024, "yaml:parameterOrderingFeb2024"),
                VANTOREL_FIELD(RequestResponseComponentNamesFeb2024, "yaml:requestResponseComponentNamesFeb2024"),
                VANTOREL_FIELD(SecurityFeb2025, "yaml:securityFeb2025"),
                VANTOREL_FIELD(SharedErrorComponentsApr2025, "yaml:sharedErrorComponentsApr2025"),
                VANTOREL_FIELD(SharedNestedComponentsJan2026, "yaml:sharedNestedComponentsJan2026"),
                VANTOREL_FIELD(NameOverrideFeb2026, "yaml:nameOverrideFeb2026"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
VANTOREL_RECORD(Fixes, "config.Fixes", VANTOREL_BASE(FixFlags, "yaml:,inline"));
VANTOREL_RECORD(Auth, "config.Auth", VANTOREL_FIELD(OAuth2ClientCredentialsEnabled, "yaml:oAuth2ClientCredentialsEnabled"),
                VANTOREL_FIELD(OAuth2PasswordEnabled, "yaml:oAuth2PasswordEnabled"),
                VANTOREL_FIELD(HoistGlobalSecurity, "yaml:hoistGlobalSecurity"));
VANTOREL_RECORD(Schemas, "config.Schemas", VANTOREL_FIELD(AllOfMergeStrategy, "yaml:allOfMergeStrategy"));
VANTOREL_RECORD(MockServer, "config.MockServer", VANTOREL_FIELD(Disabled, "yaml:disabled"));
VANTOREL_RECORD(PersistentEdits, "config.PersistentEdits", VANTOREL_FIELD(Enabled, "yaml:enabled,omitempty"),
                VANTOREL_FIELD(CompilePristine, "yaml:compilePristine,omitempty"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
VANTOREL_RECORD(Tests, "config.Tests", VANTOREL_FIELD(GenerateTests, "yaml:generateTests"),
                VANTOREL_FIELD(GenerateNewTests, "yaml:generateNewTests"),
                VANTOREL_FIELD(SkipResponseBodyAssertions, "yaml:skipResponseBodyAssertions"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
VANTOREL_RECORD(Generation, "config.Generation", VANTOREL_FIELD(DevContainers, "yaml:devContainers,omitempty"),
                VANTOREL_FIELD(BaseServerURL, "yaml:baseServerUrl,omitempty"),
                VANTOREL_FIELD(SDKClassName, "yaml:sdkClassName,omitempty"),
                VANTOREL_FIELD(MaintainOpenAPIOrder, "yaml:maintainOpenAPIOrder,omitempty"),
                VANTOREL_FIELD(DeduplicateErrors, "yaml:deduplicateErrors,omitempty"),
                VANTOREL_FIELD(UsageSnippets, "yaml:usageSnippets,omitempty"),
                VANTOREL_FIELD(UseClassNamesForArrayFields, "yaml:useClassNamesForArrayFields,omitempty"),
                VANTOREL_FIELD(Fixes, "yaml:fixes,omitempty"), VANTOREL_FIELD(Auth, "yaml:auth,omitempty"),
                VANTOREL_FIELD(SkipErrorSuffix, "yaml:skipErrorSuffix,omitempty"),
                VANTOREL_FIELD(InferSSEOverload, "yaml:inferSSEOverload,omitempty"),
                VANTOREL_FIELD(SDKHooksConfigAccess, "yaml:sdkHooksConfigAccess,omitempty"),
                VANTOREL_FIELD(Schemas, "yaml:schemas"), VANTOREL_FIELD(RequestBodyFieldName, "yaml:requestBodyFieldName"),
                VANTOREL_FIELD(VersioningStrategy, "yaml:versioningStrategy,omitempty"),
                VANTOREL_FIELD(MockServer, "yaml:mockServer,omitempty"),
                VANTOREL_FIELD(PersistentEdits, "yaml:persistentEdits"), VANTOREL_FIELD(Tests, "yaml:tests"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
VANTOREL_RECORD(LanguageConfig, "config.LanguageConfig", VANTOREL_FIELD(Version, "yaml:version"),
                VANTOREL_FIELD(Cfg, "yaml:,inline"));
VANTOREL_RECORD(Configuration, "config.Configuration", VANTOREL_FIELD(ConfigVersion, "yaml:configVersion"),
                VANTOREL_FIELD(Generation, "yaml:generation"), VANTOREL_FIELD(Languages, "yaml:,inline"),
                VANTOREL_FIELD(New, "yaml:-"));
VANTOREL_RECORD(SDKGenConfigField, "config.SDKGenConfigField", VANTOREL_FIELD(Name, "yaml:name json:name"),
                VANTOREL_FIELD(Required, "yaml:required json:required"),
                VANTOREL_FIELD(RequiredForPublishing, "yaml:requiredForPublishing,omitempty json:required_for_publishing,omitempty"),
                VANTOREL_FIELD(DefaultValue, "yaml:defaultValue,omitempty json:default_value,omitempty"),
                VANTOREL_FIELD(Description, "yaml:description,omitempty json:description,omitempty"),
                VANTOREL_FIELD(Language, "yaml:language,omitempty json:language,omitempty"),
                VANTOREL_FIELD(SecretName, "yaml:secretName,omitempty json:secret_name,omitempty"),
                VANTOREL_FIELD(ValidationRegex, "yaml:validationRegex,omitempty json:validation_regex,omitempty"),
                VANTOREL_FIELD(ValidationMessage, "yaml:validationMessage,omitempty json:validation_message,omitempty"),
                VANTOREL_FIELD(TestValue, "yaml:testValue,omitempty json:test_value,omitempty"));

support::Error Fixes::UnmarshalYAML(const y::Node& node) {
  FixFlags flags;
  if (auto err = y::Decode(node, flags)) return err;
  if (flags.NameResolutionFeb2025) flags.NameResolutionDec2023 = true;
  static_cast<FixFlags&>(*this) = std::move(flags);
  return {};
}

support::Result<std::map<std::string, AnyValue>> Configuration::GetGenerationFieldsMap() const {
  auto node = sr::EncodeNode(Generation);
  if (!node) return std::unexpected(node.error());
  std::map<std::string, AnyValue> out;
  if (auto err = sr::DecodeNode(**node, out)) return std::unexpected(err);
  return out;
}

namespace {

SDKGenConfigField Row(std::string name, AnyValue def, std::string description) {
  SDKGenConfigField f;
  f.Name = std::move(name);
  f.DefaultValue = std::move(def);
  f.Description = std::move(description);
  return f;
}

AnyValue B(bool v) { return AnyValue(v); }
AnyValue T(std::string v) { return AnyValue(std::move(v)); }

// The record type reached from `t` along a key path of its key table (null when none).
const sr::TypeInfo* FieldType(const sr::TypeInfo& t, const std::vector<std::uint32_t>& path) {
  const sr::TypeInfo* cur = &t;
  for (std::uint32_t i : path) {
    cur = &cur->Deref();
    if (cur->Kind() != sr::Kind::Record || i >= cur->NumFields()) return nullptr;
    cur = &cur->Field(i).Type();
  }
  return &cur->Deref();
}

// Renames the keys of `mapping` to the record's keys that they match without regard to case
// and drops the keys that match none, at every depth.
void FoldKeys(y::Node& mapping, const sr::TypeInfo& record) {
  const auto& table = sr::detail::YamlKeysOf(record);
  std::vector<y::NodePtr> kept;
  for (std::size_t i = 0; i + 1 < mapping.Content.size(); i += 2) {
    y::Node& key = *mapping.Content[i];
    const sr::detail::KeyField* field = nullptr;
    if (auto it = table.by_key.find(key.Value); it != table.by_key.end()) field = &table.fields[it->second];
    for (const auto& f : table.fields)
      if (!field && support::text::EqualFold(f.key, key.Value)) field = &f;
    if (!field) continue;
    key.Value = field->key;
    if (const sr::TypeInfo* ft = FieldType(record, field->path);
        ft && ft->Kind() == sr::Kind::Record && mapping.Content[i + 1]->Kind == y::Kind::Mapping) {
      FoldKeys(*mapping.Content[i + 1], *ft);
    }
    kept.push_back(mapping.Content[i]);
    kept.push_back(mapping.Content[i + 1]);
  }
  mapping.Content = std::move(kept);
}

y::NodePtr NewMapping() {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Mapping;
  n->Tag = "!!map";
  return n;
}

}  // namespace

std::vector<SDKGenConfigField> GetGenerationDefaults(bool newSDK) {
  std::vector<SDKGenConfigField> rows;
  rows.reserve(29);
  SDKGenConfigField url = Row("baseServerURL", T(""),
                              "The base URL of the server. This value will be used if global servers are not "
                              "defined in the OpenAPI document.");
  url.ValidationRegex = R"(^(https?):\/\/([\w\-]+\.)+\w+(\/.*)?$)";
  url.ValidationMessage = "Must be a valid server URL";
  rows.push_back(std::move(url));
  SDKGenConfigField name = Row("sdkClassName", T("SDK"), "Generated name of the root SDK class");
  name.ValidationRegex = R"(^[\w.\-]+$)";
  name.ValidationMessage = "Letters, numbers, or .-_ only";
  rows.push_back(std::move(name));
  rows.push_back(Row("maintainOpenAPIOrder", B(newSDK),
                     "Maintains the order of things like parameters and fields when generating the SDK"));
  rows.push_back(Row("deduplicateErrors", B(false), "Deduplicates errors that have the same schema"));
  rows.push_back(Row("inferSSEOverload", B(newSDK),
                     "Generates an overload if generator detects that the request body field `stream: true` is used for client "
                     "intent to request `text/event-stream` response"));
  rows.push_back(Row("skipErrorSuffix", B(false), "Skips the automatic addition of an error suffix to error types"));
  rows.push_back(Row("usageSnippets.optionalPropertyRendering", T("withExample"),
                     "Controls how optional properties are rendered in usage snippets, by default they will be rendered when "
                     "an example is present in the OpenAPI spec"));
  rows.push_back(Row("usageSnippets.sdkInitStyle", T("constructor"),
                     "Controls how the SDK initialization is depicted in usage snippets, by default it will use the constructor"));
  rows.push_back(Row("usageSnippets.serverToShowInSnippets", AnyValue(),
                     "Controls which server is shown in usage snippets. If unset, no server will be shown. If an integer, it "
                     "will be used as the server index. Otherwise, it will look for a matching server ID."));
  rows.push_back(Row("useClassNamesForArrayFields", B(newSDK), "Use class names for array fields instead of the child's schema type"));
  rows.push_back(Row("fixes.nameResolutionDec2023", B(newSDK),
                     "Enables a number of breaking changes introduced in December 2023, that improve name resolution for "
                     "inline schemas and reduce chances of name collisions"));
  rows.push_back(Row("fixes.nameResolutionFeb2025", B(newSDK),
                     "Enables a number of breaking changes introduced in February 2025, that improve name resolution for "
                     "inline schemas and reduce chances of name collisions"));
  rows.push_back(Row("fixes.parameterOrderingFeb2024", B(newSDK),
                     "Enables fixes to the ordering of parameters for an operation if they include multiple types of "
                     "parameters (ie header, query, path) to match the order they are defined in the OpenAPI spec"));
  rows.push_back(Row("fixes.requestResponseComponentNamesFeb2024", B(newSDK),
                     "Enables fixes that will name inline schemas within request and response components with the component "
                     "name of the parent if only one content type is defined"));
  rows.push_back(Row("fixes.methodSignaturesApr2024", B(newSDK),
                     "Enables fixes that will detect and mark optional request and security method arguments and order them "
                     "according to optionality."));
  rows.push_back(Row("auth.oAuth2ClientCredentialsEnabled", B(newSDK), "Enables support for OAuth2 client credentials grant type"));
  rows.push_back(Row("auth.oAuth2PasswordEnabled", B(newSDK),
                     "Enables support for OAuth2 resource owner password credentials grant type"));
  rows.push_back(Row("tests.generateTests", B(!newSDK), "Enables generation of tests"));
  rows.push_back(Row("tests.generateNewTests", B(newSDK), "Enables generation of new tests for any new operations found in the OpenAPI spec"));
  rows.push_back(Row("tests.skipResponseBodyAssertions", B(false), "Skips the generation of response body assertions in tests"));
  rows.push_back(Row("fixes.securityFeb2025", B(newSDK), "Enables fixes and refactoring for security that were introduced in February 2025"));
  rows.push_back(Row("fixes.sharedErrorComponentsApr2025", B(newSDK),
                     "Enables fixes that mean that when a component is used in both 2XX and 4XX responses, only the top level "
                     "component will be duplicated to the errors scope as opposed to the entire component tree"));
  rows.push_back(Row("sdkHooksConfigAccess", B(newSDK), "Enables access to the SDK configuration from hooks"));
  rows.push_back(Row("auth.hoistGlobalSecurity", B(true),
                     "Enables hoisting of operation-level security schemes to global level when no global security is defined"));
  rows.push_back(Row("schemas.allOfMergeStrategy", T("shallowMerge"),
                     "Controls how allOf schemas are merged, by default they will be merged using a shallow merge"));
  rows.push_back(Row("requestBodyFieldName", T(newSDK ? "body" : ""),
                     "The name of the field to use for the request body in generated SDKs"));
  rows.push_back(Row("fixes.sharedNestedComponentsJan2026", B(newSDK),
                     "Fixes component naming when the same schema is referenced in multiple places within nested structures, "
                     "ensuring consistent naming based on the original component definition"));
  rows.push_back(Row("fixes.nameOverrideFeb2026", B(newSDK),
                     "Prevents component-level x-vantorel-name-override from affecting parent names when referencing schema "
                     "via $ref or hoisting allOf extensions"));
  rows.push_back(Row("versioningStrategy", T("automatic"),
                     "Controls how SDK versions are determined. 'automatic' (default) bumps versions based on changes, "
                     "'manual' uses the version in gen.yaml as-is."));
  return rows;
}

support::Result<Configuration> GetDefaultConfig(bool newSDK, const GetLanguageDefaultFunc& getDefault,
                                                const std::map<std::string, bool>& langs) {
  // The rows as one nested mapping, dotted names split into nested mappings.
  auto top = NewMapping();
  for (const SDKGenConfigField& row : GetGenerationDefaults(newSDK)) {
    if (row.DefaultValue.Empty()) continue;
    auto value = sr::EncodeNode(row.DefaultValue.Ref());
    if (!value) return std::unexpected(value.error());
    std::vector<std::string> parts = support::text::Split(row.Name, ".");
    y::Node* at = top.get();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      y::NodePtr* slot = nullptr;
      for (std::size_t k = 0; k + 1 < at->Content.size(); k += 2)
        if (at->Content[k]->Value == parts[i]) slot = &at->Content[k + 1];
      if (!slot) {
        auto key = std::make_shared<y::Node>();
        key->Kind = y::Kind::Scalar;
        key->Tag = "!!str";
        key->Value = parts[i];
        at->Content.push_back(key);
        at->Content.push_back(i + 1 == parts.size() ? *value : NewMapping());
        slot = &at->Content.back();
      } else if (i + 1 == parts.size()) {
        *slot = *value;
      }
      at = slot->get();
    }
  }
  FoldKeys(*top, sr::TypeOf<config::Generation>());
  Configuration cfg;
  cfg.ConfigVersion = std::string(kConfigVersion);
  if (auto err = sr::DecodeNode(*top, cfg.Generation)) return std::unexpected(err);
  for (const auto& [lang, isNew] : langs) {
    if (getDefault) {
      auto section = getDefault(lang, isNew);
      if (!section) return std::unexpected(section.error());
      cfg.Languages[lang] = std::move(*section);
    } else {
      cfg.Languages[lang] = LanguageConfig{"0.0.1", {}};
    }
  }
  return cfg;
}

}  // namespace config
