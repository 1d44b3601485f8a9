/*
 * Tests the SDK targets a pull request or branch touches and posts the outcome as one comment.
 * `Test` first collects targets, either from a manually dispatched input or by matching changed
 * generation files to the workflow's output folders. It then opens a platform session for the
 * report links, runs each target and gathers failures and links separately. Trouble with the links
 * or the comment is printed and does not fail the step, whereas a failed test does.
 * `writeTestReportComment` replaces earlier reports, which it recognizes by their heading.
 */
#include "cli/internal/ci/actions/test_step.h"

#include <any>
#include <filesystem>
#include <iostream>
#include <vector>

#include "cli/internal/ci/configuration/configuration.h"
#include "cli/internal/ci/telemetry/telemetry.h"
#include "cli/internal/ci/testbridge/testbridge.h"
#include "cli/internal/run/target.h"
#include "config/io.h"
#include "support/format.h"
#include "support/fs/fs.h"

namespace cli::ci::actions {

namespace {

// A target to test, with the lock file ID its report link needs. The ID is empty for a dispatched
// target or when the folder has no lock file; such a target is tested but gets no link.
struct ListedTarget {
  std::string Name;
  std::string GenLockID;
};

void Print(const std::string& text) { std::cout << text << std::flush; }

// The absolute, cleaned form of `path` (relative to the current directory).
support::Result<std::string> Absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return support::fs::Clean(path);
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return std::unexpected(support::Errorf("getwd: %s", ec.message()));
  return support::fs::Clean(support::fs::Join(cwd.string(), path));
}

// Returns null both for a missing key and for a value of another type, because the pointer form of
// `any_cast` does not throw.
const std::string* TextValue(const support::Context& ctx, const telemetry::ContextKey& key) {
  const std::any* value = ctx.Value(key);
  return value ? std::any_cast<std::string>(value) : nullptr;
}

bool Listed(const std::vector<ListedTarget>& list, const std::string& name) {
  for (const ListedTarget& t : list) {
    if (t.Name == name) return true;
  }
  return false;
}

}  // namespace

std::string formatTestReportURL(const support::Context& ctx, const std::string& genLockID, const StepEnv& env) {
  const std::string executionID = env("VANTOREL_EXECUTION_ID");
  const std::string* org = TextValue(ctx, telemetry::OrgSlugKey);
  const std::string* workspace = TextValue(ctx, telemetry::WorkspaceSlugKey);
  // Each part is needed for the path, so one missing part gives an empty string, which `Test`
  // takes as "no link".
  if (executionID.empty() || org == nullptr || workspace == nullptr) return {};
  return ::cli::run::WebApplicationBaseURL() +
         support::Sprintf("/org/%s/%s/targets/%s/tests/%s", *org, *workspace, genLockID, executionID);
}

std::string testReportCommentBody(const std::map<std::string, TestReport>& reports) {
  // The heading must stay in the body: `writeTestReportComment` finds old reports by searching for
  // it.
  std::string body = support::Sprintf("## **%s**\n\n", std::string(kTestReportHeading));
  body += "| Target | Status | Report |\n|--------|--------|--------|\n";
  // The map is ordered, so the rows are sorted by target name and not by the order of the runs.
  for (const auto& [target, report] : reports) {
    body += support::Sprintf("| %s | <p align='center'>%s</p> | [view report](%s) |\n", target,
                             std::string(report.Success ? "✅" : "❌"), report.URL);
  }
  return body;
}

support::Error writeTestReportComment(const git::Git& g, std::optional<std::int64_t> number,
                                      const std::map<std::string, TestReport>& reports) {
  if (!number) return support::New("PR number is nil, cannot post comment");
  std::vector<::cli::github::IssueComment> comments;
  // If listing fails there is nothing to delete, and the new report is still posted.
  if (auto listed = g.ListIssueComments(*number)) comments = std::move(*listed);
  for (const ::cli::github::IssueComment& c : comments) {
    if (c.Body.find(kTestReportHeading) == std::string::npos) continue;
    // A comment that cannot be deleted is reported and passed over, so it does not hold back the
    // new one.
    if (support::Error err = g.DeleteIssueComment(c.ID)) {
      Print(support::Sprintf("Failed to delete existing test report comment: %s\n", err.Message()));
    }
  }
  return g.WriteIssueComment(*number, testReportCommentBody(reports));
}

support::Error Test(const support::Context& ctx, const StepEnv& env, const TestOptions& options) {
  auto g = initAction(env);
  if (!g) return g.error();
  auto workflow = configuration::GetWorkflowAndValidateLanguages(false, env.Get);
  if (!workflow) return workflow.error();

  std::vector<ListedTarget> targets;
  std::optional<std::int64_t> number;
  const std::string input = env("INPUT_TARGET");
  // A named target counts only for a manual dispatch; on other events the changed files decide
  // even if the input is set.
  if (!input.empty() && env("GITHUB_EVENT_NAME") == "workflow_dispatch") {
    targets.push_back({input, ""});
  } else {
    std::vector<std::string> files;
    // A failed lookup leaves `files` empty and `number` unset, so the step ends below with the
    // message that tests are skipped.
    if (auto changed = g->GetChangedFilesForPRorBranch(); !changed) {
      Print(support::Sprintf("Failed to get committed files: %s\n", changed.error().Message()));
    } else {
      files = std::move(changed->Paths);
      number = changed->Number;
    }
    const std::string workspace = env("GITHUB_WORKSPACE");
    const std::string workingDir = env("INPUT_WORKING_DIRECTORY");
    for (const std::string& path : files) {
      if (path.find("gen.yaml") == std::string::npos && path.find("gen.lock") == std::string::npos) continue;
      // The directory holding the configuration's .vantorel folder.
      const std::string dir = support::fs::Dir(support::fs::Dir(path));
      // `dir` is two levels up from the file: "sdk/.vantorel/gen.lock" gives "sdk".
      auto loaded = ::config::Load(support::fs::Join(workspace, dir));
      if (!loaded) return support::Errorf("failed to load config: %w", loaded.error());
      const std::string lockID = loaded->LockFile ? loaded->LockFile->ID : std::string();
      auto changedDir = Absolute(dir);
      if (!changedDir) return changedDir.error();
      for (const auto& [name, target] : workflow->Targets) {
        // Both sides are made absolute and cleaned so that different spellings compare equal. With
        // no working directory given, the output "./sdk" and the changed folder "sdk" both become
        // "sdk" under the current directory.
        auto output = Absolute(support::fs::Join(workingDir, target.Output ? *target.Output : std::string()));
        if (!output) return output.error();
        // Several targets may share a folder, and one folder may appear twice, through `gen.yaml`
        // and `gen.lock`; the name check keeps each target to one run.
        if (*output == *changedDir && !Listed(targets, name)) targets.push_back({name, lockID});
      }
    }
  }

  if (targets.empty()) {
    Print("No target was provided ... skipping tests\n");
    return {};
  }

  // The report links name the session's organisation and workspace, which only the CI
  // telemetry's session carries.
  support::Context testCtx = ctx;
  // The key is needed for links only. Without it, or when the session fails to open, `testCtx`
  // remains the caller's context and the tests still run.
  if (const std::string key = env("VANTOREL_API_KEY"); key.empty()) {
    Print("VANTOREL_API_KEY is not set: no test report links can be formed\n");
  } else {
    // A session function in the options replaces the telemetry session, just as `RunTest` below
    // replaces the real test run.
    auto session = options.Session
                       ? options.Session(ctx, key)
                       : [&]() -> support::Result<support::Context> {
                           auto s = telemetry::NewContextWithSDK(ctx, key, {.Env = env.Get});
                           if (!s) return std::unexpected(s.error());
                           return s->Ctx;
                         }();
    if (session) {
      testCtx = *session;
    } else {
      Print(support::Sprintf("Failed to open the platform session: %s: no test report links can be formed\n",
                             session.error().Message()));
    }
  }

  std::map<std::string, TestReport> reports;
  std::vector<support::Error> failures;
  for (const ListedTarget& target : targets) {
    support::Error err = options.RunTest ? options.RunTest(testCtx, target.Name)
                                         : testbridge::RunTest(testCtx, target.Name);
    // Failures are collected instead of returned, so the remaining targets still run and their
    // results reach the report.
    if (err) failures.push_back(err);
    std::string url;
    if (!target.GenLockID.empty()) {
      url = formatTestReportURL(testCtx, target.GenLockID, env);
    } else {
      Print(support::Sprintf("No gen.lock ID found for target %s\n", target.Name));
    }
    if (!url.empty()) {
      // A target enters the report only with a link, so a failed target without one shows up in
      // the returned error but not in the comment.
      reports[target.Name] = TestReport{.Success = !err, .URL = url};
    } else {
      Print(support::Sprintf("No test report URL could be formed for target %s\n", target.Name));
    }
  }

  if (!reports.empty()) {
    // On a branch without a pull request `number` is unset; the call then returns an error, which
    // is printed here and goes no further.
    if (support::Error err = writeTestReportComment(*g, number, reports)) {
      Print(support::Sprintf("Failed to write test report comment: %s\n", err.Message()));
    }
  }
  // All failures are joined into one error, returned after the comment is written so that the
  // report is posted for failed runs too.
  if (!failures.empty()) return support::Errorf("test failures occurred: %w", support::Join(failures));
  return {};
}

}  // namespace cli::ci::actions
