// The CI test step: works out which targets a pull request (or push) touched through their
// gen.yaml or gen.lock, runs their SDK tests one after another, and replaces the pull
// request's "SDK Tests Report" comment with a table of results that link to the test reports
// in the platform's web application.
//
//   if (auto err = actions::Test(ctx)) return err;   // "test failures occurred: ..."
//
// The report links name the organisation and workspace of the platform session: with
// VANTOREL_API_KEY set the tests run inside the CI telemetry's session, which carries both
// slugs. Without a key (or when the key check fails) the step says once that no report links
// can be formed, and runs the tests all the same.
//
// Thread-safety: one step task.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "cli/internal/ci/actions/actions.h"
#include "cli/internal/ci/git/git.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::ci::actions {

// One target's line of the test comment.
struct TestReport {
  bool Success = false;
  std::string URL{};
};

// The marker of the test comment: every comment holding it is replaced.
inline constexpr std::string_view kTestReportHeading = "SDK Tests Report";

// Seams for tests; each empty one is the product's own.
struct TestOptions {
  // Runs one target's tests (testbridge::RunTest).
  std::function<support::Error(const support::Context& ctx, const std::string& target)> RunTest{};
  // Opens the CI telemetry's session for a key (telemetry::NewContextWithSDK); gives the
  // context carrying the session values.
  std::function<support::Result<support::Context>(const support::Context& ctx, const std::string& apiKey)> Session{};
};

support::Error Test(const support::Context& ctx, const StepEnv& env = {}, const TestOptions& options = {});

// The web address of a target's test report in this run; empty when VANTOREL_EXECUTION_ID or
// one of the session's organisation and workspace slugs is missing.
std::string formatTestReportURL(const support::Context& ctx, const std::string& genLockID, const StepEnv& env = {});

// Deletes every comment of the pull request holding "SDK Tests Report" and posts the table of
// `reports` (in target order). "PR number is nil, cannot post comment" without a number.
support::Error writeTestReportComment(const git::Git& g, std::optional<std::int64_t> number,
                                      const std::map<std::string, TestReport>& reports);

// The comment's Markdown.
std::string testReportCommentBody(const std::map<std::string, TestReport>& reports);

}  // namespace cli::ci::actions
