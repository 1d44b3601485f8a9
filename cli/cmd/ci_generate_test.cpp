// `vantorel ci generate` as the CI action runs it, in the miniature runner of the harness.
#include <gtest/gtest.h>

#include "cli/internal/ci/actions/actions_harness_for_test.h"

namespace ci_generate_test {

using cli::ci::actions::testing::ActionsHarness;
namespace testfix = cli::ci::git::testfix;

// A workflow with one source and no targets, so a run produces out/pets.yaml but no SDK and no
// release. It reads the api.yaml that SetUp places in the work directory.
constexpr const char* kSourceOnly =
    "workflowVersion: 1.0.0\n"
    "sources:\n"
    "  pets:\n    inputs:\n      - location: api.yaml\n    output: out/pets.yaml\n";

// SetUp supplies only the OpenAPI document; each test then calls `Project` with the workflow it
// needs before running the step.
class CIGenerate : public ::testing::Test {
 protected:
  // Skips when the harness cannot run or the shared examples are absent, so a missing prerequisite
  // does not show up as a failure.
  void SetUp() override {
    if (!h.skip.empty()) GTEST_SKIP() << h.skip;
    const auto examples = support::testing::SharedSuite("oas-examples");
    if (examples.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
    testfix::WriteFile(h.sandbox.work / "api.yaml", testfix::ReadAll(examples / "3.0/yaml/petstore-expanded.yaml"));
  }
  // Commits and pushes the workflow, so that the origin's main already holds the project when the
  // step starts. This moves main, so a test that compares heads must call it before storing
  // `Head("main")`.
  void Project(const std::string& workflow) {
    testfix::WriteFile(h.sandbox.work / ".vantorel" / "workflow.yaml", workflow);
    h.sandbox.Commit(h.sandbox.work, "project");
    h.sandbox.Git(h.sandbox.work, {"push", "-q", "origin", "main"});
    h.sandbox.TakeCalls();
  }
  // Resolves on the origin and not in the work directory, so local commits that were not pushed do
  // not show.
  std::string Head(const std::string& ref) { return h.sandbox.Trimmed(h.sandbox.origin, {"rev-parse", ref}); }

  ActionsHarness h;
};

// A missing branch name has to be caught early: the test checks that the origin's branches and
// main are unchanged, that no request reached GitHub and that no output was written.
TEST_F(CIGenerate, MatrixWithoutBranchNameFailsBeforeAnyBranchWork) {
  Project(kSourceOnly);
  const std::string before = Head("main");
  auto run = h.Run("generate", {{"INPUT_MODE", "matrix"}});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Stderr.find("INPUT_BRANCH_NAME is required when INPUT_MODE=matrix"), std::string::npos) << run.Stderr;
  EXPECT_EQ(h.OriginBranches(), (std::vector<std::string>{"main"}));
  EXPECT_EQ(Head("main"), before);
  EXPECT_TRUE(h.github.Requests().empty());
  EXPECT_FALSE(h.Outputs().Entries);
}

// The empty variable gives the flag an empty default, and empty texts are not written back, so the
// workflow sees no token.
TEST_F(CIGenerate, WithoutATokenNothingRuns) {
  Project(kSourceOnly);
  auto run = h.Run("generate", {{"INPUT_GITHUB_ACCESS_TOKEN", ""}});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Stderr.find("github access token is required"), std::string::npos) << run.Stderr;
}

// Generation itself does run in this mode: the file exists in the work directory at the end, while
// the origin and the step outputs stay untouched.
TEST_F(CIGenerate, TestModeRunsButPushesAndWritesNothing) {
  Project(kSourceOnly);
  const std::string before = Head("main");
  auto run = h.Run("generate", {{"INPUT_MODE", "test"}});
  EXPECT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  EXPECT_EQ(h.OriginBranches(), (std::vector<std::string>{"main"}));
  EXPECT_EQ(Head("main"), before);
  EXPECT_EQ(h.Outputs().Entries, 0u);
  EXPECT_TRUE(std::filesystem::exists(h.sandbox.work / "out" / "pets.yaml"));
  EXPECT_NE(run.Stdout.find("::debug:: Result of running the command is: {"), std::string::npos) << run.Stdout;
  h.ExpectNoSecret(run);
}

// Follows a successful direct run to its end: main on the origin has moved, the reported hash is
// its new head, and the temporary branch is gone.
TEST_F(CIGenerate, DirectModeMergesTheSourcesAndRemovesTheBranch) {
  Project(kSourceOnly);
  const std::string before = Head("main");
  auto run = h.Run("generate", {{"INPUT_MODE", "direct"}, {"INPUT_VANTOREL_VERSION", "1.2.3"}, {"RUNNER_DEBUG", ""}});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  auto outputs = h.Outputs();
  EXPECT_FALSE(outputs.Malformed);
  // The pinned version was given as "1.2.3"; the output carries it with a leading "v".
  EXPECT_EQ(outputs.Values["resolved_vantorel_version"], "v1.2.3");
  // `Head` is read after the run, so this compares the output with the commit that main points to
  // now; the next check proves that it is a new one.
  EXPECT_EQ(outputs.Values["commit_hash"], Head("main"));
  EXPECT_NE(Head("main"), before);
  EXPECT_TRUE(outputs.Values["branch_name"].starts_with("vantorel-")) << outputs.Values["branch_name"];
  // The automation branch is gone once the step succeeded in mode direct.
  EXPECT_EQ(h.OriginBranches(), (std::vector<std::string>{"main"}));
  // The generated source went in with the merge; no release without targets.
  EXPECT_EQ(h.sandbox.Git(h.sandbox.origin, {"cat-file", "-t", "main:out/pets.yaml"}), "blob\n");
  EXPECT_TRUE(h.github.Matching("POST", "/repos/acme/sdk/releases").empty());
  EXPECT_GT(h.ExpectNoSecret(run), 0u);
}

}  // namespace ci_generate_test

namespace ci_generate_test {

// missing.yaml is never created, so the source fails, and with it the ts target built from it.
// Outputs are still expected, because later steps of a CI job may read them after a failure.
TEST_F(CIGenerate, AFailingRunStillWritesItsOutputs) {
  Project(
      "workflowVersion: 1.0.0\n"
      "sources:\n  pets:\n    inputs:\n      - location: missing.yaml\n"
      "targets:\n  ts:\n    target: typescript\n    source: pets\n    output: sdk\n");
  auto run = h.Run("generate", {{"INPUT_MODE", "direct"}, {"RUNNER_DEBUG", ""}});
  EXPECT_EQ(run.ExitCode, 1) << run.Stdout;
  auto outputs = h.Outputs();
  EXPECT_FALSE(outputs.Malformed);
  // A TypeScript SDK in a subdirectory has no installation URL, so it counts as published.
  EXPECT_EQ(outputs.Values["publish_typescript"], "true");
  // Nothing was merged, so there is no hash to report, unlike in the successful direct run.
  EXPECT_FALSE(outputs.Values.contains("commit_hash"));
  // The automation branch of a failed step in mode direct is removed as well.
  EXPECT_EQ(h.OriginBranches(), (std::vector<std::string>{"main"}));
  h.ExpectNoSecret(run);
}

// The counterpart to direct mode: the branch has to outlive the step because the pull request is
// opened from it.
TEST_F(CIGenerate, PullRequestModeOpensThePullRequestAndKeepsTheBranch) {
  Project(kSourceOnly);
  std::string createdHead;
  // The handler stores the head branch in a local captured by reference, which lets the test
  // compare the branch GitHub was told with the one in the outputs and on the origin.
  h.github.On("POST /repos/acme/sdk/pulls",
              [&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
                // A body that cannot be parsed yields a non-object here and no exception inside
                // the handler; the head then stays empty and the check after the run reports it.
                auto body = nlohmann::json::parse(req.Body, nullptr, false);
                createdHead = body.is_object() ? body.value("head", "") : "";
                res.Status = 201;
                res.Body = testfix::PR(7, createdHead).dump();
              });
  auto run = h.Run("generate", {{"INPUT_MODE", "pr"}, {"RUNNER_DEBUG", ""}});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  auto outputs = h.Outputs();
  EXPECT_FALSE(createdHead.empty());
  EXPECT_EQ(outputs.Values["branch_name"], createdHead);
  auto branches = h.OriginBranches();
  EXPECT_NE(std::find(branches.begin(), branches.end(), createdHead), branches.end());
  // The token went to the fake GitHub, as a bearer token.
  auto posts = h.github.Matching("POST", "/repos/acme/sdk/pulls");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].Auth, std::string("Bearer ") + cli::ci::actions::testing::kHarnessToken);
  h.ExpectNoSecret(run);
}

}  // namespace ci_generate_test
