/*
 * Runs a model as an inline terminal program. Program::Run puts the terminal in raw mode, then
 * repeats one cycle: take over queued messages, pass them to the model's Update, draw its View,
 * and poll for keys, wake-ups, resizes and timers. Commands returned by Init and Update become
 * detached threads, timers or a quit, and their results come back as messages. Threads and Send
 * reach the loop only through Shared, whose mutex guards the queue and whose pipe interrupts the
 * poll. TerminalGuard puts the terminal back on return, on an exception, or from the signal
 * handler.
 */
#include "support/term/program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>

#include "support/term/width.h"

namespace support::term {

Cmd::Cmd(std::function<Msg()> fn) {
  // The Func kind is set only together with a callable function, so Run and the loop call fn_
  // without checking it.
  if (fn) {
    kind_ = Kind::Func;
    fn_ = std::move(fn);
  }
}

// Opens nested batches into one list in their written order, so the caller meets no Batch or None
// kind.
std::vector<Cmd> Cmd::Flatten() const {
  if (kind_ == Kind::None) return {};
  if (kind_ != Kind::Batch) return {*this};
  std::vector<Cmd> out;
  for (const Cmd& c : batch_) {
    for (Cmd& f : c.Flatten()) out.push_back(std::move(f));
  }
  return out;
}

// Runs the command on the calling thread, and a tick sleeps there. Program::Run does not use it:
// it reads the kinds itself and keeps ticks as timers, so the loop never sleeps for one. A batch
// gives an empty message here.
Msg Cmd::Run() const {
  switch (kind_) {
    case Kind::Func: return fn_();
    case Kind::Quit: return QuitMsg{};
    case Kind::Tick:
      std::this_thread::sleep_for(delay_);
      return fn_ ? fn_() : Msg{};
    default: return {};
  }
}

Cmd Quit() {
  Cmd c;
  c.kind_ = Cmd::Kind::Quit;
  return c;
}

Cmd Batch(std::vector<Cmd> cmds) {
  std::erase_if(cmds, [](const Cmd& c) { return !c; });
  if (cmds.empty()) return {};
  // A single command is returned as it is, without a batch around it.
  if (cmds.size() == 1) return std::move(cmds[0]);
  Cmd c;
  c.kind_ = Cmd::Kind::Batch;
  c.batch_ = std::move(cmds);
  return c;
}

Cmd Tick(std::chrono::nanoseconds d, std::function<Msg()> fn) {
  Cmd c;
  c.kind_ = Cmd::Kind::Tick;
  c.delay_ = d;
  c.fn_ = std::move(fn);
  return c;
}

ProgramOption WithInput(int fd) {
  return [fd](ProgramOptions& o) { o.Input = fd; };
}
ProgramOption WithOutput(int fd) {
  return [fd](ProgramOptions& o) { o.Output = fd; };
}

// A width or height of 0 is taken by InlineRenderer as unknown and turns off cutting in that
// direction.
WindowSizeMsg TerminalSize(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_col, ws.ws_row};
}

// What the loop shares with command threads and `Send`: they may outlive the loop.
struct Program::Shared {
  std::mutex mu;
  std::deque<Msg> queue;
  // Guarded by mu. Once set, Push drops what arrives, so late commands do not fill a queue that
  // nobody reads.
  bool done = false;
  int wake[2] = {-1, -1};

  // Runs when the last owner lets go, which may be a command thread still working after the
  // Program is gone; until then the pipe stays open.
  ~Shared() {
    for (int fd : wake) {
      if (fd >= 0) ::close(fd);
    }
  }
  // Before Run has made the pipe, the message just waits in the queue, which the loop empties
  // before its first poll.
  void Push(Msg m) {
    std::lock_guard lock(mu);
    if (done) return;
    queue.push_back(std::move(m));
    if (wake[1] >= 0) {
      const char b = 'm';
      // The result does not matter: the pipe does not block, and if it is full it is already
      // readable, so the loop wakes anyway.
      [[maybe_unused]] ssize_t n = ::write(wake[1], &b, 1);
    }
  }
};

namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

// The terminal state to put back from a signal handler; one loop runs at a time.
volatile std::sig_atomic_t g_active = 0;
int g_ttyIn = -1;
int g_ttyOut = -1;
termios g_saved{};
int g_winchWrite = -1;

// Uses only the globals and plain system calls, since a handler may interrupt the program
// anywhere. The default action is then put back and the signal raised again, so the process still
// ends by that signal.
void RestoreFromSignal(int sig) {
  if (g_active) {
    ::tcsetattr(g_ttyIn, TCSAFLUSH, &g_saved);
    [[maybe_unused]] ssize_t n = ::write(g_ttyOut, "\r\n\x1b[?25h", 8);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void OnWinch(int) {
  if (g_winchWrite >= 0) {
    // The handler can run between a failed call and the check of its errno, so the value is kept
    // across the write.
    const int saved = errno;
    const char b = 'w';
    [[maybe_unused]] ssize_t n = ::write(g_winchWrite, &b, 1);
    errno = saved;
  }
}

// A write may take only part of the bytes, so the rest is sent in further rounds, and an
// interrupted call is repeated. On false, errno still tells the caller why.
bool WriteAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    s.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Relies on a non-blocking descriptor: the read that finds the pipe empty fails and ends the loop.
// Many wake-ups thus count as one.
void Drain(int fd) {
  char buf[64];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

// Raw mode, hidden cursor and signal handlers for the time of one run.
class TerminalGuard {
 public:
  TerminalGuard(int in, int out, int winchWrite) : in_(in), out_(out) {
    ::tcgetattr(in, &saved_);
    termios raw = saved_;
    // No echo, no line editing, no signals from keys, no flow control, no CR translation;
    // output processing stays so that "\n" still starts a new line for everyone writing.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
    // A read returns as soon as one byte is there, with no timer in the driver; all waiting is
    // left to poll.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_saved = saved_;
    g_ttyIn = in;
    g_ttyOut = out;
    g_winchWrite = winchWrite;
    // Set after the saved state and descriptors and before the handlers go in, so a handler that
    // sees it finds the globals filled.
    g_active = 1;
    for (int sig : kSignals) old_[Index(sig)] = std::signal(sig, RestoreFromSignal);
    oldWinch_ = std::signal(SIGWINCH, OnWinch);
    ::tcsetattr(in, TCSANOW, &raw);
    WriteAll(out, kHideCursor);
  }
  ~TerminalGuard() {
    WriteAll(out_, kShowCursor);
    ::tcsetattr(in_, TCSANOW, &saved_);
    g_active = 0;
    g_winchWrite = -1;
    std::signal(SIGWINCH, oldWinch_);
    for (int sig : kSignals) std::signal(sig, old_[Index(sig)]);
  }
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
  static std::size_t Index(int sig) {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      if (kSignals[i] == sig) return i;
    }
    return 0;
  }
  int in_, out_;
  termios saved_{};
  void (*old_[std::size(kSignals)])(int) = {};
  void (*oldWinch_)(int) = nullptr;
};

// Draws views inline: each frame replaces the previous one in place.
class InlineRenderer {
 public:
  explicit InlineRenderer(int out) : out_(out) {}
  void Resize(WindowSizeMsg s) {
    size_ = s;
    force_ = true;
  }
  // An unchanged view costs no output, unless a resize has made the old frame invalid.
  bool Draw(const std::string& view) {
    if (view == last_ && !force_) return true;
    force_ = false;
    last_ = view;
    // Must come before widths_ is refilled, because it counts the rows of the frame still on
    // screen.
    std::string buf = ClearSequence();
    std::vector<std::string_view> lines;
    if (!view.empty()) lines = SplitLines(view);
    // A frame taller than the screen shows its last rows, so the redraw never scrolls away
    // from its own top.
    if (size_.Height > 0 && lines.size() > static_cast<std::size_t>(size_.Height)) {
      lines.erase(lines.begin(), lines.end() - size_.Height);
    }
    widths_.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) buf += '\n';
      // Cutting to the width keeps each line on one terminal row, so the next redraw knows how far
      // to move up.
      std::string line = size_.Width > 0 ? Truncate(lines[i], size_.Width) : std::string(lines[i]);
      widths_.push_back(StringWidth(line));
      buf += line;
      buf += "\x1b[K";
    }
    return WriteAll(out_, buf);
  }
  // Leaves the last frame on screen (with a line break after it), or removes it when empty.
  bool Finish() {
    // An empty last view leaves no frame to keep, so the cursor just returns to where the frame
    // began.
    if (last_.empty()) return WriteAll(out_, ClearSequence());
    return WriteAll(out_, "\n");
  }

 private:
  // Back to the first row of the previous frame, which is cleared to the end of the screen.
  // After a resize the terminal may have re-flowed those rows at the new width.
  std::string ClearSequence() const {
    std::size_t rows = 0;
    for (std::size_t w : widths_) {
      if (size_.Width > 0 && w > static_cast<std::size_t>(size_.Width)) {
        // Rounds up: a row of 80 columns in a terminal now 50 wide takes (80 + 49) / 50 = 2 rows.
        rows += (w + static_cast<std::size_t>(size_.Width) - 1) / static_cast<std::size_t>(size_.Width);
      } else {
        rows += 1;
      }
    }
    std::string s;
    // The cursor rests on the frame's last row, so 3 rows need 2 steps up. One row needs none, and
    // the move is left out because a count of 0 would still move up one.
    if (rows > 1) s += "\x1b[" + std::to_string(rows - 1) + "A";
    s += "\r\x1b[J";
    return s;
  }

  int out_;
  WindowSizeMsg size_;
  std::string last_;
  std::vector<std::size_t> widths_;
  // True at the start so that the first frame is drawn even if the view is empty.
  bool force_ = true;
};

Error Errno(std::string_view what) { return Errorf("%s: %s", what, std::strerror(errno)); }

}  // namespace

Program::Program(Model& model, std::span<const ProgramOption> options) : model_(model), shared_(std::make_shared<Shared>()) {
  for (const ProgramOption& o : options) {
    if (o) o(opts_);
  }
}

Program::~Program() {
  std::lock_guard lock(shared_->mu);
  shared_->done = true;
}

void Program::Send(Msg msg) { shared_->Push(std::move(msg)); }

// Goes through the same queue, so messages sent earlier are still delivered first.
void Program::Quit() { shared_->Push(QuitMsg{}); }

Error Program::Run() {
  const char* termName = std::getenv("TERM");
  if (termName != nullptr && std::string_view(termName) == "dumb") {
    return New("the terminal (TERM=dumb) cannot move the cursor");
  }
  // These checks come before anything is changed, so an early return has nothing to undo.
  if (::isatty(opts_.Input) != 1) return New("input is not a terminal");
  if (::isatty(opts_.Output) != 1) return New("output is not a terminal");
  int winch[2];
  if (::pipe2(winch, O_CLOEXEC | O_NONBLOCK) != 0) return Errno("pipe");
  {
    std::lock_guard lock(shared_->mu);
    if (::pipe2(shared_->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      ::close(winch[0]);
      ::close(winch[1]);
      return Errno("pipe");
    }
  }
  // Declared outside the try block, so the pipe closes after TerminalGuard has reset g_winchWrite
  // and the resize handler can no longer write to it.
  struct Closer {
    int* fds;
    ~Closer() {
      ::close(fds[0]);
      ::close(fds[1]);
    }
  } closeWinch{winch};

  Error result;
  try {
    // Declared first inside the try block, so it is destroyed last, and an exception restores the
    // terminal before the handlers below run.
    TerminalGuard guard(opts_.Input, opts_.Output, winch[1]);
    InlineRenderer renderer(opts_.Output);
    KeyDecoder decoder;
    using Clock = std::chrono::steady_clock;
    struct Timer {
      Clock::time_point at;
      std::function<Msg()> fn;
    };
    std::vector<Timer> timers;
    std::deque<Msg> local;
    std::shared_ptr<Shared> shared = shared_;
    bool quit = false;

    auto exec = [&](const Cmd& cmd) {
      for (const Cmd& c : cmd.Flatten()) {
        switch (c.kind_) {
          case Cmd::Kind::Quit: local.push_back(QuitMsg{}); break;
          case Cmd::Kind::Tick: timers.push_back({Clock::now() + c.delay_, c.fn_}); break;
          case Cmd::Kind::Func:
            // The thread holds its own reference to Shared and nothing of the Program, so it may
            // finish after Run has returned.
            std::thread([shared, fn = c.fn_] {
              try {
                Msg m = fn();
                if (m.has_value()) shared->Push(std::move(m));
              } catch (...) {
                // A failing command yields no message; the loop goes on.
              }
            }).detach();
            break;
          default: break;
        }
      }
    };
    auto deliver = [&](const Msg& m) {
      // Quitting is settled here; the model does not see this message.
      if (m.type() == typeid(QuitMsg)) {
        quit = true;
        return;
      }
      // The renderer learns the size before the model does, so the frame drawn after this Update
      // already fits.
      if (auto* ws = std::any_cast<WindowSizeMsg>(&m)) renderer.Resize(*ws);
      exec(model_.Update(m));
    };

    exec(model_.Init());
    // Queued by hand because no resize signal comes at the start, and the model would otherwise
    // not know its size.
    local.push_back(TerminalSize(opts_.Output));
    // When a lone escape byte (or an unfinished sequence) counts as complete.
    bool escPending = false;
    Clock::time_point escDeadline{};
    while (!quit) {
      {
        std::lock_guard lock(shared_->mu);
        while (!shared_->queue.empty()) {
          local.push_back(std::move(shared_->queue.front()));
          shared_->queue.pop_front();
        }
      }
      // Everything waiting is delivered before the next draw, so a burst of keys costs one frame.
      // A quit leaves the remaining messages undelivered.
      while (!local.empty() && !quit) {
        Msg m = std::move(local.front());
        local.pop_front();
        deliver(m);
      }
      if (quit) break;
      if (!renderer.Draw(model_.View())) {
        result = Errno("write terminal");
        break;
      }
      // Wait for input, a message, a resize or the next timer.
      const auto now = Clock::now();
      int timeout = -1;
      auto soonest = [&](Clock::time_point t) {
        // The cast drops fractions, so one is added to keep poll from waking just before the
        // deadline: 0.4 ms left gives 0 + 1 = 1.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count() + 1;
        // A time well past gives 0, which polls without waiting. The cap keeps the value within an
        // int; waking early does no harm, as the timers are checked again each round.
        int v = ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
        if (timeout < 0 || v < timeout) timeout = v;
      };
      for (const Timer& t : timers) soonest(t.at);
      if (escPending) soonest(escDeadline);
      pollfd fds[3] = {{opts_.Input, POLLIN, 0}, {shared_->wake[0], POLLIN, 0}, {winch[0], POLLIN, 0}};
      int n = ::poll(fds, 3, timeout);
      if (n < 0 && errno != EINTR) {
        result = Errno("poll");
        break;
      }
      if (n > 0 && (fds[1].revents & POLLIN)) Drain(shared_->wake[0]);
      if (n > 0 && (fds[2].revents & POLLIN)) {
        Drain(winch[0]);
        local.push_back(TerminalSize(opts_.Output));
      }
      bool gotInput = false;
      // A hang-up or error is read as well, so the read reports it instead of poll returning at
      // once again and again.
      if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[1024];
        ssize_t got = ::read(opts_.Input, buf, sizeof buf);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
          result = got == 0 ? New("read input: end of input") : Errno("read input");
          break;
        }
        if (got > 0) {
          decoder.Feed(std::string_view(buf, static_cast<std::size_t>(got)));
          gotInput = true;
        }
      }
      // Fresh bytes may complete the sequence, so it is only called late in a round that brought
      // none.
      const bool late = escPending && !gotInput && Clock::now() >= escDeadline;
      while (auto k = decoder.Next(late)) {
        if (k->Name != "unknown") local.push_back(KeyMsg{std::move(*k)});
      }
      // The wait for the rest of a sequence starts with the bytes that began it.
      if (!decoder.Pending()) {
        escPending = false;
      } else if (gotInput || !escPending) {
        escPending = true;
        escDeadline = Clock::now() + opts_.EscTimeout;
      }
      const auto fired = Clock::now();
      for (std::size_t i = 0; i < timers.size();) {
        if (timers[i].at <= fired) {
          // Runs on the loop's own thread, unlike a Func command, so a slow function holds up keys
          // and drawing, and an exception from it ends the run.
          Msg m = timers[i].fn ? timers[i].fn() : Msg{};
          if (m.has_value()) local.push_back(std::move(m));
          // The next timer moves into this place, so i stays where it is.
          timers.erase(timers.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
    }
    if (!result) {
      // The final frame: what the model shows now, or nothing at all.
      renderer.Draw(model_.View());
      renderer.Finish();
    }
  } catch (const std::exception& e) {
    result = Errorf("terminal program: %s", e.what());
  } catch (...) {
    result = New("terminal program: unknown exception");
  }
  // Taking the lock means a Push under way finishes first, and those after it are dropped.
  std::lock_guard lock(shared_->mu);
  shared_->done = true;
  return result;
}

}  // namespace support::term
