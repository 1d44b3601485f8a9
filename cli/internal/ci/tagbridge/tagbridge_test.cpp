/*
 * Runs tag promotion against a fake platform and a real project directory on disk, and checks the
 * grouping of revisions on its own. The fixture writes workflow.yaml and workflow.lock under a
 * temporary directory, and its tests change into that project because TagPromote finds the
 * workflow from the working directory. They then compare the returned error, the captured output
 * and the requests the fake recorded. Working directory and standard output belong to the whole
 * process, so these tests cannot run side by side on threads.
 */
#include "cli/internal/ci/tagbridge/tagbridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/auth/fakes_for_test.h"

namespace cli::ci::tagbridge::tagbridge_test {

namespace fs = std::filesystem;
namespace wf = ::config::workflow;

// Registered with the fake platform in SetUp and searched for in the output, which must not
// contain it.
constexpr const char* kKey = "vk_tag_SeCrEt";

// Both sources and both targets are known names here; whether a name leads to a revision is
// decided by the lock text below.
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
    output: ./sdk
    codeSamples:
      output: samples.yaml
      registry:
        location: registry.vantorel.dev/acme/main/petstore
  python:
    target: python
    source: orders
)";

// The source and the TypeScript code samples share one revision; the Python target has none.
const char* const kLock = R"(vantorelVersion: 1.310.0
sources:
  petstore:
    sourceNamespace: petstore
    sourceRevisionDigest: sha256:aaa
  orders:
    sourceNamespace: orders
    sourceRevisionDigest: ""
targets:
  typescript:
    source: petstore
    codeSamplesNamespace: petstore
    codeSamplesRevisionDigest: sha256:aaa
  python:
    source: orders
)";

// Gives each test its own fake platform and a freshly written project; the process id in the path
// keeps parallel test processes apart.
class CITagPromote : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.AddKey(kKey, "ws-1");
    // Saved before a test changes directory, so that TearDown can go back.
    old = fs::current_path();
    project = fs::temp_directory_path() / ("vantorel-tagpromote-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(project);
    fs::create_directories(project / ".vantorel");
    fs::create_directories(project / "sdk" / "src");
    std::ofstream(project / ".vantorel" / "workflow.yaml") << kWorkflow;
    std::ofstream(project / ".vantorel" / "workflow.lock") << kLock;
  }
  void TearDown() override {
    // Leaves the project before deleting it; otherwise the process would sit in a removed
    // directory and the next SetUp could not read its current path.
    fs::current_path(old);
    fs::remove_all(project);
  }
  // Answers for the API key alone and gives an empty text for other names, so this lookup never
  // reads the real environment. Pass "" to act as if no key were set.
  environment::EnvLookup Env(std::string key = kKey) {
    return [key](const std::string& name) { return name == "VANTOREL_API_KEY" ? key : std::string(); };
  }
  // Parsed bodies of the tag requests recorded for one namespace; an empty list means nothing was
  // tagged there.
  std::vector<nlohmann::json> Tagged(const std::string& ns) {
    std::vector<nlohmann::json> out;
    for (const auto& r : platform.Requests("/v1/artifacts/namespaces/" + ns + "/tags")) {
      out.push_back(nlohmann::json::parse(r.Body));
    }
    return out;
  }

  core::auth::testfakes::FakePlatform platform;
  fs::path old, project;
};

// petstore and typescript both lock to petstore with sha256:aaa, so two names must give one
// request. The log line lists the source first because sources are resolved before targets.
TEST_F(CITagPromote, SharedRevisionIsTaggedOnceNamingBoth) {
  // Starts two levels below the project root, so the workflow has to be found by searching
  // upwards.
  fs::current_path(project / "sdk" / "src");
  testing::internal::CaptureStdout();
  support::Error err = TagPromote(support::Background(), {"main", "beta"}, {"petstore"}, {"typescript"}, Env());
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(err) << err.Message();
  auto calls = Tagged("petstore");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["revision_digest"], "sha256:aaa");
  EXPECT_EQ(calls[0]["tags"], nlohmann::json::array({"main", "beta"}));
  EXPECT_NE(out.find("INFO:  Tags successfully added to petstore, typescript (petstore/sha256:aaa)"), std::string::npos)
      << out;
  // Both sides are made canonical because the temporary directory may be reached through a
  // symbolic link.
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(project));  // left in the project directory
  EXPECT_EQ(out.find(kKey), std::string::npos);
}

// orders has an empty digest in the lock and python has no code sample fields, so both are skipped
// and the call still succeeds.
TEST_F(CITagPromote, NamesWithoutRevisionsAreSkippedAndNothingIsSent) {
  fs::current_path(project);
  testing::internal::CaptureStdout();
  support::Error err = TagPromote(support::Background(), {"main"}, {"orders"}, {"python"}, Env());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(err) << err.Message();
  EXPECT_NE(out.find("orders has no revision information in workflow.lock. Skipping tagging"), std::string::npos);
  EXPECT_NE(out.find("python has no revision information in workflow.lock. Skipping tagging"), std::string::npos);
  // Not even the key check goes out, since TagPromote returns on an empty list before it asks for
  // a session.
  EXPECT_TRUE(platform.Requests("/v1/auth/validate").empty());
}

TEST_F(CITagPromote, UnknownNamesFailBeforeAnyTagIsAdded) {
  fs::current_path(project);
  // Overwrites the lock with petstore alone, so orders and typescript are known to workflow.yaml
  // but absent from the lock.
  std::ofstream(project / ".vantorel" / "workflow.lock") << "sources:\n  petstore:\n    sourceNamespace: petstore\n"
                                                          << "    sourceRevisionDigest: sha256:aaa\n";
  struct Case {
    std::vector<std::string> sources, targets;
    std::string message;
  };
  const std::string again = " If it was recently added, execute `vantorel run` before adding tags. Options: ";
  // In the first two cases petstore resolves before the bad name is met, so a tag request for it
  // would show up below if tagging began too early.
  for (const Case& c : std::vector<Case>{
           {{"petstore", "missing"}, {}, "source missing not found in workflow.yaml. Options: orders, petstore"},
           {{"petstore", "orders"}, {}, "source orders not found in workflow.lock." + again + "orders, petstore"},
           {{}, {"typescript"}, "target typescript not found in workflow.lock." + again + "python, typescript"},
           {{}, {"go"}, "target go not found in workflow.yaml. Options: python, typescript"},
           {{}, {}, "please specify at least one source or target (codeSamples) to tag"},
       }) {
    testing::internal::CaptureStdout();
    support::Error err = TagPromote(support::Background(), {"main"}, c.sources, c.targets, Env());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), c.message);
  }
  EXPECT_TRUE(Tagged("petstore").empty());
}

TEST_F(CITagPromote, MissingFilesAndMissingClientAreErrors) {
  {
    fs::current_path(project);
    auto err = TagPromote(support::Background(), {"main"}, {"petstore"}, {}, Env(""));
    ASSERT_TRUE(err);  // no session and no key: the tagging call has no client
    EXPECT_TRUE(Tagged("petstore").empty());
  }
  {
    // With the lock gone the workflow itself still loads, so the failure must come from the second
    // loading step.
    fs::remove(project / ".vantorel" / "workflow.lock");
    auto err = TagPromote(support::Background(), {"main"}, {"petstore"}, {}, Env());
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.Message().starts_with("failed to load workflow.lock: ")) << err.Message();
  }
  {
    // Lies beside the project, not inside it, so an upward search does not meet the project's
    // workflow.yaml.
    fs::path lone = fs::temp_directory_path() / ("vantorel-no-workflow-" + std::to_string(::getpid()));
    fs::create_directories(lone);
    fs::current_path(lone);
    auto err = TagPromote(support::Background(), {"main"}, {"petstore"}, {}, Env());
    // Going back and removing the directory come before the assertions, because a failing
    // ASSERT_TRUE returns from the test at once.
    fs::current_path(old);
    fs::remove_all(lone);
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.Message().starts_with("failed to load workflow.yaml: ")) << err.Message();
  }
}

TEST(CITagRevisions, RevisionsGroupNamesByNamespaceAndDigest) {
  std::map<std::string, revision> revisions;
  testing::internal::CaptureStdout();
  addRevision(revisions, "a", "ns", "d1");
  addRevision(revisions, "b", "ns", "d1");
  addRevision(revisions, "c", "ns", "d2");
  addRevision(revisions, "d", "", "d1");
  // Without a separator "ns" + "d1" and "n" + "sd1" would both give the key "nsd1"; the line break
  // keeps them apart.
  addRevision(revisions, "e", "n", "sd1");  // the same letters, another revision
  std::string out = testing::internal::GetCapturedStdout();
  // Compares the whole output, so grouping the other four names must print nothing.
  EXPECT_EQ(out, "INFO:  d has no revision information in workflow.lock. Skipping tagging\n");
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> got;
  // Regrouped by the two fields, so the check does not depend on how the map's key is spelled.
  for (const auto& [_, r] : revisions) got[{r.namespace_, r.revisionDigest}] = r.usedBy;
  const std::map<std::pair<std::string, std::string>, std::vector<std::string>> want = {
      {{"ns", "d1"}, {"a", "b"}}, {{"ns", "d2"}, {"c"}}, {{"n", "sd1"}, {"e"}}};
  EXPECT_EQ(got, want);
}

}  // namespace cli::ci::tagbridge::tagbridge_test
