/*
 * Implements the handlers behind the lint commands and declares the command tree that leads to
 * them. Both OpenAPI handlers take the same path: find the working directory, turn the flag caps
 * into limits, validate, then hand the result to a display function. Errors up to and including
 * validation are returned to the caller, while a failure in the display step is only logged as a
 * warning. The interactive handler loads the document itself, because its view needs the text as
 * well as the findings, and it falls back to the plain handler when it can't prompt. lintInit must
 * run for the group to exist on the root.
 */
#include "cli/cmd/lint/lint.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#include "cli/cmd/registration.h"
#include "cli/cmd/root.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/internal/sdkgen/sdkgen.h"
#include "cli/internal/utils/workflow.h"
#include "cli/internal/validation/config.h"
#include "cli/pkg/arazzo/arazzo.h"
#include "core/openapi/openapi.h"
#include "support/cli/command.h"
#include "support/term/term.h"
#include "support/text/strings.h"

namespace cli::cmd::lint {

// Each JSON name here is spelled exactly like a flag in LintOpenapiCommand, for example SchemaPath
// with "schema". Rename a flag and its entry here together, since the field names alone don't
// match the flags.
VANTOREL_RECORD(LintOpenapiFlags, "lint.LintOpenapiFlags",
                VANTOREL_FIELD(SchemaPath, R"(json:"schema")"),
                VANTOREL_FIELD(Header, R"(json:"header")"),
                VANTOREL_FIELD(Token, R"(json:"token")"),
                VANTOREL_FIELD(MaxValidationErrors, R"(json:"max-validation-errors")"),
                VANTOREL_FIELD(MaxValidationWarnings, R"(json:"max-validation-warnings")"),
                VANTOREL_FIELD(Ruleset, R"(json:"ruleset")"),
                VANTOREL_FIELD(NonInteractive, R"(json:"non-interactive")"),
                VANTOREL_FIELD(Suggestions, R"(json:"suggestions")"),
                VANTOREL_FIELD(DryRun, R"(json:"dry-run")"));
VANTOREL_RECORD(lintConfigFlags, "lint.lintConfigFlags", VANTOREL_FIELD(Dir, R"(json:"dir")"));
VANTOREL_RECORD(lintArazzoFlags, "lint.lintArazzoFlags", VANTOREL_FIELD(File, R"(json:"file")"));

}  // namespace cli::cmd::lint

namespace cli::model {
// An explicit instantiation with an unqualified name has to stand in the template's own namespace,
// which is why cli::cmd::lint is closed before these lines and reopened after them. A new flags
// struct with its own command belongs in this list too.
template struct ExecutableCommand<cmd::lint::LintOpenapiFlags>;
template struct ExecutableCommand<cmd::lint::lintConfigFlags>;
template struct ExecutableCommand<cmd::lint::lintArazzoFlags>;
}  // namespace cli::model

namespace cli::cmd::lint {
namespace flag = model::flag;
namespace styles = charm::styles;

namespace {

// Markdown source that goes through RenderMarkdown when the group is built. The raw string keeps
// its line breaks, so the blank line between heading and paragraph is part of the text.
constexpr std::string_view kLintLong = R"(# Lint

The `lint` command provides a set of commands for linting OpenAPI docs and more.
)";

constexpr std::string_view kLintOpenapiLong = R"(# Lint
## OpenAPI

Validates an OpenAPI document is valid and conforms to the Vantorel OpenAPI specification.
)";

// Uses the error_code overload of current_path, so a deleted or unreadable directory comes back as
// an error value and not as a filesystem_error exception.
support::Result<std::string> WorkingDir() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return std::unexpected(support::Errorf("failed to get working directory: %s", ec.message()));
  return cwd.string();
}

// The caps of the kept findings; a negative flag value keeps all, as 0 does.
validation::OutputLimits Limits(const LintOpenapiFlags& flags) {
  // Clamps in 64 bits before narrowing to int: -5 gives 0, 1000 stays 1000 and 3000000000 gives
  // 2147483647. A bare cast would turn 4294967296 into 0 and so lift the cap instead of setting a
  // very high one.
  auto cap = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, INT32_MAX)); };
  return {.MaxErrors = cap(flags.MaxValidationErrors), .MaxWarnings = cap(flags.MaxValidationWarnings)};
}

}  // namespace

// The plain handler: also the target of the interactive one when no view can be shown, so a change
// here affects both ways of running the command.
support::Error lintOpenapi(const support::Context& ctx, const LintOpenapiFlags& flags) {
  auto wd = WorkingDir();
  if (!wd) return wd.error();
  // Kept in a named local because the options below carry only its address; it has to stay alive
  // until validation returns.
  const validation::OutputLimits limits = Limits(flags);
  auto [result, err] = validation::ValidateOpenAPI(ctx, {.Source = "",
                                                         .SchemaPath = flags.SchemaPath,
                                                         .Header = flags.Header,
                                                         .Limits = &limits,
                                                         .Token = flags.Token,
                                                         .Ruleset = flags.Ruleset,
                                                         .WorkingDir = *wd,
                                                         .ParseValidOperations = false,
                                                         .SkipReport = false});
  // Tested before the result is touched, so the extras are attempted only after a validation that
  // returned no error.
  if (err) return err;
  // Suggestions and dry-run warnings are additions to a lint that has already succeeded. If
  // producing them fails, the message is logged and the command still returns success.
  if (support::Error diag =
          runAndDisplayDiagnostics(ctx, flags.SchemaPath, result.get(), flags.Suggestions, flags.DryRun)) {
    log::From(ctx).Warnf("Failed to run diagnostics: %s", diag.Message());
  }
  return {};
}

support::Error lintOpenapiInteractive(const support::Context& ctx, const LintOpenapiFlags& flags) {
  // The view reads keys from standard input: without a terminal there the findings are
  // printed as the plain handler prints them, so that none is lost and nothing waits.
  if (flags.NonInteractive || !support::term::IsTerminal(STDIN_FILENO)) return lintOpenapi(ctx, flags);
  auto wd = WorkingDir();
  if (!wd) return wd.error();
  const log::Logger logger = log::From(ctx);
  logger.Info("Linting OpenAPI document...\n");

  // The document is loaded once here, and the same text goes to the validator and to the tabs, so
  // both work on identical content. The header and token are spent on this step, which is why the
  // validation options below leave them out.
  auto contents = core::openapi::GetSchemaContents(ctx, flags.SchemaPath, flags.Header, flags.Token);
  if (!contents) return support::Errorf("failed to get document contents: %w", contents.error());

  const validation::OutputLimits limits = Limits(flags);
  // The text is passed in ready, so IsRemote has to tell the validator whether it was downloaded;
  // SchemaPath alone still holds what the user typed.
  auto result = validation::Validate(ctx,
                                     {.Schema = contents->Contents,
                                      .SchemaPath = flags.SchemaPath,
                                      .Limits = &limits,
                                      .IsRemote = contents->Downloaded,
                                      .Ruleset = flags.Ruleset,
                                      .WorkingDir = *wd,
                                      .ParseValidOperations = false,
                                      .SkipReport = false},
                                     logger);
  if (!result) return result.error();
  // The view takes the text as a string_view, so contents must outlive this call. As in the plain
  // handler, a display failure is downgraded to a warning.
  if (support::Error err = displayAllResultsInTabs(ctx, flags.SchemaPath, contents->Contents, result->get(),
                                                   flags.Suggestions, flags.DryRun)) {
    logger.Warnf("Failed to display results: %s", err.Message());
  }
  return {};
}

// Chooses between two checks: within a workflow project it validates the configuration of its
// targets, otherwise it validates the one directory given by the flag.
support::Error lintConfig(const support::Context& ctx, const lintConfigFlags& flags) {
  const log::Logger logger = log::From(ctx);
  auto project = utils::GetWorkflowAndDir();
  // The only branch that reads flags.Dir. Once a project is found, the value of --dir has no
  // effect.
  if (!project) {
    logger.Info("No workflow.yaml found, running legacy version of this command...");
    return sdkgen::ValidateConfig(ctx, flags.Dir);
  }
  auto configs = validation::GetAndValidateConfigs(ctx);
  if (!configs) return configs.error();
  std::vector<std::string> languages;
  languages.reserve(configs->size());
  // Only the keys are wanted: with targets go and python the line reads "Validated targets: go,
  // python", in the iteration order of configs.
  for (const auto& [language, cfg] : *configs) languages.push_back(language);
  const std::string line = "Validated targets: " + support::text::Join(languages, ", ");
  logger.Print(styles::RenderSuccessMessage("SDK generation configuration is valid ✓", line) + "\n");
  return {};
}

support::Error validateArazzo(const support::Context& ctx, const lintArazzoFlags& flags) {
  return arazzo::Validate(ctx, flags.File);
}

// Only the name and aliases vary between uses; flags, defaults and handlers stay the same. The
// defaults set here differ from those of the struct: a run from the command line is capped at 1000
// errors and 1000 warnings, while a LintOpenapiFlags built directly in code starts at 0, which
// means no limit.
model::ExecutableCommand<LintOpenapiFlags> LintOpenapiCommand(std::string usage, std::vector<std::string> aliases) {
  // Designated initializers must follow the declaration order of the struct's fields, so a new
  // entry goes where its field stands, not at the end.
  return model::ExecutableCommand<LintOpenapiFlags>{
      .Usage = std::move(usage),
      .Short = "Lint an OpenAPI document",
      .Long = RenderMarkdown(kLintOpenapiLong),
      .Aliases = std::move(aliases),
      .Flags =
          {
              flag::StringFlag{.Name = "schema",
                               .Shorthand = "s",
                               .Description = "local filepath or URL for the OpenAPI schema",
                               .Required = true,
                               .AutocompleteFileExtensions = model::commands::OpenAPIFileExtensions()},
              flag::StringFlag{.Name = "header",
                               .Shorthand = "H",
                               .Description = "header key to use if authentication is required for downloading "
                                              "schema from remote URL"},
              flag::StringFlag{.Name = "token",
                               .Description = "token value to use if authentication is required for downloading "
                                              "schema from remote URL"},
              flag::IntFlag{.Name = "max-validation-errors",
                            .Description = "limit the number of errors to output (default 1000, 0 = no limit)",
                            .DefaultValue = 1000},
              flag::IntFlag{.Name = "max-validation-warnings",
                            .Description = "limit the number of warnings to output (default 1000, 0 = no limit)",
                            .DefaultValue = 1000},
              flag::StringFlag{.Name = "ruleset",
                               .Shorthand = "r",
                               .Description = "ruleset to use for linting",
                               .DefaultValue = "vantorel-recommended"},
              flag::BooleanFlag{.Name = "non-interactive",
                                .Description = "force non-interactive mode even when running in a terminal"},
              flag::BooleanFlag{.Name = "suggestions", .Description = "fetch and display SDK generation suggestions"},
              flag::BooleanFlag{.Name = "dry-run",
                                .Description = "run dry-run SDK generation to surface target-specific warnings"},
          },
      .Run = lintOpenapi,
      .RunInteractive = lintOpenapiInteractive,
  };
}

// Builds the group from its three commands and returns whatever AddCommand reports. The
// registration context is unnamed because nothing here reads it.
support::Error lintInit(support::cli::Command& root, const RegistrationContext&) {
  // Sets no interactive handler, unlike the OpenAPI command; the same goes for the Arazzo command
  // below.
  model::ExecutableCommand<lintConfigFlags> config{
      .Usage = "config",
      .Short = "Lint a Vantorel configuration file",
      .Long = "Validates a Vantorel configuration file for SDK generation.",
      .Flags = {flag::StringFlag{.Name = "dir",
                                 .Shorthand = "d",
                                 .Description = "path to the directory containing the Vantorel configuration file",
                                 .DefaultValue = "."}},
      .Run = lintConfig,
  };
  model::ExecutableCommand<lintArazzoFlags> arazzoCommand{
      .Usage = "arazzo",
      .Short = "Validate an Arazzo document",
      .Long = "Validates an Arazzo document adheres to the Arazzo specification. Supports either yaml or json based "
              "Arazzo documents.",
      .Flags = {flag::StringFlag{.Name = "file",
                                 .Shorthand = "f",
                                 .Description = "path to the Arazzo document",
                                 .DefaultValue = "arazzo.yaml"}},
      .Run = validateArazzo,
  };
  // The command list mixes three instantiations of ExecutableCommand, one per flags struct,
  // matching the explicit instantiations near the top. The OpenAPI entry gets no aliases here;
  // "validate" is an alias of the whole group.
  model::CommandGroup group{
      .Usage = "lint",
      .Short = "Lint/Validate OpenAPI documents and Vantorel configuration files",
      .Long = RenderMarkdown(kLintLong),
      .InteractiveMsg = "What do you want to lint?",
      .Aliases = {"validate"},
      .Commands = {LintOpenapiCommand("openapi", {}), config, arazzoCommand},
  };
  return AddCommand(root, group);
}

}  // namespace cli::cmd::lint
