// The bridge from a CI step to the workflow runner: the CI inputs become runner options and the
// variables the generator reads (VANTOREL_FORCE_GENERATION, VANTOREL_BUMP_OVERRIDE), the change
// summary comes back through a private temporary file (VANTOREL_OPENAPI_CHANGE_SUMMARY), and the
// report links are picked out of the runner's source results.
//
//   auto out = runbridge::Run(ctx, false, urls, repoURL, subdirs, "minor", env);
//   if (out.Err) ...;   // out.Results is still set when the workflow itself failed
//
// The variables are set through the step's setter (the process environment by default) and
// stay set for the rest of the process; the summary file (0600) stays too.
//
// Thread-safety: one step task.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/internal/ci/actions/actions.h"
#include "cli/internal/run/workflow.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::ci::runbridge {

// What one workflow run yields.
struct RunResults {
  std::string LintingReportURL;
  std::string ChangesReportURL;
  std::string OpenAPIChangeSummary;
  std::map<std::string, ::cli::run::TargetTestResult> TestResults;
};

struct Outcome {
  std::optional<RunResults> Results;  // absent when the summary file or the runner could not be set up
  support::Error Err;
};

// The host name of the platform's web application that report links must name (a setting):
// the host of the production web address.
std::string WebAppHost();

Outcome Run(const support::Context& ctx, bool sourceOnly, const std::map<std::string, std::string>& installationURLs,
            const std::string& repoURL, const std::map<std::string, std::string>& repoSubdirs,
            const std::optional<std::string>& bump, const actions::StepEnv& env = {});

// The runner options, in order: WithSource("all") without targets; else WithTarget (INPUT_TARGET
// or "all"), WithInstallationURLs, WithRepoSubDirs; then WithRepo, WithRegistryTags,
// WithSetVersion, WithSkipTesting, WithShouldCompile(false), WithSkipVersioning as the inputs say.
std::vector<::cli::run::Opt> buildWorkflowOpts(bool sourceOnly, const std::map<std::string, std::string>& installationURLs,
                                               const std::string& repoURL,
                                               const std::map<std::string, std::string>& repoSubdirs,
                                               const actions::StepEnv& env = {});

struct ReportURLs {
  std::string Linting;
  std::string Changes;
};
ReportURLs extractReportURLs(const ::cli::run::Workflow& workflow, const std::string& webAppHost = WebAppHost());

}  // namespace cli::ci::runbridge
