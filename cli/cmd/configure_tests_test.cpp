// `configure tests` through the built executable. The bootstrap run reads a document that is
// not there, so it fails quickly: what was configured before it stays on disk.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cmd/configure_test.h"
#include "cli/internal/prompts/actionlint_test.h"
#include "config/workflow/load.h"

namespace configure_tests_test {
namespace {

namespace stdfs = std::filesystem;
namespace wf = ::config::workflow;
using configure_test::Project;

constexpr const char* kGenYaml = "configVersion: 2.0.0\ngeneration:\n  sdkClassName: Pets\ntypescript:\n  version: 0.1.0\n";
constexpr const char* kLock =
    "lockVersion: 2.0.0\n"
    "id: 5c7e0d2a-0c8e-4c57-9f0f-1d2b3c4d5e6f\n"
    "management:\n"
    "  docChecksum: 0f1e2d\n"
    "  releaseVersion: 0.3.1\n"
    "generatedTests:\n"
    "  listPets: \"2025-01-02T03:04:05Z\"\n"
    "  createPet: \"2025-01-02T03:04:05Z\"\n";
constexpr const char* kTests =
    "arazzo: 1.0.1\ninfo:\n  title: Test Suite\n  version: 0.0.1\n"
    "sourceDescriptions:\n  - name: api.yaml\n    url: https://example.com/api.yaml\n    type: openapi\n"
    "workflows:\n"
    "  - workflowId: listPets\n    steps:\n      - stepId: test\n        operationId: listPets\n"
    "  - workflowId: createPet\n    steps:\n      - stepId: test\n        operationId: createPet\n";

class ConfigureTestsCommand : public Project {
 protected:
  void Target(const std::string& workflowDir = "") {
    const std::string at = workflowDir.empty() ? "" : workflowDir + "/";
    Write(at + ".vantorel/workflow.yaml",
          "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: ./missing.yaml\n"
          "targets:\n  ts:\n    target: typescript\n    source: api\n    output: ts\n    testing:\n      mockServer:\n        enabled: false\n"
          "  cs:\n    target: csharp\n    source: api\n");
    Write(at + "ts/.vantorel/gen.yaml", kGenYaml);
    Write(at + "ts/.vantorel/gen.lock", kLock);
    Write(at + "ts/.vantorel/tests.arazzo.yaml", kTests);
  }
};

TEST_F(ConfigureTestsCommand, NoTestableTarget) {
  const std::string text = "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: ./api.yaml\n"
                           "targets:\n  cs:\n    target: csharp\n    source: api\n  tf:\n    target: terraform\n    source: api\n"
                           "  mcp:\n    target: mcp-typescript\n    source: api\n";
  Write(".vantorel/workflow.yaml", text);
  auto out = Run({"configure", "tests"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_NE(out.Stderr.find("No existing SDK targets support sdk testing."), std::string::npos) << out.Stderr;
  EXPECT_EQ(Read(".vantorel/workflow.yaml"), text);

  Reset();
  auto none = Run({"configure", "tests"});
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_NE(none.Stderr.find("run vantorel configure testing -d /path/to/workflow"), std::string::npos) << none.Stderr;
  EXPECT_NE(none.Stderr.find("workflow.yaml file not found"), std::string::npos);
}

// Pull-request mode without the app: test workflows (no question without a terminal), testing
// switched on, every generated test cleared; the failed run is reported and changes nothing
// of that.
TEST_F(ConfigureTestsCommand, PullRequestModeBootstrapsAndKeepsTheFilesWhenTheRunFails) {
  Target();
  ASSERT_EQ(Run({"configure", "github"}).ExitCode, 0);
  auto out = Run({"configure", "tests"}, std::chrono::seconds(300));
  EXPECT_EQ(out.ExitCode, 1);
  EXPECT_NE(out.Stderr.find("failed to generate tests"), std::string::npos) << out.Stderr;

  auto loaded = wf::Load(project_);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
  const auto& testing = loaded->Workflow.Targets.at("ts").Testing;
  ASSERT_TRUE(testing.has_value());
  EXPECT_TRUE(testing->Enabled.value_or(false));
  EXPECT_FALSE(testing->MockServer.has_value());  // replaced whole
  EXPECT_FALSE(loaded->Workflow.Targets.at("cs").Testing.has_value());
  const std::string gen = Read("ts/.vantorel/gen.yaml");
  EXPECT_NE(gen.find("generateTests: true"), std::string::npos) << gen;
  EXPECT_NE(gen.find("generateNewTests: true"), std::string::npos) << gen;
  EXPECT_EQ(Read("ts/.vantorel/gen.lock").find("generatedTests"), std::string::npos);
  EXPECT_FALSE(stdfs::exists(project_ + "/ts/.vantorel/tests.arazzo.yaml"));

  // Two targets: one test workflow per chosen target, read from the first one's generation file.
  const std::string test = project_ + "/.github/workflows/sdk_test_ts.yaml";
  ASSERT_TRUE(stdfs::exists(test)) << out.Stderr;
  bool skipped = false;
  EXPECT_EQ(prompts_test::Actionlint({test}, &skipped), "");
  if (skipped) std::cerr << "actionlint is not installed: the workflow files were not linted\n";
  EXPECT_EQ(Read(".github/workflows/sdk_generation_ts.yaml").find("pr_creation_pat"), std::string::npos);
}

TEST_F(ConfigureTestsCommand, RebuildNamedOperationsInAWorkflowDirectoryWithoutPullRequests) {
  Target("sdk");
  auto out = Run({"configure", "tests", "-d", "sdk", "--rebuild=listPets"}, std::chrono::seconds(300));
  EXPECT_EQ(out.ExitCode, 1);
  EXPECT_NE(out.Stderr.find("failed to generate tests"), std::string::npos) << out.Stderr;
  const std::string lock = Read("sdk/ts/.vantorel/gen.lock");
  EXPECT_EQ(lock.find("listPets"), std::string::npos) << lock;
  EXPECT_NE(lock.find("createPet"), std::string::npos) << lock;
  const std::string tests = Read("sdk/ts/.vantorel/tests.arazzo.yaml");
  EXPECT_EQ(tests.find("listPets"), std::string::npos) << tests;
  EXPECT_NE(tests.find("createPet"), std::string::npos) << tests;
  // No generation workflow: no test workflows and no question.
  EXPECT_FALSE(stdfs::exists(project_ + "/.github"));
  EXPECT_NE(Read("sdk/ts/.vantorel/gen.yaml").find("generateTests: true"), std::string::npos);
}

}  // namespace
}  // namespace configure_tests_test
