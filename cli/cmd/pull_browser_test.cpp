/*
 * Plays whole sessions of the browser without a terminal or a registry. Script feeds keys through
 * the real runner wrapper, runs the resulting commands on the spot and feeds their messages back
 * to the model. The fixture supplies canned names or errors through its fetchers and pins the
 * renderer to plain text, which lets the tests compare screens as strings. Expectations then read
 * the screen, the model's fields and the wrapper's exit state.
 */
#include "cli/cmd/pull_browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <deque>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/term/term.h"

namespace pull_browser_test {
namespace {

namespace term = support::term;
using ::testing::HasSubstr;
using ::testing::Not;

// A one-byte name counts as printable, so "q" or "/" can be typed as text while "enter" and
// "ctrl+u" cannot.
term::Msg K(std::string name) {
  const bool printable = name.size() == 1;
  return term::KeyMsg{term::Key{std::move(name), printable}};
}

// Plays the event loop: every message goes through the runner's wrapper (so "esc" and
// "ctrl+c" are taken as the real runner takes them), and the commands it yields run at once,
// their messages fed back in order. Spinner ticks are dropped so the script stays finite.
class Script {
 public:
  // Commands run on the calling thread, so the interval is zeroed to keep ticks from delaying the
  // test.
  explicit Script(cli::cmd::pullModel& m) : model(m), wrapper(m) { model.spinner.Interval = std::chrono::nanoseconds(0); }
  void Start() { Perform(model.Init()); }
  // Runs until no message is left. Enter on a spec, for example, yields the fetch command, whose
  // getTagsMsg is queued and handled in the same call, so the tag list is ready on return. After a
  // quit the rest of the queue is dropped and later calls do nothing.
  void Send(term::Msg msg) {
    std::deque<term::Msg> queue{std::move(msg)};
    while (!queue.empty() && !quit) {
      term::Msg next = std::move(queue.front());
      queue.pop_front();
      for (term::Msg& m : Results(wrapper.Update(next))) queue.push_back(std::move(m));
    }
  }
  void Keys(std::initializer_list<const char*> keys) {
    for (const char* k : keys) Send(K(k));
  }
  // One key per byte, which suits ASCII text only.
  void Type(const std::string& text) {
    for (char c : text) Send(K(std::string(1, c)));
  }
  std::string View() { return model.View(); }

  cli::cmd::pullModel& model;
  cli::charm::modelWrapper wrapper;
  bool quit = false;

 private:
  void Perform(const term::Cmd& cmd) {
    for (term::Msg& m : Results(cmd)) Send(std::move(m));
  }
  std::vector<term::Msg> Results(const term::Cmd& cmd) {
    std::vector<term::Msg> out;
    // A batch is split into its single commands. A quit is noted rather than run, and the other
    // commands of the batch still run.
    for (const term::Cmd& c : cmd.Flatten()) {
      if (c.IsQuit()) {
        quit = true;
        continue;
      }
      term::Msg m = c.Run();
      if (!m.has_value() || std::any_cast<term::SpinnerTickMsg>(&m) != nullptr) continue;
      out.push_back(std::move(m));
    }
    return out;
  }
};

class PullBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default renderer is shared by the whole process, so it is put back after the test.
    saved_ = term::DefaultRenderer();
    term::SetDefaultRenderer({term::Profile::Ascii, true});
  }
  void TearDown() override { term::SetDefaultRenderer(saved_); }

  cli::cmd::PullFetchers Fetchers() {
    // The lambdas hold the fixture, not copies of its data: a test can change names or errors
    // after making the model, up to the moment of the fetch.
    return {.Namespaces = [this]() -> support::Result<std::vector<std::string>> {
              ++namespaceFetches;
              if (namespacesError) return std::unexpected(*namespacesError);
              return namespaces;
            },
            .Tags = [this](const std::string& ns) -> support::Result<std::vector<std::string>> {
              tagRequests.push_back(ns);
              if (tagsError) return std::unexpected(*tagsError);
              return tags;
            }};
  }

  std::vector<std::string> namespaces{"pets", "payments", "store"};
  std::vector<std::string> tags{"latest", "v1.0.0", "v2.0.0"};
  std::optional<support::Error> namespacesError, tagsError;
  int namespaceFetches = 0;
  std::vector<std::string> tagRequests;

 private:
  term::Renderer saved_;
};

TEST_F(PullBrowser, ListTagsFolderAndPull) {
  cli::cmd::pullModel m(Fetchers(), "/work/here");
  Script s(m);
  s.Send(term::WindowSizeMsg{80, 24});
  EXPECT_THAT(s.View(), HasSubstr("vantorel pull\n\n  Loading specs...   ⣾ "));
  // Enter while the namespaces load changes nothing.
  s.Keys({"enter"});
  EXPECT_EQ(m.step, 1);
  s.Start();
  EXPECT_EQ(namespaceFetches, 1);
  ASSERT_FALSE(m.loadingSpecs);
  std::string view = s.View();
  EXPECT_THAT(view, HasSubstr("Select a spec\n\n  > 1. pets  \n  2. payments  \n  3. store  "));
  EXPECT_THAT(view, HasSubstr("/ filter"));
  s.Keys({"down", "enter"});
  EXPECT_EQ(tagRequests, std::vector<std::string>{"payments"});
  EXPECT_EQ(m.step, 2);
  view = s.View();
  EXPECT_THAT(view, HasSubstr("  Selected spec:   payments\n\nSelect a revision\n\n  > 1. latest  \n  2. v1.0.0  "));
  s.Keys({"down", "down", "enter"});
  EXPECT_EQ(m.step, 3);
  view = s.View();
  EXPECT_THAT(view, HasSubstr("  Selected spec:   payments\n  Selected revision:   v2.0.0\n\n  Output directory:   /work/here"));
  // Clears the offered folder first; typing would otherwise add to it.
  s.Keys({"ctrl+u"});
  s.Type("./specs");
  s.Keys({"enter"});
  EXPECT_EQ(m.step, 4);
  view = s.View();
  EXPECT_THAT(view, HasSubstr("  Selected output directory:   ./specs\n\n"));
  EXPECT_THAT(view, HasSubstr("Pull"));
  EXPECT_FALSE(s.quit);
  s.Keys({"enter"});
  EXPECT_TRUE(s.quit);
  // signalExit stays false when Enter ends the browser and is set for Esc and Ctrl+C, which is how
  // a finished session differs from an abandoned one.
  EXPECT_FALSE(s.wrapper.signalExit);
  EXPECT_EQ(m.Choices(), (std::map<std::string, std::string>{
                             {"spec", "payments"}, {"revision", "v2.0.0"}, {"output-dir", "./specs"}}));
}

TEST_F(PullBrowser, FilterPicksAmongTheShownEntries) {
  const cli::cmd::ItemDelegate d;
  EXPECT_EQ(d.Height(), 1);
  EXPECT_EQ(d.Spacing(), 0);
  // Positions count from 0 and the drawn number from 1, so position 1 shows as 2.
  EXPECT_EQ(d.Render(1, 1, {"x", "x"}), "  > 2. x  ");
  EXPECT_EQ(d.Render(0, 1, {"y", "y"}), "  1. y  ");
  cli::cmd::pullModel m(Fetchers(), "/cwd");
  Script s(m);
  s.Start();
  s.Keys({"/"});
  s.Type("st");
  // The letters in order: only "store" has an s followed by a t.
  EXPECT_THAT(s.View(), HasSubstr("Filter: st"));
  EXPECT_THAT(s.View(), HasSubstr("enter apply filter"));
  EXPECT_THAT(s.View(), Not(HasSubstr("esc"))) << "esc leaves the browser, it cancels no filter";
  // The entry is third in the full list but first among those shown, so it is numbered 1.
  EXPECT_THAT(s.View(), HasSubstr("  > 1. store  "));
  EXPECT_THAT(s.View(), Not(HasSubstr("payments")));
  // Enter, even while the filter is being typed, takes the highlighted entry.
  s.Keys({"enter"});
  EXPECT_EQ(m.step, 2);
  EXPECT_EQ(m.selectedSpec.Name, "store");
  EXPECT_EQ(m.selectedSpec.ID, "store");
  // The tag list filters the same way; an applied filter keeps the numbering of the shown.
  s.Keys({"/", "v", "enter"});
  EXPECT_EQ(m.step, 3) << "enter chose the highlighted v1.0.0";
  EXPECT_EQ(m.selectedRevision.Name, "v1.0.0");

  cli::cmd::pullModel again(Fetchers(), "/cwd");
  Script t(again);
  t.Start();
  t.Keys({"enter", "/", "2"});
  EXPECT_THAT(t.View(), HasSubstr("  > 1. v2.0.0  "));
  EXPECT_THAT(t.View(), Not(HasSubstr("latest")));
  // "q" while typing is part of the filter, not the quit key.
  t.Keys({"q"});
  EXPECT_FALSE(t.quit);
  EXPECT_THAT(t.View(), HasSubstr("No items."));
  // The filter was "2q"; removing the q brings v2.0.0 back for Enter to take.
  t.Keys({"backspace", "enter"});
  EXPECT_EQ(again.selectedRevision.Name, "v2.0.0");
}

TEST_F(PullBrowser, QuitKeyEndsWithTheChoicesSoFar) {
  cli::cmd::pullModel m(Fetchers(), "/cwd");
  Script s(m);
  s.Start();
  s.Keys({"q"});
  EXPECT_TRUE(s.quit);
  EXPECT_EQ(m.Choices().at("spec"), "");
  // The input already holds /cwd, but the folder counts as chosen only after Enter in step 3.
  EXPECT_EQ(m.Choices().at("output-dir"), "");
}

TEST_F(PullBrowser, EscAndCtrlCLeaveWithStatusZero) {
  for (const char* key : {"esc", "ctrl+c"}) {
    cli::cmd::pullModel m(Fetchers(), "/cwd");
    Script s(m);
    s.Start();
    s.Keys({key});
    EXPECT_TRUE(s.quit) << key;
    ASSERT_TRUE(s.wrapper.signalExit) << key;
    // BeforeExit ignores the code it is given, so the wrapper's own exit code does not matter
    // here.
    EXPECT_EQ(m.BeforeExit(s.wrapper.exitCode), 0) << key;
  }
}

TEST_F(PullBrowser, AFailedFetchIsShownAndEndsWithItsError) {
  namespacesError = support::New("failed to get targets: boom");
  cli::cmd::pullModel m(Fetchers(), "/cwd");
  Script s(m);
  s.Start();
  std::string view = s.View();
  EXPECT_THAT(view, Not(HasSubstr("Loading specs...")));
  EXPECT_THAT(view, HasSubstr("Error: failed to get targets: boom"));
  s.Keys({"enter"});
  EXPECT_TRUE(s.quit);
  EXPECT_FALSE(s.wrapper.signalExit);
  EXPECT_EQ(m.FetchError().Message(), "failed to get targets: boom");

  // Without the reset the second model would stop in step 1 and never ask for tags.
  namespacesError.reset();
  tagsError = support::New("failed to list tags for repository x: denied");
  cli::cmd::pullModel tagsFail(Fetchers(), "/cwd");
  Script t(tagsFail);
  t.Start();
  t.Keys({"enter"});
  view = t.View();
  EXPECT_THAT(view, Not(HasSubstr("Loading revisions...")));
  EXPECT_THAT(view, HasSubstr("Selected spec:   pets"));
  EXPECT_THAT(view, HasSubstr("Error: failed to list tags for repository x: denied"));
  EXPECT_EQ(tagsFail.step, 2);
}

TEST_F(PullBrowser, EmptyListsSelectNothingAndHeightsFollowTheTerminal) {
  namespaces.clear();
  cli::cmd::pullModel m(Fetchers(), "/cwd");
  Script s(m);
  s.Start();
  s.Keys({"enter"});
  EXPECT_EQ(m.step, 1);
  EXPECT_THAT(s.View(), HasSubstr("No items."));
  // Height minus ten, at least five: 12 gives 2 and 3 gives -7, both raised to 5, while 40 gives
  // 30.
  struct Case {
    int height, lists;
  } cases[] = {{12, 5}, {40, 30}, {3, 5}};
  for (const Case& c : cases) {
    s.Send(term::WindowSizeMsg{70, c.height});
    EXPECT_EQ(m.specsList.Height(), c.lists) << c.height;
    EXPECT_EQ(m.revisionsList.Height(), c.lists) << c.height;
    EXPECT_EQ(m.specsList.Width(), 70);
    EXPECT_EQ(m.height, c.height);
  }
}

}  // namespace
}  // namespace pull_browser_test
