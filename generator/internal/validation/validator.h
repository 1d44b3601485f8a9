// The generation validator: one lint pass over a loaded document with a ruleset of the
// generator's own rules and some of the OpenAPI linter's built-in rules, adjusted by the
// project's `lint.yaml` (rulesets.h), giving a `Result` (result.h).
//
//   auto v = NewValidator(genConfig, "vantorel-generation", {WithCliVersion("1.2.3")});
//   if (!v) return v.error();                               // "failed to create linter: ..."
//   std::shared_ptr<Result> r = (*v)->ValidateDocument(ctx, info, loadFindings, "go", "go", "GA");
//   bool generationRules = (*v)->AreRulesUsed((*v)->GetRulesets()["vantorel-generation"]);
//
// The first validation loads the lint configuration for the document's schema path and keeps
// it, with its linter and rule instances, for later validations of the same path as long as
// the `lint.yaml` it found is unchanged (same file, same modification time); a validation of
// another path, or after the file changed, loads everything anew. After validating, the
// validator stays attached to the document (`document::Validator`) so that the schema
// conversion can filter the findings of resolving references with the same configuration.
//
// `NewValidatorFactory` plugs the validator into the generator pipeline (generate::Services).
//
// Thread-safety: a validator is used by one task at a time; during a lint run the rules run on
// several threads and only read.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/document/document.h"
#include "generator/internal/validation/result.h"
#include "generator/internal/validation/rulesets.h"
#include "generator/pkg/generate/seams.h"
#include "openapi/linter/config.h"
#include "openapi/openapi/linter/linter.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::validation {

using Option = std::function<void(options&)>;
Option WithWorkingDir(std::string dir);
Option WithRuleset(std::string ruleset);
Option WithCliVersion(std::string version);
Option WithParseValidOperations();
// Where `lint.yaml` is looked for last instead of $HOME (tests and embedders).
Option WithHomeDir(std::string dir);

class Validator : public document::Validator {
 public:
  // Findings of a run, after the configuration's filters: warnings and hints, then the rest.
  document::SplitFindings FilterErrors(const std::vector<support::Error>& findings) const override;

  // Never absent: failures are the single error of the result.
  std::shared_ptr<Result> ValidateDocument(const support::Context& ctx, const document::DocumentInfo& info,
                                           const std::vector<support::Error>& errs, std::string_view target,
                                           std::string_view templateName, std::string_view maturity);

  // A new rule per id over the six built-in rulesets (later rulesets replace earlier ids).
  std::map<std::string, std::shared_ptr<const RuleRunner>> GetRules() const;
  // The six built-in rulesets, newly built.
  std::map<std::string, RuleList> GetRulesets() const;
  const RuleList& GetUsedRules() const { return usedRules; }
  // Whether every rule of `rules` has the id of a used rule.
  bool AreRulesUsed(const RuleList& rules) const;
  bool AreRuleIDsUsed(std::span<const std::string> ids) const;

  const engine::Config& GetConfig() const { return config; }
  const std::vector<std::string>& GetUsedRulesets() const { return usedRulesets; }
  const RuleList& GetRegisteredRules() const { return registeredRules; }

 private:
  friend support::Result<std::shared_ptr<Validator>> NewValidator(std::shared_ptr<const ::config::Configuration>,
                                                                  std::string_view, std::span<const Option>);
  Validator() = default;

  // The identity of the `lint.yaml` a configuration was loaded from.
  struct FileStamp {
    std::string path;  // empty: no file was found
    std::uint64_t device = 0, inode = 0;
    std::int64_t mtimeNanos = 0;
    std::int64_t size = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp Stamp(const std::string& path);

  // Loads the lint configuration and registers its rules; an error leaves the cached state.
  support::Error loadConfig(const support::Context& ctx, const std::string& schemaPath);
  void registerRuleset(std::string_view name, ::openapi::openapi::linter::Linter& target, RuleList& into) const;

  std::optional<::openapi::openapi::linter::Linter> linter;
  engine::Config config;
  std::shared_ptr<const ::config::Configuration> genConfig;
  std::string defaultRuleset;
  std::vector<std::string> usedRulesets;
  RuleList usedRules;
  RuleList registeredRules;
  options opts;
  bool configLoaded = false;
  std::string loadedSchemaPath;
  FileStamp loadedLintYAML;
  // The finding of a lint.yaml `match` pattern that does not compile, for the validation
  // that loaded the configuration.
  std::optional<support::Error> configProblem;
};

// Errors: "failed to create linter: %w".
support::Result<std::shared_ptr<Validator>> NewValidator(std::shared_ptr<const ::config::Configuration> genConfig,
                                                         std::string_view defaultRuleset,
                                                         std::span<const Option> opts = {});
inline support::Result<std::shared_ptr<Validator>> NewValidator(
    std::shared_ptr<const ::config::Configuration> genConfig, std::string_view defaultRuleset,
    std::initializer_list<Option> opts) {
  return NewValidator(std::move(genConfig), defaultRuleset, std::span<const Option>(opts.begin(), opts.size()));
}

// The generation validator as the generator pipeline's validator service.
std::shared_ptr<generate::ValidatorFactory> NewValidatorFactory();

}  // namespace generator::validation
