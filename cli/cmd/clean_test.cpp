/*
 * Runs the `clean` command of the built executable on a made-up home and project, then checks the
 * exit code, the message and what is left on disk. SetUp builds both folders under one temporary
 * root and TearDown removes that root. Each run is given its own HOME and working directory, which
 * together decide the folder to be cleaned.
 */
#include "cli/cmd/clean.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fs/fs.h"
#include "support/testing/binary.h"

namespace {

namespace fs = support::fs;
using ::testing::HasSubstr;

struct Clean : ::testing::Test {
  std::string root, home, project;
  void SetUp() override {
    auto dir = fs::OS().MkdirTemp("", "clean-test-*");
    ASSERT_TRUE(dir);
    root = *dir;
    home = root + "/home";
    project = root + "/project";
    for (const std::string& d : {home + "/.vantorel/temp/x", home + "/.vantorel/cache", home + "/.vantorel/1.793.1/bin",
                                 home + "/.vantorel/2.0.0", project + "/.vantorel/temp/run", project + "/sub"}) {
      // A support::Error is true when it holds a failure, hence ASSERT_FALSE on each step of the
      // setup.
      ASSERT_FALSE(fs::OS().MkdirAll(d));
    }
    ASSERT_FALSE(fs::OS().WriteFile(home + "/.vantorel/.log.events.json", "[]"));
    // A plain file whose name starts with "1." tests that only folders are taken for installed
    // versions.
    ASSERT_FALSE(fs::OS().WriteFile(home + "/.vantorel/1.txt", "keep"));
    ASSERT_FALSE(fs::OS().WriteFile(home + "/.vantorel/config.yaml", "vantorel_api_key: \"\"\n", 0600));
    ASSERT_FALSE(fs::OS().WriteFile(project + "/.vantorel/workflow.yaml", "workflowVersion: 1.0.0\n"));
    // A link inside what is removed leads outside: what it leads to stays.
    ASSERT_FALSE(fs::OS().MkdirAll(root + "/outside"));
    ASSERT_FALSE(fs::OS().WriteFile(root + "/outside/precious", "x"));
    ASSERT_FALSE(fs::OS().Symlink(root + "/outside", home + "/.vantorel/cache/link"));
  }
  void TearDown() override { (void)fs::OS().RemoveAll(root); }
  // NO_COLOR keeps colour sequences out of the output, so that messages can be matched as plain
  // text.
  support::process::Output Run(std::vector<std::string> args, const std::string& dir, const std::string& h) {
    return support::testing::RunBinary(std::move(args), {"HOME=" + h, "VANTOREL_API_KEY=", "NO_COLOR=1"}, dir);
  }
  // Lstat looks at the link itself, so a link whose target is gone still counts as existing.
  bool Exists(const std::string& p) { return static_cast<bool>(fs::OS().Lstat(p)); }
};

TEST_F(Clean, InsideAProjectOnlyItsTempGoes) {
  // Started from a subfolder, the command has to find the workflow file further up.
  auto out = Run({"clean"}, project + "/sub", home);
  EXPECT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_THAT(out.Stdout, HasSubstr("Vantorel directory at path " + project + "/.vantorel successfully cleaned!"));
  EXPECT_FALSE(Exists(project + "/.vantorel/temp"));
  EXPECT_TRUE(Exists(project + "/.vantorel/workflow.yaml"));
  EXPECT_TRUE(Exists(home + "/.vantorel/temp"));
}

TEST_F(Clean, GlobalCleansTheHomeFolder) {
  // The second pass meets a home that is already cleaned and must still succeed, so missing temp
  // and cache folders are no error.
  for (const std::string& dir : {project, root}) {  // with --global inside a project, or outside any
    auto out = Run(dir == project ? std::vector<std::string>{"clean", "--global"} : std::vector<std::string>{"clean"}, dir,
                   home);
    EXPECT_EQ(out.ExitCode, 0) << out.Stderr;
    EXPECT_THAT(out.Stdout, HasSubstr("Vantorel directory at path " + home + "/.vantorel successfully cleaned!"));
    EXPECT_TRUE(Exists(project + "/.vantorel/temp")) << "the project is left alone";
  }
  for (const char* gone : {"temp", "cache", "1.793.1"}) EXPECT_FALSE(Exists(home + "/.vantorel/" + gone)) << gone;
  // The old event log went; the clean command's own event (stored as it finished, with no
  // session to send it to) is all a new one holds.
  const std::string log = fs::OS().ReadFile(home + "/.vantorel/.log.events.json").value_or("");
  // SetUp wrote "[]" as the whole log, so its absence shows that the old file was removed and not
  // added to.
  EXPECT_EQ(log.find("[]"), std::string::npos) << log;
  EXPECT_NE(log.find("\"interaction_type\":\"CLI_EXEC\""), std::string::npos) << log;
  for (const char* kept : {"1.txt", "2.0.0", "config.yaml"}) EXPECT_TRUE(Exists(home + "/.vantorel/" + kept)) << kept;
  EXPECT_TRUE(Exists(root + "/outside/precious"));
}

TEST_F(Clean, AHomeWithMarkersInItsNameIsShownAsItStands) {
  // Asterisks and backticks are Markdown markers; the path in the message must keep them.
  const std::string starred = root + "/*star* `q`";
  ASSERT_FALSE(fs::OS().MkdirAll(starred + "/.vantorel/temp"));
  auto out = Run({"clean", "--global"}, root, starred);
  EXPECT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_THAT(out.Stdout, HasSubstr("Vantorel directory at path " + starred + "/.vantorel successfully cleaned!"));
}

TEST_F(Clean, AMissingOrUnknownHomeIsAnError) {
  // The folder nohome is never created, so listing its .vantorel fails and that error reaches
  // stderr.
  auto missing = Run({"clean"}, root, root + "/nohome");
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_THAT(missing.Stderr, HasSubstr("open " + root + "/nohome/.vantorel: no such file or directory"));
  // An empty HOME counts as undefined.
  auto unknown = Run({"clean", "--global"}, root, "");
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_THAT(unknown.Stderr, HasSubstr("$HOME is not defined"));
}

}  // namespace
