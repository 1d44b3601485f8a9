// A home folder of its own for the CLI tests that read or write the user configuration: HOME
// points at a fresh temporary folder, the configuration is loaded from it, and both are put
// back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "cli/internal/config/config.h"
#include "support/fs/fs.h"

namespace cli::testing {

class TempHome {
 public:
  TempHome() {
    if (const char* h = std::getenv("HOME")) old_ = h;
    auto dir = support::fs::OS().MkdirTemp("", "vantorel-home-*");
    EXPECT_TRUE(dir.has_value());
    path_ = dir.value_or("/nonexistent");
    ::setenv("HOME", path_.c_str(), 1);
    ::unsetenv("VANTOREL_API_KEY");
    EXPECT_FALSE(config::Load());
  }
  ~TempHome() {
    if (old_) ::setenv("HOME", old_->c_str(), 1);
    else ::unsetenv("HOME");
    ::unsetenv("VANTOREL_API_KEY");
    (void)support::fs::OS().RemoveAll(path_);
    (void)config::Load();
  }
  const std::string& Path() const { return path_; }
  std::string Config() const { return support::fs::OS().ReadFile(path_ + "/.vantorel/config.yaml").value_or(""); }
  std::uint32_t ConfigMode() const {
    return support::fs::OS().Stat(path_ + "/.vantorel/config.yaml").value_or(support::fs::FileInfo{}).Mode & 0777;
  }

 private:
  std::string path_;
  std::optional<std::string> old_;
};

}  // namespace cli::testing
