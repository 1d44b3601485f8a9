#include "cli/internal/fs/fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace cli::fs {
namespace {

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cli-fs-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + rel).parent_path());
    std::ofstream(dir_ + "/" + rel, std::ios::binary) << text;
  }
  std::string dir_;
};

TEST_F(ScanTest, MapsEachIDToTheLastCarrierInLexicalOrder) {
  Write("a/one.ts", "// @generated-id: 0123456789ab\n");
  Write("b/copy.ts", "// @generated-id:\t0123456789ab\n");
  Write("c.ts", "x\n// @generated-id:abcdefabcdef0\n");  // 13 digits: the first twelve
  Write("late.ts", std::string(20, '\n') + "// @generated-id: 111111111111\n");  // line 21
  Write("bin.dat", std::string("\0", 1) + "// @generated-id: 222222222222\n");
  Write("node_modules/x.ts", "// @generated-id: 333333333333\n");
  Write("UPPER.ts", "// @generated-id: ABCDEF012345\n");
  FileSystem files(dir_);
  auto ids = files.ScanForGeneratedIDs();
  ASSERT_TRUE(ids.has_value()) << ids.error().Message();
  ASSERT_TRUE(ids->has_value());
  EXPECT_EQ(**ids, (GeneratedIDs{{"0123456789ab", "b/copy.ts"}, {"abcdefabcdef", "c.ts"}}));
}

TEST_F(ScanTest, EmptyAndMissingFolders) {
  auto none = FileSystem("").ScanForGeneratedIDs();
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  auto missing = FileSystem(dir_ + "/nope").ScanForGeneratedIDs();
  ASSERT_TRUE(missing.has_value()) << missing.error().Message();
  ASSERT_TRUE(missing->has_value());
  EXPECT_TRUE((*missing)->empty());
  Write("vendor/a.ts", "// @generated-id: 0123456789ab\n");
  auto vendor = FileSystem(dir_ + "/vendor").ScanForGeneratedIDs();
  ASSERT_TRUE(vendor.has_value());
  EXPECT_TRUE((*vendor)->empty());
}

TEST_F(ScanTest, OperationsGoToTheOperatingSystemAsGiven) {
  FileSystem files(dir_ + "/unused");
  ASSERT_FALSE(files.MkdirAll(dir_ + "/d"));
  ASSERT_FALSE(files.WriteFile(dir_ + "/d/f.txt", "hi"));
  auto read = files.ReadFile(dir_ + "/d/f.txt");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, "hi");
  auto entries = files.ReadDir(dir_ + "/d");
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].Name, "f.txt");
  EXPECT_FALSE(files.Remove(dir_ + "/d/f.txt"));
  EXPECT_FALSE(files.Stat(dir_ + "/d/f.txt").has_value());
}

}  // namespace
}  // namespace cli::fs
