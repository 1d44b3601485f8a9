// The built-in rulesets of generation validation, the old rule ids that `lint.yaml` may still
// use, the rule entries that soften some findings of loading a document, and the assembly of
// one validation's linter configuration from the requested ruleset and the project's
// `lint.yaml`.
//
//   auto rules = NewRuleset("vantorel-generation");            // 34 new rule instances
//   engine::Config cfg = GetRulesetConfig("vantorel-recommended");
//   auto loaded = loadLinterConfig(ctx, "api/openapi.yaml", "vantorel-generation", opts);
//   if (!loaded) return loaded.error();                          // lint.yaml unreadable, ...
//   // loaded->first: the configuration; loaded->second: the rulesets to register
//
// Every ruleset build makes new instances of the rules that keep settings (the validator hands
// them the configuration, document and target), so two builds never share such a rule; rules
// without state are shared.
//
// Thread-safety: the tables are built once and only read; the functions keep no state.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/validation/rule.h"
#include "openapi/linter/config.h"
#include "support/context.h"
#include "support/errors.h"

namespace config::lint {
struct Lint;
}  // namespace config::lint

namespace generator::validation {

// The six built-in ruleset names, in the order `GetRules` and `GetRulesets` build them.
inline constexpr std::string_view kRulesetRecommended = "vantorel-recommended";
inline constexpr std::string_view kRulesetGeneration = "vantorel-generation";
inline constexpr std::string_view kRulesetUnsupportedConstructs = "vantorel-unsupported-constructs";
inline constexpr std::string_view kRulesetOpenAPI = "vantorel-openapi";
inline constexpr std::string_view kRulesetOpenAPIStandard = "openapi-standard";
inline constexpr std::string_view kRulesetOWASP = "owasp";
const std::vector<std::string_view>& BuiltinRulesetNames();
// "vacuum", the older name of "openapi-standard".
inline constexpr std::string_view kRulesetVacuum = "vacuum";
// Every name `NewRuleset` knows: the six built-in rulesets, then the older names.
const std::vector<std::string_view>& KnownRulesetNames();
// The built-in ruleset a name stands for: "openapi-standard" for "vacuum", else the name.
std::string_view CanonicalRulesetName(std::string_view name);

using RuleList = std::vector<std::shared_ptr<const RuleRunner>>;

// The rules of a built-in ruleset, newly built ("vacuum" gives those of "openapi-standard");
// nothing for any other name.
std::optional<RuleList> NewRuleset(std::string_view name);

// The linter configuration of a ruleset: one entry per rule (with the ruleset's severity
// override, if any) and no `extends`; for a name that is no built-in ruleset, `extends: [all]`,
// no entries, empty categories and the output format "text". "vacuum" reads as
// "openapi-standard".
engine::Config GetRulesetConfig(std::string_view name);

// The current id of an old rule id; the id itself when it is no old id.
std::string_view CurrentRuleID(std::string_view id);
// The whole alias table: old id → current id.
const std::map<std::string, std::string, std::less<>>& RuleAliases();

// The severity a ruleset gives a rule in place of the rule's default, if any.
std::optional<Severity> RulesetSeverityOverride(std::string_view ruleset, std::string_view id);

// The 18 entries that make listed findings of loading a document warnings; compiled anew on
// every call.
std::vector<engine::RuleEntry> getDefaultRuleEntries();

// What a caller sets on a validator (validator.h).
struct options {
  std::string workingDir;         // searched for `lint.yaml` before the schema's folder
  std::string ruleset;            // overrides the default ruleset and `lint.yaml`'s
  std::string cliVersion;         // copied into the result
  bool parseValidOperations = false;
  // The home directory searched last for `lint.yaml`; $HOME when absent.
  std::optional<std::string> homeDir;
};

struct LoadedLintYAML {
  std::shared_ptr<const config::lint::Lint> Lint;  // null: there is no lint.yaml
  std::string Path;
};

// Finds `lint.yaml` from `workingDir` and the schema's folder (walking up) and in the home
// directory. None found is no error. Errors: "failed to load `lint.yaml`: %w".
support::Result<LoadedLintYAML> loadLintYAML(const support::Context& ctx, std::string_view schemaPath,
                                             const options& opts);

// The linter configuration of one validation and the rulesets whose rules are registered.
// Errors: those of `loadLintYAML`, and "ruleset `%s` not found in `%s` or built-in rulesets".
// `lintPath`, when given, receives the path of the `lint.yaml` read (empty for none).
support::Result<std::pair<engine::Config, std::vector<std::string>>> loadLinterConfig(
    const support::Context& ctx, std::string_view schemaPath, std::string_view defaultRuleset, const options& opts,
    std::string* lintPath = nullptr);

}  // namespace generator::validation
