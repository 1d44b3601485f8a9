/*
 * Builds the named lists of lint rules and turns a chosen name, together with an optional
 * `lint.yaml`, into the linter's configuration. Rule lists are composed from shared groups, so a
 * change to a group reaches the rulesets built on it. `NewRuleset` makes the rule instances, while
 * `GetRulesetConfig` keeps only their ids and severity overrides. `loadLinterConfig` starts from
 * such a configuration, appends the default entries and then applies what the file adds. The
 * tables are built once on first use and only read afterwards, so references and views into them
 * stay valid.
 */
#include "generator/internal/validation/rulesets.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>

#include "config/lint/lint.h"
#include "generator/internal/validation/content_rules.h"
#include "generator/internal/validation/discriminator_rule.h"
#include "generator/internal/validation/document_rules.h"
#include "generator/internal/validation/enum_rule.h"
#include "generator/internal/validation/extension_hint_rules.h"
#include "generator/internal/validation/name_collision_rules.h"
#include "generator/internal/validation/operation_name_rule.h"
#include "generator/internal/validation/parameter_rule.h"
#include "generator/internal/validation/path_rules.h"
#include "generator/internal/validation/schema_collision_rules.h"
#include "generator/internal/validation/schema_type_rules.h"
#include "generator/internal/validation/security_rule.h"
#include "generator/internal/validation/server_rule.h"
#include "openapi/openapi/linter/catalogue.h"
#include "support/fs/fs.h"

namespace generator::validation {

namespace {

namespace oal = ::openapi::openapi::linter;

using Maker = std::function<std::shared_ptr<const RuleRunner>()>;

// A rule without state: one instance for the whole process.
template <class T>
std::shared_ptr<const RuleRunner> Shared() {
  // The static belongs to one `T`, so each rule type gets its own instance, built on first use;
  // C++ makes that initialisation run once even under concurrent calls. Every list then points to
  // the same object, which is why a rule with setters must not come through here.
  static const std::shared_ptr<const RuleRunner> rule = std::make_shared<const T>();
  return rule;
}
// A rule that keeps settings: a new instance on every build. Made non-const, since the
// validator's setters change it before a run.
template <class T>
std::shared_ptr<const RuleRunner> Fresh() {
  return std::make_shared<T>();
}

// A built-in rule of the OpenAPI linter, by id; these keep no state.
std::shared_ptr<const RuleRunner> Builtin(std::string_view id) {
  // A scan by id. A row without a maker is passed over, and an id with no usable row gives null,
  // which `Add` drops.
  for (const oal::CatalogueEntry& row : oal::Catalogue()) {
    if (row.ID == id && row.Make != nullptr) return row.Make();
  }
  return nullptr;
}

void Add(RuleList& list, std::shared_ptr<const RuleRunner> rule) {
  // Nulls are skipped, so code walking a `RuleList` may dereference its entries. It also means
  // that a misspelt built-in id shortens the list without any error.
  if (rule) list.push_back(std::move(rule));
}

void AddBuiltins(RuleList& list, std::initializer_list<std::string_view> ids) {
  for (std::string_view id : ids) Add(list, Builtin(id));
}

// The 30 rules every ruleset but "owasp" holds.
void AddCommon(RuleList& r) {
  Add(r, Shared<DuplicateSchemaName>());
  // `Fresh` here and below marks rules that receive settings. With a shared instance, the settings
  // of one validation would show up in another that uses the same rule.
  Add(r, Fresh<DuplicateOperationName>());
  Add(r, Fresh<DuplicateProperties>());
  Add(r, Shared<DuplicatePathParams>());
  Add(r, Shared<DuplicateTag>());
  Add(r, Shared<DuplicateErrors>());
  Add(r, Shared<DuplicateInlineSchemas>());
  Add(r, Shared<DuplicateModelNamespace>());
  Add(r, Shared<ValidateTypes>());
  Add(r, Shared<ValidateCompositeSchemas>());
  Add(r, Shared<ValidateConstsDefaults>());
  Add(r, Shared<ValidateContentType>());
  Add(r, Shared<ValidateDocument>());
  Add(r, Fresh<ValidateParameters>());
  Add(r, Shared<ValidatePaths>());
  Add(r, Shared<ValidateRequests>());
  Add(r, Shared<ValidateResponses>());
  Add(r, Fresh<ValidateSecurity>());
  Add(r, Fresh<ValidateServers>());
  Add(r, Shared<ValidateDeprecation>());
  Add(r, Shared<PathParams>());
  Add(r, Shared<MissingErrorResponse>());
  Add(r, Shared<Pagination>());
  Add(r, Shared<Retries>());
  // These ids must equal the catalogue's ids letter for letter, since they are looked up by plain
  // comparison.
  AddBuiltins(r, {"semantic-path-declarations", "semantic-path-query", "semantic-typed-enum",
                  "semantic-no-eval-in-markdown", "semantic-no-script-tags-in-markdown",
                  "style-operation-success-response"});
}

// The four generation rules that only the generation rulesets hold.
void AddGenerationOnly(RuleList& r) {
  Add(r, Shared<ValidateEnums>());
  Add(r, Shared<ValidateBase64InputMode>());
  Add(r, Fresh<ValidateExtensions>());
  Add(r, Fresh<CsharpOptionalNullableDecimal>());
}

// The nine rules of "vantorel-recommended" beyond the generation rules, also in the OpenAPI
// rulesets.
void AddRecommendedExtras(RuleList& r) {
  Add(r, Shared<DuplicateComponentSchemas>());
  Add(r, Shared<ValidateCasing>());
  Add(r, Shared<SuggestDiscriminator>());
  Add(r, Shared<MissingExamples>());
  AddBuiltins(r, {"semantic-unused-component", "style-oas3-host-not-example", "semantic-operation-operation-id",
                  "semantic-duplicated-enum", "style-operation-tag-defined"});
}

// 30 common rules and 4 generation-only ones, 34 when the catalogue supplies each built-in id.
RuleList newVantorelGenerationRules() {
  RuleList r;
  AddCommon(r);
  AddGenerationOnly(r);
  return r;
}

RuleList newVantorelRecommendedRules() {
  // Starts from the generation list, so a rule added there is also recommended: 34 + 9 = 43 rules.
  RuleList r = newVantorelGenerationRules();
  AddRecommendedExtras(r);
  return r;
}

// Built from the common group and not from the generation list, so the four generation-only rules
// stay out: 30 + 9 + 2 = 41 rules.
RuleList newVantorelOpenAPIRules() {
  RuleList r;
  AddCommon(r);
  AddRecommendedExtras(r);
  AddBuiltins(r, {"oas3-example-missing", "semantic-link-operation"});
  return r;
}

RuleList newOpenAPIStandardRules() {
  // Extends the previous ruleset by 26 style and semantic checks, 67 rules in total.
  RuleList r = newVantorelOpenAPIRules();
  AddBuiltins(r, {"style-component-description",
                  "style-no-ref-siblings",
                  "oas-schema-check",
                  "style-contact-properties",
                  "style-description-duplication",
                  "style-info-contact",
                  "style-info-description",
                  "style-info-license",
                  "style-license-url",
                  "semantic-no-ambiguous-paths",
                  "style-no-verbs-in-path",
                  "semantic-path-params",
                  "style-path-trailing-slash",
                  "style-paths-kebab-case",
                  "style-operation-description",
                  "style-operation-error-response",
                  "semantic-operation-id-valid-in-url",
                  "style-operation-singular-tag",
                  "style-operation-tags",
                  "style-openapi-tags",
                  "style-tag-description",
                  "style-tags-alphabetical",
                  "style-oas3-api-servers",
                  "style-oas3-host-trailing-slash",
                  "oas3-no-nullable",
                  "style-oas3-parameter-description"});
  return r;
}

// Stands alone: 23 built-in security rules and none of the common group, so choosing it by itself
// runs no generation checks.
RuleList newOWASPRules() {
  RuleList r;
  AddBuiltins(r, {"owasp-no-numeric-ids",
                  "owasp-no-http-basic",
                  "owasp-no-api-keys-in-url",
                  "owasp-no-credentials-in-url",
                  "owasp-auth-insecure-schemes",
                  "owasp-jwt-best-practices",
                  "owasp-protection-global-unsafe",
                  "owasp-protection-global-unsafe-strict",
                  "owasp-protection-global-safe",
                  "owasp-define-error-validation",
                  "owasp-define-error-responses-401",
                  "owasp-define-error-responses-500",
                  "owasp-define-error-responses-429",
                  "owasp-rate-limit",
                  "owasp-rate-limit-retry-after",
                  "owasp-array-limit",
                  "owasp-string-limit",
                  "owasp-string-restricted",
                  "owasp-integer-format",
                  "owasp-integer-limit",
                  "owasp-no-additional-properties",
                  "owasp-additional-properties-constrained",
                  "owasp-security-hosts-https-oas3"});
  return r;
}

using OverrideTable = std::map<std::string, std::map<std::string, Severity, std::less<>>, std::less<>>;

// Severities that differ by ruleset, looked up by ruleset name and then by rule id. Rulesets
// without a row leave their rules' severities unset, so the same rule can be a warning in one
// ruleset and keep its own default in another.
const OverrideTable& SeverityOverrides() {
  static const OverrideTable table = [] {
    const std::map<std::string, Severity, std::less<>> softened = {
        {"semantic-operation-operation-id", ::openapi::validation::SeverityWarning},
        {"semantic-duplicated-enum", ::openapi::validation::SeverityWarning},
        {"style-operation-tag-defined", ::openapi::validation::SeverityWarning},
        {"semantic-no-ambiguous-paths", ::openapi::validation::SeverityWarning},
    };
    return OverrideTable{{std::string(kRulesetRecommended), softened}, {std::string(kRulesetOpenAPI), softened}};
  }();
  return table;
}

// A backtick that may be missing.
constexpr std::string_view B = "`?";

// Puts a pattern together from literal text and the optional backtick. For example {".*", B,
// "info\\.title", B, " is required.*"} becomes ".*`?info\.title`? is required.*", which accepts
// the name with or without backticks.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

}  // namespace

const std::vector<std::string_view>& BuiltinRulesetNames() {
  static const std::vector<std::string_view> names = {kRulesetRecommended, kRulesetGeneration,
                                                      kRulesetUnsupportedConstructs, kRulesetOpenAPI,
                                                      kRulesetOpenAPIStandard, kRulesetOWASP};
  return names;
}

const std::vector<std::string_view>& KnownRulesetNames() {
  static const std::vector<std::string_view> names = [] {
    // A copy, so that the extra name does not end up in the built-in list. It is an alias and has
    // no rules of its own, see `CanonicalRulesetName`.
    std::vector<std::string_view> all = BuiltinRulesetNames();
    all.push_back(kRulesetVacuum);
    return all;
  }();
  return names;
}

std::string_view CanonicalRulesetName(std::string_view name) {
  // Returns either a constant or the argument itself, so the result may be used only as long as
  // the caller's text lives.
  return name == kRulesetVacuum ? kRulesetOpenAPIStandard : name;
}

// Each call makes a new list with new instances of the rules that keep settings, so two callers
// don't share settings. An unknown name gives no value, which is different from an empty list.
std::optional<RuleList> NewRuleset(std::string_view name) {
  // One list of names for the command line and the validator: every name accepted runs rules.
  name = CanonicalRulesetName(name);
  if (name == kRulesetRecommended) return newVantorelRecommendedRules();
  if (name == kRulesetGeneration) return newVantorelGenerationRules();
  if (name == kRulesetUnsupportedConstructs) {
    // The generation list plus one rule about `not` schemas, 35 in total.
    RuleList r = newVantorelGenerationRules();
    Add(r, Shared<ValidateNotSchemas>());
    return r;
  }
  if (name == kRulesetOpenAPI) return newVantorelOpenAPIRules();
  if (name == kRulesetOpenAPIStandard) return newOpenAPIStandardRules();
  if (name == kRulesetOWASP) return newOWASPRules();
  return std::nullopt;
}

// No value means "keep the rule's own severity". The name is compared as it is, so an alias must
// be made canonical first, as `GetRulesetConfig` does.
std::optional<Severity> RulesetSeverityOverride(std::string_view ruleset, std::string_view id) {
  const OverrideTable& table = SeverityOverrides();
  auto rs = table.find(ruleset);
  if (rs == table.end()) return std::nullopt;
  auto it = rs->second.find(id);
  if (it == rs->second.end()) return std::nullopt;
  return it->second;
}

engine::Config GetRulesetConfig(std::string_view name) {
  name = CanonicalRulesetName(name);
  engine::Config cfg;
  // The rules are built only to read their ids and are dropped on return. Naming each rule in an
  // entry, with `Extends` left empty, limits the configuration to this ruleset.
  if (auto rules = NewRuleset(name)) {
    cfg.Rules.reserve(rules->size());
    for (const auto& rule : *rules) {
      engine::RuleEntry entry;
      entry.ID = rule->ID();
      entry.Severity = RulesetSeverityOverride(name, entry.ID);
      cfg.Rules.push_back(std::move(entry));
    }
    return cfg;
  }
  // Reached for a name that is not built in, for example a ruleset defined only in `lint.yaml`.
  // Such a configuration names no rules and enables whatever is registered.
  cfg.Extends = {"all"};
  cfg.OutputFormat = "text";
  return cfg;
}

// Other spellings under which `lint.yaml` may name a rule. Several may lead to one id, as
// "oas3-unused-component" and "oas2-unused-definition" do. No target is itself a key, so one
// lookup is enough; keep it so when adding rows.
const std::map<std::string, std::string, std::less<>>& RuleAliases() {
  static const std::map<std::string, std::string, std::less<>> aliases = {
      {"typed-enum", "semantic-typed-enum"},
      {"path-params", "semantic-path-params"},
      {"path-declarations-must-exist", "semantic-path-declarations"},
      {"path-not-include-query", "semantic-path-query"},
      {"duplicated-entry-in-enum", "semantic-duplicated-enum"},
      {"no-eval-in-markdown", "semantic-no-eval-in-markdown"},
      {"no-script-tags-in-markdown", "semantic-no-script-tags-in-markdown"},
      {"operation-operationId", "semantic-operation-operation-id"},
      {"operation-operationId-valid-in-url", "semantic-operation-id-valid-in-url"},
      {"no-ambiguous-paths", "semantic-no-ambiguous-paths"},
      {"oas3-unused-component", "semantic-unused-component"},
      {"oas2-unused-definition", "semantic-unused-component"},
      {"oas3-missing-example", "oas3-example-missing"},
      {"contact-properties", "style-contact-properties"},
      {"info-contact", "style-info-contact"},
      {"info-description", "style-info-description"},
      {"info-license", "style-info-license"},
      {"license-url", "style-license-url"},
      {"openapi-tags", "style-openapi-tags"},
      {"openapi-tags-alphabetical", "style-tags-alphabetical"},
      {"operation-tags", "style-operation-tags"},
      {"operation-description", "style-operation-description"},
      {"component-description", "style-component-description"},
      {"tag-description", "style-tag-description"},
      {"no-$ref-siblings", "style-no-ref-siblings"},
      {"oas3-no-$ref-siblings", "style-no-ref-siblings"},
      {"oas3-host-not-example", "style-oas3-host-not-example"},
      {"oas3-server-trailing-slash", "style-oas3-host-trailing-slash"},
      {"oas3-parameter-description", "style-oas3-parameter-description"},
      {"description-duplication", "style-description-duplication"},
      {"oas3-api-servers", "style-oas3-api-servers"},
      {"no-http-verbs-in-path", "style-no-verbs-in-path"},
      {"paths-kebab-case", "style-paths-kebab-case"},
      {"operation-4xx-response", "style-operation-error-response"},
      {"operation-success-response", "style-operation-success-response"},
      {"operation-singular-tag", "style-operation-singular-tag"},
      {"operation-tag-defined", "style-operation-tag-defined"},
      {"path-keys-no-trailing-slash", "style-path-trailing-slash"},
      {"owasp-no-additionalProperties", "owasp-no-additional-properties"},
      {"owasp-constrained-additionalProperties", "owasp-additional-properties-constrained"},
      {"oas3-host-trailing-slash", "style-oas3-host-trailing-slash"},
      {"duplicate-schema-name", "generator-duplicate-schema-name"},
      {"duplicate-schemas", "generator-duplicate-inline-schemas"},
      {"duplicate-operation-name", "generator-duplicate-operation-name"},
      {"duplicate-errors", "generator-duplicate-errors"},
      {"duplicate-inline-schemas", "generator-duplicate-inline-schemas"},
      {"duplicate-path-params", "generator-duplicate-path-params"},
      {"duplicate-properties", "generator-duplicate-properties"},
      {"duplicate-tag", "generator-duplicate-tag"},
      {"missing-error-response", "generator-missing-error-response"},
      {"missing-examples", "generator-missing-examples"},
      {"pagination", "generator-pagination"},
      {"retries", "generator-retries"},
      {"validate-composite-schemas", "generator-validate-composite-schemas"},
      {"validate-consts-defaults", "generator-validate-consts-defaults"},
      {"validate-content-type", "generator-validate-content-type"},
      {"validate-deprecation", "generator-validate-deprecation"},
      {"validate-document", "vantorel-validate-document"},
      {"validate-enums", "generator-validate-enums"},
      {"validate-extensions", "generator-validate-extensions"},
      {"validate-not-schemas", "generator-validate-not-schemas"},
      {"validate-parameters", "generator-validate-parameters"},
      {"validate-paths", "generator-validate-paths"},
      {"validate-requests", "generator-validate-requests"},
      {"validate-responses", "generator-validate-responses"},
      {"validate-security", "generator-validate-security"},
      {"validate-servers", "generator-validate-servers"},
      {"validate-types", "generator-validate-types"},
  };
  return aliases;
}

// An id without an alias comes back unchanged, as a view of the caller's text. Copy the result if
// it must outlive that text.
std::string_view CurrentRuleID(std::string_view id) {
  const auto& aliases = RuleAliases();
  auto it = aliases.find(id);
  return it == aliases.end() ? id : std::string_view(it->second);
}

// Entries that lower certain findings of the document validation to warnings. Except for the last
// row, which accepts any text, each pattern narrows its entry to particular messages, so other
// findings of the same rule are not matched by it.
std::vector<engine::RuleEntry> getDefaultRuleEntries() {
  // The size must equal the number of rows. With too few rows the rest would be filled with empty
  // ids and patterns; with too many it does not compile.
  const std::array<std::pair<std::string_view, std::string>, 18> patterns = {{
      {"validation-required-field", Join({".*", B, "info\\.title", B, " is required.*"})},
      {"validation-required-field", Join({".*", B, "info\\.version", B, " is required.*"})},
      {"validation-required-field", Join({".*", B, "openapi\\.info", B, " is required.*"})},
      {"validation-required-field", Join({".*", B, "response\\.description", B, " is required.*"})},
      {"validation-required-field", Join({".*", B, "serverVariable\\.default", B, " is required.*"})},
      {"validation-required-field",
       Join({".*", B, "parameter\\.in=path", B, " requires ", B, "required=true", B, ".*"})},
      {"validation-required-field", ".*oAuthFlow\\.tokenUrl is required for type=.*"},
      {"validation-invalid-format", ".*contact\\.email is not a valid email address.*"},
      {"validation-invalid-format", ".*callback expression is invalid.*"},
      {"validation-type-mismatch",
       Join({".*schema\\..*?exclusiveMinimum expected ", B, "number", B, ", got ", B, "boolean", B, ".*"})},
      {"validation-type-mismatch",
       Join({".*schema\\..*?exclusiveMaximum expected ", B, "number", B, ", got ", B, "boolean", B, ".*"})},
      {"validation-type-mismatch", Join({".*examples expected ", B, "sequence", B, ", got ", B, "object", B, ".*"})},
      {"validation-invalid-syntax", ".*server variable .*? has no default value.*"},
      {"validation-allowed-values",
       Join({".*", B, "parameter\\.allowEmptyValue", B, " is only valid for ", B, "in=query", B, ".*"})},
      {"validation-invalid-schema", ".*schema\\..*?required items at \\d+ and \\d+ are equal.*"},
      {"validation-invalid-reference", ".*link\\.operationId value.*"},
      {"validation-scheme-not-found", ".*securityRequirement scheme .+ is not defined in components\\.securitySchemes.*"},
      {"validation-operation-parameters", ".*"},
  }};
  std::vector<engine::RuleEntry> out;
  out.reserve(patterns.size());
  for (const auto& [id, pattern] : patterns) {
    engine::RuleEntry entry;
    entry.ID = std::string(id);
    entry.Severity = ::openapi::validation::SeverityWarning;
    // The patterns are fixed and valid; a failure here is a fault of this table.
    auto compiled = engine::CompileMatch(pattern);
    if (compiled) entry.Match = std::move(*compiled);
    out.push_back(std::move(entry));
  }
  return out;
}

// Looks for the file in the working directory first and then beside the schema. A null `Lint` in
// the result means that there is none, which is not an error.
support::Result<LoadedLintYAML> loadLintYAML(const support::Context&, std::string_view schemaPath,
                                             const options& opts) {
  std::vector<std::string> dirs;
  if (!opts.workingDir.empty()) dirs.push_back(opts.workingDir);
  if (!schemaPath.empty()) {
    std::string dir = std::filesystem::path(schemaPath).parent_path().string();
    // A bare file name such as "openapi.yaml" has an empty parent path, so the current directory
    // is named explicitly.
    dirs.push_back(dir.empty() ? "." : dir);
  }
  if (dirs.empty()) return LoadedLintYAML{};
  auto loaded = ::config::lint::Load(dirs, nullptr, opts.homeDir);
  if (!loaded) {
    // Only a missing file counts as "no configuration". One that exists but can't be read or
    // parsed must stop the run, or its settings would be ignored without notice.
    if (support::Is(loaded.error(), support::fs::ErrNotExist)) return LoadedLintYAML{};
    return std::unexpected(support::Errorf("failed to load `lint.yaml`: %w", loaded.error()));
  }
  LoadedLintYAML out;
  out.Path = loaded->Path;
  out.Lint = std::make_shared<const ::config::lint::Lint>(std::move(loaded->Lint));
  return out;
}

namespace {

void AppendDefaults(engine::Config& cfg) {
  // Called once the ruleset's entries are in place, so the defaults follow them and the entries
  // from `lint.yaml` come last.
  for (auto& entry : getDefaultRuleEntries()) cfg.Rules.push_back(std::move(entry));
}

// The severity of a `lint.yaml` rule written as text: "hint"/"info", "warn"/"warning",
// anything else "error".
Severity LintYAMLSeverity(std::string_view text) {
  // The caller handles "off" and empty text itself; either would be read as an error here.
  if (text == "hint" || text == "info") return ::openapi::validation::SeverityHint;
  if (text == "warn" || text == "warning") return ::openapi::validation::SeverityWarning;
  return ::openapi::validation::SeverityError;
}

}  // namespace

// Returns the configuration together with the names of the rulesets it was built from. `lintPath`
// may be null and is written only when a file was found. A ruleset given in the options wins over
// the caller's default and over the file's.
support::Result<std::pair<engine::Config, std::vector<std::string>>> loadLinterConfig(
    const support::Context& ctx, std::string_view schemaPath, std::string_view defaultRuleset, const options& opts,
    std::string* lintPath) {
  const std::string requested = !opts.ruleset.empty() ? opts.ruleset : std::string(defaultRuleset);
  engine::Config cfg = GetRulesetConfig(requested);
  AppendDefaults(cfg);
  std::vector<std::string> rulesets = {requested};

  auto found = loadLintYAML(ctx, schemaPath, opts);
  if (!found) return std::unexpected(found.error());
  // Without a file the ruleset's entries and the defaults are the whole configuration.
  if (!found->Lint) return std::make_pair(std::move(cfg), std::move(rulesets));
  // Set before the rest is checked, so the caller knows the file even when one of the errors below
  // is returned.
  if (lintPath) *lintPath = found->Path;
  const ::config::lint::Lint& lint = *found->Lint;

  bool customRules = false;
  if (lint.CustomRules && !lint.CustomRules->Paths.empty()) {
    cfg.CustomRules = engine::CustomRulesConfig{lint.CustomRules->Paths, lint.CustomRules->Timeout.Value()};
    customRules = true;
  }

  const std::string selected = !opts.ruleset.empty() ? opts.ruleset : lint.DefaultRuleset;
  // Custom rules belong to no ruleset: configured, they run beside whichever ruleset runs
  // ("all" enables every registered rule, and only the chosen rulesets' rules and the custom
  // ones are registered). Without this they would load and then never run.
  auto withCustomRules = [&](engine::Config& c) {
    // The configuration may already extend "all", as the fallback of `GetRulesetConfig` does, and
    // must not list it twice.
    if (customRules && std::find(c.Extends.begin(), c.Extends.end(), "all") == c.Extends.end()) {
      c.Extends.push_back("all");
    }
  };
  if (selected.empty()) {
    withCustomRules(cfg);
    return std::make_pair(std::move(cfg), std::move(rulesets));
  }

  // The file's own rulesets are searched before the built-in names, so one that reuses a built-in
  // name takes its place.
  auto own = lint.Rulesets.find(selected);
  if (own != lint.Rulesets.end()) {
    const ::config::lint::Ruleset& rs = own->second;
    // With base rulesets listed, a new configuration replaces the one built from `requested`.
    // Without them that one is kept, and the rules below are added to it.
    if (!rs.Rulesets.empty()) {
      engine::Config extended;
      // The whole configuration is replaced further down, so the custom rules read above have to
      // be carried over.
      extended.CustomRules = cfg.CustomRules;
      for (const std::string& name : rs.Rulesets) {
        engine::Config part = GetRulesetConfig(name);
        extended.Extends.insert(extended.Extends.end(), part.Extends.begin(), part.Extends.end());
        for (auto& entry : part.Rules) extended.Rules.push_back(std::move(entry));
      }
      // Added once after the bases, not once for each. The recommended and OWASP rulesets together
      // give 43 + 23 = 66 entries, then these 18, which makes 84. A rule that two bases share is
      // entered twice.
      AppendDefaults(extended);
      cfg = std::move(extended);
      rulesets = rs.Rulesets;
    }
    for (const ::config::lint::Rule& rule : rs.Rules) {
      if (rule.ID.empty()) continue;
      engine::RuleEntry entry;
      // Translated so that an entry for "typed-enum" reaches the rule registered as
      // "semantic-typed-enum". The copy is needed because the lookup returns only a view.
      entry.ID = std::string(CurrentRuleID(rule.ID));
      if (rule.Match) {
        // Compiled with the linter's bounds on pattern size and compiler memory.
        auto compiled = engine::CompileMatch(rule.Match->str());
        if (!compiled) {
          // One bad pattern rejects the whole configuration. The message gives the id as the file
          // spells it, not the translated one, so the user can find it.
          return std::unexpected(
              support::Errorf("failed to load `lint.yaml`: rule %q: %w", rule.ID, compiled.error()));
        }
        entry.Match = std::move(*compiled);
      }
      // "off" is not a severity but a switch, so it disables the entry and leaves the severity
      // unset. An empty text leaves it unset too, without disabling anything.
      if (rule.Severity == "off") {
        entry.Disabled = true;
      } else if (!rule.Severity.empty()) {
        entry.Severity = LintYAMLSeverity(rule.Severity);
      }
      // This flag can only disable: a rule set to "off" stays off even when the flag is false.
      if (rule.Disabled) entry.Disabled = true;
      cfg.Rules.push_back(std::move(entry));
    }
    withCustomRules(cfg);
    return std::make_pair(std::move(cfg), std::move(rulesets));
  }
  if (NewRuleset(selected)) {
    withCustomRules(cfg);
    return std::make_pair(std::move(cfg), std::move(rulesets));
  }
  // The name is neither in the file nor built in. The error includes the file's path, because that
  // is where the user would define the ruleset.
  return std::unexpected(
      support::Errorf("ruleset `%s` not found in `%s` or built-in rulesets", selected, found->Path));
}

}  // namespace generator::validation
