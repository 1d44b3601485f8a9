/*
 * Drives the built executable against a fake chat service, first with no terminal and then inside
 * tmux, where the tests type keys and read the screen. The fixture's temporary directory is both
 * HOME and working directory, and its environment points the server URLs at the fake. Replies are
 * scripted when the fake is built, and the requests it recorded are checked afterwards. The tmux
 * tests wait for expected text before each further step, because the program runs alongside them.
 */
#include "cli/cmd/ask.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "cli/internal/ask/ask_test_util.h"
#include "cli/internal/charm/testdata/tmux.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace {

namespace stdfs = std::filesystem;
using cli::ask::testing::Answer;
using cli::ask::testing::FakeChat;

class AskBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ask-bin-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // This also runs after a skipped SetUp; dir_ is then still empty and nothing is removed.
  void TearDown() override { stdfs::remove_all(dir_); }
  std::vector<std::string> Env(const FakeChat& chat) {
    // The blank entries keep settings of the machine running the tests, such as a real API key,
    // from deciding the outcome.
    return {"HOME=" + dir_, "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=", "VANTOREL_API_KEY=", "CLI_RUNTIME=",
            "VANTOREL_SERVER_URL=" + chat.URL(), "GITHUB_API_URL=" + chat.URL()};
  }
  std::string dir_;
};

TEST_F(AskBinary, WithoutATerminalItFailsWithOneLine) {
  FakeChat chat({{200, Answer("s", "never")}});
  auto out = support::testing::RunBinary({"ask", "-m", "hello"}, Env(chat), dir_);
  EXPECT_EQ(out.ExitCode, 1);
  EXPECT_NE(out.Stderr.find(cli::cmd::kAskNeedsTerminal), std::string::npos) << out.Stderr;
  EXPECT_EQ(std::count(out.Stderr.begin(), out.Stderr.end(), '\n'), 1) << out.Stderr;
  // The terminal check comes before the session, so even a question given with -m sends no
  // request.
  EXPECT_TRUE(chat.Requests().empty());

  auto help = support::testing::RunBinary({"ask", "--help"}, Env(chat), dir_);
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Stdout.find("-m, --message string"), std::string::npos) << help.Stdout;
  EXPECT_NE(help.Stdout.find("Your question for AI."), std::string::npos) << help.Stdout;
}

class AskTmux : public AskBinary {
 protected:
  void SetUp() override {
    // Checked before the base SetUp, so a skipped test creates no directory.
    if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
    AskBinary::SetUp();
  }
  std::vector<std::string> TermEnv(const FakeChat& chat) {
    auto env = Env(chat);
    env.insert(env.end(), {"TERM=xterm-256color", "NO_COLOR="});
    return env;
  }
  std::string Command(const std::string& args) {
    // Only the two paths are quoted here. The caller's args are appended as they are, so they must
    // bring their own leading space and shell quoting.
    return "cd " + cli::testing::Quote(dir_) + " && " + cli::testing::Quote(support::testing::Binary().string()) + " ask" + args;
  }
};

TEST_F(AskTmux, ConversationInTheTerminal) {
  // The Markdown covers two renderings checked below: bold text turns into capitals, and a link
  // leaves [Docs] in the sentence with its address given separately.
  FakeChat chat({{200, Answer("chat-1", "Run **vantorel run** first. See [Docs](https://docs.example/run).")},
                 {200, Answer("chat-2", "Second answer")}});
  cli::testing::Tmux t(TermEnv(chat));
  t.Start(Command(" -m 'How do I start?'"));
  ASSERT_TRUE(t.WaitForText("[Docs]: https://docs.example/run")) << t.Screen();
  EXPECT_NE(t.Screen().find("Run VANTOREL RUN first. See [Docs]."), std::string::npos) << t.Screen();
  ASSERT_TRUE(t.WaitForText("\n>")) << t.Screen();  // the prompt; the screen drops trailing blanks
  t.Type("And then?");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("Second answer")) << t.Screen();
  t.Type("exit");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_NE(t.Screen().find("Exiting chat session."), std::string::npos) << t.Screen();
  auto reqs = chat.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].Path, "/v1/inkeep/start-chat");
  EXPECT_EQ(reqs[0].Body.dump(), R"({"Message":"How do I start?"})");
  EXPECT_EQ(reqs[1].Path, "/v1/inkeep/continue-chat");
  // The session ID comes from the first answer. Typing exit sends nothing, which is why two
  // requests are the total.
  EXPECT_EQ(reqs[1].Body.dump(), R"({"session_id":"chat-1","Message":"And then?"})");
}

TEST_F(AskTmux, AFailedFirstQuestionFailsTheCommand) {
  FakeChat chat({{500, "{}"}});
  cli::testing::Tmux t(TermEnv(chat));
  t.Start(Command(""));
  ASSERT_TRUE(t.WaitForText("\n>")) << t.Screen();
  t.Type("hello");
  t.Keys({"Enter"});
  // Inside the loop a failure ends the chat without failing the command.
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_NE(t.Screen().find("An error occurred: chat service answered 500"), std::string::npos)
      << t.Screen();

  // With -m the question is asked before the loop starts, so the same 500 reply now gives exit
  // code 1 instead of 0.
  cli::testing::Tmux first(TermEnv(chat));
  first.Start(Command(" -m hello"));
  ASSERT_TRUE(first.WaitForText("[exit 1]")) << first.Screen();
  EXPECT_NE(first.Screen().find("An error occurred while processing question"),
            std::string::npos)
      << first.Screen();
}

TEST_F(AskTmux, CtrlCEndsAWaitingQuestion) {
  // The reply is held back for 8 s, longer than the 5 s allowed below, so passing means the
  // interrupt ended the wait and not the answer. Exit code 130 is 128 plus 2, the number of
  // SIGINT.
  FakeChat chat({{200, Answer("s", "too late"), std::chrono::seconds(8)}});
  cli::testing::Tmux t(TermEnv(chat));
  t.Start(Command(" -m 'slow question'"));
  ASSERT_TRUE(t.WaitForText("Processing your question, this may take a minute...")) << t.Screen();
  const auto sent = std::chrono::steady_clock::now();
  t.Keys({"C-c"});
  ASSERT_TRUE(t.WaitForText("[exit 130]")) << t.Screen();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
  EXPECT_EQ(t.Screen().find("too late"), std::string::npos);
}

}  // namespace
