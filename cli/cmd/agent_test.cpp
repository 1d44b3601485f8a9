/*
 * Runs the built executable end to end and checks its exit code, its output and the files it
 * leaves behind. The base fixture gives each test a temporary directory, used as both project and
 * HOME, and a local HTTP server that the environment names in place of GitHub. The derived fixture
 * drives the interactive prompts through tmux with the same environment, and skips its tests where
 * tmux is absent.
 */
#include "cli/cmd/agent.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/internal/charm/testdata/tmux.h"
#include "support/http/http.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace {

namespace stdfs = std::filesystem;

// The built executable against a fake GitHub on 127.0.0.1, in a fresh project directory.
class AgentBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/agent-bin-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    auto srv = support::http::Server::Start([](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      if (req.Path == "/repos/vantorel-dev/skills/contents/skills") {
        // The last name would climb out of the skills directory: .agents/skills/../evil is
        // .agents/evil, which ChooseTwoAssistants checks is absent. Since any path ending in
        // /SKILL.md is served, a 404 cannot be what keeps it away.
        res.Body = R"([{"name":"vantorel-context","type":"dir"},{"name":"openapi","type":"dir"},{"name":"../evil","type":"dir"}])";
      } else if (req.Path.ends_with("/SKILL.md")) {
        res.Body = "# skill\n";
      } else {
        res.Status = 404;
      }
    });
    ASSERT_TRUE(srv.has_value());
    server_ = std::move(*srv);
    // Built after the server starts, because its URL is known only then.
    env_ = {"HOME=" + dir_, "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=", "VANTOREL_API_KEY=", "CLI_RUNTIME=",
            "GITHUB_API_URL=" + server_->URL(), "VANTOREL_GITHUB_RAW_URL=" + server_->URL()};
  }
  // GoogleTest calls this even when SetUp skipped or failed; dir_ may then be unset, and there is
  // nothing to remove.
  void TearDown() override { stdfs::remove_all(dir_); }
  std::string dir_;
  std::unique_ptr<support::http::Server> server_;
  std::vector<std::string> env_;
};

TEST_F(AgentBinary, ContextListAndGrepGiveJSON) {
  auto list = support::testing::RunBinary({"agent", "context", "--list", "--json"}, env_, dir_);
  ASSERT_EQ(list.ExitCode, 0) << list.Stderr;
  auto listed = nlohmann::json::parse(list.Stdout);
  EXPECT_EQ(listed["type"], "listing");
  EXPECT_FALSE(listed["entries"].empty());
  auto grep = support::testing::RunBinary({"agent", "context", "--grep", "workflow", "--json", "-C", "3", "-A", "1"}, env_, dir_);
  ASSERT_EQ(grep.ExitCode, 0) << grep.Stderr;
  auto j = nlohmann::json::parse(grep.Stdout);
  ASSERT_FALSE(j["matches"].empty());
  // -A 1 overrides -C 3 for the lines after a match. The bound is an upper one because a match
  // near the end of a file can have fewer.
  EXPECT_LE(j["matches"][0]["context_after"].size(), 1u);
  EXPECT_EQ(j["match_count"], j["matches"].size());
  auto bad = support::testing::RunBinary({"agent", "context", "../x"}, env_, dir_);
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_NE(bad.Stderr.find("invalid path: must not contain parent directory references"), std::string::npos) << bad.Stderr;
  auto autoRun = support::testing::RunBinary({"agent", "setup-skills", "--auto"}, env_, dir_);
  ASSERT_EQ(autoRun.ExitCode, 0) << autoRun.Stderr;
  EXPECT_TRUE(stdfs::is_symlink(dir_ + "/.claude/skills/vantorel-context"));
}

class AgentTmux : public AgentBinary {
 protected:
  void SetUp() override {
    // Checked before the base SetUp, so a skipped test creates no directory and starts no server.
    if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
    AgentBinary::SetUp();
    // The base SetUp assigns env_ as a whole, so additions must follow it.
    env_.insert(env_.end(), {"TERM=xterm-256color", "NO_COLOR="});
  }
  std::string Command() {
    return "cd " + cli::testing::Quote(dir_) + " && " + cli::testing::Quote(support::testing::Binary().string()) +
           " agent setup-skills";
  }
};

TEST_F(AgentTmux, ChooseTwoAssistants) {
  cli::testing::Tmux t(env_);
  t.Start(Command());
  // Each question must be on screen before its keys are sent, or they could reach the wrong
  // prompt.
  ASSERT_TRUE(t.WaitForText("Would you like to install agent skills?")) << t.Screen();
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("Which agents do you use?")) << t.Screen();
  // Keep only Claude Code and Cursor: untick Codex (the canonical row), Windsurf and Copilot.
  t.Keys({"Down", "x", "Down", "Down", "x", "Down", "x", "Enter"});
  ASSERT_TRUE(t.WaitForText("Select skills to install")) << t.Screen();
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  // Three, not two: .agents/skills, .claude/skills and .cursor/skills are each checked below.
  EXPECT_NE(t.Screen().find("Installed 1 skill(s) for 3 agent(s): vantorel-context"), std::string::npos) << t.Screen();
  EXPECT_TRUE(stdfs::exists(dir_ + "/.agents/skills/vantorel-context/SKILL.md"));
  EXPECT_TRUE(stdfs::is_symlink(dir_ + "/.claude/skills/vantorel-context"));
  EXPECT_TRUE(stdfs::is_symlink(dir_ + "/.cursor/skills/vantorel-context"));
  EXPECT_FALSE(stdfs::exists(dir_ + "/.codeium"));
  EXPECT_FALSE(stdfs::exists(dir_ + "/.agents/evil"));
}

// Backing out counts as a normal exit with status 0, not as an error.
TEST_F(AgentTmux, EscapeAtTheFirstQuestionWritesNothing) {
  cli::testing::Tmux t(env_);
  t.Start(Command());
  ASSERT_TRUE(t.WaitForText("Would you like to install agent skills?")) << t.Screen();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_FALSE(stdfs::exists(dir_ + "/.agents"));
  EXPECT_FALSE(stdfs::exists(dir_ + "/.claude"));
}

}  // namespace
