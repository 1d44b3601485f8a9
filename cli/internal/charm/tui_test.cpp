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

#include "cli/internal/charm/testdata/tmux.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"
#include "support/text/strings.h"

namespace {

using namespace cli::testing;
namespace process = support::process;
using namespace std::chrono_literals;
using Tui = TuiTest;

// Terminal settings for the tests that don't vary the terminal themselves. ColoursOnATerminal
// expects escape sequences with this list, so an empty NO_COLOR has to count as not set.
const std::vector<std::string> kEnv = {"TERM=xterm-256color", "NO_COLOR=", "COLORTERM=", "CLI_RUNTIME="};

// Keys are sent only once the screen shows the state they act on. Waiting for "> beta" proves that
// Down was handled before Enter confirms the choice.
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
  // One snapshot serves both the check and the failure message, so a failure prints the very
  // screen that was compared.
  const std::string screen = t.Screen();
  EXPECT_THAT(screen, ::testing::StartsWith("beta\n[exit 0]")) << screen;  // the form cleared itself
}

// The two keys differ only in the exit status: Escape is a normal exit, while Ctrl-C gives 130,
// the shell convention of 128 plus SIGINT's 2. Each key gets a new Tmux, since the first one ends
// the form.
TEST_F(Tui, EscLeavesWithStatusZeroCtrlCWith130AndBothPrintNothing) {
  for (const char* key : {"Escape", "C-c"}) {
    // The key is wrapped in a std::string because comparing two `const char*` would compare
    // addresses, not text.
    const std::string status = std::string(key) == "C-c" ? "[exit 130]" : "[exit 0]";
    Tmux t(kEnv);
    t.Start(Command({"form-select", "Pick", "alpha", "beta"}));
    ASSERT_TRUE(t.WaitForText("> alpha")) << t.Screen();
    t.Keys({key});
    ASSERT_TRUE(t.WaitForText(status)) << key << "\n" << t.Screen();
    const std::string screen = t.Screen();
    // Nothing was printed after the prompt: no chosen value between it and the status line.
    EXPECT_THAT(screen, ::testing::Not(::testing::HasSubstr("\nalpha\n"))) << screen;
    EXPECT_THAT(screen, ::testing::Not(::testing::HasSubstr("\nbeta\n"))) << screen;
  }
}

// The expected "[word]" has brackets that make the ends of the stored value visible: untrimmed
// input would read "[  word ]" and fail.
TEST_F(Tui, InputIsStoredTrimmed) {
  Tmux t(kEnv);
  t.Start(Command({"form-input"}));
  ASSERT_TRUE(t.WaitForText("type a name")) << t.Screen();
  t.Type("  word ");
  // The leading spaces are still expected on screen here, so trimming must not change the text
  // while it is being edited.
  ASSERT_TRUE(t.WaitForText("  word")) << t.Screen();
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_THAT(t.Screen(), ::testing::HasSubstr("[word]\n[exit 0]"));
}

// Enter alone gives "false", so the focus starts on "No." and Left moves it to "Yes.". The last
// case shows that "y" only selects: if it also submitted the form, the "n" after it could not turn
// the answer back to "false".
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
    // The answer must stand directly before the status line, so "true" or "false" elsewhere on the
    // screen does not count.
    EXPECT_THAT(t.Screen(), ::testing::HasSubstr(c.want + "\n[exit 0]")) << c.keys.size();
  }
}

// The title has 68 characters: it fits on one row of the 80-column screen, which the first wait
// requires, but cannot fit at 40.
TEST_F(Tui, ResizeRewrapsTheForm) {
  Tmux t(kEnv);
  const std::string title = "Choose the generation target that this workflow should produce first";
  t.Start(Command({"form-select", title, "alpha", "beta"}));
  ASSERT_TRUE(t.WaitForText(title)) << t.Screen();
  t.Resize(40);
  // At 40 columns the title takes two lines and no line is cut off.
  ASSERT_TRUE(t.WaitFor([](const std::string& s) {
    // Both ends of the title must be visible, so nothing was cut. The third condition rejects a
    // screen not yet redrawn: its 47 characters cannot share a 40-column row.
    return s.find("Choose the generation target") != std::string::npos && s.find("produce first") != std::string::npos &&
           s.find("Choose the generation target that this workflow") == std::string::npos;
  })) << t.Screen();
  // No arrow key was sent, so "alpha" must still be the selected option after the redraw.
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_THAT(t.Screen(), ::testing::HasSubstr("alpha\n[exit 0]"));
}

// NO_COLOR=1 has to win even though COLORTERM announces full colour. Without colour the focus must
// show in the text itself: "> " before the focused option and two spaces before the other.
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
  // The escape sequence and the option must appear in the same capture, so a screen drawn only in
  // part keeps the wait going.
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("\x1b[") != std::string::npos && s.find("alpha") != std::string::npos; },
                        true))
      << t.Screen(true);
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
}

// With standard output sent to a file the driver must exit with 2 and draw no form. The process id
// in the file name keeps test runs going on at the same time apart.
TEST_F(Tui, RedirectedOutputTakesTheNonInteractivePath) {
  const std::string file = ::testing::TempDir() + "tui-redirect-" + std::to_string(::getpid()) + ".txt";
  Tmux t(kEnv);
  t.Start(Command({"form-select", "Pick", "alpha", "beta"}) + " > " + Quote(file));
  ASSERT_TRUE(t.WaitForText("[exit 2]")) << t.Screen();
  // The file is read only after the status line has appeared, when the driver has ended and can
  // write no more.
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "");
  EXPECT_THAT(t.Screen(), ::testing::Not(::testing::HasSubstr("alpha")));
  std::filesystem::remove(file);
}

TEST_F(Tui, TerminalRestoredAfterSigterm) {
  const std::string dir = ::testing::TempDir() + "tui-sig-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  Tmux t(kEnv);
  // `stty -g` saves the terminal settings as one comparable string before and after the driver. As
  // the last command of the line is `stty`, "[exit 0]" is its status; the driver's own is echoed
  // separately as 143, which is 128 plus SIGTERM's 15.
  t.Start("stty -g > " + Quote(dir + "/before") + "; " + Command({"form-select", "Pick", "alpha", "beta"}) +
          "; echo \"[driver $?]\"; stty -g > " + Quote(dir + "/after"));
  ASSERT_TRUE(t.WaitForText("> alpha")) << t.Screen();
  const std::vector<int> kids = Children(t.PanePid());
  // The signal goes to the first child, so there must be exactly one: the driver, the first `stty`
  // having ended by then.
  ASSERT_EQ(kids.size(), 1u);
  ASSERT_EQ(::kill(kids[0], SIGTERM), 0);
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_THAT(t.Screen(), ::testing::HasSubstr("[driver 143]"));
  auto read = [](const std::string& f) {
    std::ifstream in(f);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // Without this check two empty files, as from a failing `stty`, would compare equal and pass.
  EXPECT_FALSE(read(dir + "/before").empty());
  EXPECT_EQ(read(dir + "/before"), read(dir + "/after"));  // raw mode undone
  std::filesystem::remove_all(dir);
}

// A terminal without cursor control is refused with status 1, distinct from the 2 for redirected
// output.
TEST_F(Tui, DumbTerminalRefusesToStart) {
  Tmux t({"TERM=dumb", "NO_COLOR=", "COLORTERM="});
  t.Start(Command({"form-select", "Pick", "alpha", "beta"}));
  ASSERT_TRUE(t.WaitForText("[exit 1]")) << t.Screen();
  EXPECT_THAT(t.Screen(), ::testing::Not(::testing::HasSubstr("alpha")));
}

}  // namespace
