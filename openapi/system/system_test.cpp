/*
 * Runs `FileSystem` against the real disk, in a temporary folder made anew for each test and
 * removed afterwards. Results are checked through both the class itself and `support::fs::OS()`,
 * so a write is confirmed independently of the code that made it. An `Error` converts to true when
 * something failed, hence `ASSERT_FALSE` around calls that must succeed.
 */
#include "openapi/system/system.h"

#include <gtest/gtest.h>

namespace {



class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = support::fs::OS().MkdirTemp("", "openapi-system-*");
    ASSERT_TRUE(dir.has_value()) << dir.error().Message();
    dir_ = *dir;
  }
  // The result is dropped so that a failed cleanup does not fail the test.
  void TearDown() override { (void)support::fs::OS().RemoveAll(dir_); }
  std::string dir_;
};

TEST_F(FileSystemTest, WriteFileCreatesMissingParents) {
  openapi::system::FileSystem fs;
  const std::string path = dir_ + "/a/b/c/api.yaml";
  ASSERT_FALSE(fs.WriteFile(path, "openapi: 3.1.0\n", 0600));
  auto info = support::fs::OS().Stat(dir_ + "/a/b");
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->IsDir());
  EXPECT_EQ(info->Mode & 0700, 0700u);
  // New parents get 0750, whose last digit is 0.
  EXPECT_EQ(info->Mode & 0007, 0u);  // parents are not world-accessible

  auto file = fs.Open(path);
  ASSERT_TRUE(file.has_value()) << file.error().Message();
  EXPECT_EQ(support::fs::ReadAll(**file).value(), "openapi: 3.1.0\n");

  // Rewriting truncates.
  ASSERT_FALSE(fs.WriteFile(path, "x", 0600));
  EXPECT_EQ(support::fs::OS().ReadFile(path).value(), "x");
}

TEST_F(FileSystemTest, ReportsTheSystemsErrors) {
  openapi::system::FileSystem fs;
  auto missing = fs.Open(dir_ + "/nope.yaml");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(support::Is(missing.error(), support::fs::ErrNotExist));

  ASSERT_FALSE(fs.WriteFile(dir_ + "/file", "x", 0644));
  // A parent that is a file cannot be made a folder.
  EXPECT_TRUE(fs.WriteFile(dir_ + "/file/child.yaml", "y", 0644));
  ASSERT_FALSE(fs.MkdirAll(dir_ + "/m/n", 0755));
  EXPECT_TRUE(support::fs::OS().Stat(dir_ + "/m/n")->IsDir());
}

}  // namespace
