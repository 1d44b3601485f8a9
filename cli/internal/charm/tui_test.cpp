// The prompts as a person uses them: the driver runs in a private tmux server (80×24), keys
// are typed with send-keys and the screen is read back with capture-pane.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/process/process.h"
#include "support/testing/testdata.h"
#include "support/text/strings.h"

namespace {

namespace process = support::process;
using namespace std::chrono_literals;

std::filesystem::path Driver() { return support::testing::Binary().parent_path() / "tui_driver"; }

// Single quotes for sh.
std::string Quote(const std::string& s) { return "'" + support::text::ReplaceAll(s, "'", "'\\''") + "'"; }

class Tmux {
 public:
  explicit Tmux(std::vector<std::string> env) {
    static std::atomic<int> counter{0};
    socket_ = "vantorel-tui-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    env_ = std::move(env);
  }
  ~Tmux() { (void)Tmux::Run({"kill-server"}); }

  // Starts `command` (a shell line) in an 80×24 window; the line "[exit N]" follows its end.
  void Start(const std::string& command) {
    // The environment goes on the command line: tmux sets TERM for its panes itself.
    std::string line = "export";
    for (const std::string& e : env_) line += " " + Quote(e);
    line += ";";
    std::vector<std::string> args{"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "24", "-s", "t"};
    args.push_back(line + " " + command + "; echo \"[exit $?]\"; sleep 120");
    auto out = Run(args);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
  }

  void Keys(std::vector<std::string> keys) {
    std::vector<std::string> args{"send-keys", "-t", "t"};
    for (auto& k : keys) args.push_back(std::move(k));
    auto out = Run(args);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
  }
  void Type(const std::string& text) {
    auto out = Run({"send-keys", "-t", "t", "-l", text});
    ASSERT_TRUE(out.has_value()) << out.error().Message();
  }
  void Resize(int width) {
    auto out = Run({"resize-window", "-t", "t", "-x", std::to_string(width), "-y", "24"});
    ASSERT_TRUE(out.has_value()) << out.error().Message();
  }

  // The process id of the pane's shell.
  int PanePid() {
    auto out = Run({"display-message", "-p", "-t", "t", "#{pane_pid}"});
    return out ? std::atoi(out->Stdout.c_str()) : 0;
  }

  std::string Screen(bool escapes = false) {
    std::vector<std::string> args{"capture-pane", "-p", "-t", "t"};
    if (escapes) args.push_back("-e");
    auto out = Run(args);
    return out ? out->Stdout : std::string();
  }

  // Polls the screen until `ok` holds; false after the deadline.
  bool WaitFor(const std::function<bool(const std::string&)>& ok, bool escapes = false,
               std::chrono::milliseconds deadline = 15s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      if (ok(Screen(escapes))) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  bool WaitForText(const std::string& text) {
    return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; });
  }

 private:
  support::Result<process::Output> Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"-L", socket_});
    process::Command c{.Program = "tmux", .Args = std::move(args)};
    c.Timeout = 20s;
    return process::Run(c);
  }
  std::string socket_;
  std::vector<std::string> env_;
};

class Tui : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
    ASSERT_TRUE(std::filesystem::exists(Driver())) << Driver();
  }

  static std::string Command(const std::vector<std::string>& args) {
    std::string line = Quote(Driver().string());
    for (const std::string& a : args) line += " " + Quote(a);
    return line;
  }
};

const std::vector<std::string> kEnv = {"TERM=xterm-256color", "NO_COLOR=", "COLORTERM=", "CLI_RUNTIME="};

TEST_F(Tui, SelectDownEnterPicksTheSecondOption) {
  Tmux t(kEnv);
  t.Start(Command({"form-select", "Pick a target", "alpha", "beta", "gamma"}));
  ASSERT_TRUE(t.WaitForText("> alpha")) << t.Screen();
  EXPECT_THAT(t.Screen(), ::testing::HasSubstr("Pick a target"));
  EXPECT_THAT(t.Screen(), ::testing::HasSubstr("tab/↵ next  esc quit"));
  t.Keys({"Down"});
  ASSERT_TRUE(t.WaitForText("> beta")) << t.Screen();
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  const std::string screen = t.Screen();
  EXPECT_THAT(screen, ::testing::StartsWith("beta\n[exit 0]")) << screen;  // the form cleared itself
}

TEST_F(Tui, EscAndCtrlCLeaveWithStatusZeroAndPrintNothing) {
  for (const char* key : {"Escape", "C-c"}) {
    Tmux t(kEnv);
    t.Start(Command({"form-select", "Pick", "alpha", "beta"}));
    ASSERT_TRUE(t.WaitForText("> alpha")) << t.Screen();
    t.Keys({key});
    ASSERT_TRUE(t.WaitForText("[exit 0]")) << key << "\n" << t.Screen();
    const std::string screen = t.Screen();
    // Nothing was printed after the prompt: no chosen value between it and the status line.
    EXPECT_THAT(screen, ::testing::Not(::testing::HasSubstr("\nalpha\n"))) << screen;
    EXPECT_THAT(screen, ::testing::Not(::testing::HasSubstr("\nbeta\n"))) << screen;
  }
}

TEST_F(Tui, InputIsStoredTrimmed) {
  Tmux t(kEnv);
  t.Start(Command({"form-input"}));
  ASSERT_TRUE(t.WaitForText("type a name")) << t.Screen();
  t.Type("  word ");
  ASSERT_TRUE(t.WaitForText("  word")) << t.Screen();
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_THAT(t.Screen(), ::testing::HasSubstr("[word]\n[exit 0]"));
}

TEST_F(Tui, ConfirmAnswers) {
  struct Case {
    std::vector<std::string> keys;
    std::string want;
  } cases[] = {{{"Enter"}, "false"}, {{"Left", "Enter"}, "true"}, {{"y", "Enter"}, "true"}, {{"y", "n", "Enter"}, "false"}};
  for (const Case& c : cases) {
    Tmux t(kEnv);
    t.Start(Command({"form-confirm", "Continue?"}));
    ASSERT_TRUE(t.WaitForText("Yes.")) << t.Screen();
    t.Keys(c.keys);
    ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
    EXPECT_THAT(t.Screen(), ::testing::HasSubstr(c.want + "\n[exit 0]")) << c.keys.size();
  }
}

TEST_F(Tui, ResizeRewrapsTheForm) {
  Tmux t(kEnv);
  const std::string title = "Choose the generation target that this workflow should produce first";
  t.Start(Command({"form-select", title, "alpha", "beta"}));
  ASSERT_TRUE(t.WaitForText(title)) << t.Screen();
  t.Resize(40);
  // At 40 columns the title takes two lines and no line is cut off.
  ASSERT_TRUE(t.WaitFor([](const std::string& s) {
    return s.find("Choose the generation target") != std::string::npos && s.find("produce first") != std::string::npos &&
           s.find("Choose the generation target that this workflow") == std::string::npos;
  })) << t.Screen();
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_THAT(t.Screen(), ::testing::HasSubstr("alpha\n[exit 0]"));
}

TEST_F(Tui, NoColorShowsNoColourYetTheFocus) {
  Tmux t({"TERM=xterm-256color", "NO_COLOR=1", "COLORTERM=truecolor"});
  t.Start(Command({"form-select", "Pick", "alpha", "beta"}));
  ASSERT_TRUE(t.WaitForText("> alpha")) << t.Screen();
  const std::string screen = t.Screen(true);
  EXPECT_EQ(screen.find("\x1b["), std::string::npos) << screen;
  EXPECT_THAT(screen, ::testing::HasSubstr("│ > alpha"));
  EXPECT_THAT(screen, ::testing::HasSubstr("│   beta"));
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
}

TEST_F(Tui, ColoursOnATerminal) {
  Tmux t(kEnv);
  t.Start(Command({"form-select", "Pick", "alpha", "beta"}));
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("\x1b[") != std::string::npos && s.find("alpha") != std::string::npos; },
                        true))
      << t.Screen(true);
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
}

TEST_F(Tui, RedirectedOutputTakesTheNonInteractivePath) {
  const std::string file = ::testing::TempDir() + "tui-redirect-" + std::to_string(::getpid()) + ".txt";
  Tmux t(kEnv);
  t.Start(Command({"form-select", "Pick", "alpha", "beta"}) + " > " + Quote(file));
  ASSERT_TRUE(t.WaitForText("[exit 2]")) << t.Screen();
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "");
  EXPECT_THAT(t.Screen(), ::testing::Not(::testing::HasSubstr("alpha")));
  std::filesystem::remove(file);
}

// The children of a process, from /proc.
std::vector<int> Children(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<int> out;
  for (int c; in >> c;) out.push_back(c);
  return out;
}

TEST_F(Tui, TerminalRestoredAfterSigterm) {
  const std::string dir = ::testing::TempDir() + "tui-sig-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  Tmux t(kEnv);
  t.Start("stty -g > " + Quote(dir + "/before") + "; " + Command({"form-select", "Pick", "alpha", "beta"}) +
          "; echo \"[driver $?]\"; stty -g > " + Quote(dir + "/after"));
  ASSERT_TRUE(t.WaitForText("> alpha")) << t.Screen();
  const std::vector<int> kids = Children(t.PanePid());
  ASSERT_EQ(kids.size(), 1u);
  ASSERT_EQ(::kill(kids[0], SIGTERM), 0);
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_THAT(t.Screen(), ::testing::HasSubstr("[driver 143]"));
  auto read = [](const std::string& f) {
    std::ifstream in(f);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_FALSE(read(dir + "/before").empty());
  EXPECT_EQ(read(dir + "/before"), read(dir + "/after"));  // raw mode undone
  std::filesystem::remove_all(dir);
}

TEST_F(Tui, DumbTerminalRefusesToStart) {
  Tmux t({"TERM=dumb", "NO_COLOR=", "COLORTERM="});
  t.Start(Command({"form-select", "Pick", "alpha", "beta"}));
  ASSERT_TRUE(t.WaitForText("[exit 1]")) << t.Screen();
  EXPECT_THAT(t.Screen(), ::testing::Not(::testing::HasSubstr("alpha")));
}

}  // namespace
