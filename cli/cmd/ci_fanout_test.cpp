// `vantorel ci fanout-finalize` and `ci create-or-update-pr` as the CI action runs them, in the
// miniature runner of the harness: worker branches on a local origin, the fake GitHub.
#include <gtest/gtest.h>

#include "cli/internal/ci/actions/actions_harness_for_test.h"
#include "cli/internal/ci/actions/fanout_fixture_for_test.h"

namespace ci_fanout_test {

using cli::ci::actions::testing::ActionsHarness;
namespace testfix = cli::ci::git::testfix;
namespace workers = cli::ci::actions::testing;
using json = nlohmann::json;

// Each test gets a fresh harness with its own sandbox and fake GitHub, so branches and recorded
// requests do not carry over from one test to the next.
class CIFanoutHarness : public ::testing::Test {
 protected:
  // The GitHub answers and the worker branches have to be in place before a test calls `h.Run`,
  // because the step pushes and opens the pull request within that one call.
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and GoogleTest then leaves out the test body, so no test runs
    // on a half-prepared fixture.
    if (!h.skip.empty()) GTEST_SKIP() << h.skip;
    // Echoes the label that was asked for, so any label creation succeeds.
    h.github.On("POST /repos/acme/sdk/labels", [](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      res.Status = 201;
      res.Body = req.Body;
    });
    // The answer carries number 21 and the head branch from the request. That number leads the
    // step to the path /issues/21/labels, which is why the next route is registered for 21.
    h.github.On("POST /repos/acme/sdk/pulls", [](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      res.Status = 201;
      res.Body = testfix::PR(21, json::parse(req.Body).value("head", "")).dump();
    });
    h.github.OnJSON("POST /repos/acme/sdk/issues/21/labels", json::array());
    workers::PushWorkers(h.sandbox, workers::ThreeWorkers());
    // Taken after the workers are pushed, so any later difference of main on the origin comes from
    // the run under test.
    mainBefore = Origin("main");
  }
  // Resolves on the origin, so it sees only what was pushed. Any revision expression works:
  // "sdk-update^" gives the parent commit, "sdk-update^{tree}" the tree, which is equal for equal
  // content even when the commits differ.
  std::string Origin(const std::string& rev) { return h.sandbox.Trimmed(h.sandbox.origin, {"rev-parse", rev}); }

  ActionsHarness h;
  std::string mainBefore;
};

// Checks the whole release path in one run: the origin's branches and history, then the requests
// the fake GitHub recorded. The worker list is separated by newlines here and by commas in the
// next test, which covers both separators.
TEST_F(CIFanoutHarness, ReleaseModeSquashesForcePushesOpensThePullRequestAndDeletesTheWorkers) {
  // An earlier run left the pull-request branch behind with other content: it is overwritten.
  h.sandbox.Git(h.sandbox.origin, {"branch", "sdk-update", "main"});
  // The required worker list comes as a flag; the other inputs as the action's variables.
  auto run = h.Run("fanout-finalize", {{"INPUT_TARGET_BRANCH", "sdk-update"}, {"INPUT_COMMENT_TEST_RESULTS", "true"}},
                   {"--worker-branches", "vantorel-fanout-ts\nvantorel-fanout-go\nvantorel-fanout-py", "--unknown-flag",
                    "x"});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  // The workers are gone; base and pull-request branch stay.
  EXPECT_EQ(h.OriginBranches(), (std::vector<std::string>{"main", "sdk-update"}));
  EXPECT_EQ(Origin("main"), mainBefore);
  // The parent of the pull-request branch is the old main, so exactly one commit lies on top of
  // the base: the three worker commits were squashed, and the branch's earlier content is gone.
  EXPECT_EQ(Origin("sdk-update^"), mainBefore);
  EXPECT_EQ(h.sandbox.Git(h.sandbox.origin, {"show", "sdk-update:README.md"}), "hello from ts\n");
  // The full file list shows what was left out as well: the workers' reports under .vantorel are
  // not part of the squashed commit.
  EXPECT_EQ(h.sandbox.Git(h.sandbox.origin, {"ls-tree", "-r", "--name-only", "sdk-update"}),
            "README.md\nsdk/a.txt\nsdk/go/main.go\nsdk/py/sdk.py\nsdk/ts/index.ts\n");
  // The go line comes first although the ts worker was passed first, so the message does not
  // follow the order of the worker list. Of the two newlines at the end, one belongs to the
  // message and one is added by git log.
  EXPECT_EQ(h.sandbox.Git(h.sandbox.origin, {"log", "-1", "--format=%B", "sdk-update"}),
            "chore(go): regenerated\nfeat(ts): release 1.1.0\n\n");
  // The local base branch holds the same squashed change.
  EXPECT_EQ(h.sandbox.Trimmed(h.sandbox.work, {"rev-parse", "main^{tree}"}), Origin("sdk-update^{tree}"));

  auto created = h.github.Matching("POST", "/repos/acme/sdk/pulls");
  // Has to be an ASSERT, since the next line indexes the first request.
  ASSERT_EQ(created.size(), 1u);
  auto pr = json::parse(created[0].Body);
  EXPECT_EQ(pr["head"], "sdk-update");
  EXPECT_EQ(pr["base"], "main");
  EXPECT_EQ(pr["title"], "chore: 🐝 Update SDK - SDK generation 1.1.0");
  const std::string body = pr["body"];
  EXPECT_LT(body.find("## go unchanged"), body.find("## ts <b>1.1.0</b> & more")) << body;
  EXPECT_NE(body.find("https://github.example/acme/sdk/actions/runs/4242"), std::string::npos) << body;
  auto labels = h.github.Matching("POST", "/repos/acme/sdk/issues/21/labels");
  ASSERT_EQ(labels.size(), 1u);
  // The outer parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(json::parse(labels[0].Body), (json{{"labels", {"minor"}}}));
  // A push has no pull-request number: the test reports are not commented.
  EXPECT_NE(run.Stdout.find("INFO:  no PR number available, skipping test result comment"), std::string::npos)
      << run.Stdout;
  EXPECT_TRUE(h.github.Matching("POST", "/repos/acme/sdk/issues/21/comments").empty());
  EXPECT_GT(h.ExpectNoSecret(run), 0u);
}

// Switches the release off through the variable and the worker cleanup through the flag, so both
// ways of setting a boolean to false are exercised.
TEST_F(CIFanoutHarness, NonReleaseModeKeepsTheReplayedCommitsLocal) {
  auto run = h.Run("fanout-finalize", {{"INPUT_BASE_BRANCH", "main"}, {"INPUT_CREATE_RELEASE", "false"}},
                   {"--worker-branches=vantorel-fanout-ts,vantorel-fanout-go,vantorel-fanout-py", "--cleanup-workers=false"});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  EXPECT_EQ(Origin("main"), mainBefore);
  EXPECT_EQ(h.OriginBranches(),
            (std::vector<std::string>{"main", "vantorel-fanout-go", "vantorel-fanout-py", "vantorel-fanout-ts"}));
  // Counts the commits the local main has and the origin's main lacks. Three workers give 3, one
  // replayed commit each; squashing would have left 1.
  EXPECT_EQ(h.sandbox.Trimmed(h.sandbox.work, {"rev-list", "--count", "origin/main..main"}), "3");
  EXPECT_EQ(testfix::ReadAll(h.sandbox.work / "README.md"), "hello from ts\n");
  // Nothing was removed or committed beyond the replay.
  EXPECT_TRUE(std::filesystem::exists(h.sandbox.work / ".vantorel" / "reports" / "ts.json"));
  EXPECT_TRUE(h.github.Matching("POST", "/repos/acme/sdk/pulls").empty());
  h.ExpectNoSecret(run);
}

// Uses plain TEST because it needs worker branches of its own and no pull-request routes: both
// runs have to fail before GitHub is asked for a pull request.
TEST(CIFanoutHarnessEdges, NoReportsOrNothingStagedStopBeforeAnythingIsPushed) {
  ActionsHarness h;
  if (!h.skip.empty()) GTEST_SKIP() << h.skip;
  // The first worker has a file in the reports directory, but it is a README and not a JSON
  // report, so it does not count as one. The second has nothing but a report, and since reports
  // stay out of the squashed commit, nothing remains to be staged.
  workers::PushWorkers(h.sandbox, {{"w-code", {{"sdk/one.txt", "1\n"}, {".vantorel/reports/README.md", "none\n"}}},
                                   {"w-reports", {{".vantorel/reports/ts.json",
                                                   workers::GenerationReport("ts", "none", "", "p", "")}}}});
  const struct {
    std::string workers, error;
  } cases[] = {
      {"w-code", "no reports found in .vantorel/reports"},
      {"w-reports", "no staged changes found after fanout finalization"},
  };
  // Both cases run in the same sandbox, one after the other. The branch list is compared after
  // each, showing that a failed run neither pushes sdk-update nor deletes the workers, although
  // cleanup-workers is on by default.
  for (const auto& c : cases) {
    auto run = h.Run("fanout-finalize", {{"INPUT_TARGET_BRANCH", "sdk-update"}}, {"--worker-branches", c.workers});
    EXPECT_EQ(run.ExitCode, 1) << c.workers;
    EXPECT_NE(run.Stderr.find(c.error), std::string::npos) << c.workers << ": " << run.Stderr;
    EXPECT_EQ(h.OriginBranches(), (std::vector<std::string>{"main", "w-code", "w-reports"})) << c.workers;
    EXPECT_TRUE(h.github.Matching("POST", "/repos/acme/sdk/pulls").empty());
    h.ExpectNoSecret(run);
  }
}

TEST_F(CIFanoutHarness, CreateOrUpdatePRDryRunPrintsTheJSONWithoutAToken) {
  const auto dir = h.sandbox.root / "reports";
  // 70000 characters of changelog push the body past the 65536 bytes expected below, so the
  // shortening is exercised.
  testfix::WriteFile(dir / "ts.json",
                     workers::GenerationReport("ts", "minor", "1.1.0", std::string(70000, 'x'), "feat"));
  auto run = h.Run("create-or-update-pr",
                   {{"INPUT_GITHUB_ACCESS_TOKEN", ""}, {"GITHUB_REPOSITORY", ""}, {"GITHUB_REPOSITORY_OWNER", ""}},
                   {"-i", dir.string(), "--dry-run"});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  // With exceptions switched off, text that is not JSON gives a discarded value, so the next
  // assertion fails with the printed output instead of an exception.
  auto printed = json::parse(run.Stdout, nullptr, false);
  ASSERT_TRUE(printed.is_object()) << run.Stdout;
  EXPECT_EQ(printed.begin().key(), "body");
  EXPECT_EQ(printed["title"], "chore: 🐝 Update SDK - SDK generation 1.1.0");
  const std::string body = printed["body"];
  EXPECT_EQ(body.size(), 65536u);
  // The ending shows that the cut fell inside the long run of x and that the three dots count
  // towards the 65536 bytes.
  EXPECT_TRUE(body.ends_with("xxx...")) << body.substr(body.size() - 20);
  EXPECT_TRUE(h.github.Requests().empty());

  // Without --input the framework refuses before the step runs.
  auto missing = h.Run("create-or-update-pr", {}, {"--dry-run"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Stderr.find("input"), std::string::npos) << missing.Stderr;
}

}  // namespace ci_fanout_test
