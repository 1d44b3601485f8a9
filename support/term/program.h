// The event loop of terminal screens: a model is updated by messages, draws itself as text,
// and asks for work through commands.
//
// A `Model` answers `Init` (its first command), `Update(message)` (it changes itself and may
// return a command) and `View` (the text to show). A message is any value (`Msg` is
// `std::any`): a `KeyMsg` for each key read, a `WindowSizeMsg` once at start and again on
// every resize, whatever a command yields, whatever `Program::Send` hands in. A `Cmd` is a
// deferred action that yields a message: plain commands run on a thread of their own and
// their message comes back to the loop; `Quit()` stops the loop, `Batch` runs several
// commands, `Tick` yields a message after a delay (timers are kept by the loop itself).
//
// `Program::Run` takes the terminal: raw mode (so "ctrl+c" arrives as a key, not a signal),
// cursor hidden, and draws the view inline, below the text already on screen, redrawing it in
// place after each message that changed it. Lines are cut to the terminal's width. When the
// loop stops, the last view stays on screen, or its lines are cleared when it is empty. The
// terminal is restored on every way out: normal end, an error, an exception thrown by the
// model, and SIGTERM, SIGHUP, SIGINT or SIGQUIT (restored, then the signal's default action).
//
// The loop refuses to start, with an error, when input or output is not a terminal or when
// TERM is "dumb" (no cursor movement), so that callers take their non-interactive path.
//
//   struct Counter : support::term::Model {
//     int n = 0;
//     support::term::Cmd Init() override { return {}; }
//     support::term::Cmd Update(const support::term::Msg& m) override {
//       if (auto* k = std::any_cast<support::term::KeyMsg>(&m); k && k->String() == "q")
//         return support::term::Quit();
//       if (std::any_cast<support::term::KeyMsg>(&m)) ++n;
//       return {};
//     }
//     std::string View() override { return "pressed " + std::to_string(n) + " keys"; }
//   };
//   Counter c;
//   if (support::Error err = support::term::Program(c).Run()) ...
//
// Thread-safety: the loop calls the model from the thread that called `Run`, one message at
// a time; the model needs no locking. `Send` and `Quit` may be called from any thread.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/errors.h"
#include "support/term/keys.h"

namespace support::term {

using Msg = std::any;

struct KeyMsg {
  Key K;
  const std::string& String() const { return K.Name; }
};

struct WindowSizeMsg {
  int Width = 0;
  int Height = 0;
};

// Stops the loop when it arrives.
struct QuitMsg {};

class Cmd {
 public:
  Cmd() = default;
  Cmd(std::nullptr_t) {}  // NOLINT: no command
  // A command that runs `fn` on a thread of its own; a returned empty `Msg` sends nothing.
  Cmd(std::function<Msg()> fn);  // NOLINT: commands are made from functions everywhere

  explicit operator bool() const { return kind_ != Kind::None; }
  bool IsQuit() const { return kind_ == Kind::Quit; }
  // The commands of a batch (itself for any other command, nothing for none).
  std::vector<Cmd> Flatten() const;
  // Runs the command here and now and returns its message (a tick waits its delay; a batch
  // gives nothing). For tests and callers outside a loop.
  Msg Run() const;

 private:
  friend class Program;
  friend Cmd Quit();
  friend Cmd Batch(std::vector<Cmd> cmds);
  friend Cmd Tick(std::chrono::nanoseconds d, std::function<Msg()> fn);
  enum class Kind { None, Func, Quit, Batch, Tick };
  Kind kind_ = Kind::None;
  std::function<Msg()> fn_;
  std::vector<Cmd> batch_;
  std::chrono::nanoseconds delay_{0};
};

// Stops the loop.
Cmd Quit();
// Runs all commands (empty ones are dropped); none left: no command; one: that one.
Cmd Batch(std::vector<Cmd> cmds);
// `fn`'s message after `d`.
Cmd Tick(std::chrono::nanoseconds d, std::function<Msg()> fn);

class Model {
 public:
  virtual ~Model() = default;
  virtual Cmd Init() = 0;
  virtual Cmd Update(const Msg& msg) = 0;
  virtual std::string View() = 0;
};

struct ProgramOptions {
  int Input = 0;   // standard input
  int Output = 1;  // standard output
  // How long a lone escape byte waits for the rest of a sequence before it counts as "esc".
  std::chrono::milliseconds EscTimeout{50};
};
using ProgramOption = std::function<void(ProgramOptions&)>;
ProgramOption WithInput(int fd);
ProgramOption WithOutput(int fd);

class Program {
 public:
  explicit Program(Model& model, std::span<const ProgramOption> options = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Runs until a quit; errors: no terminal, TERM=dumb, input closed, a read or write that
  // failed, an exception out of the model.
  Error Run();
  // Hands a message to the loop (any thread; dropped once the loop has ended).
  void Send(Msg msg);
  // Stops the loop (any thread).
  void Quit();

  struct Shared;

 private:
  Model& model_;
  ProgramOptions opts_;
  std::shared_ptr<Shared> shared_;
};

// The size of the terminal on `fd` (columns, rows); {0, 0} when it is not a terminal.
WindowSizeMsg TerminalSize(int fd);

}  // namespace support::term
