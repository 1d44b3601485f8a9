// `vantorel ci generate` and `vantorel ci release` on a project with one TypeScript SDK, in
// the miniature runner of the harness: the releases and the pull request in the fake GitHub,
// the RELEASES.md section, the matrix report files and the pushes in the bare origin.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "cli/internal/ci/actions/actions_harness_for_test.h"

namespace ci_typescript_test {

using cli::ci::actions::testing::ActionsHarness;
using ::testing::HasSubstr;
namespace testfix = cli::ci::git::testfix;

constexpr const char* kTypeScriptWorkflow =
    "workflowVersion: 1.0.0\n"
    "sources:\n"
    "  pets:\n    inputs:\n      - location: api.yaml\n"
    "targets:\n"
    "  ts:\n    target: typescript\n    source: pets\n    output: sdk\n";

class CITypeScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!h.skip.empty()) GTEST_SKIP() << h.skip;
    const auto examples = support::testing::SharedSuite("oas-examples");
    if (examples.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
    testfix::WriteFile(h.sandbox.work / "api.yaml", testfix::ReadAll(examples / "3.0/yaml/petstore-expanded.yaml"));
    testfix::WriteFile(h.sandbox.work / ".vantorel" / "workflow.yaml", kTypeScriptWorkflow);
    h.sandbox.Commit(h.sandbox.work, "project");
    h.sandbox.Git(h.sandbox.work, {"push", "-q", "origin", "main"});
    h.sandbox.TakeCalls();
    // No compiler on the runner: the SDK is generated, not built.
    h.vars["INPUT_SKIP_COMPILE"] = "true";
    h.vars["RUNNER_DEBUG"] = "";
    h.github.On("POST /repos/acme/sdk/releases",
                [](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
                  auto body = nlohmann::json::parse(req.Body, nullptr, false);
                  res.Status = 201;
                  res.Body = nlohmann::json{{"id", 11}, {"tag_name", body.value("tag_name", "")}}.dump();
                });
  }
  std::string Head(const std::string& ref) { return h.sandbox.Trimmed(h.sandbox.origin, {"rev-parse", ref}); }
  std::string Show(const std::string& object) { return h.sandbox.Git(h.sandbox.origin, {"show", object}, false); }

  ActionsHarness h;
};

// The push of `after` on main, following `before`, as the release workflow sees it.
void PushEvent(ActionsHarness& h, const std::string& before, const std::string& after) {
  h.Push("refs/heads/main");
  testfix::WriteFile(h.eventFile, nlohmann::json{{"ref", "refs/heads/main"}, {"before", before}, {"after", after}}.dump());
}

// The git argument lists of the step include a push, and none names the token.
void ExpectPushedWithoutSecret(ActionsHarness& h, const support::process::Output& run) {
  const auto calls = h.sandbox.TakeCalls();
  bool pushed = false;
  for (const auto& call : calls) {
    if (std::find(call.begin(), call.end(), "push") != call.end()) pushed = true;
  }
  EXPECT_TRUE(pushed) << "no git push among " << calls.size() << " git calls";
  for (const auto& call : calls) {
    for (const std::string& arg : call) {
      EXPECT_EQ(arg.find(cli::ci::actions::testing::kHarnessToken), std::string::npos) << arg;
    }
  }
  h.ExpectNoSecret(run);
}

TEST_F(CITypeScript, DirectModeMergesReleasesAndRemovesTheBranch) {
  const std::string before = Head("main");
  auto run = h.Run("generate", {{"INPUT_MODE", "direct"}, {"INPUT_OPENAPI_DOC_LOCATION", "api.yaml"}});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  auto outputs = h.Outputs();
  EXPECT_FALSE(outputs.Malformed);
  EXPECT_EQ(outputs.Values["typescript_regenerated"], "true");
  EXPECT_EQ(outputs.Values["typescript_directory"], "sdk");
  EXPECT_EQ(outputs.Values["publish_typescript"], "true");
  EXPECT_FALSE(outputs.Values["resolved_vantorel_version"].empty());
  const std::string main = Head("main");
  EXPECT_NE(main, before);
  EXPECT_EQ(outputs.Values["commit_hash"], main);
  EXPECT_TRUE(outputs.Values["branch_name"].starts_with("vantorel-sdk-regen-")) << outputs.Values["branch_name"];
  EXPECT_EQ(h.OriginBranches(), (std::vector<std::string>{"main"}));

  // The SDK and its RELEASES.md section went into main with the merge.
  EXPECT_THAT(Show("main:sdk/src/sdk/sdk.ts"), HasSubstr("async findPets("));
  const std::string releasesMD = Show("main:sdk/RELEASES.md");
  EXPECT_THAT(releasesMD, HasSubstr("### Generated\n- [typescript v0.0.1] sdk\n")) << releasesMD;
  EXPECT_THAT(releasesMD, HasSubstr("### Releases\n- [NPM v0.0.1] ")) << releasesMD;
  EXPECT_THAT(releasesMD, HasSubstr("api.yaml")) << releasesMD;

  // One release, tagged in the SDK's folder, on the merged commit, with the token as bearer.
  auto releases = h.github.Matching("POST", "/repos/acme/sdk/releases");
  ASSERT_EQ(releases.size(), 1u);
  auto release = nlohmann::json::parse(releases[0].Body);
  EXPECT_EQ(release["tag_name"], "sdk/v0.0.1");
  EXPECT_EQ(release["target_commitish"], main);
  EXPECT_THAT(release["body"].get<std::string>(), HasSubstr("- [typescript v0.0.1] sdk"));
  EXPECT_EQ(releases[0].Auth, std::string("Bearer ") + cli::ci::actions::testing::kHarnessToken);
  EXPECT_TRUE(h.github.Matching("POST", "/repos/acme/sdk/pulls").empty());
  ExpectPushedWithoutSecret(h, run);
}

TEST_F(CITypeScript, PullRequestModeThenReleaseOnTheMergePush) {
  std::string createdHead;
  nlohmann::json created;
  h.github.On("POST /repos/acme/sdk/pulls",
              [&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
                created = nlohmann::json::parse(req.Body, nullptr, false);
                createdHead = created.is_object() ? created.value("head", "") : "";
                res.Status = 201;
                res.Body = testfix::PR(9, createdHead).dump();
              });
  const std::string before = Head("main");
  auto run = h.Run("generate", {{"INPUT_MODE", "pr"}});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  ASSERT_FALSE(createdHead.empty());
  EXPECT_EQ(created.value("base", ""), "main");
  EXPECT_THAT(created.value("body", ""), HasSubstr("# SDK update\n"));
  EXPECT_FALSE(created.value("title", "").empty());
  auto outputs = h.Outputs();
  EXPECT_EQ(outputs.Values["branch_name"], createdHead);
  EXPECT_EQ(outputs.Values["typescript_regenerated"], "true");
  EXPECT_FALSE(outputs.Values.contains("commit_hash"));
  // The branch stays for its pull request; main is untouched; nothing is released.
  auto branches = h.OriginBranches();
  EXPECT_NE(std::find(branches.begin(), branches.end(), createdHead), branches.end());
  EXPECT_EQ(Head("main"), before);
  EXPECT_THAT(Show(createdHead + ":sdk/RELEASES.md"), HasSubstr("- [typescript v0.0.1] sdk"));
  EXPECT_TRUE(h.github.Matching("POST", "/repos/acme/sdk/releases").empty());
  // A pull request made with the job's own token starts no workflow: the platform is asked
  // for an empty commit on its branch, with the key in its header only.
  {
    std::lock_guard lock(h.mu);
    ASSERT_EQ(h.emptyCommits.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(h.emptyCommits[0].Body),
              (nlohmann::json{{"branch", createdHead}, {"org", "acme"}, {"repo_name", "sdk"}}));
    EXPECT_EQ(h.emptyCommits[0].Header.Get("x-api-key"), "key");
  }
  ExpectPushedWithoutSecret(h, run);

  // The pull request is merged; the push on main starts the release step.
  h.sandbox.Git(h.sandbox.work, {"checkout", "-q", "main"});
  h.sandbox.Git(h.sandbox.work, {"reset", "-q", "--hard", "origin/main"});
  h.sandbox.Git(h.sandbox.work, {"merge", "-q", "--no-ff", "-m", "Merge pull request #9", "origin/" + createdHead});
  h.sandbox.Git(h.sandbox.work, {"push", "-q", "origin", "main"});
  const std::string merged = Head("main");
  PushEvent(h, before, merged);
  h.sandbox.TakeCalls();
  h.github.Clear();
  auto release = h.Run("release");
  ASSERT_EQ(release.ExitCode, 0) << release.Stdout << release.Stderr;
  EXPECT_THAT(release.Stdout, HasSubstr("Found gen.lock in sdk\n"));
  EXPECT_THAT(release.Stdout, HasSubstr("Using gen lockfile to get release info"));
  auto releases = h.github.Matching("POST", "/repos/acme/sdk/releases");
  ASSERT_EQ(releases.size(), 1u);
  auto body = nlohmann::json::parse(releases[0].Body);
  EXPECT_EQ(body["tag_name"], "sdk/v0.0.1");
  EXPECT_EQ(body["target_commitish"], merged);
  auto released = h.Outputs();
  EXPECT_FALSE(released.Malformed);
  EXPECT_EQ(released.Values["typescript_regenerated"], "true");
  EXPECT_EQ(released.Values["typescript_directory"], "sdk");
  // Without a publish block and without an installation URL the release step does not publish.
  EXPECT_EQ(released.Values["publish_typescript"], "false");
  h.ExpectNoSecret(release);
}

TEST_F(CITypeScript, TestModeUpdatesTheReleasesFileWhichALaterReleaseReads) {
  const std::string before = Head("main");
  auto run = h.Run("generate", {{"INPUT_MODE", "test"}});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  EXPECT_EQ(h.Outputs().Entries, 0u);
  EXPECT_EQ(h.OriginBranches(), (std::vector<std::string>{"main"}));
  EXPECT_EQ(Head("main"), before);
  // The section is in the working tree only.
  const std::string section = testfix::ReadAll(h.sandbox.work / "sdk" / "RELEASES.md");
  EXPECT_THAT(section, HasSubstr("- [typescript v0.0.1] sdk"));
  h.ExpectNoSecret(run);

  // A push of that RELEASES.md alone: the release comes from its last section.
  h.sandbox.Git(h.sandbox.work, {"add", "sdk/RELEASES.md"});
  h.sandbox.Git(h.sandbox.work, {"commit", "-q", "-m", "releases"});
  h.sandbox.Git(h.sandbox.work, {"push", "-q", "origin", "HEAD:main"});
  h.sandbox.Git(h.sandbox.work, {"clean", "-qfdx"});
  const std::string pushed = Head("main");
  PushEvent(h, before, pushed);
  h.sandbox.TakeCalls();
  auto release = h.Run("release");
  ASSERT_EQ(release.ExitCode, 0) << release.Stdout << release.Stderr;
  EXPECT_THAT(release.Stdout, HasSubstr("Found RELEASES.md in sdk\n"));
  EXPECT_THAT(release.Stdout, HasSubstr("Using RELEASES.md to get release info"));
  auto releases = h.github.Matching("POST", "/repos/acme/sdk/releases");
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(releases[0].Body)["tag_name"], "sdk/v0.0.1");
  EXPECT_EQ(h.Outputs().Values["typescript_directory"], "sdk");
  h.ExpectNoSecret(release);
}

TEST_F(CITypeScript, MatrixModePushesTheReportFileOnTheJobsBranch) {
  const std::string before = Head("main");
  auto run = h.Run("generate", {{"INPUT_MODE", "matrix"}, {"INPUT_BRANCH_NAME", "vantorel-matrix-run"},
                                {"INPUT_TARGET", "ts"}, {"INPUT_VANTOREL_VERSION", "2.0.1"}});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  auto outputs = h.Outputs();
  EXPECT_FALSE(outputs.Malformed);
  EXPECT_EQ(outputs.Values["generation_report_file"], ".vantorel/reports/ts.json");
  EXPECT_EQ(outputs.Values["branch_name"], "vantorel-matrix-run");
  EXPECT_EQ(outputs.Values["typescript_regenerated"], "true");
  EXPECT_FALSE(outputs.Values.contains("test_report_file"));  // no tests ran
  // The branch keeps the SDK and the report for the fan-out step; main, the pull requests and
  // the releases are left to that step.
  auto branches = h.OriginBranches();
  EXPECT_NE(std::find(branches.begin(), branches.end(), "vantorel-matrix-run"), branches.end());
  auto report = nlohmann::json::parse(Show("vantorel-matrix-run:.vantorel/reports/ts.json"), nullptr, false);
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["target"], "ts");
  // The report names the pinned version; the output the one that generated.
  EXPECT_EQ(report.value("vantorel_version", ""), "v2.0.1");
  EXPECT_THAT(Show("vantorel-matrix-run:sdk/src/sdk/sdk.ts"), HasSubstr("async findPets("));
  EXPECT_EQ(Head("main"), before);
  EXPECT_TRUE(h.github.Matching("POST", "/repos/acme/sdk/pulls").empty());
  EXPECT_TRUE(h.github.Matching("POST", "/repos/acme/sdk/releases").empty());
  ExpectPushedWithoutSecret(h, run);
}

TEST_F(CITypeScript, ALabeledPullRequestMergesButReleasesNothing) {
  h.PullRequest(5, "feature-x", "main", "labeled");
  const std::string before = Head("main");
  auto run = h.Run("generate", {{"INPUT_MODE", "direct"}});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  EXPECT_THAT(run.Stdout,
              HasSubstr("Skipping release creation and registry tagging - skip_release flag set or triggered by PR event"));
  auto outputs = h.Outputs();
  EXPECT_EQ(outputs.Values["commit_hash"], Head("main"));
  EXPECT_NE(Head("main"), before);
  EXPECT_TRUE(h.github.Matching("POST", "/repos/acme/sdk/releases").empty());
  EXPECT_TRUE(h.platform.Requests("/v1/artifacts/namespaces/").empty());
  ExpectPushedWithoutSecret(h, run);
}

TEST_F(CITypeScript, CodeSamplesOnlyFinishesWithoutTouchingThePullRequestOrItsBranch) {
  const std::string branch = "vantorel-sdk-regen-1700000000";
  h.sandbox.Git(h.sandbox.work, {"push", "-q", "origin", "main:refs/heads/" + branch});
  const std::string branchHead = Head(branch), main = Head("main");
  h.github.OnList("GET /repos/acme/sdk/pulls", nlohmann::json::array({testfix::PR(3, branch)}));
  h.sandbox.TakeCalls();
  auto run = h.Run("generate", {{"INPUT_MODE", "pr"}, {"INPUT_PUSH_CODE_SAMPLES_ONLY", "true"}});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  EXPECT_THAT(run.Stdout, HasSubstr("Found existing PR #3 on branch " + branch));
  // The SDK was generated, but nothing else happened: no section, commit, outputs or edit.
  EXPECT_TRUE(std::filesystem::exists(h.sandbox.work / "sdk" / "src" / "sdk" / "sdk.ts"));
  EXPECT_FALSE(std::filesystem::exists(h.sandbox.work / "sdk" / "RELEASES.md"));
  EXPECT_EQ(h.Outputs().Entries, 0u);
  auto branches = h.OriginBranches();
  EXPECT_NE(std::find(branches.begin(), branches.end(), branch), branches.end()) << "the open PR's branch was deleted";
  EXPECT_EQ(Head(branch), branchHead);
  EXPECT_EQ(Head("main"), main);
  for (const auto& r : h.github.Requests()) EXPECT_EQ(r.Method, "GET") << r.Method << " " << r.Path;
  h.ExpectNoSecret(run);
}

}  // namespace ci_typescript_test
