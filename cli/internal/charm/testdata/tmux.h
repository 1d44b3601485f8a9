// Test helper: a program run in a private tmux server (80×24 by default), typed into with
// send-keys and read back with capture-pane, with polling under a deadline.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/process/process.h"
#include "support/testing/testdata.h"
#include "support/text/strings.h"

namespace cli::testing {

namespace process = support::process;
using namespace std::chrono_literals;

inline std::filesystem::path Driver() { return support::testing::Binary().parent_path() / "tui_driver"; }

// Single quotes for sh.
inline std::string Quote(const std::string& s) { return "'" + support::text::ReplaceAll(s, "'", "'\\''") + "'"; }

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
  void Resize(int width, int height = 24) {
    auto out = Run({"resize-window", "-t", "t", "-x", std::to_string(width), "-y", std::to_string(height)});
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

class TuiTest : public ::testing::Test {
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

// The children of a process, from /proc.
inline std::vector<int> Children(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<int> out;
  for (int c; in >> c;) out.push_back(c);
  return out;
}

}  // namespace cli::testing
