// Where tests find their data, for the test executables only (never linked into the product).
//
// Folders reach the tests at run time, through environment variables that ctest sets for every
// test executable, so no compile command holds an absolute path and a clone in another folder
// compiles to the same objects:
//   VANTOREL_SOURCE_DIR       the source tree (the repository's top folder)
//   VANTOREL_SHARED_TESTDATA  the outside conformance data (../shared/testdata beside the tree)
//   VANTOREL_BINARY           the built `vantorel` executable
//   VANTOREL_BUILD_DIR        the build folder (for files the test build makes, such as modules)
//   VANTOREL_SKIP_LOG         a file that collects one line per skipped conformance suite
// Run by hand from the build folder, an executable falls back to finding the source tree by
// walking up from the working directory (ctest starts each one in its module's folder).
//
// Example:
//   const auto root = support::testing::SharedSuite("yaml-test-suite");
//   if (root.empty()) GTEST_SKIP() << "YAML test suite not found";
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace support::testing {

inline std::filesystem::path FromEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::filesystem::path(v) : std::filesystem::path();
}

// The repository's top folder: the environment's, else the nearest folder above the working
// directory that holds the top CMakeLists.txt and support/.
inline std::filesystem::path SourceDir() {
  if (auto p = FromEnv("VANTOREL_SOURCE_DIR"); !p.empty()) return p;
  std::error_code ec;
  for (auto dir = std::filesystem::current_path(ec); !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "CMakeLists.txt", ec) && std::filesystem::is_directory(dir / "support", ec)) {
      return dir;
    }
    if (dir == dir.parent_path()) break;
  }
  return {};
}

// A file or folder of the source tree, by its path from the top: SourcePath("support/yaml/testdata").
inline std::filesystem::path SourcePath(std::string_view relative) { return SourceDir() / relative; }

// The folder of outside conformance data.
inline std::filesystem::path SharedTestdata() {
  if (auto p = FromEnv("VANTOREL_SHARED_TESTDATA"); !p.empty()) return p;
  return SourceDir().parent_path() / "shared" / "testdata";
}

// The built executable, for tests that run it as a user would.
inline std::filesystem::path Binary() { return FromEnv("VANTOREL_BINARY"); }

// The build folder, where the test build leaves files it makes for the tests.
inline std::filesystem::path BuildDir() { return FromEnv("VANTOREL_BUILD_DIR"); }

// Notes a suite that a test could not run, so that `make test` names it at its end.
inline void RecordSkippedSuite(std::string_view suite, const std::filesystem::path& where) {
  const auto log = FromEnv("VANTOREL_SKIP_LOG");
  if (log.empty()) return;
  std::ofstream out(log, std::ios::app);
  out << suite << " (not found at " << where.string() << ")\n";
}

// A folder (or file) of the shared conformance data, or an empty path after recording the skip
// when it is absent. The caller skips with its own message.
inline std::filesystem::path SharedSuite(std::string_view relative) {
  const auto p = SharedTestdata() / relative;
  std::error_code ec;
  if (std::filesystem::exists(p, ec)) return p;
  RecordSkippedSuite(relative, p);
  return {};
}

}  // namespace support::testing
