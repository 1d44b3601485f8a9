/*
 * Drives the CI test step end to end against a sandbox repository and a fake GitHub server, with
 * the test runner and the platform session replaced by lambdas. Two plain tests check the report
 * address and the comment body alone. The fixture tests adjust the environment, payload or changed
 * files that SetUp prepared, call Run, and then compare the recorded targets, the printed text and
 * the requests GitHub received. Run builds the step's environment afresh on each call, so changes
 * have to be made before it.
 */
#include "cli/internal/ci/actions/test_step.h"

#include <gtest/gtest.h>

#include <any>
#include <set>
#include <nlohmann/json.hpp>

#include "cli/internal/ci/actions/actions_test_util.h"
#include "cli/internal/ci/git/fixture_for_test.h"
#include "cli/internal/ci/telemetry/telemetry.h"
#include "cli/internal/run/target.h"

namespace cli::ci::actions::test_step_test {

namespace fs = std::filesystem;
using json = nlohmann::json;
using git::testfix::WriteFile;

constexpr const char* kToken = "ghs_TeStStEpToKeN55";

// Both slugs are stored as std::string inside std::any. The stored type matters, since a slug of
// another type gives no report address.
support::Context SessionContext(const support::Context& ctx) {
  support::Context out = support::WithValue(ctx, telemetry::OrgSlugKey, std::any(std::string("acme")));
  return support::WithValue(out, telemetry::WorkspaceSlugKey, std::any(std::string("payments")));
}

// The base comes from the product's own function, so the expectation holds for whichever base is
// in force. The last segment must equal the VANTOREL_EXECUTION_ID the tests set.
std::string ReportURL(const std::string& lockID) {
  return ::cli::run::WebApplicationBaseURL() + "/org/acme/payments/targets/" + lockID + "/tests/exec-1";
}

TEST(CITestReportURL, NeedsTheExecutionIDAndBothSlugsAsText) {
  testing::MapEnv env;
  env.vars["VANTOREL_EXECUTION_ID"] = "exec-1";
  const support::Context session = SessionContext(support::Background());
  EXPECT_EQ(formatTestReportURL(session, "lock-1", env.Step()), ReportURL("lock-1"));
  // From here on each case takes away or spoils one ingredient of the address that was just formed
  // in full, and expects an empty string rather than a partial link.
  EXPECT_EQ(formatTestReportURL(support::Background(), "lock-1", env.Step()), "");
  const support::Context orgOnly =
      support::WithValue(support::Background(), telemetry::OrgSlugKey, std::any(std::string("acme")));
  EXPECT_EQ(formatTestReportURL(orgOnly, "lock-1", env.Step()), "");
  // The newer value hides the "payments" slug of the session, so the key is present but holds an
  // int. That must count as missing and must not throw.
  const support::Context notText = support::WithValue(session, telemetry::WorkspaceSlugKey, std::any(42));
  EXPECT_EQ(formatTestReportURL(notText, "lock-1", env.Step()), "");
  testing::MapEnv noID;
  EXPECT_EQ(formatTestReportURL(session, "lock-1", noID.Step()), "");
}

// Rows come out in the map's key order, so "go" stands before "ts" whatever order the targets were
// tested in.
TEST(CITestReportURL, CommentBodyIsOneTableRowPerTarget) {
  EXPECT_EQ(testReportCommentBody({{"go", {.Success = false, .URL = "https://r/go"}},
                                   {"ts", {.Success = true, .URL = "https://r/ts"}}}),
            "## **SDK Tests Report**\n\n| Target | Status | Report |\n|--------|--------|--------|\n"
            "| go | <p align='center'>❌</p> | [view report](https://r/go) |\n"
            "| ts | <p align='center'>✅</p> | [view report](https://r/ts) |\n");
}

class CITestStep : public ::testing::Test {
 protected:
  // The default scene is pull request 7 on a repository with two targets and a valid key. Tests
  // override single parts of it before calling Run.
  void SetUp() override {
    sb.MakeRepos();
    // The output of py is written "./py" while GitHub lists changed files as "py/...", so the
    // tests that touch py also cover matching these two spellings.
    WriteFile(sb.work / ".vantorel" / "workflow.yaml",
              "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: api.yaml\ntargets:\n"
              "  sdk:\n    target: typescript\n    source: api\n    output: sdk\n"
              "  py:\n    target: python\n    source: api\n    output: ./py\n");
    for (const char* target : {"sdk", "py"}) {
      WriteFile(sb.work / target / ".vantorel" / "gen.yaml", "configVersion: 2.0.0\ngeneration:\n  sdkClassName: SDK\n");
      // The lock ID is derived from the target, "lock-sdk" for sdk, which lets a test tell from a
      // link whose lock file was read.
      WriteFile(sb.work / target / ".vantorel" / "gen.lock",
                std::string("lockVersion: 2.0.0\nid: lock-") + target + "\nmanagement:\n  releaseVersion: 1.0.0\n");
    }
    sb.Commit(sb.work, "setup");
    env.vars = {{"INPUT_GITHUB_ACCESS_TOKEN", kToken},
                {"GITHUB_WORKSPACE", sb.work.string()},
                {"GITHUB_REPOSITORY", "acme/sdk"},
                {"GITHUB_REPOSITORY_OWNER", "acme"},
                {"GITHUB_EVENT_NAME", "pull_request"},
                {"GITHUB_REF", "refs/pull/7/merge"},
                {"GITHUB_HEAD_REF", "feature"},
                {"GITHUB_EVENT_PATH", (sb.root / "event.json").string()},
                {"VANTOREL_API_KEY", "key"},
                {"VANTOREL_EXECUTION_ID", "exec-1"}};
    // The number must agree with the 7 in the fake GitHub paths registered below, or the step's
    // requests would miss them.
    WriteFile(sb.root / "event.json", json{{"action", "opened"}, {"number", 7}}.dump());
    // Comments 1 and 3 hold the marker and comment 2 does not. Number 3 has it in the middle of
    // plain text, so a match on the heading at the start would not be enough.
    gh.OnList("GET /repos/acme/sdk/issues/7/comments",
              json::array({{{"id", 1}, {"body", "## **SDK Tests Report**\nold"}},
                           {{"id", 2}, {"body", "unrelated"}},
                           {{"id", 3}, {"body", "older SDK Tests Report"}}}));
    gh.OnJSON("DELETE /repos/acme/sdk/issues/comments/1", json::object(), 204);
    // This deletion fails on purpose, to show that the new comment is posted all the same.
    gh.OnJSON("DELETE /repos/acme/sdk/issues/comments/3", json::object(), 500);
    gh.OnJSON("POST /repos/acme/sdk/issues/7/comments", json{{"id", 9}}, 201);
  }
  void ChangedFiles(const std::vector<std::string>& paths) {
    json files = json::array();
    for (const std::string& p : paths) files.push_back({{"filename", p}, {"status", "modified"}});
    gh.OnList("GET /repos/acme/sdk/pulls/7/files", files);
  }
  // Runs the step once. The printed text is replaced on each call, while the tested targets and
  // the session count add up until a test clears them.
  support::Error Run() {
    StepEnv s = env.Step();
    s.StartDir = sb.work.string();
    s.Exec = cli::git::Exec{sb.wrapper.string(), sb.ChildEnv()};
    s.GitHubAPIBaseURL = gh.URL();
    TestOptions options;
    // The target is recorded before the failure is decided, so a failing target still appears in
    // the list. The session flag stays true once one run has seen the organisation slug.
    options.RunTest = [this](const support::Context& ctx, const std::string& target) -> support::Error {
      tested.push_back(target);
      sawSession = sawSession || ctx.Value(telemetry::OrgSlugKey) != nullptr;
      if (failing.contains(target)) return support::Errorf("tests of %s failed", target);
      return {};
    };
    // Counts the call even when the key is refused, so a count of zero proves that the step never
    // tried to open a session.
    options.Session = [this](const support::Context& ctx, const std::string& key) -> support::Result<support::Context> {
      ++sessions;
      if (key != "key") return std::unexpected(support::New("invalid key"));
      return SessionContext(ctx);
    };
    ::testing::internal::CaptureStdout();
    support::Error err = actions::Test(support::Background(), s, options);
    printed = ::testing::internal::GetCapturedStdout();
    return err;
  }
  std::vector<std::string> PostedComments() {
    std::vector<std::string> out;
    for (const auto& r : gh.Matching("POST", "/repos/acme/sdk/issues/7/comments")) {
      out.push_back(json::parse(r.Body).value("body", ""));
    }
    return out;
  }

  git::testfix::Sandbox sb;
  git::testfix::FakeGitHub gh;
  testing::MapEnv env;
  std::vector<std::string> tested;
  std::set<std::string> failing;
  bool sawSession = false;
  int sessions = 0;
  std::string printed;
};

// Two configuration files of sdk changed, yet it must be tested once. The README and the generated
// source must not select anything.
TEST_F(CITestStep, PullRequestTestsTheChangedTargetOnceAndReplacesTheComment) {
  ChangedFiles({"README.md", "sdk/.vantorel/gen.lock", "sdk/.vantorel/gen.yaml", "sdk/src/index.ts"});
  support::Error err = Run();
  ASSERT_FALSE(err) << err.Message() << printed;
  EXPECT_EQ(tested, (std::vector<std::string>{"sdk"}));
  EXPECT_TRUE(sawSession);
  EXPECT_EQ(sessions, 1);
  // Both old test comments are deleted (a failed deletion is only printed), the other stays.
  EXPECT_EQ(gh.Matching("DELETE", "/repos/acme/sdk/issues/comments/1").size(), 1u);
  EXPECT_EQ(gh.Matching("DELETE", "/repos/acme/sdk/issues/comments/3").size(), 1u);
  EXPECT_TRUE(gh.Matching("DELETE", "/repos/acme/sdk/issues/comments/2").empty());
  EXPECT_NE(printed.find("Failed to delete existing test report comment: "), std::string::npos) << printed;
  auto posted = PostedComments();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], testReportCommentBody({{"sdk", {.Success = true, .URL = ReportURL("lock-sdk")}}}));
  // The deletions and the post must carry the access token just as the listings do.
  for (const auto& r : gh.Requests()) EXPECT_EQ(r.Auth, std::string("Bearer ") + kToken) << r.Path;
}

TEST_F(CITestStep, FailingTestsDoNotStopTheOthersAndFailTheStepAtTheEnd) {
  // A longer file name that holds "gen.yaml" still counts as a change of that configuration.
  ChangedFiles({"sdk/.vantorel/gen.lock", "py/.vantorel/gen.yaml.orig"});
  failing = {"sdk"};
  support::Error err = Run();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "test failures occurred: tests of sdk failed");
  EXPECT_EQ(tested, (std::vector<std::string>{"sdk", "py"}));
  auto posted = PostedComments();
  ASSERT_EQ(posted.size(), 1u);
  // The tests ran sdk first, but the table lists py first because the reports are keyed in a
  // sorted map.
  EXPECT_EQ(posted[0], testReportCommentBody({{"sdk", {.Success = false, .URL = ReportURL("lock-sdk")}},
                                              {"py", {.Success = true, .URL = ReportURL("lock-py")}}}));
}

// Missing links are not a failure of the step: both runs return no error and post no comment.
TEST_F(CITestStep, WithoutAKeyTheTestsRunButNoLinksOrCommentAreMade) {
  ChangedFiles({"sdk/.vantorel/gen.lock"});
  env.vars.erase("VANTOREL_API_KEY");
  ASSERT_FALSE(Run()) << printed;
  EXPECT_EQ(tested, (std::vector<std::string>{"sdk"}));
  EXPECT_EQ(sessions, 0);
  EXPECT_NE(printed.find("VANTOREL_API_KEY is not set: no test report links can be formed\n"), std::string::npos);
  EXPECT_NE(printed.find("No test report URL could be formed for target sdk\n"), std::string::npos) << printed;
  EXPECT_TRUE(PostedComments().empty());

  // A key the platform refuses is said once as well.
  env.vars["VANTOREL_API_KEY"] = "wrong";
  // This time the session opener is called and refuses the key, and its error text becomes part of
  // the printed line.
  ASSERT_FALSE(Run());
  EXPECT_NE(printed.find("Failed to open the platform session: invalid key: no test report links can be formed\n"),
            std::string::npos) << printed;
  EXPECT_TRUE(PostedComments().empty());
}

// The named target is tested without asking GitHub for changed files. The step reports no lock ID
// here even though SetUp wrote a lock file for py, so no link is formed.
TEST_F(CITestStep, ManualRunTestsTheNamedTargetWithoutComment) {
  env.vars["GITHUB_EVENT_NAME"] = "workflow_dispatch";
  env.vars["INPUT_TARGET"] = "py";
  ASSERT_FALSE(Run()) << printed;
  EXPECT_EQ(tested, (std::vector<std::string>{"py"}));
  EXPECT_NE(printed.find("No gen.lock ID found for target py\nNo test report URL could be formed for target py\n"),
            std::string::npos) << printed;
  EXPECT_TRUE(gh.Requests().empty());

  // On any other event the input is ignored and the changed files decide.
  env.vars["GITHUB_EVENT_NAME"] = "pull_request";
  // INPUT_TARGET still holds "py" from the first half, so an empty result shows that the input was
  // not used.
  ChangedFiles({"README.md"});
  // Without this the py recorded by the first run would fail the check below.
  tested.clear();
  ASSERT_FALSE(Run());
  EXPECT_TRUE(tested.empty());
  EXPECT_NE(printed.find("No target was provided ... skipping tests\n"), std::string::npos) << printed;
}

// With no payload path the pull request's files cannot be listed. The step prints the reason,
// selects no target and still succeeds.
TEST_F(CITestStep, AFailedListingSkipsTheTests) {
  env.vars.erase("GITHUB_EVENT_PATH");
  ASSERT_FALSE(Run());
  EXPECT_TRUE(tested.empty());
  EXPECT_NE(printed.find("Failed to get committed files: no workflow event payload path\n"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("No target was provided ... skipping tests\n"), std::string::npos);
}

TEST_F(CITestStep, PushToMainHasNoPullRequestToComment) {
  // Has to be read before the next commit, because the push payload needs the commits on both
  // sides of the change.
  const std::string before = sb.Trimmed(sb.work, {"rev-parse", "HEAD"});
  WriteFile(sb.work / "py" / ".vantorel" / "gen.lock", "lockVersion: 2.0.0\nid: lock-py\nmanagement:\n  releaseVersion: 1.0.1\n");
  sb.Commit(sb.work, "regenerate");
  const std::string after = sb.Trimmed(sb.work, {"rev-parse", "HEAD"});
  // Replaces the pull request payload of SetUp. It has no number, which is why the comment cannot
  // be posted, and only py differs between the two commits.
  WriteFile(sb.root / "event.json", json{{"before", before}, {"after", after}}.dump());
  env.vars["GITHUB_EVENT_NAME"] = "push";
  env.vars["GITHUB_REF"] = "refs/heads/main";
  ASSERT_FALSE(Run()) << printed;
  EXPECT_EQ(tested, (std::vector<std::string>{"py"}));
  EXPECT_NE(printed.find("Failed to write test report comment: PR number is nil, cannot post comment\n"),
            std::string::npos) << printed;
}

}  // namespace cli::ci::actions::test_step_test
