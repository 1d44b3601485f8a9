// The process's working folder moved for the length of a scope, for tests of code that writes
// relative to it (the generator's test projects and usage folders beside the output folder).
// The working folder is the whole process's: tests that use this must not run it concurrently.
#pragma once

#include <filesystem>
#include <system_error>

namespace support::testing {

class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace support::testing
