#include "cli/internal/workflowTracking/visualizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/interactivity/spinner.h"
#include "support/term/form.h"
#include "support/term/term.h"

namespace wt = cli::workflowTracking;
namespace term = support::term;

namespace {

class VisualizerTest : public ::testing::Test {
 protected:
  void SetUp() override { term::SetDefaultRenderer({term::Profile::Ascii, true}); }
  wt::WorkflowStepPtr root = wt::WorkflowStep::NewWorkflowStep("Workflow", cli::log::NewNoop(), std::nullopt);
  wt::UpdateQueue q{4};
  wt::cliVisualizer view{q, root, [] { return support::Error(); }};
};

term::Msg Key(std::string name) { return term::KeyMsg{term::Key{std::move(name), false}}; }

std::shared_ptr<term::Form> Confirm() {
  auto c = term::NewConfirm();
  c->Title("Overwrite?");
  return std::make_shared<term::Form>(std::vector<std::shared_ptr<term::Group>>{term::NewGroup({c})});
}

TEST_F(VisualizerTest, StatusMessages) {
  EXPECT_TRUE(view.Update(term::Msg(wt::UpdateMsg(wt::StatusSucceeded))).IsQuit());
  EXPECT_TRUE(view.Update(term::Msg(wt::UpdateMsg(wt::StatusFailedRun))).IsQuit());
  // "updated" waits for the next message: the command takes it off the queue.
  term::Cmd next = view.Update(term::Msg(wt::UpdateMsg(wt::StatusUpdated)));
  ASSERT_TRUE(next);
  EXPECT_FALSE(next.IsQuit());
  ASSERT_FALSE(q.Send(wt::UpdateMsg(wt::StatusSucceeded)));
  term::Msg got = next.Run();
  const auto* u = std::any_cast<wt::UpdateMsg>(&got);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(std::get<wt::StatusMsg>(*u), wt::StatusSucceeded);
}

TEST_F(VisualizerTest, ViewFollowsTheRoot) {
  root->NewSubstep("Source");
  std::string running = view.View();
  EXPECT_NE(running.find("Workflow - running"), std::string::npos);
  EXPECT_NE(running.find("└─Source - running"), std::string::npos);
  // The spinner's frame is the last line under a running tree; the border is on every line.
  term::Spinner spinner = cli::interactivity::InitSpinner();
  std::string frame = spinner.View();
  EXPECT_NE(running.find(frame), std::string::npos);
  root->Finalize(true);
  std::string done = view.View();
  EXPECT_EQ(done.find(frame), std::string::npos);
  EXPECT_NE(done.find("Workflow - success"), std::string::npos);
  // Two blank lines of bottom margin below the framed tree.
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    std::size_t nl = done.find('\n', start);
    lines.push_back(done.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  ASSERT_EQ(lines.size(), 4u) << done;
  EXPECT_EQ(lines[2].find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(lines[3].find_first_not_of(' '), std::string::npos);

  term::SetDefaultRenderer({term::Profile::TrueColor, true});
  std::string green = view.View();
  term::SetDefaultRenderer({term::Profile::Ascii, true});
  std::string bar = cli::charm::styles::LeftBorder(cli::charm::styles::Palette.Green)
                        .Render(term::Renderer{term::Profile::TrueColor, true}, "x");
  EXPECT_EQ(green.substr(0, bar.find('x')), bar.substr(0, bar.find('x')));
}

TEST_F(VisualizerTest, QuestionsReplaceTheTreeUntilAnswered) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    bool aborted;
  };
  const Case cases[] = {{"completed", {"y", "enter"}, false}, {"aborted", {"ctrl+c"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wt::PromptRequestMsg req{Confirm(), support::task::Channel<support::Error>(1)};
    auto resp = req.RespCh;
    (void)view.Update(term::Msg(wt::UpdateMsg(req)));
    ASSERT_TRUE(view.ShowsPrompt());
    EXPECT_NE(view.View().find("Overwrite?"), std::string::npos);
    EXPECT_EQ(view.View().find("Workflow - running"), std::string::npos);
    // "esc" is claimed for the form while it is shown.
    EXPECT_TRUE(view.HandleKeypress("esc"));
    // An update message meanwhile goes to the form, not to the tree: no wait for the next.
    term::Cmd cmd;
    for (const std::string& k : c.keys) cmd = view.Update(Key(k));
    EXPECT_FALSE(view.ShowsPrompt());
    EXPECT_FALSE(cmd.IsQuit());
    std::optional<support::Error> answer = resp.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(static_cast<bool>(*answer), c.aborted);
    if (c.aborted) {
      EXPECT_TRUE(support::Is(*answer, wt::ErrUserAborted));
    }
    EXPECT_NE(view.View().find("Workflow - running"), std::string::npos);
  }
  EXPECT_FALSE(view.HandleKeypress("esc")) << "in tree mode esc leaves the program";
}

TEST_F(VisualizerTest, UserExitFailsTheRunningSteps) {
  auto a = root->NewSubstep("A");
  a->Skip("not needed");
  auto b = root->NewSubstep("B");
  view.OnUserExit();
  EXPECT_EQ(root->GetStatus(), wt::StatusFailed);
  EXPECT_EQ(root->StatusExplanation(), "user exited");
  EXPECT_EQ(a->GetStatus(), wt::StatusSkipped);
  EXPECT_EQ(b->GetStatus(), wt::StatusFailed);
}

TEST(VisualizerQuit, AQuitCancelsTheRunAnswersItsQuestionAndEndsWith130) {
  term::SetDefaultRenderer({term::Profile::Ascii, true});
  auto root = wt::WorkflowStep::NewWorkflowStep("Workflow", cli::log::NewNoop(), std::nullopt);
  wt::UpdateQueue q(0);
  std::atomic<bool> cancelled{false};
  std::atomic<bool> stopped{false};
  support::Error asked;
  // The run waits on a question until the quit answers it, then stops once cancelled.
  wt::cliVisualizer view(
      q, root,
      [&] {
        wt::PromptRequestMsg req{Confirm(), support::task::Channel<support::Error>(1)};
        auto resp = req.RespCh;
        (void)q.Send(wt::UpdateMsg(req));
        asked = *resp.Receive();
        while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A change announced after the quit does not wait for a view that no longer reads.
        (void)q.Send(wt::UpdateMsg(wt::StatusUpdated));
        stopped = true;
        return support::Error();
      },
      [&] { cancelled = true; });
  term::Cmd init = view.Init();
  // Run the run function's command on a thread of its own, as the loop does, and show its
  // question.
  std::optional<wt::UpdateMsg> first;
  std::thread worker;
  {
    // The batch holds the three commands: wait for an update, the run, the spinner.
    std::vector<term::Cmd> cmds = init.Flatten();
    ASSERT_EQ(cmds.size(), 3u);
    worker = std::thread([c = cmds[1]] { (void)c.Run(); });
    first = q.Receive();
  }
  ASSERT_TRUE(first);
  (void)view.Update(term::Msg(*first));
  ASSERT_TRUE(view.ShowsPrompt());
  view.OnUserExit();
  EXPECT_EQ(view.BeforeExit(0), 130);
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(support::Is(asked, wt::ErrUserAborted));
  EXPECT_EQ(root->StatusExplanation(), "user exited");
  worker.join();
}

TEST(VisualizerQuestion, AChangeAnnouncedMeanwhileWaitsWithoutHoldingTheTree) {
  wt::UpdateQueue q(0);
  auto root = wt::WorkflowStep::NewWorkflowStep("Workflow", cli::log::NewNoop(), q);
  std::atomic<bool> added{false};
  // The view shows a question and reads no update; a listener adds a step meanwhile.
  std::thread listener([&] {
    root->NewSubstep("Arrived");
    added = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(added) << "the announcement waits for the view";
  // The tree can still be read (the view draws it) while the writer waits.
  EXPECT_NE(root->PrettyString().find("Arrived"), std::string::npos);
  EXPECT_EQ(root->Substeps().size(), 1u);
  // The question ends: the view takes the announcement and the writer goes on.
  EXPECT_TRUE(q.Receive().has_value());
  listener.join();
  EXPECT_TRUE(added);
}

TEST_F(VisualizerTest, WithoutATerminalTheViewDoesNotStart) {
  auto r = wt::WorkflowStep::NewWorkflowStep("Workflow", cli::log::NewNoop(), q);
  bool ran = false;
  support::Error err = r->RunWithVisualization(
      [&] {
        ran = true;
        return support::Error();
      },
      q);
  EXPECT_TRUE(static_cast<bool>(err));
  EXPECT_FALSE(ran);
}

}  // namespace
