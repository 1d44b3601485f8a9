/*
 * Shows lint findings, improvement suggestions and dry-run warnings, either as log output or as
 * tabs in an interactive view. `runAndDisplayDiagnostics` gathers suggestions and warnings into an
 * `sdkDiagnostics` and prints them, while `displayAllResultsInTabs` starts from the lint findings
 * and adds a tab for each further result. Both leave out suggestions and dry runs when the lint
 * found errors, and treat a null result as one without errors. A failed diagnosis ends either call
 * with its error, whereas a failed dry run only drops its own target.
 */
#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/cmd/lint/lint.h"
#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/utils/workflow.h"
#include "core/openapi/openapi.h"
#include "support/text/strings.h"

namespace cli::cmd::lint {
namespace styles = charm::styles;
using interactivity::InspectableContent;
using interactivity::Tab;

namespace {

// Outside texts are shown as they stand: the logger reads inline markers in what it prints.
std::string Plain(std::string_view text) { return styles::EscapeMarkdown(text); }

// Joins the parts into one muted line: `paths`, `/pets`, `get` becomes `paths > /pets > get`. The
// parts aren't escaped here, so a caller that prints through the logger does it first.
std::string DimmedPath(const std::vector<std::string>& path) {
  return styles::MutedStyle.Render(support::text::Join(path, " > "));
}

// Counts warnings, not targets: two for one target and three for another give 5.
std::size_t CountWarnings(const std::map<std::string, std::vector<support::Error>>& byTarget) {
  std::size_t n = 0;
  for (const auto& [target, warnings] : byTarget) n += warnings.size();
  return n;
}

support::Result<core::suggestions::Diagnosis> DiagnoseDocument(const support::Context& ctx,
                                                               const std::string& schemaPath) {
  auto diagnosis = core::suggestions::DiagnoseDocument(ctx, schemaPath);
  if (!diagnosis) return std::unexpected(support::Errorf("failed to run diagnostics: %w", diagnosis.error()));
  return diagnosis;
}

// The workflow's targets with the project directory; none outside a project.
struct ProjectTargets {
  std::map<std::string, std::string> Languages;  // target name → its `target` value
  std::string ProjectDir;
};
// When the workflow can't be obtained the result is empty rather than an error, so the callers'
// loops over targets simply do nothing.
ProjectTargets FindTargets() {
  auto project = utils::GetWorkflowAndDir();
  if (!project) return {};
  ProjectTargets out{.Languages = {}, .ProjectDir = project->ProjectDir};
  for (const auto& [name, target] : project->Workflow.Targets) out.Languages[name] = target.Target;
  return out;
}

Tab MakeTab(std::string title, std::vector<InspectableContent> content, const support::term::AdaptiveColor& colour,
            bool isDefault) {
  Tab tab;
  tab.Title = std::move(title);
  tab.Content = std::move(content);
  tab.BorderColor = colour;
  tab.TitleColor = colour;
  tab.Default = isDefault;
  return tab;
}

// The returned list is never empty: without findings it holds one item with the `none` text, so
// the tab has something to show.
std::vector<InspectableContent> FindingItems(const std::vector<support::Error>& findings, std::string_view none) {
  std::vector<InspectableContent> items;
  items.reserve(findings.size());
  for (const support::Error& f : findings) items.push_back({.Summary = "• " + f.Message(), .DetailedView = {}});
  if (items.empty()) items.push_back({.Summary = styles::StrongStyle.Render(none), .DetailedView = {}});
  return items;
}

}  // namespace

void printDiagnostics(const log::Logger& logger, const sdkDiagnostics& diagnostics) {
  const std::size_t suggestions = diagnostics.Diagnosis.Count();
  const std::size_t warnings = CountWarnings(diagnostics.DryRunWarnings);
  // The success line appears only when both counts are zero; otherwise each section below is
  // printed only if it has entries.
  if (suggestions == 0 && warnings == 0) {
    logger.Success("No SDK generation warnings found ✓\n");
    return;
  }
  if (suggestions > 0) {
    logger.Warnf("\nSDK Generation Suggestions: %d potential improvements found\n", suggestions);
    for (const auto& [kind, list] : diagnostics.Diagnosis) {
      // Skips a kind without entries, which would otherwise print a heading with a count of 0.
      if (list.empty()) continue;
      logger.PrintfStyled(styles::AccentBoldStyle, "\n%s (%d):", Plain(kind.str()), list.size());
      for (const core::suggestions::Diagnostic& d : list) {
        if (!d.SchemaPath.empty()) {
          std::vector<std::string> path;
          // Each part is escaped before `DimmedPath` joins and styles them, so the escaping
          // touches the outside text and not the styling.
          for (const std::string& part : d.SchemaPath) path.push_back(Plain(part));
          logger.Printf("  • %s - %s", DimmedPath(path), Plain(d.Message));
        } else {
          logger.Printf("  • %s", Plain(d.Message));
        }
      }
    }
  }
  if (warnings > 0) {
    logger.Warnf("\nSDK Generation Warnings (target-specific): %d warnings found\n", warnings);
    // A separate logger for the warnings; the target headings keep going through the one passed
    // in.
    const log::Logger prefixed = logger.WithFormatter(log::PrefixedFormatter);
    for (const auto& [target, list] : diagnostics.DryRunWarnings) {
      if (list.empty()) continue;
      logger.PrintfStyled(styles::AccentBoldStyle, "\n%s:", Plain(target));
      for (const support::Error& w : list) prefixed.Warn("", log::Err(w));
    }
  }
}

support::Error runAndDisplayDiagnostics(const support::Context& ctx, const std::string& schemaPath,
                                        const validation::ValidationResult* result, bool suggestions, bool dryRun) {
  // Returns success without printing anything when the lint found errors or when neither kind of
  // diagnostics was asked for.
  if ((result && !result->Errors.empty()) || (!suggestions && !dryRun)) return {};
  const log::Logger logger = log::From(ctx);
  logger.Info("Running SDK generation diagnostics...\n");

  sdkDiagnostics gathered;
  if (suggestions) {
    auto diagnosis = DiagnoseDocument(ctx, schemaPath);
    // Returns before the dry runs and before any finding is printed, as printing happens once at
    // the end.
    if (!diagnosis) return diagnosis.error();
    gathered.Diagnosis = std::move(*diagnosis);
  }
  if (dryRun) {
    // Messages the lint has already reported, used to keep the dry run from repeating them. The
    // match is on the exact text: if the lint gave A and a target gives A and B, only B is kept.
    // With a null result nothing is filtered.
    std::set<std::string> linted;
    if (result) {
      for (const support::Error& w : result->Warnings) linted.insert(w.Message());
    }
    const ProjectTargets project = FindTargets();
    for (const auto& [name, language] : project.Languages) {
      auto warnings = runDryRunGeneration(ctx, schemaPath, language, project.ProjectDir);
      if (!warnings) continue;  // this target only
      std::vector<support::Error> fresh;
      for (support::Error& w : *warnings) {
        if (!linted.contains(w.Message())) fresh.push_back(std::move(w));
      }
      // A target with nothing new gets no entry, so `printDiagnostics` sees only targets that have
      // something to report.
      if (!fresh.empty()) gathered.DryRunWarnings[name] = std::move(fresh);
    }
  }
  printDiagnostics(logger, gathered);
  return {};
}

// Makes one item per kind, with the count in the summary and the single findings as bullet lines
// in the detailed view.
std::vector<InspectableContent> diagnosisToTabContents(const core::suggestions::Diagnosis& diagnosis) {
  std::vector<InspectableContent> items;
  for (const auto& [kind, list] : diagnosis) {
    if (list.empty()) continue;
    std::string detail;
    for (const core::suggestions::Diagnostic& d : list) {
      if (!d.SchemaPath.empty()) {
        detail += support::Sprintf("• %s - %s\n", DimmedPath(d.SchemaPath), d.Message);
      } else {
        detail += support::Sprintf("• %s\n", d.Message);
      }
    }
    // Trimming removes the line break that the last bullet leaves behind.
    items.push_back({.Summary = support::Sprintf("%s (%d)", kind.str(), list.size()),
                     .DetailedView = std::string(support::text::TrimSpace(detail))});
  }
  if (items.empty()) items.push_back({.Summary = styles::StrongStyle.Render("No suggestions found!"), .DetailedView = {}});
  return items;
}

std::vector<InspectableContent> errorsToTabContents(std::string_view /*schema*/,
                                                    const std::vector<support::Error>& findings) {
  // Each finding's text carries its place in the document; the items have no detailed view.
  return FindingItems(findings, "No issues found!");
}

std::vector<InspectableContent> warningsToTabContents(const std::vector<support::Error>& warnings) {
  return FindingItems(warnings, "No warnings found!");
}

std::vector<Tab> lintResultTabs(std::string_view schema, const validation::ValidationResult* result) {
  // Gives the three references below something to bind to when there is no result, so the lists
  // are neither copied nor checked for null later.
  static const std::vector<support::Error> kNone;
  const std::vector<support::Error>& errors = result ? result->Errors : kNone;
  const std::vector<support::Error>& warnings = result ? result->Warnings : kNone;
  const std::vector<support::Error>& hints = result ? result->Infos : kNone;
  std::vector<Tab> tabs;
  // At most one tab is the default: the first non-empty one in the order errors, warnings, hints.
  // With 0 errors, 2 warnings and 5 hints it is Warnings; with no findings at all none is marked.
  tabs.push_back(MakeTab(support::Sprintf("Errors (%d)", errors.size()), errorsToTabContents(schema, errors),
                         styles::Palette.Red, !errors.empty()));
  tabs.push_back(MakeTab(support::Sprintf("Warnings (%d)", warnings.size()), errorsToTabContents(schema, warnings),
                         styles::Palette.Yellow, errors.empty() && !warnings.empty()));
  tabs.push_back(MakeTab(support::Sprintf("Hints (%d)", hints.size()), errorsToTabContents(schema, hints),
                         styles::Palette.Blue, errors.empty() && warnings.empty() && !hints.empty()));
  return tabs;
}

// Without suggestions the title shows a tick instead of a count. The tab is never the default, so
// the choice made among the lint tabs stands.
Tab suggestionsTab(const core::suggestions::Diagnosis& diagnosis) {
  const std::size_t count = diagnosis.Count();
  std::string title = count == 0 ? std::string("Suggestions ✓") : support::Sprintf("Suggestions (%d)", count);
  return MakeTab(std::move(title), diagnosisToTabContents(diagnosis), styles::Palette.Blue, false);
}

// With three warnings for `typescript` the title reads `Generation Warnings (typescript) - 3` in
// yellow; with none the number is dropped and the colour is green.
Tab generationWarningsTab(const std::string& target, const std::vector<support::Error>& warnings) {
  std::string title = warnings.empty() ? support::Sprintf("Generation Warnings (%s)", target)
                                       : support::Sprintf("Generation Warnings (%s) - %d", target, warnings.size());
  return MakeTab(std::move(title), warningsToTabContents(warnings),
                 warnings.empty() ? styles::Palette.Green : styles::Palette.Yellow, false);
}

support::Error displayAllResultsInTabs(const support::Context& ctx, const std::string& schemaPath,
                                       std::string_view schema, const validation::ValidationResult* result,
                                       bool suggestions, bool dryRun) {
  std::vector<Tab> tabs = lintResultTabs(schema, result);
  const bool hasErrors = result && !result->Errors.empty();
  // With lint errors the view consists of the three lint tabs alone.
  if (!hasErrors) {
    if (suggestions || dryRun) log::From(ctx).Info("Running SDK generation diagnostics...\n");
    if (suggestions) {
      auto diagnosis = DiagnoseDocument(ctx, schemaPath);
      if (!diagnosis) return diagnosis.error();
      tabs.push_back(suggestionsTab(*diagnosis));
    }
    if (dryRun) {
      // The map keeps the target names in ascending byte order.
      const ProjectTargets project = FindTargets();
      for (const auto& [name, language] : project.Languages) {
        auto warnings = runDryRunGeneration(ctx, schemaPath, language, project.ProjectDir);
        // The warnings are shown unfiltered here, including any that the lint also reported, and a
        // target without warnings still gets its tab.
        if (warnings) tabs.push_back(generationWarningsTab(name, *warnings));
      }
    }
  }
  // The tabs are complete before they move into the model, so the diagnosis and each dry run have
  // finished by the time the view starts.
  interactivity::tabsModel model(std::move(tabs));
  auto ran = charm::RunModel(model);
  if (!ran) return ran.error();
  return {};
}

}  // namespace cli::cmd::lint
