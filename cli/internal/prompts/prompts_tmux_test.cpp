// Set-up prompts on a real terminal: the test driver runs a prompt in tmux.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "cli/internal/charm/testdata/tmux.h"

namespace {

namespace stdfs = std::filesystem;

// Each test works in its own new directory that holds just api.yaml, so a prompt that looks for a
// relative path finds that file and no other.
class PromptsTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
    ASSERT_TRUE(stdfs::exists(cli::testing::Driver())) << cli::testing::Driver();
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/prompts-tmux-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ + "/api.yaml") << "openapi: 3.1.0\n";
  }
  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp, when dir_ may still be empty.
    if (!dir_.empty()) stdfs::remove_all(dir_);
  }
  std::string Command() {
    return "cd " + cli::testing::Quote(dir_) + " && " + cli::testing::Quote(cli::testing::Driver().string()) + " prompt-new-source";
  }
  std::string dir_;
};

TEST_F(PromptsTmux, NewSourceFlow) {
  cli::testing::Tmux t({"TERM=xterm-256color", "NO_COLOR="});
  t.Start(Command());
  ASSERT_TRUE(t.WaitForText("What is a good name for this source document?")) << t.Screen();
  t.Type("tak en");  // the space bar does nothing here
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("a source with the name taken already exists")) << t.Screen();
  // The rejected text stays in the field, so this one key turns "taken" into "taken2".
  t.Type("2");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("OpenAPI Document Location")) << t.Screen();
  t.Type("missing.yaml");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("file does not exist")) << t.Screen();
  // Clears the rejected path first; otherwise "api.yaml" would be added to the end of
  // "missing.yaml".
  t.Keys({"C-u"});
  t.Type("api.yaml");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("Would you like to add an overlay file to this source?")) << t.Screen();
  // Enter accepts the preselected answer, which is No: the summary below expects overlays=0.
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_NE(t.Screen().find("name=[taken2] inputs=1 first=[api.yaml] overlays=0 output=[]"), std::string::npos) << t.Screen();
}

TEST_F(PromptsTmux, EscapeEndsWithExitZero) {
  cli::testing::Tmux t({"TERM=xterm-256color", "NO_COLOR="});
  t.Start(Command());
  ASSERT_TRUE(t.WaitForText("What is a good name for this source document?")) << t.Screen();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  // The summary line starts with "name=[", so its absence shows that the flow ended without a
  // result.
  EXPECT_EQ(t.Screen().find("name=["), std::string::npos);
}

}  // namespace
