// What the CLI tells GitHub about its work: the job's step summaries (the Markdown page GitHub
// Actions shows for each job) and the validation comment of a pull request. This is the CLI's
// GitHub presentation package, not the REST client (cli/internal/github).
//
//   github::GenerateLintingSummary(ctx, "petstore", "Document valid", findings, reportURL);
//   github::GenerateChangesSummary(ctx, changesURL, summary);
//   github::GenerateWorkflowSummary(ctx, rootStep);
//   std::string body = github::BuildValidationComment(results);
//
// The three summaries do nothing unless GITHUB_ACTIONS is "true". They append to the file named
// by GITHUB_STEP_SUMMARY, keep each text within `kStepSummaryLimit` bytes, and never fail: file
// failures are logged as warnings through the context's logger, version-report errors are
// ignored, and any exception raised while they run is caught at their boundary (printed as
// "::debug::<description>" on standard output when RUNNER_DEBUG is "true"). The linting and
// changes summaries also add an entry to the run's version reports, from which pull-request
// bodies take their report sections.
//
// Findings are errors of three kinds: validation findings (a `generator::errors::ValidationError`
// in the chain), unsupported findings (an `UnsupportedError` in the chain) and any other error.
//
// Thread-safety: the summaries append to one file; callers run them one at a time.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/changes/changes.h"
#include "cli/internal/ci/environment/environment.h"
#include "support/context.h"
#include "support/errors.h"

namespace re2 {
class RE2;
}

namespace cli::ci::github {

using environment::EnvLookup;
using environment::ProcessEnv;

// Addresses written into the texts.
struct Settings {
  std::string SupportEmail = "support@vantorel.dev";
};
const Settings& DefaultSettings();

// The most a step summary may hold (GitHub's limit on one step's summary).
inline constexpr std::size_t kStepSummaryLimit = 524288;

// One validated document of the CI action's validation step.
struct SpecValidationResult {
  std::string SpecPath{};
  std::vector<support::Error> Errors{};
  std::vector<support::Error> Warnings{};
  std::vector<support::Error> Hints{};
  std::vector<std::string> InvalidOperations{};  // operations a generated SDK would leave out
};

// Anything that can draw itself as a Mermaid diagram: the workflow runner's step tree.
class WorkflowSummary {
 public:
  virtual ~WorkflowSummary() = default;
  virtual support::Result<std::string> ToMermaidDiagram() const = 0;
};

// The linting summary of one validated document; the details block "linting_report" goes to
// the version reports.
void GenerateLintingSummary(const support::Context& ctx, std::string_view titlePrefix, std::string_view statusLine,
                            std::vector<support::Error> findings, std::string_view reportLink,
                            const EnvLookup& env = ProcessEnv);

// The API changes summary; the text also goes to the file named by
// VANTOREL_OPENAPI_CHANGE_SUMMARY, and the details block "openapi_change_summary" to the
// version reports.
void GenerateChangesSummary(const support::Context& ctx, std::string_view reportLink,
                            const changes::Summary& summary, const EnvLookup& env = ProcessEnv);

// The diagram of the generation steps, or a failure notice with a support link.
void GenerateWorkflowSummary(const support::Context& ctx, const WorkflowSummary& summary,
                             const EnvLookup& env = ProcessEnv, const Settings& settings = DefaultSettings());

// The same for any type that offers `ToMermaidDiagram` (the runner's step tree), without its
// deriving from `WorkflowSummary`.
template <class T>
  requires(!std::derived_from<T, WorkflowSummary>) && requires(const T& t) {
    { t.ToMermaidDiagram() } -> std::convertible_to<support::Result<std::string>>;
  }
void GenerateWorkflowSummary(const support::Context& ctx, const T& steps, const EnvLookup& env = ProcessEnv,
                             const Settings& settings = DefaultSettings()) {
  struct Adapter final : WorkflowSummary {
    const T& steps;
    explicit Adapter(const T& s) : steps(s) {}
    support::Result<std::string> ToMermaidDiagram() const override { return steps.ToMermaidDiagram(); }
  };
  GenerateWorkflowSummary(ctx, static_cast<const WorkflowSummary&>(Adapter(steps)), env, settings);
}

// What marks the validation step's comments, so that each run replaces the earlier ones.
inline constexpr std::string_view kValidationCommentMarker = "<!-- vantorel-validation-comment -->";

// The pull-request comment of the validation step. It begins with the marker line, by which the
// step finds and replaces its earlier comments. "|" and line breaks inside table cells are escaped ("\|", "<br>"), so a finding's
// text cannot break its row.
std::string BuildValidationComment(const std::vector<SpecValidationResult>& results);

// Stable order: validation findings (by severity error, warn, hint, then line, then column),
// then unsupported findings (by line, column), then every other error as it stood. Findings
// without a position come first in their group.
void SortErrors(std::vector<support::Error>& findings);

// "1 error", "0 errors", "3 hints".
std::string pluralize(int count, std::string_view word);

// Appends `markdown` and a line break to the step summary (GITHUB_STEP_SUMMARY).
support::Error AppendStepSummary(std::string_view markdown, const EnvLookup& env = ProcessEnv);

// "<!-- execution_id: <id> -->" in a pull request's body; group 1 is the identifier.
const re2::RE2& ExecutionIDPattern();
// Terminal escape sequences (colours, cursor moves, titles), which the changes summary removes.
const re2::RE2& TerminalEscapePattern();

}  // namespace cli::ci::github
