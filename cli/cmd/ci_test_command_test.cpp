// `vantorel ci test` as the CI action runs it on a pull request, in the miniature runner of the
// harness: the changed files come from the fake GitHub, the session from the fake platform.
#include <gtest/gtest.h>

#include "cli/internal/ci/actions/actions_harness_for_test.h"

namespace ci_test_command_test {

using cli::ci::actions::testing::ActionsHarness;
namespace testfix = cli::ci::git::testfix;
using json = nlohmann::json;

// Sets up a project with two targets, sdk and other, and pull request 7, which changes a file of
// sdk only. A test can then tell a target that was picked from one that was passed over.
class CITestHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so nothing below touches the sandbox, and the test
    // body does not run either.
    if (!h.skip.empty()) GTEST_SKIP() << h.skip;
    testfix::WriteFile(h.sandbox.work / ".vantorel" / "workflow.yaml",
                       "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: api.yaml\ntargets:\n"
                       "  sdk:\n    target: typescript\n    source: api\n    output: sdk\n"
                       "  other:\n    target: typescript\n    source: api\n    output: other\n");
    for (const char* dir : {"sdk", "other"}) {
      testfix::WriteFile(h.sandbox.work / dir / ".vantorel" / "gen.yaml",
                         "configVersion: 2.0.0\ngeneration:\n  sdkClassName: SDK\ntypescript:\n  version: 1.0.0\n"
                         "  packageName: sdk\n");
      // The lock id is built from the folder name, giving lock-sdk and lock-other; the report link
      // is checked against lock-sdk.
      testfix::WriteFile(h.sandbox.work / dir / ".vantorel" / "gen.lock",
                         std::string("lockVersion: 2.0.0\nid: lock-") + dir + "\nmanagement:\n  releaseVersion: 1.0.0\n");
    }
    h.sandbox.Commit(h.sandbox.work, "project");
    h.sandbox.Git(h.sandbox.work, {"push", "-q", "origin", "main"});
    h.sandbox.TakeCalls();
    h.PullRequest(7, "feature", "main", "synchronize");
    // README.md lies in neither target's output folder, so gen.lock is the one change that points
    // to a target.
    h.github.OnList("GET /repos/acme/sdk/pulls/7/files",
                    json::array({{{"filename", "sdk/.vantorel/gen.lock"}, {"status", "modified"}},
                                 {{"filename", "README.md"}, {"status", "modified"}}}));
    // Only comment 1 opens with the report heading, which is what marks it as an earlier report;
    // comment 2 must survive.
    h.github.OnList("GET /repos/acme/sdk/issues/7/comments",
                    json::array({{{"id", 1}, {"body", "## **SDK Tests Report**\nfrom an earlier run"}},
                                 {{"id", 2}, {"body", "a review remark"}}}));
    h.github.OnJSON("DELETE /repos/acme/sdk/issues/comments/1", json::object(), 204);
    h.github.OnJSON("POST /repos/acme/sdk/issues/7/comments", json{{"id", 3}}, 201);
  }

  ActionsHarness h;
};

TEST_F(CITestHarness, PullRequestTouchingOneGenLockTestsThatTargetAndReplacesTheComment) {
  auto run = h.Run("test", {{"VANTOREL_API_KEY", "key"}});
  // Only the changed target ran.
  const std::string all = run.Stdout + run.Stderr;
  EXPECT_NE(all.find("Running target sdk (typescript) testing"), std::string::npos) << all;
  EXPECT_EQ(all.find("Running target other"), std::string::npos) << all;
  // The earlier test comment is replaced, the other one stays.
  EXPECT_EQ(h.github.Matching("DELETE", "/repos/acme/sdk/issues/comments/1").size(), 1u);
  EXPECT_TRUE(h.github.Matching("DELETE", "/repos/acme/sdk/issues/comments/2").empty());
  auto posted = h.github.Matching("POST", "/repos/acme/sdk/issues/7/comments");
  ASSERT_EQ(posted.size(), 1u) << run.Stdout << run.Stderr;
  const std::string body = json::parse(posted[0].Body).value("body", "");
  EXPECT_TRUE(body.starts_with("## **SDK Tests Report**\n\n| Target | Status | Report |\n")) << body;
  // The SDK's own tests may pass or fail here. Either result is accepted, as long as the icon in
  // the table agrees with the exit code.
  const std::string status = run.ExitCode == 0 ? "✅" : "❌";
  EXPECT_NE(body.find("| sdk | <p align='center'>" + status + "</p> | [view report]("), std::string::npos) << body;
  // The link names the session's organisation and workspace, the lock id and this run's
  // execution id (the one the CLI's event recording gives every run).
  const std::string link = "/org/acme/payments/targets/lock-sdk/tests/";
  const std::size_t at = body.find(link);
  ASSERT_NE(at, std::string::npos) << body;
  // Skips the 36 characters of the execution id and expects the end of the Markdown link and its
  // table cell, so an id of another length fails here.
  EXPECT_EQ(body.substr(at + link.size() + 36, 3), ") |") << body;
  // Searches the whole body, so the unchanged target may appear neither as a row nor inside a
  // link.
  EXPECT_EQ(body.find("other"), std::string::npos) << body;
  if (run.ExitCode != 0) {
    EXPECT_NE(run.Stderr.find("test failures occurred: "), std::string::npos) << run.Stderr;
  }
  h.ExpectNoSecret(run);
}

TEST_F(CITestHarness, WithoutAKeyNoLinkIsFormedAndNoCommentPosted) {
  // The key is set to empty rather than left out, and the step must report it as not set.
  auto run = h.Run("test", {{"VANTOREL_API_KEY", ""}});
  EXPECT_NE(run.Stdout.find("VANTOREL_API_KEY is not set: no test report links can be formed\n"), std::string::npos)
      << run.Stdout;
  EXPECT_NE(run.Stdout.find("No test report URL could be formed for target sdk\n"), std::string::npos) << run.Stdout;
  // SetUp has an answer ready for this POST, so an empty list means the step never sent one, not
  // that the fake refused it.
  EXPECT_TRUE(h.github.Matching("POST", "/repos/acme/sdk/issues/7/comments").empty());
  h.ExpectNoSecret(run);
}

}  // namespace ci_test_command_test
