#include "support/term/term.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace term = support::term;

namespace {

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
  std::string savedTerm = oldTerm ? oldTerm : "";
  ASSERT_GE(tty, 0);
  EXPECT_TRUE(term::IsTerminal(tty));

  struct Case {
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
