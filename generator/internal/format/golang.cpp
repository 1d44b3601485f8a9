// Go sources get the Go toolchain's canonical layout: no other formatter produces the same bytes
// in every case (comment placement, alignment, import sorting).
//
// The layout comes from `vantorel-gofmt` (generator/internal/format/gofmt), a small Go program
// of ours that takes gofmt's own steps from the Go standard library and serves one file after
// another over a socket on its standard input and output. It is found beside the running
// executable, or where VANTOREL_GOFMT_SERVER names it (empty: no server). A pool keeps up to one
// server per thread that formats at once (at most one per hardware thread), each started on
// first need and kept to the end of the process: starting a Go program costs more than
// formatting a file. A file is formatted by one `gofmt` child instead when there is no server,
// when one cannot be started, and when one dies, answers nonsense or stops answering; such a
// server is stopped, and the next file starts a fresh one. A server that ends while it waits for
// a file (killed from outside) is reaped when the next file is handed out, wherever it waits in
// the pool. A program that ends or answers before it introduced itself is not started again,
// unless something else killed it by a signal. Either way the bytes are gofmt's.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "generator/internal/format/format.h"
#include "support/process/process.h"
#include "support/process/spawn.h"

extern char** environ;

namespace generator::format {
namespace {

namespace process = support::process;
using Clock = std::chrono::steady_clock;

// A formatter that runs longer than this is stuck, not slow.
constexpr auto kGofmtTimeout = std::chrono::minutes(2);
// Below this size a child's whole heap stays small enough to never collect it.
constexpr std::size_t kNoCollectBelow = 1 << 20;

constexpr std::string_view kServerName = "vantorel-gofmt";
constexpr const char* kServerOverride = "VANTOREL_GOFMT_SERVER";
// The server's first words, which also name the version of its framing.
constexpr std::string_view kGreeting = "vantorel-gofmt 1\n";
// A reply: status (0 formatted, 1 refused), then the text's length, 8 bytes little-endian.
constexpr std::size_t kReplyHead = 9;
// More than any formatted file: a length beyond it is nonsense.
constexpr std::uint64_t kMaxReply = std::uint64_t(1) << 40;
// How often a caller's context is looked at while waiting.
constexpr auto kPollSlice = std::chrono::milliseconds(20);
// How long a server whose input was closed may take to end before it is killed.
constexpr auto kStopGrace = std::chrono::seconds(1);

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// One `gofmt` child for the file.
support::Result<std::string> RunGofmt(const support::Context& ctx, std::string_view content) {
  process::Command cmd;
  cmd.Program = "gofmt";
  cmd.Stdin = std::string(content);
  cmd.Timeout = kGofmtTimeout;
  // One file per child: the Go runtime's extra worker threads only cost start-up time here (the
  // callers already run in parallel), and for files of ordinary size neither does collecting
  // garbage. The output does not depend on either.
  cmd.Env = {"GOMAXPROCS=1"};
  if (content.size() < kNoCollectBelow) cmd.Env.emplace_back("GOGC=off");
  if (ctx.CanBeDone()) {
    cmd.Cancel = [ctx] { return ctx.Err(); };
  }
  auto out = process::Run(cmd);
  if (out) return std::move(out->Stdout);
  if (support::Is(out.error(), process::ErrNotFound)) {
    return std::unexpected(
        support::Errorf("format go: gofmt was not found; install the Go toolchain to format Go files: %w", out.error()));
  }
  if (const auto* failed = support::As<process::Output>(out.error()); failed != nullptr && failed->ExitCode > 0) {
    std::string message = Trimmed(failed->Stderr);
    if (!message.empty()) return std::unexpected(support::Errorf("format go: %s", message));
  }
  return std::unexpected(support::Errorf("format go: %w", out.error()));
}

// The server program to use: the override when it is set, else the one beside our executable.
std::string ServerPath() {
  if (const char* override = std::getenv(kServerOverride)) return override;
  static const std::string beside = [] {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string self(buf, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/') + 1) + std::string(kServerName);
  }();
  return beside;
}

// How a child ended: its wait status, and whether we killed it.
struct Ending {
  int status = 0;
  bool killed = false;  // by us, after its grace
};

// Reaps child `pid`, giving it `grace` to end by itself before it is killed.
Ending StopChild(pid_t pid, Clock::duration grace) {
  Ending ending;
  const auto limit = Clock::now() + grace;
#ifdef SYS_pidfd_open
  long opened = ::syscall(SYS_pidfd_open, pid, 0);
  const int pidfd = opened < 0 ? -1 : static_cast<int>(opened);
#else
  const int pidfd = -1;
#endif
  for (;;) {
    pid_t rc = ::waitpid(pid, &ending.status, WNOHANG);
    if (rc < 0 && errno == EINTR) continue;
    if (rc != 0) break;  // reaped (or not ours to reap)
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      ending.killed = true;
      while (::waitpid(pid, &ending.status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()) + 1);
    } else {
      std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(2)));
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return ending;
}

// How one request to a server ended.
enum class Outcome {
  Formatted,  // the text is the formatted source
  Refused,    // the text is gofmt's message for a source it does not accept
  Broken,     // the server died, answered nonsense or took too long; it is of no further use
  Cancelled,  // the caller's context ended first; the server is in the middle of a request
};

// One running server. Its socket is ours alone: the server holds the other end as its standard
// input and output, and no other child inherits either (close-on-exec).
class Server {
 public:
  // Null when the program cannot be started.
  static std::unique_ptr<Server> Start(const std::string& path);
  // Closes the server's input, so that it ends, and reaps it; kills it first when it is broken.
  ~Server() { Stop(); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::string& Path() const { return path_; }
  // True once the server introduced itself: it is the program we speak to.
  bool Greeted() const { return greeted_; }
  // Ends the server's input, which ends the server; the destructor reaps it.
  void CloseInput() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // True when the server must not be used again: it failed, or was left in a request.
  bool Broken() const { return broken_; }
  // True when the server has ended (it died while it waited for a file), which reaps it.
  bool Ended();
  // Stops and reaps the server as the destructor does, at once; then true when a signal that
  // was not ours ended it (it was killed from outside rather than failing by itself).
  bool Stop();
  // Sends the source and takes the reply, writing and reading at once so that neither side
  // waits on a full socket buffer. `cause` is set for `Outcome::Cancelled`.
  Outcome Exchange(const support::Context& ctx, std::string_view source, std::string& text, support::Error& cause);

 private:
  Server(std::string path, pid_t pid, int fd) : path_(std::move(path)), pid_(pid), fd_(fd) {}

  std::string path_;
  pid_t pid_;
  int fd_;
  bool greeted_ = false;
  bool broken_ = false;  // also when a request was left half done
  bool gone_ = false;    // its end of the socket closed: it ended or is ending
  bool reaped_ = false;  // its process id is no longer ours
  bool killedFromOutside_ = false;
};

std::unique_ptr<Server> Server::Start(const std::string& path) {
  if (path.empty() || ::access(path.c_str(), X_OK) != 0) return nullptr;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const support::process::CleanStart start;

  std::string program = path;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, start.Attributes(), argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (rc != 0) {
    ::close(ends[0]);
    return nullptr;
  }
  return std::unique_ptr<Server>(new Server(path, pid, ends[0]));
}

bool Server::Ended() {
  if (reaped_) return true;
  int status = 0;
  pid_t rc = 0;
  do {
    rc = ::waitpid(pid_, &status, WNOHANG);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return false;
  // Reaped now (or, ECHILD, by someone else): the process id may name another process soon.
  reaped_ = true;
  killedFromOutside_ = rc == pid_ && WIFSIGNALED(status);
  CloseInput();
  return true;
}

bool Server::Stop() {
  if (!reaped_) {
    // A server that closed its end is ending by itself: it gets the grace to do so, so that how
    // it ended can be told. One that is broken otherwise is killed at once.
    bool killNow = broken_ && !gone_;
    if (killNow) ::kill(pid_, SIGKILL);
    CloseInput();
    Ending ending = StopChild(pid_, killNow ? Clock::duration::zero() : Clock::duration(kStopGrace));
    reaped_ = true;
    killedFromOutside_ = !killNow && !ending.killed && WIFSIGNALED(ending.status);
  }
  return killedFromOutside_;
}

Outcome Server::Exchange(const support::Context& ctx, std::string_view source, std::string& text,
                         support::Error& cause) {
  const auto deadline = Clock::now() + kGofmtTimeout;
  unsigned char head[8];
  for (int i = 0; i < 8; ++i) head[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(source.size()) >> (8 * i));
  iovec pending[2] = {{head, sizeof head}, {const_cast<char*>(source.data()), source.size()}};
  iovec* unsent = pending;
  int unsentCount = 2;
  bool started = false;  // a byte of the request went out

  // What came back: the greeting (on the first request), the reply's head, its text.
  const std::size_t prefix = greeted_ ? 0 : kGreeting.size();
  std::string got;
  std::size_t expected = 0;  // the whole reply's size, once its head is in
  auto fail = [this] {
    broken_ = true;
    return Outcome::Broken;
  };

  for (;;) {
    if (ctx.CanBeDone()) {
      if (support::Error err = ctx.Err()) {
        cause = err;
        broken_ = started;
        return Outcome::Cancelled;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return fail();
    int waitMs = static_cast<int>(ctx.CanBeDone() ? std::min(left, kPollSlice).count() : left.count());
    pollfd p{fd_, static_cast<short>(POLLIN | (unsentCount > 0 ? POLLOUT : 0)), 0};
    int ready = ::poll(&p, 1, waitMs);
    if (ready < 0 && errno != EINTR) return fail();
    if (ready <= 0) continue;

    if ((p.revents & POLLOUT) != 0 && unsentCount > 0) {
      msghdr msg{};
      msg.msg_iov = unsent;
      msg.msg_iovlen = static_cast<std::size_t>(unsentCount);
      ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN && errno != EINTR) {  // the server is gone
        gone_ = true;
        return fail();
      }
      std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
      while (unsentCount > 0 && sent >= unsent->iov_len) {
        sent -= unsent->iov_len;
        ++unsent;
        --unsentCount;
      }
      if (unsentCount > 0) {
        unsent->iov_base = static_cast<char*>(unsent->iov_base) + sent;
        unsent->iov_len -= sent;
      }
      started = started || n > 0;
    }
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      constexpr std::size_t kChunk = 64 * 1024;
      const std::size_t had = got.size();
      got.resize(had + kChunk);
      ssize_t n = ::recv(fd_, got.data() + had, kChunk, MSG_DONTWAIT);
      got.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {  // the server is gone
        gone_ = true;
        return fail();
      }
      if (!greeted_) {
        const std::size_t seen = std::min(got.size(), prefix);
        if (std::string_view(got).substr(0, seen) != kGreeting.substr(0, seen)) return fail();  // not our program
        greeted_ = seen == prefix;
      }
      if (expected == 0 && got.size() >= prefix + kReplyHead) {
        std::uint64_t size = 0;
        for (int i = 0; i < 8; ++i) size |= std::uint64_t(static_cast<unsigned char>(got[prefix + 1 + i])) << (8 * i);
        if (size > kMaxReply) return fail();
        expected = prefix + kReplyHead + static_cast<std::size_t>(size);
      }
      // A reply before the request was sent in full, or more than it announced, is nonsense.
      if (expected != 0 && (unsentCount > 0 || got.size() > expected)) return fail();
      if (expected != 0 && got.size() == expected) break;
    }
  }
  const char status = got[prefix];
  if (status != 0 && status != 1) return fail();
  got.erase(0, prefix + kReplyHead);
  text = std::move(got);
  return status == 0 ? Outcome::Formatted : Outcome::Refused;
}

// The servers of the process: idle ones waiting for a file, and a count of all started.
class Pool {
 public:
  // Stops the idle servers; a server given back later is stopped then.
  void Close() {
    std::vector<std::unique_ptr<Server>> idle;
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      idle.swap(idle_);
    }
    // All inputs closed first, so that the servers end side by side.
    for (auto& server : idle) server->CloseInput();
    idle.clear();
  }

  // A server started from `path` for one request, or null: there is none to be had. Waits
  // while every server is busy; `cause` is set when the caller's context ended meanwhile.
  std::unique_ptr<Server> Take(const support::Context& ctx, const std::string& path, support::Error& cause) {
    std::vector<std::unique_ptr<Server>> stale;  // stopped once the lock is released
    std::unique_lock lock(mu_);
    for (;;) {
      if (closed_ || path.empty()) return nullptr;
      // Servers of another program (the override changed) make way, and so do servers that
      // ended while they waited: they are reaped here, not handed out.
      auto other = std::stable_partition(idle_.begin(), idle_.end(),
                                         [&](const auto& s) { return s->Path() == path && !s->Ended(); });
      for (auto it = other; it != idle_.end(); ++it) stale.push_back(std::move(*it));
      live_ -= static_cast<std::size_t>(idle_.end() - other);
      idle_.erase(other, idle_.end());
      if (path == unusable_) return nullptr;
      if (!idle_.empty()) {
        auto server = std::move(idle_.back());
        idle_.pop_back();
        return server;
      }
      if (live_ < cap_) {
        ++live_;
        lock.unlock();
        auto server = Server::Start(path);
        if (server) return server;
        lock.lock();
        --live_;
        unusable_ = path;
        cv_.notify_all();
        return nullptr;
      }
      if (!ctx.CanBeDone()) {
        cv_.wait(lock);
      } else if (cv_.wait_for(lock, kPollSlice); (cause = ctx.Err())) {
        return nullptr;
      }
    }
  }

  // Takes a server back after a request: kept for the next unless it broke.
  void Give(std::unique_ptr<Server> server) {
    {
      std::lock_guard lock(mu_);
      if (!server->Broken() && !closed_) {
        idle_.push_back(std::move(server));
        cv_.notify_one();
        return;
      }
    }
    // Stopped outside the lock: stopping may wait for the server to end.
    const bool killedFromOutside = server->Stop();
    {
      std::lock_guard lock(mu_);
      --live_;
      // A program that never introduced itself is not started again, unless it was killed
      // before it could.
      if (!server->Greeted() && !killedFromOutside) unusable_ = server->Path();
    }
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Server>> idle_;
  std::size_t live_ = 0;  // started and not yet stopped, idle or in use
  const std::size_t cap_ = std::max(1u, std::thread::hardware_concurrency());
  std::string unusable_;  // a program that could not be started or never introduced itself
  bool closed_ = false;
};

// The pool lives as long as the process, so that a thread still formatting while the process
// exits gives its server back to a pool that exists; the servers are stopped at exit.
Pool& Servers() {
  static Pool* const pool = [] {
    auto* made = new Pool;
    std::atexit([] { Servers().Close(); });
    return made;
  }();
  return *pool;
}

}  // namespace

support::Result<std::string> formatGo(const support::Context& ctx, std::string_view content) {
  Pool& pool = Servers();
  support::Error cause;
  if (auto server = pool.Take(ctx, ServerPath(), cause)) {
    std::string text;
    Outcome outcome = server->Exchange(ctx, content, text, cause);
    pool.Give(std::move(server));
    switch (outcome) {
      case Outcome::Formatted: return text;
      case Outcome::Refused: return std::unexpected(support::Errorf("format go: %s", Trimmed(std::move(text))));
      case Outcome::Cancelled: break;
      case Outcome::Broken: break;  // this file goes to gofmt
    }
  }
  if (cause) return std::unexpected(support::Errorf("format go: %w", cause));
  return RunGofmt(ctx, content);
}

}  // namespace generator::format
