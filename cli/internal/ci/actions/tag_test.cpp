/*
 * Tests the tagging step and the publication step against fake platform and GitHub servers. Both
 * fixtures lay out a workspace in a temporary directory and describe it through environment
 * variables, and the tests change single variables or files before running the step. Results are
 * judged from the requests the fakes recorded, together with the returned error and the captured
 * output.
 */
#include "cli/internal/ci/actions/tag.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "cli/internal/ci/actions/actions_test_util.h"
#include "cli/internal/ci/git/fixture_for_test.h"
#include "core/auth/fakes_for_test.h"

namespace cli::ci::actions::tag_step_test {

namespace fs = std::filesystem;
using testing::MapEnv;
using testing::Spit;
using testing::TempDir;

// The key and the token are distinctive strings, so that a search of the output finds them if they
// are printed.
constexpr const char* kKey = "vk_step_SeCrEt";
constexpr const char* kToken = "ghs_StEpToKeN123";

// The two halves differ on purpose: `petstore` and `typescript` have registry locations, while
// `orders` and `python` have none. The indentation is part of the YAML.
const char* const kWorkflow = R"(workflowVersion: 1.0.0
sources:
  petstore:
    inputs:
      - location: ./petstore.yaml
    registry:
      location: registry.vantorel.dev/acme/main/petstore
  orders:
    inputs:
      - location: ./orders.yaml
targets:
  typescript:
    target: typescript
    source: petstore
    codeSamples:
      output: samples.yaml
      registry:
        location: registry.vantorel.dev/acme/main/petstore
  python:
    target: python
    source: orders
)";

// The `petstore` source and the `typescript` code samples point at the same revision,
// petstore/sha256:aaa, which lets a test check that it is tagged once. `python` has no
// code-samples revision and serves as the skipped case.
const char* const kLock = R"(sources:
  petstore:
    sourceNamespace: petstore
    sourceRevisionDigest: sha256:aaa
  orders:
    sourceNamespace: orders
    sourceRevisionDigest: sha256:bbb
targets:
  typescript:
    source: petstore
    codeSamplesNamespace: petstore
    codeSamplesRevisionDigest: sha256:aaa
  python:
    source: orders
)";

// Runs the tagging step inside a temporary workspace. The working directory belongs to the whole
// process, so `SetUp` saves it before moving and `TearDown` puts it back.
class CITagStep : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.AddKey(kKey, "ws-1");
    old = fs::current_path();
    Spit(dir.path / ".vantorel" / "workflow.yaml", kWorkflow);
    Spit(dir.path / ".vantorel" / "workflow.lock", kLock);
    env.vars = {{"GITHUB_WORKSPACE", dir.path.string()}, {"VANTOREL_API_KEY", kKey}};
    fs::current_path(dir.path);
  }
  // Runs before the members are destroyed, so the process has left `dir` by the time that object
  // goes away.
  void TearDown() override { fs::current_path(old); }
  // Returns the bodies of the tag requests for one namespace; its size is the number of times that
  // namespace was tagged.
  std::vector<nlohmann::json> Tagged(const std::string& ns) {
    std::vector<nlohmann::json> out;
    for (const auto& r : platform.Requests("/v1/artifacts/namespaces/" + ns + "/tags")) {
      out.push_back(nlohmann::json::parse(r.Body));
    }
    return out;
  }
  core::auth::testfakes::FakePlatform platform;
  TempDir dir;
  MapEnv env;
  fs::path old;
};

TEST_F(CITagStep, WithoutNamesEveryRevisionOfTheWorkflowIsTaggedOnce) {
  // The space after the comma must not end up in a tag: the request is expected to carry exactly
  // "v1.2.0" and "latest".
  env.vars["INPUT_REGISTRY_TAGS"] = "v1.2.0, latest";
  ::testing::internal::CaptureStdout();
  support::Error err = Tag(support::Background(), env.Step());
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_NE(out.find("No sources or targets specified, using all sources and targets from workflow"), std::string::npos);
  auto petstore = Tagged("petstore");
  ASSERT_EQ(petstore.size(), 1u);  // the source and the code samples share the revision
  EXPECT_EQ(petstore[0]["tags"], nlohmann::json::array({"v1.2.0", "latest"}));
  // One line names both owners of the shared revision, which shows that they were grouped and not
  // dropped.
  EXPECT_NE(out.find("Tags successfully added to petstore, typescript (petstore/sha256:aaa)"), std::string::npos) << out;
  ASSERT_EQ(Tagged("orders").size(), 1u);
  // A target without a revision is reported and skipped; it does not make the step fail.
  EXPECT_NE(out.find("python has no revision information in workflow.lock. Skipping tagging"), std::string::npos);
}

TEST_F(CITagStep, NamedSourcesAndTargetsOnly) {
  env.vars["INPUT_REGISTRY_TAGS"] = "main";
  env.vars["INPUT_SOURCES"] = "orders";
  ::testing::internal::CaptureStdout();
  support::Error err = Tag(support::Background(), env.Step());
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(err) << err.Message();
  // `petstore` stays untouched because one given list is enough to switch off the fallback to the
  // whole workflow.
  EXPECT_TRUE(Tagged("petstore").empty());
  ASSERT_EQ(Tagged("orders").size(), 1u);

  env.vars["INPUT_SOURCES"] = "";
  // "typescript" is valid and "go" is not. The run must fail as a whole, and the check below that
  // `petstore` got no tags shows that no valid name was tagged before the bad one was found.
  env.vars["INPUT_CODE_SAMPLES"] = "typescript,go";
  err = Tag(support::Background(), env.Step());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "target go not found in workflow.yaml. Options: python, typescript");
  EXPECT_TRUE(Tagged("petstore").empty());
}

TEST_F(CITagStep, EmptyWorkflowNeedsNames) {
  // Replaces the workflow from `SetUp` with one that has no sources or targets, so the fallback
  // adds no names and both lists stay empty.
  Spit(dir.path / ".vantorel" / "workflow.yaml", "workflowVersion: 1.0.0\n");
  ::testing::internal::CaptureStdout();
  support::Error err = Tag(support::Background(), env.Step());
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "please specify at least one source or target (codeSamples) to tag");
}

// Sets up a repository with one published typescript target in `sdk`, and a GitHub release for it
// that can be looked up and edited.
class CIPublishEventStep : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.AddKey(kKey, "ws-1");
    // A fatal assertion in `SetUp` makes the test framework skip the test body, so no test runs
    // without the repository.
    ASSERT_EQ(std::system(("git init -q -b main '" + dir.path.string() + "'").c_str()), 0);
    Spit(dir.path / "sdk" / ".vantorel" / "gen.yaml",
         "configVersion: 2.0.0\ngeneration:\n  sdkClassName: SDK\ntypescript:\n  version: 1.2.3\n"
         "  packageName: '@acme/sdk'\n");
    Spit(dir.path / "sdk" / ".vantorel" / "gen.lock",
         "lockVersion: 2.0.0\nid: lock-1\nmanagement:\n  releaseVersion: 1.2.3\n  vantorelVersion: 1.500.0\n");
    // The server variable sends telemetry to the fake platform. The run variables imitate a GitHub
    // Actions job; one test removes the run ID to leave it.
    env.vars = {{"INPUT_GITHUB_ACCESS_TOKEN", kToken}, {"GITHUB_WORKSPACE", dir.path.string()},
                {"GITHUB_REPOSITORY", "acme/sdk"},     {"GITHUB_REPOSITORY_OWNER", "acme"},
                {"INPUT_TARGET_DIRECTORY", "sdk"},     {"INPUT_REGISTRY_NAME", "npm"},
                {"GH_ACTION_RESULT", "success"},       {"VANTOREL_API_KEY", kKey},
                {"VANTOREL_SERVER_URL", platform.URL()}, {"GITHUB_RUN_ID", "42"},
                {"GITHUB_RUN_ATTEMPT", "1"},           {"GITHUB_ACTIONS", "true"}};
    // The tag in the route comes from the target directory and the lock file's version: "sdk" and
    // 1.2.3 give "sdk/v1.2.3". The id 7 in the answer leads to the edit route below.
    gh.OnJSON("GET /repos/acme/sdk/releases/tags/sdk/v1.2.3", {{"id", 7}, {"tag_name", "sdk/v1.2.3"}, {"body", "Notes"}});
    // Answers an edit with the body it received; the tests read the edit from the recorded
    // request.
    gh.On("PATCH /repos/acme/sdk/releases/7", [](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      res.Body = req.Body;
    });
  }
  // Starts the step in the temporary repository and directs its GitHub calls to the fake server.
  StepEnv Step() {
    StepEnv s = env.Step();
    s.StartDir = dir.path.string();
    s.GitHubAPIBaseURL = gh.URL();
    return s;
  }
  // Flattens the posted batches, so the size counts events and not requests.
  std::vector<nlohmann::json> Events() {
    std::vector<nlohmann::json> out;
    for (const auto& batch : platform.PostedEvents()) {
      for (const auto& e : batch) out.push_back(e);
    }
    return out;
  }
  core::auth::testfakes::FakePlatform platform;
  git::testfix::FakeGitHub gh;
  TempDir dir;
  MapEnv env;
};

TEST_F(CIPublishEventStep, OutsideGitHubActionsFailsAndSendsNothing) {
  // With the run ID gone the step has to stop early: the checks below expect no key validation, no
  // event and no GitHub request.
  env.vars.erase("GITHUB_RUN_ID");
  ::testing::internal::CaptureStdout();
  support::Error err = PublishEventAction(Step());
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "no GITHUB_RUN_ID provided");
  EXPECT_TRUE(platform.Requests("/v1/auth/validate").empty());
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(gh.Requests().empty());
  EXPECT_EQ(out.find(kToken), std::string::npos);
}

TEST_F(CIPublishEventStep, SuccessfulPublicationIsReportedAndTheReleaseMarked) {
  ::testing::internal::CaptureStdout();
  support::Error err = PublishEventAction(Step());
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(err) << err.Message();
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["interaction_type"], "PUBLISH");
  EXPECT_EQ(events[0]["success"], true);
  // The link joins the package name from `gen.yaml` with the version 1.2.3.
  EXPECT_EQ(events[0]["publish_package_url"], "https://www.npmjs.com/package/@acme/sdk/v/1.2.3");
  auto edits = gh.Matching("PATCH", "/repos/acme/sdk/releases/7");
  ASSERT_EQ(edits.size(), 1u);
  // The existing text "Notes" must survive; the marker is added after a blank line.
  EXPECT_EQ(nlohmann::json::parse(edits[0].Body)["body"], "Notes\n\nPublishing Completed");
  EXPECT_EQ(edits[0].Auth.find(kToken) != std::string::npos, true);  // GitHub does get the token
  EXPECT_EQ(out.find(kToken), std::string::npos);
  EXPECT_EQ(out.find(kKey), std::string::npos);
}

TEST_F(CIPublishEventStep, FailedPublicationOrMissingVersionMarksNothing) {
  // Each row pairs a result with a lock file, and none of them may lead to a marked release.
  struct Case {
    std::string result, lock;
    bool wantError;
  };
  // The first two rows have a version but no lower-case "success" in the result. The third has the
  // right result but no `releaseVersion`.
  for (const Case& c : std::vector<Case>{
           {"failure", "lockVersion: 2.0.0\nmanagement:\n  releaseVersion: 1.2.3\n", false},
           {"Success", "lockVersion: 2.0.0\nmanagement:\n  releaseVersion: 1.2.3\n", false},  // exact here
           {"success", "lockVersion: 2.0.0\nmanagement:\n  vantorelVersion: 1.0.0\n", false},
       }) {
    env.vars["GH_ACTION_RESULT"] = c.result;
    // Only the lock file changes between rows. `gen.yaml` still says 1.2.3, so the last row also
    // shows that its version does not stand in for the missing one.
    Spit(dir.path / "sdk" / ".vantorel" / "gen.lock", c.lock);
    ::testing::internal::CaptureStdout();
    support::Error err = PublishEventAction(Step());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(static_cast<bool>(err), c.wantError) << c.result << (err ? err.Message() : "");
  }
  EXPECT_TRUE(gh.Matching("PATCH", "/repos/").empty());
  // The release must not even be looked up, since the step returns before it turns to GitHub.
  EXPECT_TRUE(gh.Matching("GET", "/repos/").empty());
  // One event per row: the publication is reported even when nothing is marked.
  EXPECT_EQ(Events().size(), 3u);
}

TEST_F(CIPublishEventStep, ReleaseThatCannotBeMarkedFailsTheStep) {
  // Takes the place of the echoing edit route from `SetUp`. The lookup by tag still works, so the
  // failure comes from the edit itself.
  gh.OnJSON("PATCH /repos/acme/sdk/releases/7", {{"message", "nope"}}, 500);
  ::testing::internal::CaptureStdout();
  support::Error err = PublishEventAction(Step());
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(err);
  // Compares only the beginning, which names the tag; what follows depends on the HTTP error.
  EXPECT_TRUE(err.Message().starts_with("failed to add to release body for tag sdk/v1.2.3: ")) << err.Message();
  // The step's own prefix and the error text are joined without a colon, so they read as one run
  // of words.
  EXPECT_NE(out.find("Failed to set release to published failed to add to release body"), std::string::npos) << out;
}

}  // namespace cli::ci::actions::tag_step_test
