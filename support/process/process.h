// Child processes: run a program with arguments, environment and working folder, feed its
// standard input, capture or stream its output, wait for it, stop it on a time-out.
//
// No shell is involved: the program and each argument reach the child exactly as given, so
// outside input in an argument can never become a command. A program named without '/' is
// looked up in this process's PATH, skipping relative PATH entries (a folder like "." would
// let a file in the working tree stand in for a tool).
//
//   process::Command cmd{.Program = "git", .Args = {"status", "--short"}, .Dir = repo};
//   cmd.Timeout = std::chrono::seconds(30);
//   auto out = process::Run(cmd);
//   if (!out) return std::unexpected(out.error());  // "run git status --short: exit status 128"
//   use(out->Stdout);
//
// Failures after the child started carry its `Output` (what it wrote until then, exit code or
// signal), reachable with `support::As<process::Output>(err)`; a time-out matches
// `ErrTimeout`, a stop asked by `Cancel` matches `ErrCancelled` and the cause it gave, an
// unknown program `ErrNotFound`.
//
// The child gets a clean start: signal mask and ignored signals reset, no descriptor of ours
// beyond its standard input, output and error. With a time-out or `Cancel` the child leads a
// process group of its own, and stopping it kills the whole group, so helpers it started go
// too. The child is always waited for; no zombie is left, also when a `Process` is dropped.
//
// `Wait` returns once the child has ended and its output streams are closed: a helper that
// inherited them and lives on keeps it waiting, up to the time-out when there is one.
//
// Thread-safety: `Run` may be called from any number of threads at once. A `Process` is used
// by one thread, except `Kill`, which may come from another thread during `Wait`.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace support::process {

extern const Error ErrTimeout;    // "timed out"
extern const Error ErrCancelled;  // "cancelled"
extern const Error ErrNotFound;   // "executable file not found in $PATH"

// Receives one line of output, without its "\n". The last line may lack one.
using LineFunc = std::function<void(std::string_view line)>;

struct Command {
  std::string Program{};
  std::vector<std::string> Args{};
  std::string Dir{};  // working folder of the child; empty: ours
  // "KEY=value" entries: added to (and overriding) our environment when `InheritEnv`, else
  // the child's whole environment. A later entry for the same key wins.
  std::vector<std::string> Env{};
  bool InheritEnv = true;
  std::optional<std::string> Stdin{};  // written to the child's input; none: /dev/null
  // The child shares our standard input, output and error (a terminal stays a terminal):
  // nothing is captured, streamed or fed, and `Stdin`, `OnStdout` and `OnStderr` are unused.
  bool InheritStdio = false;
  std::chrono::milliseconds Timeout{0};  // zero: no limit
  // When set, output is handed over line by line instead of being captured.
  LineFunc OnStdout{};
  LineFunc OnStderr{};
  // Asked about every 20 ms while the child runs; an error stops the child and becomes the
  // cause of the result (a call context's cancellation plugs in here).
  std::function<Error()> Cancel{};

  // "program arg1 arg2", as used in error messages.
  std::string String() const;
};

struct Output {
  std::string Stdout;  // empty when streamed
  std::string Stderr;
  int ExitCode = -1;  // -1 when the child did not exit by itself
  int Signal = 0;     // the signal that ended it, or 0
  bool CoreDumped = false;
  bool Success() const { return ExitCode == 0; }
};

// A started child. Destroying it before `Wait` kills and reaps the child.
class Process {
 public:
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  int Pid() const { return pid_; }
  // Feeds input, gathers output and waits for the end. Success only for exit status 0;
  // otherwise "run <command>: exit status 3", "run <command>: signal: killed", "run
  // <command>: timed out after 2s". Call once.
  Result<Output> Wait();
  // Stops the child (and its group when it has one) with SIGKILL. Harmless once it ended.
  void Kill();

 private:
  friend Result<std::unique_ptr<Process>> Start(Command cmd);
  Process(Command cmd, int pid, bool group, int in, int out, int err);
  bool Exited();
  void Reap(int& status);

  Command cmd_;
  int pid_;
  bool group_;
  int in_, out_, err_;
  int pidfd_;  // readable once the child ended; -1 where the kernel has none
  std::chrono::steady_clock::time_point started_;
  std::mutex mu_;
  bool reaped_ = false;
  bool waited_ = false;
};

// Starts the child; fails when the program cannot be found or started ("run nosuch: "nosuch":
// executable file not found in $PATH", "run ls: chdir /nope: no such file or directory").
Result<std::unique_ptr<Process>> Start(Command cmd);
// Start and Wait.
Result<Output> Run(const Command& cmd);

// The path of an executable `name` as Start finds it.
Result<std::string> LookPath(std::string_view name);

}  // namespace support::process
