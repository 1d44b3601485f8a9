/*
 * Exercises the text, path, file, command and workflow helpers against the real file system and
 * environment. File tests run in a fresh directory made by the `TempDir` fixture. Several tests
 * change state that belongs to the whole process, namely the umask, CLI_RUNTIME and the working
 * directory, so they must not run in parallel within one process.
 */
#include "cli/internal/utils/utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cli/internal/utils/workflow.h"
#include "support/cli/command.h"

namespace utils = cli::utils;
namespace stdfs = std::filesystem;

namespace {

// Gives each test its own directory and deletes it with its contents afterwards, so file names can
// repeat between tests.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array rather than a pointer to a literal, because `mkdtemp` writes the final name over
    // the X characters.
    char tmpl[] = "/tmp/utils-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { stdfs::remove_all(dir_); }
  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }
  std::string dir_;
};

TEST(Utils, CapitalizeFirst) {
  // "élan" checks a first letter of two bytes, while "1st" and "-x" start with characters that
  // have no upper case and must stay as they are.
  struct Case {
    std::string in, want;
  } cases[] = {{"", ""}, {"abc def", "Abc def"}, {"élan", "Élan"}, {"1st", "1st"}, {"-x", "-x"}, {"Already", "Already"}};
  for (const auto& c : cases) EXPECT_EQ(utils::CapitalizeFirst(c.in), c.want) << c.in;
}

TEST(Utils, HasYAMLExt) {
  struct Case {
    std::string path;
    bool want;
  } cases[] = {{"a.yaml", true},     {"dir/a.yml", true},  {"a.YAML", false},     {"dir.yaml/file", false},
               {"a.json", false},    {"win\\b.yml", true}, {"noext", false},      {"a.yaml.bak", false}};
  for (const auto& c : cases) EXPECT_EQ(utils::HasYAMLExt(c.path), c.want) << c.path;
}

TEST(Utils, SanitizeFilePath) {
  // Relative inputs are resolved against the working directory, so the expected values are built
  // from it.
  const std::string cwd = stdfs::current_path().string();
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(utils::SanitizeFilePath("~/specs/a.yaml"), (stdfs::path(home) / "specs/a.yaml").string());
  EXPECT_EQ(utils::SanitizeFilePath("~"), cwd + "/~");  // only "~/" is expanded
  EXPECT_EQ(utils::SanitizeFilePath("x/../y.yaml"), cwd + "/y.yaml");
  EXPECT_EQ(utils::SanitizeFilePath("/abs/p"), "/abs/p");
}

TEST_F(TempDir, FileHelpers) {
  EXPECT_FALSE(utils::FileExists(dir_));  // a directory is no file
  EXPECT_FALSE(utils::FileExists(Path("missing")));

  // Writing creates the missing parents (0755) and the file (0644).
  ::umask(022);
  // A umask of 022 removes only write permission for group and others, so the requested 0755 and
  // 0644 come through unchanged.
  ASSERT_FALSE(utils::WriteStringToFile(Path("a/b/c.txt"), "hello"));
  EXPECT_TRUE(utils::FileExists(Path("a/b/c.txt")));
  struct stat st{};
  ASSERT_EQ(::stat(Path("a/b").c_str(), &st), 0);
  // The mask drops the file type bits that `st_mode` also carries.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat(Path("a/b/c.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(*utils::ReadFileToString(Path("a/b/c.txt")), "hello");
  auto missing = utils::ReadFileToString(Path("nope"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().Message().find("no such file"), std::string::npos) << missing.error().Message();

  // An existing directory: nothing is created, no error.
  EXPECT_FALSE(utils::CreateDirectory(Path("a/b/other.txt")));

  ASSERT_FALSE(utils::CopyFile(Path("a/b/c.txt"), Path("copy.txt")));
  EXPECT_EQ(*utils::ReadFileToString(Path("copy.txt")), "hello");
  EXPECT_TRUE(utils::FileExists(Path("a/b/c.txt")));

  ASSERT_FALSE(utils::MoveFile(Path("copy.txt"), Path("moved.txt")));
  EXPECT_FALSE(utils::FileExists(Path("copy.txt")));
  EXPECT_EQ(*utils::ReadFileToString(Path("moved.txt")), "hello");

  // A failed copy leaves the source in place.
  EXPECT_TRUE(utils::MoveFile(Path("moved.txt"), Path("no/such/dir/x.txt")));
  // `CopyFile` could not open a target in a missing folder, so `MoveFile` returned before removing
  // the source.
  EXPECT_TRUE(utils::FileExists(Path("moved.txt")));
  EXPECT_TRUE(utils::CopyFile(Path("nope"), Path("x")));
}

TEST(Utils, CommandPartsListSetFlagsInFlagSetOrder) {
  support::cli::Command root("vantorel");
  auto* run = root.AddCommand(std::make_unique<support::cli::Command>("run"));
  run->Flags().String("target", "t", "", "target");
  run->Flags().StringSlice("skip", "", {}, "skip");
  run->Flags().Bool("verbose", "", false, "verbose");
  run->Flags().String("output", "o", "console", "output");
  // The flags are set as target, then skip, but listed the other way round, so the order of
  // setting does not matter. Setting the list flag twice adds to it, giving "a,b", and the flags
  // left at their defaults, "verbose" and "output", do not appear.
  ASSERT_FALSE(run->Flags().Set("target", "sdk"));
  ASSERT_FALSE(run->Flags().Set("skip", "a"));
  ASSERT_FALSE(run->Flags().Set("skip", "b"));
  EXPECT_EQ(utils::GetCommandParts(*run), (std::vector<std::string>{"vantorel", "run", "--skip=a,b", "--target=sdk"}));
  EXPECT_EQ(utils::GetFullCommandString(*run), "vantorel run --skip=a,b --target=sdk");
}

TEST(Utils, RenderMarkdownLeavesDocsAlone) {
  const std::string md = "# Run\n\n*Runs* the `workflow`.\n\n- a\n- b\n";
  ::setenv("CLI_RUNTIME", "docs", 1);
  EXPECT_EQ(*utils::RenderMarkdown(md), md);
  ::setenv("CLI_RUNTIME", "other", 1);
  // The variable is read on each call, so the switch away from "docs" works within one process.
  auto rendered = utils::RenderMarkdown(md);
  ASSERT_TRUE(rendered.has_value());
  EXPECT_NE(*rendered, md);
  // Only the bullet is checked, because colours depend on whether the test's standard output is a
  // terminal.
  EXPECT_NE(rendered->find("• a"), std::string::npos) << *rendered;
  ::unsetenv("CLI_RUNTIME");
}

TEST(Utils, OpenInBrowserOnlyForWebAddresses) {
  // Only refused addresses are tried, since an accepted one would open a browser on the machine
  // running the tests.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "", "ftp://x"}) {
    support::Error err = utils::OpenInBrowser(url);
    ASSERT_TRUE(err) << url;
    EXPECT_NE(err.Message().find("unsupported URL scheme"), std::string::npos) << err.Message();
  }
}

TEST_F(TempDir, WorkflowFoundAboveMovesIntoTheProject) {
  stdfs::create_directories(Path("project/.vantorel"));
  stdfs::create_directories(Path("project/a/b"));
  std::ofstream(Path("project/.vantorel/workflow.yaml")) << "workflowVersion: 1.0.0\nvantorelVersion: 1.2.3\n";
  // The working directory is shared by the whole process, so it is saved here and restored before
  // TearDown deletes the folder the test stands in.
  const stdfs::path old = stdfs::current_path();
  stdfs::current_path(dir_);
  // The search goes upwards only: from the parent of "project" the workflow below it is not found.
  auto missing = utils::GetWorkflowAndDir();
  EXPECT_FALSE(missing);
  EXPECT_EQ(stdfs::current_path(), stdfs::path(dir_)) << "unchanged without a workflow";

  // Two levels below the project, so the search has to climb past "a" to reach ".vantorel".
  stdfs::current_path(Path("project/a/b"));
  auto found = utils::GetWorkflow();
  ASSERT_TRUE(found) << found.error().Message();
  EXPECT_EQ(found->Path, Path("project/.vantorel/workflow.yaml"));
  auto project = utils::GetWorkflowAndDir();
  ASSERT_TRUE(project) << project.error().Message();
  EXPECT_EQ(project->ProjectDir, Path("project"));
  EXPECT_EQ(project->Workflow.VantorelVersion.str(), "1.2.3");
  // `GetWorkflowAndDir` has moved the process from "project/a/b" to the project directory, so
  // relative paths now resolve from there.
  EXPECT_EQ(stdfs::current_path(), stdfs::path(Path("project")));
  stdfs::current_path(old);
}

}  // namespace
