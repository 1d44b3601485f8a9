/*
 * Starts a child with posix_spawn and drives it from one poll loop. Start checks the folder and
 * the program, makes the pipes, spawns, and hands our pipe ends and the pid to a Process. Wait
 * then feeds the input, passes output through one Sink per stream and watches for the child's end,
 * the deadline and Cancel; it kills the child if it must, reaps it and turns the status into an
 * Output or an error carrying one. The pid stays ours until Reap, which shares a lock with Kill,
 * so no signal reaches a reused pid.
 */
#include "support/process/process.h"
#include "support/process/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>

#include "support/fs/fs.h"

extern char** environ;

namespace support::process {

const Error ErrTimeout = New("timed out");
const Error ErrCancelled = New("cancelled");
const Error ErrNotFound = New("executable file not found in $PATH");

namespace {

constexpr auto kCancelPoll = std::chrono::milliseconds(20);
// How often the end of a child is checked where no process descriptor can be had.
constexpr auto kExitPoll = std::chrono::milliseconds(5);
// Used when PATH is unset. A PATH that is set but empty is not replaced: it holds one empty entry,
// which is skipped, so nothing is found.
constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

bool IsExecutable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_mode & 0111) != 0 && ::access(path.c_str(), X_OK) == 0;
}

// "1.5s", "200ms", "2m0s": how long a time-out was, for its message.
std::string DurationText(std::chrono::milliseconds d) {
  long long ms = d.count();
  if (ms < 1000) return std::to_string(ms) + "ms";
  long long minutes = ms / 60000;
  long long rest = ms % 60000;
  std::string sec = std::to_string(rest / 1000);
  if (rest % 1000 != 0) {
    // Three digits keep the place value: 1050 ms gives "050", trimmed to "05", so "1.05s" and not
    // "1.5s". The remainder is not zero here, so the trimming stops at a digit.
    std::string frac = Sprintf("%03d", static_cast<int>(rest % 1000));
    while (frac.back() == '0') frac.pop_back();
    sec += "." + frac;
  }
  return (minutes > 0 ? std::to_string(minutes) + "m" : std::string()) + sec + "s";
}

std::string SignalText(int sig) {
  const char* desc = sigdescr_np(sig);
  if (desc == nullptr) return "signal " + std::to_string(sig);
  std::string text(desc);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::vector<std::string> ChildEnvironment(const Command& cmd) {
  // Later entries win; the order of first appearance is kept.
  std::vector<std::string> out;
  std::map<std::string, std::size_t, std::less<>> index;
  auto put = [&](std::string_view entry) {
    // An entry without '=' is its own key, as find gives npos and substr then takes it whole. For
    // A=1, B=2, A=3 the result is A=3, B=2.
    std::string_view key = entry.substr(0, entry.find('='));
    if (auto it = index.find(key); it != index.end()) {
      out[it->second] = std::string(entry);
    } else {
      index.emplace(std::string(key), out.size());
      out.emplace_back(entry);
    }
  };
  if (cmd.InheritEnv) {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) put(*e);
  }
  for (const std::string& entry : cmd.Env) put(entry);
  return out;
}

// Makes the null-ended array that posix_spawn expects. It points into the strings themselves, so
// items must stay alive and unchanged while the array is in use.
std::vector<char*> PointerList(std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (std::string& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// A descriptor that becomes readable when the child ends (-1 on kernels without one). Called
// directly: the C library's wrapper is missing from some of its headers' C++ declarations.
int OpenPidfd(int pid) {
#ifdef SYS_pidfd_open
  // Must run before the child is reaped, while the pid still names it. A failure is not reported:
  // -1 makes Wait look for the end at kExitPoll steps.
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
#else
  (void)pid;
  return -1;
#endif
}

// Can be repeated: -1 marks a closed end, which later closes skip and Wait's loop takes as
// finished.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Splits a stream into lines for a callback; collects it whole without one.
struct Sink {
  const LineFunc* onLine;
  std::string* captured;
  std::string pending;

  // Chunks may cut a line anywhere: after "ab\ncd" the callback has had "ab" and "cd" waits in
  // pending; a following "e\n" completes "cde".
  void Add(const char* data, std::size_t n) {
    if (*onLine == nullptr) {
      captured->append(data, n);
      return;
    }
    pending.append(data, n);
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      (*onLine)(std::string_view(pending).substr(start, nl - start));
    }
    pending.erase(0, start);
  }
  void Finish() {
    if (*onLine != nullptr && !pending.empty()) (*onLine)(pending);
    pending.clear();
  }
};

// Blocks SIGPIPE for this thread while we write to the child, so that a child that stops
// reading cannot kill us; a SIGPIPE raised meanwhile is consumed before the mask returns.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending was not raised by our writes, so the destructor leaves it for
    // whoever it was meant for.
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeGuard() {
    if (!wasPending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        // A zero time-out takes the pending signal without waiting. It must be gone before the old
        // mask returns, or it would be delivered at that moment.
        timespec zero{0, 0};
        sigtimedwait(&pipe_, nullptr, &zero);
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_, old_;
  bool wasPending_ = false;
};

}  // namespace

std::string Command::String() const {
  std::string out = Program;
  for (const std::string& a : Args) {
    out += ' ';
    out += a;
  }
  return out;
}

Result<std::string> LookPath(std::string_view name) {
  std::string n(name);
  if (n.empty()) return std::unexpected(Errorf("%q: %w", n, ErrNotFound));
  if (n.find('/') != std::string::npos) {
    if (IsExecutable(n)) return n;
    struct stat st;
    if (::stat(n.c_str(), &st) != 0) return std::unexpected(fs::MakePathError("stat", n, errno));
    return std::unexpected(fs::MakePathError("exec", n, EACCES));
  }
  const char* env = std::getenv("PATH");
  std::string_view path = env != nullptr ? env : kDefaultPath;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find(':', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view dir = path.substr(i, j - i);
    i = j + 1;
    if (dir.empty() || dir[0] != '/') continue;  // relative entries are not trusted
    std::string candidate = std::string(dir) + "/" + n;
    if (IsExecutable(candidate)) return candidate;
  }
  return std::unexpected(Errorf("%q: %w", n, ErrNotFound));
}

Result<std::unique_ptr<Process>> Start(Command cmd) {
  const std::string shown = cmd.String();
  auto fail = [&shown](const Error& err) { return std::unexpected(Errorf("run %s: %w", shown, err)); };

  // posix_spawn returns one code for whatever failed, so the folder is checked first to give an
  // error that names it.
  if (!cmd.Dir.empty()) {
    struct stat st;
    if (::stat(cmd.Dir.c_str(), &st) != 0) return fail(fs::MakePathError("chdir", cmd.Dir, errno));
    if (!S_ISDIR(st.st_mode)) return fail(fs::MakePathError("chdir", cmd.Dir, ENOTDIR));
  }
  std::string program = cmd.Program;
  if (program.find('/') == std::string::npos || cmd.Dir.empty() || program[0] == '/') {
    auto found = LookPath(program);
    if (!found) return fail(found.error());
    program = *found;
  }
  // A relative path with a working folder is found from that folder, after the child's chdir.

  std::vector<std::string> argvStore;
  argvStore.reserve(cmd.Args.size() + 1);
  argvStore.push_back(cmd.Program);
  argvStore.insert(argvStore.end(), cmd.Args.begin(), cmd.Args.end());
  std::vector<std::string> envStore = ChildEnvironment(cmd);
  std::vector<char*> argv = PointerList(argvStore);
  std::vector<char*> envp = PointerList(envStore);

  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, inPipe[2] = {-1, -1};
  auto closeAll = [&] {
    for (int* p : {outPipe, errPipe, inPipe}) {
      CloseFd(p[0]);
      CloseFd(p[1]);
    }
  };
  // In this order the child's ends never sit on a standard descriptor that an earlier dup2
  // below overwrites, even when ours are closed.
  if (!cmd.InheritStdio && (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 ||
                            (cmd.Stdin && ::pipe2(inPipe, O_CLOEXEC) != 0))) {
    int code = errno;
    closeAll();
    return fail(Errorf("pipe: %w", fs::ErrnoError(code)));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (cmd.InheritStdio) {
    // Descriptors 0 to 2 stay as they are.
  } else {
    if (cmd.Stdin) {
      posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    // If 0 to 2 were closed in us, the pipes are {0,1}, {2,3} and {4,5}: 4 goes to 0, 1 stays and
    // 3 goes to 2. No copy destroys an end still needed, and glibc clears close-on-exec where both
    // numbers are equal.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  }
  // Descriptors opened elsewhere without close-on-exec must not leak into the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!cmd.Dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, cmd.Dir.c_str());

  // A group is made when we may have to stop the child ourselves. Kill then signals -pid_, so the
  // group's id must be the child's pid.
  const bool group = cmd.Timeout.count() > 0 || cmd.Cancel != nullptr;
  const CleanStart start(group ? POSIX_SPAWN_SETPGROUP : 0);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, start.Attributes(), argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    closeAll();
    return fail(fs::MakePathError("start", program, rc));
  }

  // The child holds its ends now; ours must go so that end of output is seen.
  CloseFd(outPipe[1]);
  CloseFd(errPipe[1]);
  CloseFd(inPipe[0]);
  // With blocking ends, a large write to the child could wait for it to read while it waits for us
  // to take its output. The child's own ends are separate and stay blocking.
  for (int fd : {outPipe[0], errPipe[0], inPipe[1]}) {
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return std::unique_ptr<Process>(new Process(std::move(cmd), pid, group, inPipe[1], outPipe[0], errPipe[0]));
}

Process::Process(Command cmd, int pid, bool group, int in, int out, int err)
    : cmd_(std::move(cmd)), pid_(pid), group_(group), in_(in), out_(out), err_(err),
      pidfd_(OpenPidfd(pid)), started_(std::chrono::steady_clock::now()) {}

// After a finished Wait the descriptors are -1 and reaped_ is set, so nothing is left to do here.
Process::~Process() {
  CloseFd(in_);
  CloseFd(out_);
  CloseFd(err_);
  CloseFd(pidfd_);
  if (!reaped_) {
    Kill();
    int status = 0;
    Reap(status);
  }
}

void Process::Kill() {
  // Held across the check and the signal, so that Reap cannot free the pid between them.
  std::lock_guard lock(mu_);
  if (reaped_) return;  // the pid may belong to someone else by now
  ::kill(group_ ? -pid_ : pid_, SIGKILL);
}

// WNOWAIT leaves the ended child for Reap to collect. With WNOHANG, waitid also returns 0 while
// the child still runs, so the zeroed si_pid tells the two apart.
bool Process::Exited() {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

void Process::Reap(int& status) {
  // Wait for the end without reaping, so that the pid stays ours (and Kill safe) until the
  // lock is held.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard lock(mu_);
  pid_t rc;
  do {
    // Returns at once, as the child has already ended, so a Kill from another thread is not held
    // up by the lock.
    rc = ::waitpid(pid_, &status, 0);
  } while (rc < 0 && errno == EINTR);
  reaped_ = true;
}

Result<Output> Process::Wait() {
  const std::string shown = cmd_.String();
  if (waited_) return std::unexpected(Errorf("run %s: already waited for", shown));
  waited_ = true;

  Output out;
  Sink sinks[2] = {{&cmd_.OnStdout, &out.Stdout, {}}, {&cmd_.OnStderr, &out.Stderr, {}}};
  int* readFds[2] = {&out_, &err_};
  std::string_view input = cmd_.Stdin ? std::string_view(*cmd_.Stdin) : std::string_view();
  const bool hasDeadline = cmd_.Timeout.count() > 0;
  // Counted from the start of the child: with a limit of 3 s and 2 s spent before Wait, 1 s is
  // left.
  const auto deadline = started_ + cmd_.Timeout;

  enum class Stop { None, Timeout, Cancel, Callback } stop = Stop::None;
  Error cancelCause, callbackError;
  {
    SigpipeGuard guard;
    char buf[64 * 1024];
    bool exited = false;
    // Neither sign alone is enough: a child may close its outputs and run on, or end while its
    // last output is still in the pipe.
    while (out_ >= 0 || err_ >= 0 || !exited) {
      int waitMs = -1;
      if (hasDeadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          stop = Stop::Timeout;
          break;
        }
        // The count was cut to whole milliseconds, so one is added: 299.7 ms left gives 299 and a
        // wait of 300, which does not end just short of the deadline. The cap, about 12 days,
        // keeps the value within an int; a longer limit just takes another round.
        waitMs = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
      }
      if (cmd_.Cancel) {
        Error why;
        try {
          why = cmd_.Cancel();
        } catch (const std::exception& e) {
          callbackError = Errorf("cancel callback: %s", e.what());
          stop = Stop::Callback;
          break;
        }
        if (why) {
          stop = Stop::Cancel;
          cancelCause = why;
          break;
        }
        waitMs = waitMs < 0 ? static_cast<int>(kCancelPoll.count()) : std::min(waitMs, static_cast<int>(kCancelPoll.count()));
      }
      pollfd pfds[4];
      nfds_t n = 0;
      int which[4];
      for (int s = 0; s < 2; ++s) {
        if (*readFds[s] >= 0) {
          pfds[n] = {*readFds[s], POLLIN, 0};
          which[n++] = s;
        }
      }
      if (in_ >= 0) {
        pfds[n] = {in_, POLLOUT, 0};
        which[n++] = 2;
      }
      // An ended child's descriptor stays readable, so polling it further would make poll return
      // at once in every later round.
      if (!exited && pidfd_ >= 0) {
        pfds[n] = {pidfd_, POLLIN, 0};
        which[n++] = 3;
      } else if (!exited) {
        waitMs = waitMs < 0 ? static_cast<int>(kExitPoll.count()) : std::min(waitMs, static_cast<int>(kExitPoll.count()));
      }
      // n may be 0, when the pipes are closed and there is no pidfd; poll then simply sleeps for
      // waitMs.
      int ready = ::poll(pfds, n, waitMs);
      if (ready < 0) {
        if (errno == EINTR) continue;
        callbackError = Errorf("poll: %w", fs::ErrnoError(errno));
        stop = Stop::Callback;
        break;
      }
      try {
        for (nfds_t k = 0; k < n; ++k) {
          if (pfds[k].revents == 0) continue;
          if (which[k] == 3) {
            exited = Exited();
            continue;
          }
          if (which[k] == 2) {
            // Takes what fits; the rest stays in input for a later round. An empty Stdin writes 0
            // bytes and is closed at once, so the child sees end of input.
            ssize_t w = ::write(in_, input.data(), input.size());
            if (w >= 0) input.remove_prefix(static_cast<std::size_t>(w));
            // A child that closes its input early has simply read enough.
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) CloseFd(in_);
            continue;
          }
          int s = which[k];
          // One read per stream and round, so a chatty stream holds up neither the other one nor
          // the deadline check.
          ssize_t r = ::read(*readFds[s], buf, sizeof buf);
          if (r > 0) {
            sinks[s].Add(buf, static_cast<std::size_t>(r));
          } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
            CloseFd(*readFds[s]);
            sinks[s].Finish();
          }
        }
        if (!exited && pidfd_ < 0) exited = Exited();
        // Input nobody will read any more.
        if (exited) CloseFd(in_);
      } catch (const std::exception& e) {
        callbackError = Errorf("output callback: %s", e.what());
        stop = Stop::Callback;
        break;
      } catch (...) {
        callbackError = New("output callback failed");
        stop = Stop::Callback;
        break;
      }
    }
    // Must come before the reaping below, which would otherwise wait for a child that runs on.
    // Without a stop, helpers the child left behind are not touched.
    if (stop != Stop::None) Kill();
    CloseFd(in_);
    CloseFd(out_);
    CloseFd(err_);
  }

  int status = 0;
  Reap(status);
  if (WIFEXITED(status)) {
    out.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    out.Signal = WTERMSIG(status);
    out.CoreDumped = WCOREDUMP(status);
  }

  Error cause;
  switch (stop) {
    case Stop::Timeout:
      cause = Typed(out, "timed out after " + DurationText(cmd_.Timeout), ErrTimeout);
      break;
    case Stop::Cancel:
      // Joined so that Is matches both ErrCancelled and the caller's own cause.
      cause = Typed(out, "cancelled: " + cancelCause.Message(), Join({ErrCancelled, cancelCause}));
      break;
    case Stop::Callback:
      cause = Typed(out, callbackError.Message(), callbackError);
      break;
    case Stop::None:
      // Asked first: a child ended by a signal still has ExitCode -1, which would otherwise read
      // as "exit status -1".
      if (out.Signal != 0) {
        cause = Typed(out, "signal: " + SignalText(out.Signal) + (out.CoreDumped ? " (core dumped)" : ""));
      } else if (out.ExitCode != 0) {
        cause = Typed(out, "exit status " + std::to_string(out.ExitCode));
      }
      break;
  }
  if (cause) return std::unexpected(Errorf("run %s: %w", shown, cause));
  return out;
}

Result<Output> Run(const Command& cmd) {
  auto process = Start(cmd);
  if (!process) return std::unexpected(process.error());
  return (*process)->Wait();
}

}  // namespace support::process
