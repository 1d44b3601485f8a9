// Code samples of a workflow target through the executable: `vantorel run` writes the target's
// code-samples overlay, which `vantorel overlay validate` accepts and `vantorel overlay apply`
// lays over the document.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cmd/testdata/local_platform_env.h"
#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace code_samples_run_test {

namespace fs = support::fs;
namespace sfs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A file that cannot be opened gives an empty string, so a missing output shows up as a failed
// match on its content.
std::string Read(const sfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The search moves on by one character after each hit, so overlapping occurrences count too: "aa"
// is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Gives each test a temporary home and a project with the petstore document as api.yaml, and runs
// the executable there against a fake platform on a local port.
class CodeSamplesRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sfs::exists(support::testing::Binary())) GTEST_SKIP() << "vantorel is not built";
    examples_ = support::testing::SharedSuite("oas-examples");
    if (examples_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
    // The fake platform is a member, so it was constructed before SetUp. Its port is fixed, and
    // the test is skipped if the platform could not start on it.
    if (!platform_.Started()) GTEST_SKIP() << "port " << cli::testing::kLocalPlatformPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    auto dir = fs::OS().MkdirTemp("", "code-samples-run-*");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home/.vantorel"));
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/project/.vantorel"));
    sfs::copy_file(examples_ / "3.0/yaml/petstore.yaml", dir_ + "/project/api.yaml");
  }
  void TearDown() override {
    // After a skip in SetUp no folder was made and dir_ is still empty; there is nothing to remove
    // then.
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }
  support::process::Output Cli(std::vector<std::string> args) {
    return support::testing::RunBinary(std::move(args), cli::testing::LocalPlatformEnv(dir_ + "/home"), dir_ + "/project");
  }
  // The text is appended right below `codeSamples:`, so its lines must be indented by six spaces
  // to become children of that key.
  void Workflow(const std::string& codeSamples) {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the executable reads it.
    std::ofstream(dir_ + "/project/.vantorel/workflow.yaml")
        << "workflowVersion: 1.0.0\nsources:\n  pets:\n    inputs:\n      - location: api.yaml\ntargets:\n"
           "  ts:\n    target: typescript\n    source: pets\n    output: sdk\n    codeSamples:\n"
        << codeSamples;
  }

  core::auth::testfakes::FakePlatform platform_{cli::testing::kLocalPlatformPort};
  sfs::path examples_;
  std::string dir_;
};

TEST_F(CodeSamplesRun, TheRunWritesAnOverlayThatValidatesAndAppliesToEveryOperation) {
  Workflow("      output: samples.yaml\n");
  // "ts" is the target's key in the workflow, not its language.
  auto run = Cli({"run", "--target", "ts", "--skip-compile", "--pinned"});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  // The overlay's path is taken from the target's output folder: `samples.yaml` under `output:
  // sdk` is sdk/samples.yaml.
  const std::string overlay = Read(dir_ + "/project/sdk/samples.yaml");
  EXPECT_THAT(overlay, HasSubstr("title: CodeSamples overlay for typescript target"));
  EXPECT_THAT(overlay, Not(HasSubstr("extends:")));
  EXPECT_EQ(Count(overlay, "  - target: "), 19u) << overlay;  // petstore's operations but the deprecated one

  auto validate = Cli({"overlay", "validate", "--overlay", "sdk/samples.yaml"});
  ASSERT_EQ(validate.ExitCode, 0) << validate.Stdout << validate.Stderr;
  auto apply = Cli({"overlay", "apply", "--overlay", "sdk/samples.yaml", "--schema", "api.yaml", "--strict",
                    "--out", "with-samples.yaml"});
  ASSERT_EQ(apply.ExitCode, 0) << apply.Stdout << apply.Stderr;
  const std::string applied = Read(dir_ + "/project/with-samples.yaml");
  // The same number as the overlay's actions: each of the 19 left its samples in the document.
  EXPECT_EQ(Count(applied, "x-codeSamples:"), 19u);
  EXPECT_THAT(applied, HasSubstr("lang: typescript"));
  EXPECT_THAT(applied, HasSubstr("label: getPetById"));
}

TEST_F(CodeSamplesRun, TheReadmeLayoutAndItsLabels) {
  // Same document and target as before; only the style and the label differ, so the 19 operations
  // must come out under the other key.
  Workflow("      output: samples.yaml\n      style: readme\n      labelOverride:\n        fixedValue: Example\n");
  auto run = Cli({"run", "--target", "ts", "--skip-compile", "--pinned"});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  auto apply = Cli({"overlay", "apply", "--overlay", "sdk/samples.yaml", "--schema", "api.yaml", "--out", "out.yaml"});
  ASSERT_EQ(apply.ExitCode, 0) << apply.Stdout << apply.Stderr;
  const std::string applied = Read(dir_ + "/project/out.yaml");
  EXPECT_EQ(Count(applied, "code-samples:"), 19u);
  // This counts plain text, so the document's own lines may add to it; hence at least 19.
  EXPECT_GE(Count(applied, "name: Example"), 19u);
  // The two layouts exclude each other: the default key must not appear beside the readme one.
  EXPECT_THAT(applied, Not(HasSubstr("x-codeSamples")));
}

}  // namespace code_samples_run_test
