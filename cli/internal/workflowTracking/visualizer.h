// The live view of a run's step tree in the terminal.
//
// `cliVisualizer` is a screen of the CLI's terminal loop (cli/internal/charm): it shows the
// tree, coloured by the root's status, with a spinner under it while the root runs; a form
// handed in by `RunPrompt` replaces the tree until it is completed or aborted. It takes one
// update message of the tree at a time and redraws after each, and ends on the tree's final
// status ("succeeded" or "failed"), not when the run function returns. A user who quits
// fails every running step, and the root reads "user exited"; the run is then cancelled and the
// process ends with status 130.
//
// Thread-safety: the loop's thread drives the model; the run function runs on another
// thread and reaches the model only through the update queue and the recorded error.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cli/internal/charm/charm.h"
#include "cli/internal/workflowTracking/workflow_step.h"
#include "support/term/widgets.h"

namespace cli::workflowTracking {

class cliVisualizer : public charm::InternalModel {
 public:
  // `cancelRun` (may be empty) asks the run function to stop; a user who quits calls it.
  cliVisualizer(UpdateQueue updates, WorkflowStepPtr rootStep, std::function<support::Error()> runFn,
                std::function<void()> cancelRun = {});

  support::term::Cmd Init() override;
  support::term::Cmd Update(const support::term::Msg& msg) override;
  std::string View() override;
  support::term::Cmd HandleKeypress(const std::string& key) override;
  void OnUserExit() override;
  // A quit interrupts the run: its context is cancelled, a question it waits on is answered
  // "user aborted", announcements no longer wait for the view, and the run gets a bounded
  // time to stop at its next step; the process then ends with 130, as after SIGINT.
  int BeforeExit(int status) override;
  void SetWidth(int) override {}
  void SetHeight(int) override {}

  // The run function's error, once it has returned.
  support::Error Err() const;
  // Waits until the run function has returned, when `Init` started it. The loop's command
  // threads may outlive the loop, and the run function uses what its caller owns.
  void WaitForRun() const;
  // As `WaitForRun`, at most `limit`; true when the run function returned.
  bool WaitForRunFor(std::chrono::milliseconds limit) const;
  bool ShowsPrompt() const { return promptForm != nullptr; }

 private:
  support::term::Cmd waitForUpdate() const;

  UpdateQueue updates;
  WorkflowStepPtr rootStep;
  // Shared with the thread running the run function, which may outlive this model.
  struct RunState {
    std::function<support::Error()> fn;
    std::mutex mu;
    std::condition_variable cv;
    bool started = false;
    bool done = false;
    support::Error err;
  };
  std::shared_ptr<RunState> run;
  std::function<void()> cancelRun;
  support::term::Spinner spinner;
  std::shared_ptr<support::term::Form> promptForm;
  std::optional<support::task::Channel<support::Error>> promptRespCh;
};

}  // namespace cli::workflowTracking
