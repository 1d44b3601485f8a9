// The fixture of the `vantorel run` tests of one SDK target: a project folder whose workflow
// names the target over petstore-expanded, a home of its own, the fake platform service on the
// fixed local port, and the built executable run in the project with the platform's
// environment plus what the target's tool chain needs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cmd/testdata/local_platform_env.h"
#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace cli::testing {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RunTargetFixture : public ::testing::Test {
 protected:
  // `tempPattern` names the test's temporary folder; `workflow` is the text of the project's
  // `.vantorel/workflow.yaml`.
  RunTargetFixture(std::string tempPattern, std::string workflow)
      : tempPattern_(std::move(tempPattern)), workflow_(std::move(workflow)) {}

  // Skips when the executable, the shared examples or the port are missing, then makes the
  // folders (`home/.vantorel`, `project/.vantorel`, `bin` for stand-in tools) and writes the
  // document and the workflow.
  void SetUp() override {
    if (!std::filesystem::exists(support::testing::Binary())) GTEST_SKIP() << "vantorel is not built";
    examples_ = support::testing::SharedSuite("oas-examples");
    if (examples_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
    if (!platform_.Started()) GTEST_SKIP() << "port " << kLocalPlatformPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    auto dir = support::fs::OS().MkdirTemp("", tempPattern_);
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    for (const char* sub : {"/home/.vantorel", "/project/.vantorel", "/bin"}) {
      ASSERT_FALSE(support::fs::OS().MkdirAll(dir_ + sub));
    }
    Write("api.yaml", ReadWholeFile(examples_ / "3.0/yaml/petstore-expanded.yaml"));
    Write(".vantorel/workflow.yaml", workflow_);
  }
  void TearDown() override {
    if (!dir_.empty()) (void)support::fs::OS().RemoveAll(dir_);
  }

  std::string Project(const std::string& rel) const { return dir_ + "/project/" + rel; }
  void Write(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(Project(rel)).parent_path());
    std::ofstream(Project(rel), std::ios::binary) << text;
  }

  // `vantorel run ARGS --pinned` in the project, with `extraEnv` after the platform's
  // environment; the output also when the run failed.
  support::process::Output RunVantorel(std::vector<std::string> args, std::vector<std::string> extraEnv) {
    args.insert(args.begin(), "run");
    args.push_back("--pinned");
    return support::testing::RunBinary(std::move(args), LocalPlatformEnv(dir_ + "/home", std::move(extraEnv)),
                                       dir_ + "/project", std::chrono::seconds(300));
  }

  core::auth::testfakes::FakePlatform platform_{kLocalPlatformPort};
  std::filesystem::path examples_;
  std::string dir_;

 private:
  std::string tempPattern_;
  std::string workflow_;
};

}  // namespace cli::testing
