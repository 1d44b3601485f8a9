#include "cli/internal/ci/testbridge/testbridge.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace cli::ci::testbridge {
namespace {

namespace fs = std::filesystem;

// A project folder of the test's own, made the current directory while the test runs: the
// test runner finds the workflow from there.
class ProjectDir {
 public:
  explicit ProjectDir(const std::string& workflow) : back_(fs::current_path()) {
    std::string tmpl = (fs::temp_directory_path() / "testbridge-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
    if (!workflow.empty()) {
      fs::create_directories(path_ / ".vantorel");
      std::ofstream(path_ / ".vantorel" / "workflow.yaml") << workflow;
    }
    fs::current_path(path_);
  }
  ~ProjectDir() {
    fs::current_path(back_);
    std::error_code ec;
    fs::remove_all(path_, ec);
  }

 private:
  fs::path back_, path_;
};

constexpr const char* kSourcesOnly =
    "workflowVersion: 1.0.0\nsources:\n  pets:\n    inputs:\n      - location: api.yaml\n";

TEST(CITestBridge, AllOrEmptyMeansEveryTargetElseTheNamedOne) {
  struct Case {
    std::string workflow, target, wantError;  // wantError empty: success
  };
  const std::vector<Case> cases = {
      // "all" and "" run every target (here none) rather than look for a target of that name.
      {kSourcesOnly, "all", ""},
      {kSourcesOnly, "", ""},
      {kSourcesOnly, "ts", "workflow target ts not found in configuration"},
      {std::string(kSourcesOnly) + "targets:\n  ts:\n    target: typescript\n    source: pets\n", "python",
       "workflow target python not found in configuration"},
      {"", "all", "unable to load workflow configuration (workflow.yaml): "},
  };
  for (const Case& c : cases) {
    ProjectDir dir(c.workflow);
    support::Error err = RunTest(support::Background(), c.target);
    if (c.wantError.empty()) {
      EXPECT_FALSE(err) << c.target << ": " << err.Message();
    } else {
      ASSERT_TRUE(err) << c.target;
      EXPECT_TRUE(err.Message().starts_with(c.wantError)) << c.target << ": " << err.Message();
    }
  }
}

}  // namespace
}  // namespace cli::ci::testbridge
