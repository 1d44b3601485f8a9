// The prompt widgets as a person uses them: the test driver runs in a private tmux server
// (80×24), keys are typed with send-keys and the screen is read back with capture-pane.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/internal/charm/testdata/tmux.h"
#include "support/process/process.h"

namespace {

using namespace cli::testing;
using ::testing::HasSubstr;
using ::testing::Not;
using Prompts = TuiTest;

const std::vector<std::string> kEnv = {"TERM=xterm-256color", "NO_COLOR=", "COLORTERM=", "CLI_RUNTIME="};

// The first two arguments choose the widget and its title, and the rest are the entries: Items(2)
// gives "select", "Pick one", "i1", "i2".
std::vector<std::string> Items(int n) {
  std::vector<std::string> out{"select", "Pick one"};
  for (int i = 1; i <= n; ++i) out.push_back("i" + std::to_string(i));
  return out;
}

// The offset of each text on the screen, npos when absent.
std::vector<std::size_t> Offsets(const std::string& screen, const std::vector<std::string>& texts) {
  std::vector<std::size_t> out;
  // An unselected entry is looked for as a whole line with a four-blank indent, so a name inside a
  // description does not count. The fallback finds the selected entry, which has a bar in place of
  // the indent.
  for (const std::string& t : texts) out.push_back(screen.find("\n    " + t + "\n") != std::string::npos
                                                       ? screen.find("\n    " + t + "\n")
                                                       : screen.find("│ " + t + "\n"));
  return out;
}

TEST_F(Prompts, RootMenuInRegistrationOrderWithoutHiddenCommands) {
  Tmux t(kEnv);
  t.Start(Command({"rootmenu"}));
  ASSERT_TRUE(t.WaitForText("About agent")) << t.Screen();
  const std::vector<std::vector<std::string>> pages = {
      {"agent", "status", "quickstart", "run", "configure", "lint"},
      {"openapi", "overlay", "test", "repro", "diff", "patches"},
      {"pull"}};
  std::string all;
  // The thirteen commands fill pages of six, six and one. After each Right the test waits for the
  // description of the new page's first entry, so that the screen is not read before it has been
  // redrawn.
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) {
      t.Keys({"Right"});
      ASSERT_TRUE(t.WaitForText("About " + pages[p][0])) << t.Screen();
    }
    // One snapshot serves all checks of a page, because offsets can only be compared within the
    // same text.
    const std::string screen = t.Screen();
    EXPECT_THAT(screen, HasSubstr("Select a command to run"));
    EXPECT_THAT(screen, HasSubstr("←/→ change pages"));
    std::vector<std::size_t> at = Offsets(screen, pages[p]);
    for (std::size_t i = 0; i < at.size(); ++i) {
      ASSERT_NE(at[i], std::string::npos) << pages[p][i] << "\n" << screen;
      if (i > 0) {
        EXPECT_LT(at[i - 1], at[i]) << pages[p][i];
      }
    }
    // Pages are collected so that the hidden names can be checked against the whole menu, not just
    // the page shown last.
    all += screen;
  }
  for (const char* hidden : {"generate", "mcp", "migrate", "auth", "merge", "suggest", "default-code-samples", "update",
                             "language-server", "bump", "tag", "clean", "ask", "orphaned", "ci", "help", "completion"}) {
    // The line break after the name makes this a whole-name match. Both the description and the
    // indented title are checked, as either one would reveal the entry.
    EXPECT_THAT(all, Not(HasSubstr("About " + std::string(hidden) + "\n"))) << hidden;
    EXPECT_THAT(all, Not(HasSubstr("    " + std::string(hidden) + "\n"))) << hidden;
  }
  // The last page holds one entry; choosing it runs it.
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("ran vantorel pull\n"));
}

TEST_F(Prompts, MenuAsksForMissingFlagsThenRuns) {
  Tmux t(kEnv);
  t.Start(Command({"menu"}));
  ASSERT_TRUE(t.WaitForText("Pick a command")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("│ alpha"));
  EXPECT_THAT(t.Screen(), HasSubstr("Run alpha"));  // the short help, first letter upper-cased
  EXPECT_THAT(t.Screen(), Not(HasSubstr("change pages")));
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("Please supply values for the required fields")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("tool alpha"));
  EXPECT_THAT(t.Screen(), HasSubstr("name: "));
  // The first form asks for required flags only; the optional tags follow in a second form.
  EXPECT_THAT(t.Screen(), Not(HasSubstr("tags")));
  t.Type("bob");
  // Two presses are needed to get from the form's single input to the next form.
  t.Keys({"Enter", "Enter"});
  ASSERT_TRUE(t.WaitForText("Optionally supply values for the following")) << t.Screen();
  // The blank after the comma is deliberate input: the echo shows the value as typed, and
  // splitting at the comma keeps the blank, so the second tag is " b".
  t.Type("a, b");
  t.Keys({"Down", "Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  const std::string screen = t.Screen();
  EXPECT_THAT(screen, HasSubstr("\nRunning command tool alpha --name=bob --tags=a, b\n\n"));
  EXPECT_THAT(screen, HasSubstr("ran tool alpha --name=bob --tags=a, b\ntag=[a]\ntag=[ b]\n[exit 0]"));
}

TEST_F(Prompts, SubGroupMenuKeepsTheTitle) {
  Tmux t(kEnv);
  t.Start(Command({"menu"}));
  ASSERT_TRUE(t.WaitForText("│ alpha")) << t.Screen();
  // One step down from alpha selects the group beta, and Enter opens its own menu in place of
  // running something.
  t.Keys({"Down", "Enter"});
  ASSERT_TRUE(t.WaitForText("│ gamma")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("Pick a command"));
  EXPECT_THAT(t.Screen(), HasSubstr("delta"));
  t.Keys({"Down", "Enter"});
  // delta's only flag is optional: it runs without a form and without the echo.
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("ran tool beta delta\n"));
  EXPECT_THAT(t.Screen(), Not(HasSubstr("Running command")));
}

TEST_F(Prompts, GroupWithoutSubcommandsShowsItsHelp) {
  Tmux t(kEnv);
  t.Start(Command({"menu"}));
  ASSERT_TRUE(t.WaitForText("│ alpha")) << t.Screen();
  // Two steps down reach epsilon, a group with nothing to choose from, so its usage text is
  // printed and the process ends with status 0.
  t.Keys({"Down", "Down", "Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("Usage:\n  tool epsilon [flags]"));
}

TEST_F(Prompts, EscLeavesMenusAndFormsWithStatusZeroCtrlCWith130) {
  // Both keys are tried in the menu and in the form, four runs in all, each in a new session
  // because the key ends the process.
  for (bool inForm : {false, true}) {
    for (const char* key : {"Escape", "C-c"}) {
      const std::string status = std::string(key) == "C-c" ? "[exit 130]" : "[exit 0]";
      Tmux t(kEnv);
      t.Start(Command({"menu"}));
      ASSERT_TRUE(t.WaitForText("│ alpha")) << t.Screen();
      if (inForm) {
        t.Keys({"Enter"});
        ASSERT_TRUE(t.WaitForText("Please supply values")) << t.Screen();
      }
      t.Keys({key});
      ASSERT_TRUE(t.WaitForText(status)) << key << "\n" << t.Screen();
      // The driver prints "ran " when a command executes. The match is case-sensitive, so the
      // menu's own "Run alpha" does not trip it.
      EXPECT_THAT(t.Screen(), Not(HasSubstr("ran "))) << key;
    }
  }
}

TEST_F(Prompts, ListAnswersOnlyItsKeys) {
  Tmux t(kEnv);
  t.Start(Command(Items(30)));
  ASSERT_TRUE(t.WaitForText("│ i1\n")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("←/→ change pages"));
  const std::string before = t.Screen();
  // None of these keys may move, filter or quit. The Down that follows shows it: only a selection
  // still on i1 can arrive at i2.
  t.Keys({"j", "k", "/", "q", "Home", "End", "g", "G"});
  t.Keys({"Down"});
  ASSERT_TRUE(t.WaitForText("│ i2\n")) << t.Screen();  // keys are handled in order: the others did nothing
  // Up goes back to i1 first, so that Right is seen to land on the first entry of the next page.
  t.Keys({"Up", "Right"});
  ASSERT_TRUE(t.WaitForText("│ i10\n")) << t.Screen();  // nine items a page at 80×24
  EXPECT_THAT(t.Screen(), Not(HasSubstr("i9\n")));
  t.Keys({"Left"});
  ASSERT_TRUE(t.WaitForText("│ i1\n")) << t.Screen();
  // Comparing whole screens shows that paging there and back restores the selection, the page dots
  // and the legend together.
  EXPECT_EQ(t.Screen(), before);
  t.Keys({"Right", "Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_THAT(t.Screen(), ::testing::StartsWith("[i10]\n[exit 0]"));  // the list vanished
}

TEST_F(Prompts, FewItemsNeedNoPagesAndAnEmptyListChoosesNothing) {
  {
    Tmux t(kEnv);
    t.Start(Command({"select", "Pick one", "a|first letter", "b"}));
    // The text after the bar in the argument appears as the entry's second line, and the selection
    // mark runs along that line too.
    ASSERT_TRUE(t.WaitForText("│ first letter")) << t.Screen();
    // With a single page the legend has no hint about changing pages.
    EXPECT_THAT(t.Screen(), HasSubstr("↑/↓ navigate  ↵ select  esc quit"));
    t.Keys({"Down", "Enter"});
    ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
    EXPECT_THAT(t.Screen(), HasSubstr("[b]\n[exit 0]"));
  }
  Tmux t(kEnv);
  t.Start(Command({"select", "Nothing here"}));
  ASSERT_TRUE(t.WaitForText("Nothing here")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("No items."));
  // Enter on an empty list still ends the prompt normally; the result is an empty choice and not
  // an error.
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("\n[]\n[exit 0]"));
}

TEST_F(Prompts, ResizeGivesTheListTheNewHeight) {
  Tmux t(kEnv);
  t.Start(Command(Items(30)));
  ASSERT_TRUE(t.WaitForText("│ i1\n")) << t.Screen();
  // At 24 rows the same sum as below gives nine entries: 22 lines less four leave 18, at two lines
  // each.
  EXPECT_THAT(t.Screen(), HasSubstr("    i9\n"));
  EXPECT_THAT(t.Screen(), Not(HasSubstr("i10\n")));
  t.Resize(100, 40);
  // 38 lines less the title and the page dots hold seventeen items of two lines.
  ASSERT_TRUE(t.WaitForText("    i17\n")) << t.Screen();
  // The upper limit matters as well: 17 entries take 34 of the 38 lines, and one more would push
  // the title or the dots off the screen.
  EXPECT_THAT(t.Screen(), Not(HasSubstr("i18\n")));
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
}

TEST_F(Prompts, MultiInputFocusWrapsAndRequiredModeHoldsTheButton) {
  Tmux t(kEnv);
  t.Start(Command({"multiinput", "--required", "a", "b", "c"}));
  ASSERT_TRUE(t.WaitForText("Fill in the fields")) << t.Screen();
  // The hint belongs to the focused button, so it stays hidden while the focus is on an input,
  // even though the fields are empty.
  EXPECT_THAT(t.Screen(), Not(HasSubstr("All fields are required")));
  t.Keys({"Up"});  // from the first input up to the button
  ASSERT_TRUE(t.WaitForText("All fields are required")) << t.Screen();
  // The button while fields are empty, and again once they are filled: its colours change.
  auto buttonLine = [&] {
    // The capture keeps the escape sequences here. The result is what stands on the line before
    // the label, which includes the colours that start the button.
    const std::string s = t.Screen(true);
    const std::size_t at = s.find("Continue");
    const std::size_t start = s.rfind('\n', at);
    return s.substr(start, at - start);
  };
  // Taken while the button has the focus and the fields are empty. The later comparison is made
  // with the focus on the button again, so only the filled fields can account for a difference.
  const std::string red = buttonLine();
  // Enter must not submit while fields are empty; if it did, the typing below would never reach
  // the inputs.
  t.Keys({"Enter"});
  t.Keys({"Down"});  // the button does nothing; down wraps to the first input
  t.Type("x");
  ASSERT_TRUE(t.WaitForText("a: x")) << t.Screen();
  t.Keys({"Down"});
  t.Type("y");
  t.Keys({"Down"});
  t.Type("z");
  ASSERT_TRUE(t.WaitForText("c: z")) << t.Screen();
  t.Keys({"Down"});
  // This waits for a text to disappear, so it needs a predicate; WaitForText can only wait for
  // something to appear.
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("All fields are required") == std::string::npos; }))
      << t.Screen();
  EXPECT_NE(buttonLine(), red);
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("Values for 3 fields have been supplied ✔"));
  EXPECT_THAT(t.Screen(), HasSubstr("a=x\nb=y\nc=z\n[exit 0]"));
}

TEST_F(Prompts, SimpleInputShowsItsErrorFromTheFirstScreen) {
  Tmux t(kEnv);
  t.Start(Command({"simpleinput", "Target name"}));
  // No key has been sent yet, so the error must come from checking the empty value when the prompt
  // opens.
  ASSERT_TRUE(t.WaitForText("✖ please supply a Value")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("Target name: "));
  // Enter on an invalid value must leave the prompt open; the text typed next shows that the input
  // still receives keys.
  t.Keys({"Enter"});
  t.Type("bad");
  ASSERT_TRUE(t.WaitForText("✖ bad is not allowed")) << t.Screen();
  // Enter is refused again, then one Backspace turns "bad" into "ba", which is accepted. The error
  // has to vanish with that edit, before Enter is pressed again.
  t.Keys({"Enter", "BSpace"});
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("✖") == std::string::npos; })) << t.Screen();
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("✔ ba"));
  EXPECT_THAT(t.Screen(), HasSubstr("[ba]\n[exit 0]"));
}

// Enter alone answers no, and "y" before it answers yes. Both runs end with status 0, so a caller
// has to read the answer and not the exit status.
TEST_F(Prompts, ConfirmDefaultsToNo) {
  struct Case {
    std::vector<std::string> keys;
    std::string want;
  } cases[] = {{{"Enter"}, "false"}, {{"y", "Enter"}, "true"}};
  for (const Case& c : cases) {
    Tmux t(kEnv);
    t.Start(Command({"confirm", "Go on?"}));
    ASSERT_TRUE(t.WaitForText("Go on?")) << t.Screen();
    t.Keys(c.keys);
    ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
    EXPECT_THAT(t.Screen(), HasSubstr(c.want + "\n[exit 0]"));
  }
}

TEST_F(Prompts, TabsPageInspectAndSwitch) {
  Tmux t(kEnv);
  t.Start(Command({"tabs"}));
  // The blank after the number keeps "warning 1" from matching "warning 10" and the entries after
  // it.
  ASSERT_TRUE(t.WaitForText("│ warning 1 ")) << t.Screen();  // the default tab
  EXPECT_THAT(t.Screen(), HasSubstr("↵ inspect"));
  // Five steps cross the page border, so the sixth warning is selected at the top of a page that
  // ends with the tenth.
  for (int i = 0; i < 5; ++i) t.Keys({"Down"});
  ASSERT_TRUE(t.WaitForText("│ warning 6 ")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("  warning 10 "));
  EXPECT_THAT(t.Screen(), Not(HasSubstr("warning 5 ")));
  EXPECT_THAT(t.Screen(), Not(HasSubstr("warning 11")));
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("the full story of warning 6")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("↵ back"));
  // The detail replaces the list, so the neighbouring entries must be gone from the screen.
  EXPECT_THAT(t.Screen(), Not(HasSubstr("warning 7")));
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("│ warning 6 ")) << t.Screen();
  // Left stops at the first tab, so a press too many does no harm and the first tab is selected in
  // the end.
  t.Keys({"Left", "Left"});
  ASSERT_TRUE(t.WaitForText("│ error one")) << t.Screen();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
}

TEST_F(Prompts, SpinnerIgnoresKeysAndIsClearedOnStop) {
  Tmux t(kEnv);
  // The echoed line stands above the spinner and has to survive when the spinner is cleared.
  t.Start("echo before; " + Command({"spinner", "Working hard"}));
  ASSERT_TRUE(t.WaitForText("│ Working hard │")) << t.Screen();
  EXPECT_TRUE(t.WaitFor([](const std::string& s) { return s.find("▰") != std::string::npos; })) << t.Screen();
  // Even Ctrl+C must not end the spinner. If one of these keys did, the driver would be gone and
  // the check for its process below would fail.
  t.Keys({"x", "Enter", "C-c"});
  // The signal has to reach the driver and not the shell of the pane, so the driver is looked up
  // as the shell's child and must be the only one.
  const std::vector<int> kids = Children(t.PanePid());
  ASSERT_EQ(kids.size(), 1u);
  // SIGUSR1 ends a process that does not handle it, so "stopped" and status 0 show that the driver
  // caught the signal and shut the spinner down itself.
  ASSERT_EQ(::kill(kids[0], SIGUSR1), 0);
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
  // Nothing may stand between the earlier output and "stopped": no frame of the spinner and no
  // echo of the typed keys.
  EXPECT_THAT(t.Screen(), ::testing::StartsWith("before\nstopped\n[exit 0]"));
}

TEST_F(Prompts, NoColorShowsNoColourYetTheSelection) {
  // NO_COLOR is set together with a terminal that announces true colour, so the test also shows
  // which of the two wins.
  Tmux t({"TERM=xterm-256color", "NO_COLOR=1", "COLORTERM=truecolor"});
  t.Start(Command({"menu"}));
  ASSERT_TRUE(t.WaitForText("│ alpha")) << t.Screen();
  // No escape sequence of this kind may be left, not even for bold text, so the bar in front of
  // the entry is what marks the selection.
  EXPECT_EQ(t.Screen(true).find("\x1b["), std::string::npos) << t.Screen(true);
  t.Keys({"Down"});
  ASSERT_TRUE(t.WaitForText("│ beta")) << t.Screen();
  t.Keys({"Up", "Enter"});
  ASSERT_TRUE(t.WaitForText("Please supply values")) << t.Screen();
  const std::string form = t.Screen(true);
  EXPECT_EQ(form.find("\x1b["), std::string::npos) << form;
  EXPECT_THAT(form, HasSubstr("name: █the name"));  // the focused input shows its cursor
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
}

// Runs the driver as an ordinary child process with captured output. Without a terminal no prompt
// may open: a group prints its help, and a command lacking required flags fails with a list of
// them.
TEST(MenuWithoutTerminal, HelpAndMissingFlagsWithExactTexts) {
  namespace process = support::process;
  auto run = [](std::vector<std::string> args) {
    process::Command c{.Program = Driver().string(), .Args = std::move(args)};
    // A driver that waited for keys would otherwise block the test run; the limit turns that into
    // a failure.
    c.Timeout = std::chrono::seconds(20);
    auto out = process::Run(c);
    if (out) return *out;
    // A failing exit status comes as an error carrying the output.
    const process::Output* failed = support::As<process::Output>(out.error());
    // The pointer is null when the error carries no output. The test then records a failure and
    // goes on with an empty result instead of reading through the pointer.
    EXPECT_NE(failed, nullptr) << out.error().Message();
    return failed ? *failed : process::Output{};
  };
  process::Output help = run({"menu"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_THAT(help.Stdout, HasSubstr("Usage:\n  tool [flags]\n  tool [command]"));
  EXPECT_THAT(help.Stdout, HasSubstr("alpha"));
  process::Output alpha = run({"menu", "alpha"});
  EXPECT_EQ(alpha.ExitCode, 1);
  // The complaint goes to standard error only, so a script that reads standard output gets nothing
  // mixed in.
  EXPECT_EQ(alpha.Stdout, "");
  EXPECT_EQ(alpha.Stderr, "missing required flags: \n  --name (-n) - the name\n");
  process::Output gamma = run({"menu", "beta", "gamma"});
  EXPECT_EQ(gamma.ExitCode, 1);
  // The flag has no one-letter form, and the parentheses then hold just the dash.
  EXPECT_EQ(gamma.Stderr, "missing required flags: \n  --level (-) - the level\n");
  process::Output given = run({"menu", "alpha", "-n", "x", "--tags", "a,b"});
  EXPECT_EQ(given.ExitCode, 0);
  // The exact match also shows that flags given on the command line bring no "Running command"
  // echo. Without a blank after the comma, the second tag is plain "b".
  EXPECT_EQ(given.Stdout, "ran tool alpha --name=x --tags=a,b\ntag=[a]\ntag=[b]\n");
}

}  // namespace
