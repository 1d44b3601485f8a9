/*
 * Turns the inputs of a CI step into one workflow run and gathers what the run leaves behind. Run
 * first sets the variables and creates the summary file, then builds the options and the runner,
 * and reads the report links and the summary once the run is over. The summary path travels
 * through a variable, so that has to be set before the runner starts. Failures up to the creation
 * of the runner return no results, while a failed run returns its error together with its results.
 */
#include "cli/internal/ci/runbridge/runbridge.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/internal/ci/registry/registry.h"
#include "cli/internal/reports/reports.h"
#include "cli/internal/run/source.h"
#include "cli/internal/validation/validation.h"
#include "core/auth/session.h"

namespace cli::ci::runbridge {

namespace run = ::cli::run;

namespace {

bool Contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// A file that cannot be opened and a failed read both give an empty string, the same as an empty
// summary, so the caller cannot tell them apart.
std::string ReadSummary(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  std::stringstream ss;
  ss << f.rdbuf();
  return f.bad() ? std::string() : ss.str();
}

}  // namespace

std::string WebAppHost() {
  const std::string web = core::auth::GetServerURLs().Production;
  std::string_view rest = web;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/:?#"));
  return std::string(rest);
}

std::vector<run::Opt> buildWorkflowOpts(bool sourceOnly, const std::map<std::string, std::string>& installationURLs,
                                        const std::string& repoURL, const std::map<std::string, std::string>& repoSubdirs,
                                        const actions::StepEnv& env) {
  std::vector<run::Opt> opts;
  // A source-only run drops the target, the installation URLs and the subdirectories, even if the
  // caller passes them.
  if (sourceOnly) {
    opts.push_back(run::WithSource("all"));
  } else {
    std::string target = env("INPUT_TARGET");
    opts.push_back(run::WithTarget(target.empty() ? "all" : target));
    opts.push_back(run::WithInstallationURLs(installationURLs));
    opts.push_back(run::WithRepoSubDirs(repoSubdirs));
  }
  if (!repoURL.empty()) opts.push_back(run::WithRepo(repoURL));
  if (std::vector<std::string> tags = registry::ProcessRegistryTags(env.Get); !tags.empty()) {
    opts.push_back(run::WithRegistryTags(std::move(tags)));
  }
  if (std::string v = env("INPUT_SET_VERSION"); !v.empty()) opts.push_back(run::WithSetVersion(v));
  const std::string mode = environment::GetMode(env.Get);
  // Pull request mode skips testing by itself only when targets are generated; a source-only run
  // needs the input to be exactly "true".
  if (env("INPUT_SKIP_TESTING") == "true" || (mode == environment::ModePR && !sourceOnly)) {
    opts.push_back(run::WithSkipTesting(true));
  }
  if (env("INPUT_SKIP_COMPILE") == "true") opts.push_back(run::WithShouldCompile(false));
  if (env("INPUT_SKIP_VERSIONING") == "true") opts.push_back(run::WithSkipVersioning(true));
  return opts;
}

ReportURLs extractReportURLs(const run::Workflow& workflow, const std::string& webAppHost) {
  ReportURLs urls;
  // The first match wins for each kind, so the two links may come from different sources.
  for (const auto& [name, result] : workflow.SourceResults) {
    if (!result) continue;
    if (urls.Linting.empty() && result->LintResult && result->LintResult->Report) {
      const std::string& url = result->LintResult->Report->URL;
      if (Contains(url, webAppHost) && Contains(url, "linting-report")) urls.Linting = url;
    }
    if (urls.Changes.empty() && result->ChangeReport) {
      const std::string& url = result->ChangeReport->URL;
      if (Contains(url, webAppHost) && Contains(url, "changes-report")) urls.Changes = url;
    }
  }
  return urls;
}

Outcome Run(const support::Context& ctx, bool sourceOnly, const std::map<std::string, std::string>& installationURLs,
            const std::string& repoURL, const std::map<std::string, std::string>& repoSubdirs,
            const std::optional<std::string>& bump, const actions::StepEnv& env) {
  const actions::EnvSetter set = env.Set ? env.Set : actions::EnvSetter(actions::SetProcessEnv);
  if (env("INPUT_FORCE") == "true") {
    std::cout << "\nforce input enabled - setting VANTOREL_FORCE_GENERATION=true\n" << std::flush;
    (void)set("VANTOREL_FORCE_GENERATION", "true");
  }
  // Without a bump the variable is left as it was, not cleared.
  if (bump) (void)set("VANTOREL_BUMP_OVERRIDE", *bump);

  // The summary file is made private (mkstemp: 0600, a name nobody could have prepared).
  std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-change-summary-XXXXXX").string();
  // mkstemp writes the final name over the X characters in place, so pattern must be mutable and
  // is copied only after the call.
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    return {std::nullopt,
            support::Errorf("error creating change summary file: %w", support::New(std::strerror(errno)))};
  }
  const std::string summaryPath = pattern;
  (void)set("VANTOREL_OPENAPI_CHANGE_SUMMARY", summaryPath);
  // Only the path is needed from here on, since ReadSummary opens the file anew.
  if (::close(fd) != 0) {
    return {std::nullopt, support::Errorf("error closing change summary file: %w", support::New(std::strerror(errno)))};
  }

  std::vector<run::Opt> opts = buildWorkflowOpts(sourceOnly, installationURLs, repoURL, repoSubdirs, env);
  auto workflow = run::NewWorkflow(ctx, opts);
  if (!workflow) return {std::nullopt, support::Errorf("error creating workflow: %w", workflow.error())};
  // The error is kept rather than returned at once, so the links, the summary and the test results
  // of a failed run still reach the caller.
  support::Error runErr = (*workflow)->Run(ctx);

  ReportURLs urls = extractReportURLs(**workflow);
  RunResults results{.LintingReportURL = urls.Linting,
                     .ChangesReportURL = urls.Changes,
                     .OpenAPIChangeSummary = ReadSummary(summaryPath),
                     .TestResults = (*workflow)->TestResults};
  if (runErr) return {std::move(results), support::Errorf("error running workflow: %w", runErr)};
  return {std::move(results), support::Error()};
}

}  // namespace cli::ci::runbridge
