/*
 * Ties the generation settings to their YAML keys and builds a default configuration from a table
 * of dotted setting names. The record tables at the top give the codec the key, the omission rule
 * and the schema text of a field, and FoldKeys matches names against the same keys.
 * GetDefaultConfig turns the rows of GetGenerationDefaults into a nested node tree, folds its keys
 * to the record spelling and then decodes it, so defaults pass through the same reading code as a
 * file, Fixes::UnmarshalYAML included. The fold has to come before the decode, since the decode
 * keeps unknown keys as extra settings. Rows, tree and result are built afresh per call, so calls
 * share no state.
 */
#include "config/configuration.h"

#include "support/reflect/codec.h"
#include "support/text/strings.h"
#include "support/yaml/decode.h"

namespace config {

namespace sr = support::reflect;
namespace y = support::yaml;

VANTOREL_RECORD(DevContainers, "config.DevContainers",
                VANTOREL_FIELD(Enabled, R"(yaml:enabled description:"Whether dev containers are enabled")"),
                VANTOREL_FIELD(SchemaPath, R"(yaml:schemaPath description:"Path to the schema file for the dev container")"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
VANTOREL_SCHEMA_RECORD(DevContainers, R"(description:"Dev container configuration")");
// The first two keys lack omitempty and are written whenever the section is;
// serverToShowInSnippets appears just when it is set.
VANTOREL_RECORD(UsageSnippets, "config.UsageSnippets",
                VANTOREL_FIELD(OptionalPropertyRendering, R"(yaml:optionalPropertyRendering enum:always,never,withExample)"
                                                          R"( description:"Controls how optional properties are rendered in usage snippets")"),
                VANTOREL_FIELD(SDKInitStyle, R"(yaml:sdkInitStyle enum:constructor,builder)"
                                             R"( description:"Controls how the SDK initialization is depicted in usage snippets")"),
                VANTOREL_FIELD(ServerToShowInSnippets, "yaml:serverToShowInSnippets,omitempty"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
VANTOREL_SCHEMA_RECORD(UsageSnippets, R"(description:"Configuration for usage snippets")");
// Only nameResolutionDec2023 has omitempty. With all eight flags false, a written section
// therefore still lists the other seven as false.
VANTOREL_RECORD(FixFlags, "config.FixFlags",
                VANTOREL_FIELD(NameResolutionDec2023, R"(yaml:nameResolutionDec2023,omitempty description:"Enables name resolution fixes from December 2023")"),
                VANTOREL_FIELD(NameResolutionFeb2025, R"(yaml:nameResolutionFeb2025 description:"Enables name resolution fixes from February 2025")"),
                VANTOREL_FIELD(ParameterOrderingFeb2024, R"(yaml:parameterOrderingFeb2024 description:"Enables parameter ordering fixes from February 2024")"),
                VANTOREL_FIELD(RequestResponseComponentNamesFeb2024,
                               R"(yaml:requestResponseComponentNamesFeb2024 description:"Enables request and response component naming fixes from February 2024")"),
                VANTOREL_FIELD(SecurityFeb2025,
                               R"(yaml:securityFeb2025 description:"Enables fixes and refactoring for security that were introduced in February 2025")"),
                VANTOREL_FIELD(SharedErrorComponentsApr2025,
                               R"(yaml:sharedErrorComponentsApr2025 description:"Enables fixes that mean that when a component is used in both 2XX and 4XX responses, only the top level component will be duplicated to the errors scope as opposed to the entire component tree")"),
                VANTOREL_FIELD(SharedNestedComponentsJan2026,
                               R"(yaml:sharedNestedComponentsJan2026 description:"Fixes component naming when the same schema is referenced in multiple places within nested structures, ensuring consistent naming based on the original component definition")"),
                VANTOREL_FIELD(NameOverrideFeb2026,
                               R"(yaml:nameOverrideFeb2026 description:"Prevents component-level x-vantorel-name-override from affecting parent names when referencing schema via $ref or hoisting allOf extensions")"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
// The inlined base puts the flags directly under `fixes`, with no level of their own. Keeping them
// in a separate base also gives UnmarshalYAML a type it can decode without calling itself.
VANTOREL_RECORD(Fixes, "config.Fixes", VANTOREL_BASE(FixFlags, "yaml:,inline"));
VANTOREL_SCHEMA_RECORD(Fixes, R"(description:"Fixes applied to the SDK generation")");
// There is no inline entry here, so an unknown key such as `auth.extra` is dropped on reading and
// is gone after the next write. The schema text below states the same rule with
// additionalProperties:false.
VANTOREL_RECORD(Auth, "config.Auth",
                VANTOREL_FIELD(OAuth2ClientCredentialsEnabled,
                               R"(yaml:oAuth2ClientCredentialsEnabled description:"Enables support for OAuth2 client credentials grant type")"),
                VANTOREL_FIELD(OAuth2PasswordEnabled,
                               R"(yaml:oAuth2PasswordEnabled description:"Enables support for OAuth2 resource owner password credentials grant type")"),
                VANTOREL_FIELD(HoistGlobalSecurity,
                               R"(yaml:hoistGlobalSecurity description:"Enables hoisting of operation-level security schemes to global level when no global security is defined")"));
VANTOREL_SCHEMA_RECORD(Auth, R"(description:"Authentication configuration" additionalProperties:false)");
VANTOREL_RECORD(Schemas, "config.Schemas",
                VANTOREL_FIELD(AllOfMergeStrategy,
                               R"(yaml:allOfMergeStrategy enum:deepMerge,shallowMerge description:"Controls how allOf schemas are merged")"));
VANTOREL_SCHEMA_RECORD(Schemas, R"(description:"Schema processing configuration" additionalProperties:false)");
VANTOREL_RECORD(MockServer, "config.MockServer",
                VANTOREL_FIELD(Disabled, R"(yaml:disabled description:"Disables the code generation of the mock server target")"));
VANTOREL_SCHEMA_RECORD(MockServer, R"(description:"Mock server generation configuration" additionalProperties:false)");
// Both settings are optional and omitted when unset, so an untouched section is written as `{}`.
// Enabled is text rather than a boolean because it has to carry `never` beside `true`.
VANTOREL_RECORD(PersistentEdits, "config.PersistentEdits",
                VANTOREL_FIELD(Enabled, R"(yaml:enabled,omitempty enum:true,never)"
                                        R"( description:"Enables preservation of user edits across SDK regenerations. Set to 'never' to disable prompts.")"),
                VANTOREL_FIELD(CompilePristine,
                               R"(yaml:compilePristine,omitempty description:"When true (default), runs an initial compile pass to normalize pristine content. Set to false when generated SDK doesn't compile but you still want persistent edits.")"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
VANTOREL_SCHEMA_RECORD(PersistentEdits, R"(description:"Configures whether user edits to generated SDKs persist across regenerations")");
// Without omitempty the three switches are written even when false, so a saved file shows them
// explicitly.
VANTOREL_RECORD(Tests, "config.Tests",
                VANTOREL_FIELD(GenerateTests, R"(yaml:generateTests description:"Enables generation of tests")"),
                VANTOREL_FIELD(GenerateNewTests,
                               R"(yaml:generateNewTests description:"Enables generation of new tests for any new operations in the OpenAPI specification")"),
                VANTOREL_FIELD(SkipResponseBodyAssertions,
                               R"(yaml:skipResponseBodyAssertions description:"Skip asserting that the client got the same response bodies returned by the mock server")"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
VANTOREL_SCHEMA_RECORD(Tests, R"(description:"Test generation configuration")");
// The order of the entries is the order of the keys in the written section. An omitempty entry
// disappears when it is false, empty or unset, while schemas, requestBodyFieldName,
// persistentEdits and tests are written regardless. A key changed here must still match its row in
// GetGenerationDefaults, at least without regard to case, or that default is dropped.
VANTOREL_RECORD(Generation, "config.Generation", VANTOREL_FIELD(DevContainers, "yaml:devContainers,omitempty"),
                VANTOREL_FIELD(BaseServerURL,
                               R"(yaml:baseServerUrl,omitempty description:"The base URL of the server. This value will be used if global servers are not defined in the spec.")"),
                VANTOREL_FIELD(SDKClassName, R"(yaml:sdkClassName,omitempty description:"Generated name of the root SDK class")"),
                VANTOREL_FIELD(MaintainOpenAPIOrder,
                               R"(yaml:maintainOpenAPIOrder,omitempty description:"Maintains the order of parameters and fields in the OpenAPI specification")"),
                VANTOREL_FIELD(DeduplicateErrors, R"(yaml:deduplicateErrors,omitempty description:"Deduplicates errors that have the same schema")"),
                VANTOREL_FIELD(UsageSnippets, "yaml:usageSnippets,omitempty"),
                VANTOREL_FIELD(UseClassNamesForArrayFields,
                               R"(yaml:useClassNamesForArrayFields,omitempty description:"Use class names for array fields instead of the child's schema type")"),
                VANTOREL_FIELD(Fixes, "yaml:fixes,omitempty"), VANTOREL_FIELD(Auth, "yaml:auth,omitempty"),
                VANTOREL_FIELD(SkipErrorSuffix,
                               R"(yaml:skipErrorSuffix,omitempty description:"Skips the automatic addition of an error suffix to error types")"),
                VANTOREL_FIELD(InferSSEOverload,
                               R"(yaml:inferSSEOverload,omitempty description:"Generates an overload if generator detects that the request body field 'stream: true' is used for client intent to request 'text/event-stream' response")"),
                VANTOREL_FIELD(SDKHooksConfigAccess,
                               R"(yaml:sdkHooksConfigAccess,omitempty description:"Enables access to the SDK configuration from hooks")"),
                VANTOREL_FIELD(Schemas, "yaml:schemas"),
                VANTOREL_FIELD(RequestBodyFieldName,
                               R"(yaml:requestBodyFieldName description:"The name of the field to use for the request body in generated SDKs")"),
                VANTOREL_FIELD(VersioningStrategy,
                               R"(yaml:versioningStrategy,omitempty enum:automatic,manual description:"Controls how SDK versions are determined. 'automatic' (default) bumps versions based on changes, 'manual' uses the version in gen.yaml as-is.")"),
                VANTOREL_FIELD(MockServer, "yaml:mockServer,omitempty"),
                VANTOREL_FIELD(PersistentEdits, "yaml:persistentEdits"), VANTOREL_FIELD(Tests, "yaml:tests"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
VANTOREL_SCHEMA_RECORD(Generation, R"(description:"Generation configuration")");
// Cfg is inlined, so a language's own settings sit beside `version` in the file rather than under
// a key of their own.
VANTOREL_RECORD(LanguageConfig, "config.LanguageConfig", VANTOREL_FIELD(Version, R"(yaml:version description:"SDK version")"),
                VANTOREL_FIELD(Cfg, "yaml:,inline"));
VANTOREL_SCHEMA_RECORD(LanguageConfig, R"(description:"Language-specific SDK configuration")");
// Because Languages is inlined, a top-level mapping under a misspelt key turns up as a language
// section. The `-` keeps New out of the file.
VANTOREL_RECORD(Configuration, "config.Configuration",
                VANTOREL_FIELD(ConfigVersion,
                               R"(yaml:configVersion required:true minLength:1 description:"The version of the configuration file")"),
                VANTOREL_FIELD(Generation, "yaml:generation required:true"), VANTOREL_FIELD(Languages, "yaml:,inline"),
                VANTOREL_FIELD(New, "yaml:-"));
VANTOREL_SCHEMA_RECORD(Configuration, R"(title:"Gen YAML Configuration Schema")");
// Two spellings are kept side by side, camel case for YAML and snake case for JSON, as in
// defaultValue and default_value. A renamed setting needs both changed.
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

// Decodes into a fresh FixFlags instead of into this object, so flags missing from the section
// start as false and a failed decode leaves the object as it was. FixFlags has no UnmarshalYAML,
// which keeps the decode from coming back here. Over defaults with all eight flags true, a section
// holding just `nameResolutionFeb2025: true` ends with the two name resolution flags true and the
// other six false.
support::Error Fixes::UnmarshalYAML(const y::Node& node) {
  FixFlags flags;
  if (auto err = y::Decode(node, flags)) return err;
  // Runs after the decode, so it wins even over an explicit `nameResolutionDec2023: false`. It
  // works one way: Dec2023 alone leaves Feb2025 false.
  if (flags.NameResolutionFeb2025) flags.NameResolutionDec2023 = true;
  // Assigning the base part covers the whole object, as Fixes adds no fields. It replaces
  // AdditionalProperties too, so extra keys from an earlier read do not survive.
  static_cast<FixFlags&>(*this) = std::move(flags);
  return {};
}

// Goes through the node tree: the section is encoded as for a file and read back into a generic
// map. Omission rules therefore apply, and a false deduplicateErrors has no entry at all, so
// callers must expect absent keys. Nested sections come back as generic maps.
support::Result<std::map<std::string, AnyValue>> Configuration::GetGenerationFieldsMap() const {
  auto node = sr::EncodeNode(Generation);
  if (!node) return std::unexpected(node.error());
  std::map<std::string, AnyValue> out;
  // The first star unwraps the result, the second the node pointer inside it.
  if (auto err = sr::DecodeNode(**node, out)) return std::unexpected(err);
  return out;
}

namespace {

// Sets the three members that the rows have in common. Required stays false and the optional
// members stay unset unless the caller fills them, as the first two rows do with their validation
// rule.
SDKGenConfigField Row(std::string name, AnyValue def, std::string description) {
  SDKGenConfigField f;
  f.Name = std::move(name);
  f.DefaultValue = std::move(def);
  f.Description = std::move(description);
  return f;
}

AnyValue B(bool v) { return AnyValue(v); }
// Taking std::string turns a literal into owned text before it is wrapped, so a row does not hold
// a character pointer.
AnyValue T(std::string v) { return AnyValue(std::move(v)); }

// The record type reached from `t` along a key path of its key table (null when none).
const sr::TypeInfo* FieldType(const sr::TypeInfo& t, const std::vector<std::uint32_t>& path) {
  // Follows the path index by index; an empty path gives the starting type itself.
  const sr::TypeInfo* cur = &t;
  for (std::uint32_t i : path) {
    // An optional section such as std::optional<Fixes> has to be looked through first, or it would
    // not count as a record.
    cur = &cur->Deref();
    // A null result tells FoldKeys not to descend. The bound is checked before Field(i) is called
    // with that index.
    if (cur->Kind() != sr::Kind::Record || i >= cur->NumFields()) return nullptr;
    cur = &cur->Field(i).Type();
  }
  // Looks through the last wrapper as well, so the path to `fixes` yields the Fixes record and its
  // keys can be folded in turn.
  return &cur->Deref();
}

// Renames the keys of `mapping` to the record's keys that they match without regard to case
// and drops the keys that match none, at every depth.
void FoldKeys(y::Node& mapping, const sr::TypeInfo& record) {
  // Content holds keys and values in turn, the key at i and its value at i + 1. The table lists
  // the keys under which the record's fields are read.
  const auto& table = sr::detail::YamlKeysOf(record);
  // Surviving pairs go to a new list, since erasing from Content during the walk would shift the
  // indexes.
  std::vector<y::NodePtr> kept;
  // Writing the bound as i + 1 keeps an empty mapping from wrapping the unsigned size, and a last
  // key without a value is left out of the result.
  for (std::size_t i = 0; i + 1 < mapping.Content.size(); i += 2) {
    y::Node& key = *mapping.Content[i];
    const sr::detail::KeyField* field = nullptr;
    // The exact match comes first, so a correctly spelt key can't be taken by another field that
    // differs only in case.
    if (auto it = table.by_key.find(key.Value); it != table.by_key.end()) field = &table.fields[it->second];
    // Has an effect only when the exact lookup found nothing, and then the first match in table
    // order wins. `baseServerURL` reaches the key `baseServerUrl` this way.
    for (const auto& f : table.fields)
      if (!field && support::text::EqualFold(f.key, key.Value)) field = &f;
    // Skipping the pair removes it before the decode, where a record with an inline map would take
    // it as an extra key and write it back. `fixes.methodSignaturesApr2024` ends here.
    if (!field) continue;
    // Changes the key node in place, through a shared pointer. GetDefaultConfig makes a new node
    // for a key it adds, so no other tree sees the change.
    key.Value = field->key;
    // Descends just where the field is a record and the value is a mapping; any other value keeps
    // its content as it is. For `fixes`, the nested keys are matched against the Fixes record, not
    // against Generation.
    if (const sr::TypeInfo* ft = FieldType(record, field->path);
        ft && ft->Kind() == sr::Kind::Record && mapping.Content[i + 1]->Kind == y::Kind::Mapping) {
      FoldKeys(*mapping.Content[i + 1], *ft);
    }
    kept.push_back(mapping.Content[i]);
    kept.push_back(mapping.Content[i + 1]);
  }
  // Nothing merges two spellings of one key, so the input must use one spelling per field.
  mapping.Content = std::move(kept);
}

// Serves for the root as well as the inner levels. It returns a shared pointer because Content
// holds its children that way.
y::NodePtr NewMapping() {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Mapping;
  n->Tag = "!!map";
  return n;
}

}  // namespace

// For a new SDK, newSDK switches on the newer and partly breaking behaviour; an existing SDK keeps
// it off. Not every row follows the flag: some are fixed, and tests.generateTests is reversed.
// Callers may rely on positions, so a row added in the middle shifts the ones after it.
std::vector<SDKGenConfigField> GetGenerationDefaults(bool newSDK) {
  std::vector<SDKGenConfigField> rows;
  // Matches the number of rows below and saves regrowth. A different count would still work, but
  // the header and the tests state 29 too.
  rows.reserve(29);
  // The field's key is `baseServerUrl`, so this row reaches it only through the caseless match in
  // FoldKeys.
  SDKGenConfigField url = Row("baseServerURL", T(""),
                              "The base URL of the server. This value will be used if global servers are not "
                              "defined in the OpenAPI document.");
  // Requires http or https and a host with at least one dot, then an optional path. A bare
  // `localhost` fails, and so does a host followed by a port.
  url.ValidationRegex = R"(^(https?):\/\/([\w\-]+\.)+\w+(\/.*)?$)";
  url.ValidationMessage = "Must be a valid server URL";
  rows.push_back(std::move(url));
  SDKGenConfigField name = Row("sdkClassName", T("SDK"), "Generated name of the root SDK class");
  // The anchors make the pattern cover the whole name and the plus asks for at least one
  // character: `Pet-Store.v2` passes, `Pet Store` fails at the space.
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
  // The value is empty, so GetDefaultConfig skips the row and the field stays unset. Readers of
  // the table still get the name and description.
  rows.push_back(Row("usageSnippets.serverToShowInSnippets", AnyValue(),
                     "Controls which server is shown in usage snippets. If unset, no server will be shown. If an integer, it "
                     "will be used as the server index. Otherwise, it will look for a matching server ID."));
  rows.push_back(Row("useClassNamesForArrayFields", B(newSDK), "Use class names for array fields instead of the child's schema type"));
  // With newSDK true this flag would come out true even without its row, because the Feb2025 flag
  // implies it on decoding.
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
  // No field of FixFlags has this key, so the row exists for readers of the table and leaves no
  // trace in the decoded defaults.
  rows.push_back(Row("fixes.methodSignaturesApr2024", B(newSDK),
                     "Enables fixes that will detect and mark optional request and security method arguments and order them "
                     "according to optionality."));
  rows.push_back(Row("auth.oAuth2ClientCredentialsEnabled", B(newSDK), "Enables support for OAuth2 client credentials grant type"));
  rows.push_back(Row("auth.oAuth2PasswordEnabled", B(newSDK),
                     "Enables support for OAuth2 resource owner password credentials grant type"));
  // Reversed against its neighbours: an existing SDK gets true here and false for
  // generateNewTests, a new SDK the opposite.
  rows.push_back(Row("tests.generateTests", B(!newSDK), "Enables generation of tests"));
  rows.push_back(Row("tests.generateNewTests", B(newSDK), "Enables generation of new tests for any new operations found in the OpenAPI spec"));
  rows.push_back(Row("tests.skipResponseBodyAssertions", B(false), "Skips the generation of response body assertions in tests"));
  rows.push_back(Row("fixes.securityFeb2025", B(newSDK), "Enables fixes and refactoring for security that were introduced in February 2025"));
  rows.push_back(Row("fixes.sharedErrorComponentsApr2025", B(newSDK),
                     "Enables fixes that mean that when a component is used in both 2XX and 4XX responses, only the top level "
                     "component will be duplicated to the errors scope as opposed to the entire component tree"));
  rows.push_back(Row("sdkHooksConfigAccess", B(newSDK), "Enables access to the SDK configuration from hooks"));
  // True whatever newSDK says, so the defaults for an existing SDK turn it on as well.
  rows.push_back(Row("auth.hoistGlobalSecurity", B(true),
                     "Enables hoisting of operation-level security schemes to global level when no global security is defined"));
  rows.push_back(Row("schemas.allOfMergeStrategy", T("shallowMerge"),
                     "Controls how allOf schemas are merged, by default they will be merged using a shallow merge"));
  // A new SDK gets `body`. The field has no omitempty, so the key is written for an existing SDK
  // too.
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

// Stops at the first error from encoding a row, decoding the tree or the language hook, and no
// partly filled configuration gets out. The flags in langs go to the hook and nowhere else; New
// stays empty in the result.
support::Result<Configuration> GetDefaultConfig(bool newSDK, const GetLanguageDefaultFunc& getDefault,
                                                const std::map<std::string, bool>& langs) {
  // The rows as one nested mapping, dotted names split into nested mappings.
  auto top = NewMapping();
  for (const SDKGenConfigField& row : GetGenerationDefaults(newSDK)) {
    // A row without a value must not create a key, so that its field keeps the value the struct
    // starts with.
    if (row.DefaultValue.Empty()) continue;
    auto value = sr::EncodeNode(row.DefaultValue.Ref());
    if (!value) return std::unexpected(value.error());
    // `fixes.securityFeb2025` becomes two parts, a section and a key; a name without a dot gives
    // one part and lands directly in the root.
    std::vector<std::string> parts = support::text::Split(row.Name, ".");
    // A plain pointer is enough for walking, as the tree hanging from `top` owns the nodes.
    y::Node* at = top.get();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // Points into at->Content, so it is valid only until the next push_back on that list.
      y::NodePtr* slot = nullptr;
      // Names are compared exactly at this stage; case is dealt with later by FoldKeys.
      for (std::size_t k = 0; k + 1 < at->Content.size(); k += 2)
        if (at->Content[k]->Value == parts[i]) slot = &at->Content[k + 1];
      if (!slot) {
        auto key = std::make_shared<y::Node>();
        key->Kind = y::Kind::Scalar;
        key->Tag = "!!str";
        key->Value = parts[i];
        at->Content.push_back(key);
        // The last part receives the value, an earlier part a new mapping to descend into. The
        // first `auth.` row creates both `auth` and its key; the next one finds `auth` and adds
        // just the second key.
        at->Content.push_back(i + 1 == parts.size() ? *value : NewMapping());
        // Taken after both pushes, because they may move the list's elements.
        slot = &at->Content.back();
      } else if (i + 1 == parts.size()) {
        *slot = *value;
      }
      // The following part is looked up inside this node, so a name can't be a plain setting and
      // also the prefix of another name.
      at = slot->get();
    }
  }
  // The record named here must be the one decoded next, since the keys take its spelling.
  FoldKeys(*top, sr::TypeOf<config::Generation>());
  Configuration cfg;
  cfg.ConfigVersion = std::string(kConfigVersion);
  // Sections without a row, such as DevContainers and MockServer, stay unset.
  if (auto err = sr::DecodeNode(*top, cfg.Generation)) return std::unexpected(err);
  // The map runs in key order, so the hook is called by language name, not in the order the caller
  // wrote the entries.
  for (const auto& [lang, isNew] : langs) {
    // An empty function, which is what nullptr converts to, selects the fixed section below; isNew
    // then has no effect.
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
