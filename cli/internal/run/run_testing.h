// Test helpers of the workflow runner's tests: a throw-away project folder beside the example
// documents, and readers of files and step trees.
//
// The fixture puts back the working folder (`NewWorkflow` moves into the project) and `HOME`
// (set by `UseHome`) after each test, so no test sees another's project or home.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/internal/log/log.h"
#include "cli/internal/run/workflow.h"
#include "cli/internal/workflowTracking/workflow_step.h"
#include "core/events/keys.h"
#include "support/testing/testdata.h"

namespace cli::run::testing {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first step named `name` in the tree below `step` (itself included), depth first.
inline workflowTracking::WorkflowStepPtr FindStep(const workflowTracking::WorkflowStepPtr& step,
                                                  const std::string& name) {
  if (!step) return nullptr;
  if (step->Name() == name) return step;
  for (const auto& c : step->Substeps()) {
    if (auto f = FindStep(c, name)) return f;
  }
  return nullptr;
}

inline int CountSteps(const workflowTracking::WorkflowStepPtr& step, const std::string& name) {
  if (!step) return 0;
  int n = step->Name() == name ? 1 : 0;
  for (const auto& c : step->Substeps()) n += CountSteps(c, name);
  return n;
}

// A project folder with `.vantorel/` under /tmp; skips when the example documents are missing.
class Project : public ::testing::Test {
 protected:
  void SetUp() override {
    examples_ = support::testing::SharedSuite("oas-examples");
    if (examples_.empty()) GTEST_SKIP() << "oas-examples not found beside the tree";
    old_ = std::filesystem::current_path();
    if (const char* home = std::getenv("HOME")) oldHome_ = home;
    char tmpl[] = "/tmp/run-project-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::filesystem::create_directories(dir_ + "/.vantorel");
  }
  void TearDown() override {
    if (!old_.empty()) std::filesystem::current_path(old_);
    if (homeSet_) {
      if (oldHome_) setenv("HOME", oldHome_->c_str(), 1);
      else unsetenv("HOME");
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  void Write(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + rel).parent_path());
    std::ofstream(dir_ + "/" + rel) << text;
  }
  // Copies an OpenAPI 3.0 YAML example into the project under its own name.
  void CopyExample(const std::string& name) {
    std::filesystem::copy_file(examples_ / "3.0/yaml" / name, dir_ + "/" + name);
  }
  // Points `HOME` at a fresh folder inside the project until the test ends.
  void UseHome() {
    home_ = dir_ + "/home";
    std::filesystem::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
    homeSet_ = true;
  }
  support::Context Ctx() const {
    return support::WithValue(cli::log::WithLogger(support::Context(), cli::log::NewNoop()),
                              core::events::VersionContextKey, std::string("1.4.2"));
  }
  // A runner in the project, snapshots off, with `options`.
  std::unique_ptr<Workflow> Runner(std::vector<Opt> options = {}) {
    std::filesystem::current_path(dir_);
    options.push_back(WithSkipSnapshot(true));
    auto w = NewWorkflow(Ctx(), options);
    EXPECT_TRUE(w.has_value()) << (w ? "" : w.error().Message());
    return w ? std::move(*w) : nullptr;
  }

  std::filesystem::path examples_;
  std::filesystem::path old_;
  std::optional<std::string> oldHome_;
  bool homeSet_ = false;
  std::string dir_;
  std::string home_;
};

}  // namespace cli::run::testing
