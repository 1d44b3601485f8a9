#include "cli/internal/interactivity/spinner.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/internal/charm/styles/styles.h"
#include "support/term/program.h"

namespace cli::interactivity {
namespace {

namespace term = support::term;
namespace base = cli::charm::styles;

// The message that tells the loop to stop.
struct quitMsg {};

class model final : public term::Model {
 public:
  explicit model(std::string m) : message(std::move(m)), spinner(InitSpinner()) {}
  term::Cmd Init() override { return spinner.Tick(); }
  term::Cmd Update(const term::Msg& msg) override {
    if (msg.type() == typeid(quitMsg)) {
      quit = true;
      return term::Quit();
    }
    return spinner.Update(msg);
  }
  std::string View() override {
    if (quit) return {};
    const std::string text = base::AccentBoldStyle.Render(message);
    const int width = static_cast<int>(term::VisibleWidth(text));
    const std::string frame = term::Style().Width(width).Align(term::Center).Render(spinner.View());
    return base::MakeBoxed(support::Sprintf("%s\n%s", text, frame), base::Palette.DimYellow.Light,
                           base::Palette.DimYellow.Dark, term::Center) +
           "\n";
  }

  std::string message;
  term::Spinner spinner;
  bool quit = false;
};

// What the loop's task and the stop function share; the task may outlive the caller.
struct running {
  explicit running(std::string message) : m(std::move(message)), program(m) {}
  model m;
  term::Program program;
  std::mutex mu;
  std::condition_variable ended;
  bool done = false;
  bool restore = false;  // the terminal's settings before the loop took it
  termios saved{};
};

}  // namespace

term::Spinner InitSpinner() {
  term::Spinner s;
  s.Frames = {"▱▱▱", "▰▱▱", "▰▰▱", "▰▰▰", "▰▰▱", "▰▱▱", "▱▱▱"};
  s.Interval = std::chrono::nanoseconds(142857142);  // a seventh of a second
  s.Look = term::Style().Foreground(base::Palette.Yellow);
  return s;
}

std::function<void()> StartSpinner(std::string message) {
  auto r = std::make_shared<running>(std::move(message));
  r->restore = ::isatty(0) == 1 && ::tcgetattr(0, &r->saved) == 0;
  std::thread([r] {
    support::Error err;
    try {
      err = r->program.Run();
    } catch (...) {
      err = support::New("spinner: unknown failure");
    }
    if (err) std::fprintf(stderr, "%s\n", err.Message().c_str());
    std::lock_guard lock(r->mu);
    r->done = true;
    r->ended.notify_all();
  }).detach();
  return [r] {
    std::unique_lock lock(r->mu);
    if (r->done) return;
    r->program.Send(quitMsg{});
    // The loop clears its box as it ends; wait a moment for that so the caller's next line is
    // not overwritten, but never longer.
    if (r->ended.wait_for(lock, std::chrono::milliseconds(300), [&] { return r->done; })) return;
    // Still running: give the terminal back ourselves (the loop restores it again on its way out).
    if (r->restore) ::tcsetattr(0, TCSANOW, &r->saved);
    [[maybe_unused]] ssize_t n = ::write(1, "\x1b[?25h", 6);
  };
}

}  // namespace cli::interactivity
