// `vantorel ci tag`, `ci publish-event`, `ci log-result` and `ci pr-description` as the CI
// action runs them, in the miniature runner of the harness: with the runner's variables, the
// fake GitHub, the fake OIDC endpoint and the fake platform, and no secret where the checks look.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "cli/internal/ci/actions/actions_harness_for_test.h"

namespace ci_steps_test {

using cli::ci::actions::testing::ActionsHarness;
using cli::ci::actions::testing::kHarnessKey;
using cli::ci::actions::testing::kHarnessToken;
using ::testing::HasSubstr;
using ::testing::Not;
namespace testfix = cli::ci::git::testfix;
using json = nlohmann::json;

// Runs the tag, publish-event, log-result and pr-description steps through the harness and checks
// exit codes, printed text and the requests that reached the fakes. A test whose step needs a
// repository first calls Project, then h.Run with the step's inputs as variables on top of those
// from SetUp. The fakes keep their recorded requests from one run to the next within a test, so a
// count after a second run covers both. Each test ends by checking that the platform key did not
// leak.
class CIStepsInTheRunner : public ::testing::Test {
 protected:
  // A non-empty h.skip holds the reason why the harness cannot run here. GTEST_SKIP returns at
  // once, so the variables stay unset, and googletest then leaves out the test body too.
  void SetUp() override {
    if (!h.skip.empty()) GTEST_SKIP() << h.skip;
    h.vars["RUNNER_DEBUG"] = "";
    h.vars["VANTOREL_API_KEY"] = kHarnessKey;
  }
  // Writes the files, commits and pushes them on main.
  void Project(const std::map<std::string, std::string>& files) {
    for (const auto& [path, text] : files) testfix::WriteFile(h.sandbox.work / path, text);
    h.sandbox.Commit(h.sandbox.work, "project");
    // The push brings main on origin to the commit just made, so the work tree and the remote hold
    // the same project.
    h.sandbox.Git(h.sandbox.work, {"push", "-q", "origin", "main"});
    h.sandbox.TakeCalls();
  }
  // Flattens the posted batches into one list, in the order PostedEvents gives them, so that a
  // test can count events without depending on how they were grouped for sending.
  std::vector<json> Events() {
    std::vector<json> out;
    for (const auto& batch : h.platform.PostedEvents()) {
      for (const auto& e : batch) out.push_back(e);
    }
    return out;
  }

  // Googletest builds a new fixture for each test, so variables, repositories and recorded
  // requests are not carried from one test to the next.
  ActionsHarness h;
};

TEST_F(CIStepsInTheRunner, TagPutsTheTagsOnceOnARevisionSharedBySourceAndCodeSamples) {
  // In the lock file the source pets and the code samples of ts both name namespace pets and
  // digest sha256:abc. The two therefore fall on one registry revision, which is the case under
  // test.
  Project({{".vantorel/workflow.yaml",
            "workflowVersion: 1.0.0\nsources:\n  pets:\n    inputs:\n      - location: api.yaml\n    registry:\n"
            "      location: registry.vantorel.dev/acme/main/pets\ntargets:\n  ts:\n    target: typescript\n"
            "    source: pets\n    codeSamples:\n      output: samples.yaml\n      registry:\n"
            "        location: registry.vantorel.dev/acme/main/pets\n"},
           {".vantorel/workflow.lock",
            "sources:\n  pets:\n    sourceNamespace: pets\n    sourceRevisionDigest: sha256:abc\n"
            "targets:\n  ts:\n    source: pets\n    codeSamplesNamespace: pets\n"
            "    codeSamplesRevisionDigest: sha256:abc\n"}});
  // The tags are separated by a line break and must arrive as two. Neither INPUT_SOURCES nor
  // INPUT_CODE_SAMPLES is set, so the step falls back to all sources and targets.
  auto run = h.Run("tag", {{"INPUT_REGISTRY_TAGS", "main\nbeta"}});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  EXPECT_THAT(run.Stdout, HasSubstr("No sources or targets specified, using all sources and targets from workflow"));
  EXPECT_THAT(run.Stdout, HasSubstr("Tags successfully added to pets, ts (pets/sha256:abc)\n"));
  auto calls = h.platform.Requests("/v1/artifacts/namespaces/pets/tags");
  // Two names were tagged, but they share a revision; one request per name would make this 2.
  ASSERT_EQ(calls.size(), 1u);
  auto body = json::parse(calls[0].Body);
  EXPECT_EQ(body["revision_digest"], "sha256:abc");
  EXPECT_EQ(body["tags"], json::array({"main", "beta"}));
  EXPECT_EQ(calls[0].Header.Get("x-api-key"), kHarnessKey);
  EXPECT_THAT(calls[0].Target, Not(HasSubstr(kHarnessKey)));
  EXPECT_TRUE(h.github.Requests().empty());
  h.ExpectNoSecret(run, {kHarnessKey});

  // A source the lock file lacks stops the step before any tag is added.
  auto missing = h.Run("tag", {{"INPUT_REGISTRY_TAGS", "main"}, {"INPUT_SOURCES", "pets,orders"}});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_THAT(missing.Stderr, HasSubstr("source orders not found in workflow.yaml. Options: pets"));
  // The total covers both runs, so the 1 is the request of the first. Although pets is valid and
  // listed before orders, the second run added no tag to it.
  EXPECT_EQ(h.platform.Requests("/v1/artifacts/namespaces/pets/tags").size(), 1u);
  h.ExpectNoSecret(missing, {kHarnessKey});
}

// The package name and version 1.2.3 come back in the checks below, as the npm link and, after the
// directory, as the release tag sdk/v1.2.3; change them together.
constexpr const char* kGenYaml =
    "configVersion: 2.0.0\ngeneration:\n  sdkClassName: SDK\ntypescript:\n  version: 1.2.3\n"
    "  packageName: '@acme/sdk'\n";
// Carries the same version 1.2.3 as kGenYaml; both publish-event tests write the two files side by
// side, so keep them in step.
constexpr const char* kGenLock =
    "lockVersion: 2.0.0\nid: lock-1\nmanagement:\n  releaseVersion: 1.2.3\n  vantorelVersion: 1.500.0\n";

TEST_F(CIStepsInTheRunner, PublishEventOutsideGitHubActionsFailsAndSendsNothing) {
  Project({{"sdk/.vantorel/gen.yaml", kGenYaml}, {"sdk/.vantorel/gen.lock", kGenLock}});
  // An empty GITHUB_RUN_ID counts as missing. The other inputs match those of the successful run
  // in the next test, so only the runner's variables can explain the failure.
  auto run = h.Run("publish-event", {{"GITHUB_ACTIONS", ""}, {"GITHUB_RUN_ID", ""}, {"INPUT_TARGET_DIRECTORY", "sdk"},
                                     {"INPUT_REGISTRY_NAME", "npm"}, {"GH_ACTION_RESULT", "success"}});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_THAT(run.Stderr, HasSubstr("no GITHUB_RUN_ID provided"));
  EXPECT_TRUE(h.platform.PostedEvents().empty());
  // Not even the key was validated, so the check for the run ID comes before the first call to the
  // platform.
  EXPECT_TRUE(h.platform.Requests("/v1/auth/validate").empty());
  EXPECT_TRUE(h.github.Requests().empty());
  {
    // The recorded OIDC requests are shared state guarded by h.mu; the inner block gives the lock
    // back before ExpectNoSecret is called.
    std::lock_guard lock(h.mu);
    EXPECT_TRUE(h.oidcRequests.empty());
  }
  h.ExpectNoSecret(run, {kHarnessKey});
}

TEST_F(CIStepsInTheRunner, PublishEventReportsThePublicationAndMarksTheRelease) {
  Project({{"sdk/.vantorel/gen.yaml", kGenYaml}, {"sdk/.vantorel/gen.lock", kGenLock}});
  // The release is found by its tag, made of the directory sdk and v1.2.3. The id 7 in this answer
  // is what the path of the edit must then carry.
  h.github.OnJSON("GET /repos/acme/sdk/releases/tags/sdk/v1.2.3",
                  {{"id", 7}, {"tag_name", "sdk/v1.2.3"}, {"body", "Notes"}});
  h.github.On("PATCH /repos/acme/sdk/releases/7",
              [](const support::http::ServerRequest& req, support::http::ServerResponse& res) { res.Body = req.Body; });
  auto run = h.Run("publish-event", {{"INPUT_TARGET_DIRECTORY", "sdk"}, {"INPUT_REGISTRY_NAME", "npm"},
                                     {"GH_ACTION_RESULT", "success"}});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["interaction_type"], "PUBLISH");
  EXPECT_EQ(events[0]["success"], true);
  EXPECT_EQ(events[0]["publish_package_url"], "https://www.npmjs.com/package/@acme/sdk/v/1.2.3");
  EXPECT_THAT(events[0].dump(), Not(HasSubstr(kHarnessKey)));
  EXPECT_THAT(events[0].dump(), Not(HasSubstr(kHarnessToken)));
  auto edits = h.github.Matching("PATCH", "/repos/acme/sdk/releases/7");
  ASSERT_EQ(edits.size(), 1u);
  // The old notes must survive: the marker is appended after a blank line, so Notes becomes Notes,
  // two line breaks and Publishing Completed.
  EXPECT_EQ(json::parse(edits[0].Body)["body"], "Notes\n\nPublishing Completed");
  EXPECT_EQ(edits[0].Auth, std::string("Bearer ") + kHarnessToken);
  // The GitHub link asked the runner for an ID token with the request token as bearer.
  {
    std::lock_guard lock(h.mu);
    ASSERT_EQ(h.oidcRequests.size(), 1u);
    EXPECT_EQ(h.oidcRequests[0].Header.Get("Authorization"),
              std::string("Bearer ") + cli::ci::actions::testing::kHarnessOIDCToken);
  }
  h.ExpectNoSecret(run, {kHarnessKey});
}

TEST_F(CIStepsInTheRunner, LogResultPostsTheEntryWithTheKeyOnlyInItsHeader) {
  // INPUT_LANGUAGES is a YAML list with one item; the language tag checked below must be the bare
  // name, without the dash.
  auto run = h.Run("log-result", {{"GH_ACTION_RESULT", "failure"}, {"GH_ACTION_STEP", "generate"},
                                  {"GH_ACTION_VERSION", "v15"}, {"INPUT_LANGUAGES", "- typescript"}});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  auto sent = h.platform.Requests("/v1/log/proxy");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Header.Get("X-Api-Key"), kHarnessKey);
  EXPECT_THAT(sent[0].Body, Not(HasSubstr(kHarnessKey)));
  EXPECT_THAT(sent[0].Target, Not(HasSubstr(kHarnessKey)));
  auto body = json::parse(sent[0].Body);
  EXPECT_EQ(body["log_level"], "error");
  EXPECT_EQ(body["message"], "Failure in Github Action");
  EXPECT_EQ(body["tags"]["gh_action_run"], "https://github.com/acme/sdk/actions/runs/4242");
  EXPECT_EQ(body["tags"]["gh_action_step"], "generate");
  EXPECT_EQ(body["tags"]["gh_action_version"], "v15");
  EXPECT_EQ(body["tags"]["language"], "typescript");
  EXPECT_THAT(sent[0].Body, Not(HasSubstr(kHarnessToken)));
  EXPECT_TRUE(h.github.Requests().empty());
  h.ExpectNoSecret(run, {kHarnessKey});
}

TEST_F(CIStepsInTheRunner, PRDescriptionPrintsOnlyTheTitleAndBody) {
  testfix::WriteFile(h.sandbox.root / "description.json",
                     R"({"workflow_name":"Generate","source_branch":"main","linting_report_url":"https://r.example/l"})");
  auto run = h.Run("pr-description", {}, {"--input", (h.sandbox.root / "description.json").string()});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  // Checked on the raw text because parsing loses the order of the keys: nlohmann::json sorts
  // them, which would put body before title.
  ASSERT_TRUE(run.Stdout.starts_with("{\"title\":")) << run.Stdout;
  // With false as the third argument bad input gives a discarded value instead of an exception,
  // and is_object then fails with the output shown. Text after the object would also make the
  // parse fail, so this proves that nothing else was printed.
  auto printed = json::parse(run.Stdout, nullptr, false);
  ASSERT_TRUE(printed.is_object()) << run.Stdout;
  EXPECT_EQ(printed.size(), 2u);
  EXPECT_THAT(printed["title"].get<std::string>(), HasSubstr("chore: 🐝 Update SDK - Generate"));
  EXPECT_TRUE(printed["body"].is_string());
  // The result goes to standard output alone; the step must not write step outputs as well.
  EXPECT_EQ(h.Outputs().Entries, 0u);
  EXPECT_TRUE(h.github.Requests().empty());
  h.ExpectNoSecret(run, {kHarnessKey});
}

}  // namespace ci_steps_test
