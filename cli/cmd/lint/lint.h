// The `lint` command group (alias `validate`): `openapi` lints one OpenAPI document against a
// ruleset, `config` checks the generation configuration of the workflow's targets, `arazzo`
// validates an Arazzo document. `openapi lint` is the same command as `lint openapi`.
//
//   vantorel lint openapi -s openapi.yaml                  findings as log lines; exit 1 on errors
//   vantorel lint openapi -s openapi.yaml --dry-run        + each workflow target's generation warnings
//   vantorel lint config                                   every target's gen.yaml
//   vantorel lint arazzo -f workflows.arazzo.yaml
//
// `lint openapi` has two handlers: the plain one prints every finding and fails when the
// document has errors; the interactive one (a terminal on both ends, outside GitHub Actions)
// shows the findings in a tabbed view and fails only when the document cannot be linted.
// Either adds, on request, the naming suggestions for the document (`--suggestions`) and the
// warnings of a generation run that writes nothing, per workflow target (`--dry-run`); a dry
// run that fails costs its target only.
//
// Thread-safety: the handlers run on the command's thread; `--dry-run` and `lint config`
// change the process's working directory to the project directory.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/interactivity/tabs.h"
#include "cli/internal/log/log.h"
#include "cli/internal/model/command.h"
#include "cli/internal/validation/validation.h"
#include "core/suggestions/diagnose.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {
struct RegistrationContext;
}

namespace cli::cmd::lint {

struct LintOpenapiFlags {
  std::string SchemaPath;
  std::string Header;
  std::string Token;
  std::int64_t MaxValidationErrors = 0;
  std::int64_t MaxValidationWarnings = 0;
  std::string Ruleset;
  bool NonInteractive = false;
  bool Suggestions = false;
  bool DryRun = false;
};
VANTOREL_DECLARE(LintOpenapiFlags);

struct lintConfigFlags {
  std::string Dir;
};
VANTOREL_DECLARE(lintConfigFlags);

struct lintArazzoFlags {
  std::string File;
};
VANTOREL_DECLARE(lintArazzoFlags);

// Registers the `lint` group on the root.
support::Error lintInit(support::cli::Command& root, const RegistrationContext& rc);

// The `lint openapi` declaration with both handlers, under the given name and aliases (the
// `openapi` group's `lint` is this command with the alias `validate`).
model::ExecutableCommand<LintOpenapiFlags> LintOpenapiCommand(std::string usage, std::vector<std::string> aliases);

support::Error lintOpenapi(const support::Context& ctx, const LintOpenapiFlags& flags);
support::Error lintOpenapiInteractive(const support::Context& ctx, const LintOpenapiFlags& flags);
support::Error lintConfig(const support::Context& ctx, const lintConfigFlags& flags);
support::Error validateArazzo(const support::Context& ctx, const lintArazzoFlags& flags);

// ---- results display

// The plain handler's extras after the findings: nothing when the result has errors or neither
// switch is set; else the suggestions and the dry-run warnings as log lines. Only the
// diagnosis fails ("failed to run diagnostics: %w").
support::Error runAndDisplayDiagnostics(const support::Context& ctx, const std::string& schemaPath,
                                        const validation::ValidationResult* result, bool suggestions, bool dryRun);

// The interactive handler's view: errors, warnings and hints tabs, then on request the
// suggestions tab and one tab per workflow target (by name) with its generation warnings.
support::Error displayAllResultsInTabs(const support::Context& ctx, const std::string& schemaPath,
                                       std::string_view schema, const validation::ValidationResult* result,
                                       bool suggestions, bool dryRun);

std::vector<interactivity::InspectableContent> diagnosisToTabContents(const core::suggestions::Diagnosis& diagnosis);
std::vector<interactivity::InspectableContent> errorsToTabContents(std::string_view schema,
                                                                   const std::vector<support::Error>& findings);
std::vector<interactivity::InspectableContent> warningsToTabContents(const std::vector<support::Error>& warnings);

// The three tabs of the lint findings, the first with findings made the default.
std::vector<interactivity::Tab> lintResultTabs(std::string_view schema, const validation::ValidationResult* result);
// The suggestions tab of a diagnosis, and the generation-warnings tab of one target.
interactivity::Tab suggestionsTab(const core::suggestions::Diagnosis& diagnosis);
interactivity::Tab generationWarningsTab(const std::string& target, const std::vector<support::Error>& warnings);

// What the plain output prints after the findings: the diagnosis (empty when not asked for)
// and the dry-run warnings that the lint did not report already, by target name.
struct sdkDiagnostics {
  core::suggestions::Diagnosis Diagnosis;
  std::map<std::string, std::vector<support::Error>> DryRunWarnings;
};
void printDiagnostics(const log::Logger& logger, const sdkDiagnostics& diagnostics);

// ---- dry-run generation

// The warnings a generation for `targetLanguage` that writes no file records on the document
// (its log output discarded). Only reading the document ("failed to get schema contents: %w")
// and building the generator ("failed to create generator: %w") fail; the run's own errors
// are not examined.
support::Result<std::vector<support::Error>> runDryRunGeneration(const support::Context& ctx,
                                                                 const std::string& schemaPath,
                                                                 const std::string& targetLanguage,
                                                                 const std::string& projectDir);

}  // namespace cli::cmd::lint
