/*
 * Runs the check against real directories under the system temporary path, one case after another
 * in a single test, so the last case can reuse the sample that an earlier one wrote.
 */
#include "generator/internal/tests/example_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace generator::tests {
namespace example_file_test {

namespace fs = std::filesystem;

TEST(GenerateExampleFileIfNeeded, Table) {
  // The process id keeps runs that overlap from sharing one tree.
  const fs::path root = fs::temp_directory_path() / ("vantorel-example-file-" + std::to_string(::getpid()));
  fs::remove_all(root);
  // New directory: made, and the file is needed.
  const fs::path fresh = root / "new" / ".vantorel" / "testfiles";
  EXPECT_TRUE(GenerateExampleFileIfNeeded(fresh.string()));
  EXPECT_TRUE(fs::is_directory(fresh));

  const fs::path present = root / "present";
  fs::create_directories(present);
  std::ofstream(present / "example.file") << "mine";
  EXPECT_FALSE(GenerateExampleFileIfNeeded(present.string()));

  // Only a direct child counts: the sample in sub does not stand in for one in nested.
  const fs::path nested = root / "nested";
  fs::create_directories(nested / "sub");
  std::ofstream(nested / "sub" / "example.file") << "x";
  EXPECT_TRUE(GenerateExampleFileIfNeeded(nested.string()));

  // A directory that has the sample's name is not a file, so the sample is still needed.
  const fs::path dirNamed = root / "dir";
  fs::create_directories(dirNamed / "example.file");
  EXPECT_TRUE(GenerateExampleFileIfNeeded(dirNamed.string()));

  // A path that cannot be a directory (under a file): true, nothing reported.
  EXPECT_TRUE(GenerateExampleFileIfNeeded((present / "example.file" / "x").string()));
  fs::remove_all(root);
}

}  // namespace example_file_test
}  // namespace generator::tests
