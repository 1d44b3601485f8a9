/*
 * Drives the terminal view of a running workflow. `Init` starts the run function and a wait for
 * one queue message; `Update` handles that message and asks for the next, until a final status
 * ends the loop. A prompt request puts a form in place of the tree and pauses the reading of
 * updates until the form is answered. `RunState` is shared with the run's thread and guarded by
 * its own mutex.
 */
#include "cli/internal/workflowTracking/visualizer.h"

#include <utility>
#include <vector>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/interactivity/spinner.h"
#include "support/term/form.h"

namespace cli::workflowTracking {

namespace term = support::term;
namespace styles = cli::charm::styles;

cliVisualizer::cliVisualizer(UpdateQueue q, WorkflowStepPtr root, std::function<support::Error()> fn,
                             std::function<void()> cancel)
    : updates(std::move(q)),
      rootStep(std::move(root)),
      run(std::make_shared<RunState>()),
      cancelRun(std::move(cancel)),
      spinner(interactivity::InitSpinner()) {
  run->fn = std::move(fn);
}

term::Cmd cliVisualizer::waitForUpdate() const {
  // The command holds its own copy of the queue handle instead of `this`, as it may outlive the
  // model. When `Receive` yields nothing, the empty message leads to no further wait.
  UpdateQueue q = updates;
  return term::Cmd([q]() -> term::Msg {
    std::optional<UpdateMsg> m = q.Receive();
    if (!m) return {};
    return term::Msg(std::move(*m));
  });
}

term::Cmd cliVisualizer::Init() {
  {
    std::lock_guard lock(run->mu);
    // Set before the work is handed out, because the wait functions return at once while this is
    // false.
    run->started = true;
  }
  term::Cmd work([st = run]() -> term::Msg {
    // Called without the mutex, so that `Err` and the wait functions can lock it while the run
    // goes on.
    support::Error e = st->fn ? st->fn() : support::Error();
    std::lock_guard lock(st->mu);
    st->err = e;
    st->done = true;
    st->cv.notify_all();
    return {};
  });
  return term::Batch({waitForUpdate(), std::move(work), spinner.Tick()});
}

support::Error cliVisualizer::Err() const {
  std::lock_guard lock(run->mu);
  return run->err;
}

bool cliVisualizer::WaitForRunFor(std::chrono::milliseconds limit) const {
  std::unique_lock lock(run->mu);
  if (!run->started) return true;
  return run->cv.wait_for(lock, limit, [&] { return run->done; });
}

int cliVisualizer::BeforeExit(int) {
  // Whatever the run may be blocked on is released before the wait; otherwise a run stuck on a
  // prompt or on the queue would use up all ten seconds. 130 is 128 + 2, the number of SIGINT.
  if (cancelRun) cancelRun();
  if (promptRespCh) (void)promptRespCh->Send(ErrUserAborted);
  updates.Close();
  (void)WaitForRunFor(std::chrono::seconds(10));
  return 130;
}

void cliVisualizer::WaitForRun() const {
  std::unique_lock lock(run->mu);
  if (!run->started) return;
  run->cv.wait(lock, [&] { return run->done; });
}

term::Cmd cliVisualizer::Update(const term::Msg& msg) {
  if (promptForm) {
    term::Cmd cmd = promptForm->Update(msg);
    term::FormState state = promptForm->State();
    if (state == term::FormState::Normal) return cmd;
    // The queue has room for the one answer, so this never blocks the loop.
    (void)promptRespCh->Send(state == term::FormState::Completed ? support::Error() : ErrUserAborted);
    promptForm = nullptr;
    promptRespCh.reset();
    // The form received the spinner's ticks and no queue wait was pending, so both have to be
    // started again.
    return term::Batch({waitForUpdate(), spinner.Tick()});
  }
  if (const auto* u = std::any_cast<UpdateMsg>(&msg)) {
    if (const auto* s = std::get_if<StatusMsg>(u)) {
      if (*s == StatusSucceeded || *s == StatusFailedRun) return term::Quit();
      if (*s == StatusUpdated) return waitForUpdate();
      return spinner.Update(msg);
    }
    const auto& p = std::get<PromptRequestMsg>(*u);
    if (!p.Form) {
      (void)p.RespCh.Send(support::New("no form to show"));
      return waitForUpdate();
    }
    // Form and channel are set and cleared as a pair. No queue wait is started here, so a second
    // request stays queued until this one is answered.
    promptForm = p.Form;
    promptRespCh = p.RespCh;
    return promptForm->Init();
  }
  return spinner.Update(msg);
}

std::string cliVisualizer::View() {
  if (promptForm) {
    if (promptForm->State() != term::FormState::Normal) return "";
    return promptForm->View();
  }
  Status st = rootStep->GetStatus();
  // Blue stands for running and for any status not named below.
  const term::AdaptiveColor* colour = &styles::Palette.Blue;
  if (st == StatusFailed) {
    colour = &styles::Palette.Red;
  } else if (st == StatusSkipped) {
    colour = &styles::Palette.Grey;
  } else if (st == StatusSuccess) {
    colour = &styles::Palette.Green;
  }
  std::string body = rootStep->PrettyString();
  if (st == StatusRunning) body = body + "\n" + spinner.View();
  term::Style frame = styles::LeftBorder(*colour);
  frame.Margin(0, 0, 2, 0);
  return frame.Render(body);
}

term::Cmd cliVisualizer::HandleKeypress(const std::string& key) {
  // Claiming "esc" hands it to the form instead of ending the program.
  if (promptForm && key == "esc") return term::Cmd([]() -> term::Msg { return {}; });
  return {};
}

void cliVisualizer::OnUserExit() {
  rootStep->FailWorkflowWithoutNotifying();
  // `ToMermaidDiagram` reads the explanation under this same lock.
  std::lock_guard lock(rootStep->tree_->mu);
  rootStep->statusExplanation_ = "user exited";
}

support::Error WorkflowStep::RunWithVisualization(std::function<support::Error()> runFn, UpdateQueue q,
                                                  std::function<void()> cancelRun) {
  // `shared_from_this` requires that this step is already owned by a `shared_ptr`.
  cliVisualizer view(q, shared_from_this(), std::move(runFn), std::move(cancelRun));
  auto ran = charm::RunModel(view);
  // Nobody reads the queue any more: a writer still announcing changes goes on at once.
  q.Close();
  // Comes before the check of `ran`, so that a failed loop also waits for a run that has started.
  // If `Init` was never reached, it returns at once.
  view.WaitForRun();
  // The result tells only whether the terminal loop failed; the run function's own error is not
  // part of it.
  if (!ran) return ran.error();
  return {};
}

}  // namespace cli::workflowTracking
