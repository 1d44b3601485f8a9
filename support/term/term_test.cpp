/*
 * Exercises text styling, terminal detection and the event loop. The style tests hand `Render` an
 * explicit renderer, so their results do not depend on where they run. The detection and loop
 * tests need real descriptors: a pipe serves as something that is not a terminal, and with a
 * pseudo-terminal the code under test gets the `tty` end while the test acts as the terminal at
 * `master`. Several tests change environment variables, which the whole process shares, so they
 * must not run at the same time in one process.
 */
#include "support/term/term.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <vector>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace term = support::term;

namespace {

// The first colour is for light backgrounds, the second for dark ones: with `DarkBackground` true
// the sequences carry 251;227;49, which is #FBE331, and with false 192;168;2, which is #C0A802.
const term::AdaptiveColor kYellow{"#C0A802", "#FBE331"};

TEST(TermStyle, SequencesPerProfile) {
  term::Style s;
  s.Bold().Foreground(kYellow);
  struct Case {
    term::Renderer r;
    std::string want;
  } cases[] = {
      {{term::Profile::TrueColor, true}, "\x1b[1;38;2;251;227;49mhi\x1b[0m"},
      {{term::Profile::TrueColor, false}, "\x1b[1;38;2;192;168;2mhi\x1b[0m"},
      {{term::Profile::ANSI256, true}, "\x1b[1;38;5;221mhi\x1b[0m"},
      {{term::Profile::ANSI, true}, "\x1b[1;93mhi\x1b[0m"},
      {{term::Profile::Ascii, true}, "hi"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s.Render(c.r, "hi"), c.want) << static_cast<int>(c.r.ColorProfile);
  }
}

TEST(TermStyle, ItalicBackgroundAndPlain) {
  term::Renderer tc{term::Profile::TrueColor, true};
  term::Style s;
  s.Italic().Background({"#000000", "#FFFFFF"});
  EXPECT_EQ(s.Render(tc, "x"), "\x1b[3;48;2;255;255;255mx\x1b[0m");
  EXPECT_EQ(term::Style().Render(tc, "plain"), "plain");
}

TEST(TermStyle, EachLineStyledAndPadded) {
  term::Renderer tc{term::Profile::TrueColor, true};
  term::Style s;
  s.Bold().Padding(1, 1);
  // The widest line sets the width: "ab" takes 2 cells and the padding 1 on each side, so every
  // row has 4 and "c" gets two blanks on its right. Each row, the padding rows included, opens and
  // closes its own sequence.
  EXPECT_EQ(s.Render(tc, "ab\nc"),
            "\x1b[1m    \x1b[0m\n\x1b[1m ab \x1b[0m\n\x1b[1m c  \x1b[0m\n\x1b[1m    \x1b[0m");
  // Padding survives a terminal without colours; only the sequences go.
  EXPECT_EQ(s.Render({term::Profile::Ascii, true}, "ab"), "    \n ab \n    ");
}

TEST(TermStyle, MarginsStayUnstyled) {
  term::Renderer tc{term::Profile::TrueColor, true};
  term::Style s;
  s.Bold().Margin(0, 2);
  EXPECT_EQ(s.Render(tc, "ab"), "  \x1b[1mab\x1b[0m  ");
  // Above and below: blank lines as wide as the block with its margins; padding inside.
  s.Margin(1, 1, 0, 2).Padding(0, 1);
  // The four margins run top, right, bottom, left. The row above has 2 + 4 + 1 = 7 blanks: left
  // margin, "ab" with its padding, right margin. The bottom margin is 0, so no row follows.
  EXPECT_EQ(s.Render(tc, "ab"), "       \n  \x1b[1m ab \x1b[0m ");
  EXPECT_EQ(s.Render({term::Profile::Ascii, true}, "ab"), "       \n   ab  ");
}

TEST(TermStyle, VisibleWidthSkipsEscapes) {
  EXPECT_EQ(term::VisibleWidth("\x1b[1;38;2;1;2;3mhé\x1b[0m"), 2u);
  EXPECT_EQ(term::VisibleWidth(""), 0u);
}

TEST(TermDetect, NoColorsWithoutTerminalOrWhenAsked) {
  // A pipe is never a terminal.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(term::IsTerminal(fds[1]));
  ::setenv("COLORTERM", "truecolor", 1);
  EXPECT_EQ(term::DetectRenderer(fds[1]).ColorProfile, term::Profile::Ascii);
  ::setenv("COLORFGBG", "0;15", 1);
  // The last field of COLORFGBG is the background, 15 for white and 0 for black. It counts even
  // though the profile is Ascii here.
  EXPECT_FALSE(term::DetectRenderer(fds[1]).DarkBackground);
  ::setenv("COLORFGBG", "15;0", 1);
  EXPECT_TRUE(term::DetectRenderer(fds[1]).DarkBackground);
  ::unsetenv("COLORFGBG");
  ::unsetenv("COLORTERM");
  close(fds[0]);
  close(fds[1]);
}

}  // namespace

namespace {

TEST(TermDetect, TerminalProfileFromEnvironment) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int tty = open(ptsname(master), O_RDWR | O_NOCTTY);
  const char* oldTerm = std::getenv("TERM");
  // A copy, because the `setenv` calls below may invalidate the pointer from `getenv`. Later
  // `oldTerm` only tells an unset TERM from an empty one.
  std::string savedTerm = oldTerm ? oldTerm : "";
  ASSERT_GE(tty, 0);
  EXPECT_TRUE(term::IsTerminal(tty));

  struct Case {
    // The first three rows set this to "" and still expect colours, so an empty NO_COLOR must
    // count as not set.
    const char* noColor;
    const char* termName;
    const char* colorterm;
    term::Profile want;
  } cases[] = {
      {"", "xterm-256color", "truecolor", term::Profile::TrueColor},
      {"", "xterm-256color", "", term::Profile::ANSI256},
      {"", "xterm", "", term::Profile::ANSI},
      {"1", "xterm-256color", "truecolor", term::Profile::Ascii},
      {"", "dumb", "truecolor", term::Profile::Ascii},
  };
  for (const auto& c : cases) {
    ::setenv("NO_COLOR", c.noColor, 1);
    ::setenv("TERM", c.termName, 1);
    ::setenv("COLORTERM", c.colorterm, 1);
    EXPECT_EQ(term::DetectRenderer(tty).ColorProfile, c.want) << c.noColor << " " << c.termName << " " << c.colorterm;
  }
  ::unsetenv("NO_COLOR");
  ::unsetenv("COLORTERM");
  if (oldTerm) {
    ::setenv("TERM", savedTerm.c_str(), 1);
  } else {
    ::unsetenv("TERM");
  }
  close(tty);
  close(master);
}

}  // namespace

#include <mutex>
#include <string_view>
#include <thread>

#include "support/term/program.h"
#include "support/testing/patience.h"

namespace {

// Owns both ends of a pseudo-terminal and closes them at the end of the scope. The constructor
// reports no error: `tty` stays -1 when a step fails, so check it before use.
struct Pty {
  int master = -1, tty = -1;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    tty = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (tty >= 0) close(tty);
    if (master >= 0) close(master);
  }
};

// The rows cover both endings of a colour reply, BEL and ESC with a backslash, and components of
// different lengths: one f is the full value just as ffff is, so f/f/f is a light background.
TEST(TermDetect, BackgroundAskedOfTheTerminal) {
  struct Case {
    std::string answer;
    std::optional<bool> dark;
  } cases[] = {
      {"\x1b]11;rgb:ffff/ffff/ffff\x07\x1b[?62;c", false},
      {"\x1b]11;rgb:1c1c/1b1b/1616\x1b\\\x1b[?62;c", true},
      {"\x1b]11;rgb:f/f/f\x07\x1b[?1;2c", false},
      {"\x1b[?1;2c", std::nullopt},  // the colour query ignored, the device answer ends the wait
  };
  for (const auto& c : cases) {
    Pty p;
    ASSERT_GE(p.tty, 0);
    std::thread terminal([&] {
      char buf[64];
      std::string got;
      // The request may arrive in pieces, so the bytes are gathered until the device attributes
      // query is complete, and only then is the answer sent.
      while (got.find("\x1b[c") == std::string::npos) {
        ssize_t n = read(p.master, buf, sizeof buf);
        if (n <= 0) return;
        got.append(buf, static_cast<std::size_t>(n));
      }
      [[maybe_unused]] ssize_t w = write(p.master, c.answer.data(), c.answer.size());
    });
    EXPECT_EQ(term::QueryDarkBackground(p.tty, p.tty, 2000), c.dark) << c.answer;
    terminal.join();
  }
  // Not a terminal: nothing is asked.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(term::QueryDarkBackground(fds[0], fds[1], 10), std::nullopt);
  close(fds[0]);
  close(fds[1]);
}

// Records what the loop delivers. `keys` has no lock: the test reads it only after `Run` has
// returned, and the typing thread looks at the atomic `seen` alone.
struct Echo : term::Model {
  std::vector<std::string> keys;
  std::atomic<std::size_t> seen{0};  // how many keys arrived, for the typing thread
  int sizes = 0;
  term::Cmd Init() override { return {}; }
  term::Cmd Update(const term::Msg& m) override {
    if (std::any_cast<term::WindowSizeMsg>(&m)) ++sizes;
    if (const auto* k = std::any_cast<term::KeyMsg>(&m)) {
      keys.push_back(k->String());
      ++seen;
      if (k->String() == "q") return term::Quit();
    }
    return {};
  }
  std::string View() override { return keys.empty() ? "waiting" : ""; }
};

TEST(Program, RunsOnATerminalAndRestoresIt) {
  Pty p;
  ASSERT_GE(p.tty, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(p.tty, &before), 0);
  const char* oldTerm = std::getenv("TERM");
  std::string savedTerm = oldTerm ? oldTerm : "";
  ::setenv("TERM", "xterm", 1);
  // Keys typed, a lone escape once they arrived, and "q" to end once the escape stood alone.
  Echo m;
  std::thread typist([&] {
    [[maybe_unused]] ssize_t w = write(p.master, "a\x1b[B", 4);
    support::testing::WaitUntil([&] { return m.seen >= 2; }, std::chrono::seconds(10));
    w = write(p.master, "\x1b", 1);
    // The escape byte must be handled before "q" is sent. Arriving together, the two could be read
    // as one key instead of "esc" and "q".
    support::testing::WaitUntil([&] { return m.seen >= 3; }, std::chrono::seconds(10));
    w = write(p.master, "q", 1);
  });
  // Drain what the loop draws so it never blocks on a full terminal.
  std::atomic<bool> done{false};
  std::mutex screenMu;
  std::string screen;
  auto screen_has = [&](std::string_view what) {
    std::lock_guard lock(screenMu);
    return screen.find(what) != std::string::npos;
  };
  std::thread reader([&] {
    char buf[256];
    while (!done) {
      pollfd pfd{p.master, POLLIN, 0};
      // The 20 ms limit lets the thread check `done` again while the terminal is silent; a bare
      // `read` could block and the join would hang.
      if (poll(&pfd, 1, 20) > 0) {
        ssize_t n = read(p.master, buf, sizeof buf);
        std::lock_guard lock(screenMu);
        if (n > 0) screen.append(buf, static_cast<std::size_t>(n));
      }
    }
  });
  const term::ProgramOption opts[] = {term::WithInput(p.tty), term::WithOutput(p.tty)};
  support::Error err = term::Program(m, opts).Run();
  typist.join();
  // What the program wrote last (the cursor shown again) reaches the reader.
  support::testing::WaitUntil([&] { return screen_has("\x1b[?25h"); }, std::chrono::seconds(5));
  // Set only after the wait above, or the reader could stop with the last output still unread.
  done = true;
  reader.join();
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(m.keys, (std::vector<std::string>{"a", "down", "esc", "q"}));
  EXPECT_EQ(m.sizes, 1);
  EXPECT_NE(screen.find("waiting"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[?25h"), std::string::npos);  // the cursor shown again
  termios after{};
  ASSERT_EQ(tcgetattr(p.tty, &after), 0);
  // Echo and line editing are among these flags, and a loop that reads single keys has to switch
  // them off while it runs.
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);

  // TERM=dumb and descriptors that are no terminals refuse to start.
  ::setenv("TERM", "dumb", 1);
  err = term::Program(m, opts).Run();
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("TERM=dumb"), std::string::npos);
  ::setenv("TERM", "xterm", 1);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const term::ProgramOption piped[] = {term::WithInput(fds[0]), term::WithOutput(p.tty)};
  err = term::Program(m, piped).Run();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "input is not a terminal");
  close(fds[0]);
  close(fds[1]);
  if (oldTerm) {
    ::setenv("TERM", savedTerm.c_str(), 1);
  } else {
    ::unsetenv("TERM");
  }
}

}  // namespace
