// Linting OpenAPI documents with the generator's validation-only pass, and a cheap test of
// whether a file looks like an OpenAPI document at all.
//
// `Validate` lints document bytes already in memory and sorts the findings into errors,
// warnings and hints, capping the first two; `ValidateOpenAPI` reads the document first, prints
// every finding and the summary line, and fails with the status text when errors remain:
//
//   validation::OutputLimits limits{.MaxErrors = 1000, .MaxWarnings = 1000};
//   auto [result, err] = validation::ValidateOpenAPI(ctx, {.Source = "api", .SchemaPath = path,
//                                                          .Limits = &limits, .Ruleset = "vantorel-generation"});
//   // result->Status == "OpenAPI document invalid ✖" when `err`
//
// Unless telemetry is off or the report is skipped, an HTML lint report is made and handed to
// the `reports` package (uploaded or written locally); `Report` is then set.
//
// Thread-safety: no shared state; each call makes its own generator.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/internal/log/log.h"
#include "cli/internal/reports/reports.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::validation {

inline constexpr std::string_view kStatusInvalid = "OpenAPI document invalid ✖";
inline constexpr std::string_view kStatusWarnings = "OpenAPI document valid with warnings ⚠";
inline constexpr std::string_view kStatusValid = "OpenAPI document valid ✓";

struct ValidationResult {
  std::vector<support::Error> AllErrors;
  std::vector<support::Error> Errors;
  std::vector<support::Error> Warnings;
  std::vector<support::Error> Infos;
  std::string Status;
  std::vector<std::string> ValidOperations;
  std::vector<std::string> InvalidOperations;
  std::optional<reports::ReportResult> Report;
};
using ValidationResultPtr = std::shared_ptr<ValidationResult>;

// Caps on kept findings; zero or below keeps all.
struct OutputLimits {
  int MaxErrors = 0;
  int MaxWarnings = 0;
};

// The rulesets that need no lint.yaml: the validator's built-in names, older names included.
const std::vector<std::string>& builtInRulesets();

struct ValidateOpenAPIArgs {
  std::string Source{};
  std::string SchemaPath{};
  std::string Header{};
  const OutputLimits* Limits = nullptr;
  std::string Token{};
  std::string Ruleset{};
  std::string WorkingDir{};
  bool ParseValidOperations = false;
  bool SkipReport = false;
  std::string Target{};
};
// The result comes back with the error when the document has errors.
std::pair<ValidationResultPtr, support::Error> ValidateOpenAPI(const support::Context& ctx,
                                                                const ValidateOpenAPIArgs& args);

struct ValidateArgs {
  std::string_view Schema{};
  std::string SchemaPath{};
  const OutputLimits* Limits = nullptr;
  bool IsRemote = false;
  std::string Ruleset{};
  std::string WorkingDir{};
  bool ParseValidOperations = false;
  bool SkipReport = false;
  std::string Target{};
};
support::Result<ValidationResultPtr> Validate(const support::Context& ctx, const ValidateArgs& args,
                                              const log::Logger& logger);

// Refuses documents of another kind before any linting: a Swagger 2.0 document is named as
// such with the command that converts it, a Swagger 1.x one likewise. No error otherwise.
support::Error checkDocumentKind(std::string_view schema, std::string_view schemaPath);
// Refuses a ruleset that is neither built in nor defined in the `lint.yaml` the validator
// would read, naming the rulesets there are.
support::Error checkRuleset(const support::Context& ctx, const ValidateArgs& args);

// Sorts generator findings into the result's lists and caps them (steps 4 to 6 of a lint).
void sortFindings(ValidationResult& result, std::vector<support::Error> findings, std::vector<support::Error> warnings,
                  const OutputLimits* limits);

// True when the file's (or the bytes') top-level mapping has `openapi`, `info` and `paths`.
bool LooksLikeAnOpenAPISpec(std::string_view path);
bool LooksLikeAnOpenAPISpecContent(std::string_view content);

}  // namespace cli::validation
