// Shared pieces of the prompts tests: a temporary working directory and files in it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "cli/internal/charm/scripted.h"
#include "support/testing/testdata.h"

namespace prompts_test {

// Whether any screen of a scripted form run showed `text`.
inline bool Shown(const cli::charm::ScriptedRun& run, std::string_view text) {
  for (const std::string& v : run.Views) {
    if (v.find(text) != std::string::npos) return true;
  }
  return false;
}

// Runs a test inside a fresh directory (removed afterwards).
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/prompts-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = std::filesystem::current_path();
    // Source-tree paths are found from the working directory, which the test changes.
    if (auto src = support::testing::SourceDir(); !src.empty()) ::setenv("VANTOREL_SOURCE_DIR", src.c_str(), 0);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  void Write(const std::string& rel, const std::string& text = "x") {
    std::filesystem::path p = std::filesystem::path(dir_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(std::filesystem::path(dir_) / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& rel) const { return std::filesystem::exists(std::filesystem::path(dir_) / rel); }
  std::string dir_;
  std::filesystem::path old_;
};

}  // namespace prompts_test
