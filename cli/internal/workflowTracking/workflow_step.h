// The step tree of a workflow run: one node per source, target and phase, each with a status.
//
// The runner and its stages record progress by creating steps. A new step is "running";
// adding the next child (`AddSubstep`, `NewSubstep`) closes the previous last child and its
// running descendants as "success", so stages mark only the outcomes that differ (`Skip`,
// `Fail`) or close a sub-tree that no sibling follows (`SucceedWorkflow`). The run ends with
// `Finalize`, which settles every running step and sends the last message of the tree.
//
//   auto root = WorkflowStep::NewWorkflowStep("Workflow", log::From(ctx), std::nullopt);
//   auto src = root->NewSubstep("Source: petstore");
//   auto fetch = src->NewSubstep("Fetching document");   // prints "» Fetching document..."
//   src->NewSubstep("Linting");                          // closes "Fetching document"
//   root->Finalize(!err);
//   std::string text = root->PrettyString();             // "Workflow - success\n└─Source: ..."
//
// A tree may carry an update queue (unbuffered) on which every change is announced with
// `StatusMsg` "updated", so that a live view redraws after each change; `RunPrompt` hands a
// terminal form to that view and waits for its answer.
//
// Ownership: steps are shared; a parent owns its children, the children know nothing of
// their parent. Every step of one tree shares the tree's queue and its one mutex.
//
// Thread-safety: any operation may be called from any thread. One mutex per tree guards every
// change and every read of its steps; it is released before a change is announced, so a
// writer that waits for the view to take its announcement never holds the tree while the view
// draws it. Log lines are written after the mutex is released too.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "cli/internal/log/log.h"
#include "support/errors.h"
#include "support/task/channel.h"

namespace support::term {
class Form;
}

namespace cli::workflowTracking {

// The state of a step. The four values below are the ones the tree sets itself; a status is
// compared by its text.
class Status {
 public:
  Status() = default;
  explicit Status(std::string text) : text_(std::move(text)) {}
  const std::string& String() const { return text_; }
  friend bool operator==(const Status&, const Status&) = default;

 private:
  std::string text_;
};

inline const Status StatusRunning{"running"};
inline const Status StatusSuccess{"success"};
inline const Status StatusFailed{"failed"};
inline const Status StatusSkipped{"skipped"};

// A change of the tree ("updated") or the end of the run ("succeeded", "failed").
class StatusMsg {
 public:
  StatusMsg() = default;
  explicit StatusMsg(std::string text) : text_(std::move(text)) {}
  const std::string& String() const { return text_; }
  friend bool operator==(const StatusMsg&, const StatusMsg&) = default;

 private:
  std::string text_;
};

inline const StatusMsg StatusUpdated{"updated"};
inline const StatusMsg StatusSucceeded{"succeeded"};
inline const StatusMsg StatusFailedRun{"failed"};

// A question for the view: show `Form`, then send its outcome (an empty error when it was
// completed) on `RespCh`, which has room for one answer.
struct PromptRequestMsg {
  std::shared_ptr<support::term::Form> Form;
  support::task::Channel<support::Error> RespCh{1};
};

using UpdateMsg = std::variant<StatusMsg, PromptRequestMsg>;
using UpdateQueue = support::task::Channel<UpdateMsg>;

// The answer of a form the user aborted (ctrl+c) instead of completing it.
inline const support::Error ErrUserAborted = support::New("user aborted");

class WorkflowStep;
class cliVisualizer;
using WorkflowStepPtr = std::shared_ptr<WorkflowStep>;

class WorkflowStep : public std::enable_shared_from_this<WorkflowStep> {
  // What every step of one tree shares.
  struct Tree {
    mutable std::mutex mu;
    std::optional<UpdateQueue> updates;
  };
  struct PassKey {};

 public:
  // A new root: "running", no children, announcing changes on `updates` when given.
  static WorkflowStepPtr NewWorkflowStep(std::string name, log::Logger logger, std::optional<UpdateQueue> updates);

  // A "running" child with this step's queue and logger, added with `AddSubstep`; prints
  // "\n» <name>...\n" in grey through the logger.
  WorkflowStepPtr NewSubstep(std::string name);
  // Closes the current last child (`Succeed`), appends `child` and notifies. The child joins
  // this tree: it takes the tree's queue and mutex (a child with children of its own must not
  // be shared with another tree).
  void AddSubstep(const WorkflowStepPtr& child);

  // "skipped" with `reason` as explanation, whatever the status was; logs and notifies.
  void Skip(std::string reason);
  // Every "running" step of the sub-tree becomes "success"; no notification.
  void Succeed();
  // `Succeed`, then notifies.
  void SucceedWorkflow();
  // Fails the last leaves below, then this step when it is "running"; logs each step it
  // fails ("\nStep Failed: <name>\n", error level); no notification.
  void Fail();
  // Every step of the sub-tree still "running" becomes "failed"; no notification.
  void FailWorkflowWithoutNotifying();
  // `FailWorkflowWithoutNotifying`, then notifies.
  void FailWorkflow();
  // Settles the tree and sends its last messages: "updated", then "succeeded" or "failed".
  void Finalize(bool success);

  // Shows `form` in the live view and waits for its outcome; without a queue the form runs
  // directly in the terminal. An empty error means the form was completed; an aborted form
  // gives `ErrUserAborted`.
  support::Error RunPrompt(const std::shared_ptr<support::term::Form>& form);

  // The tree as text: one line per step, indented below its parent, styled by status.
  std::string PrettyString() const;
  // "<status>: <name> -> <name of last child> -> ..." down to the deepest last step.
  std::string LastStepToString() const;
  // Draws the tree live while `runFn` runs on a thread of its own (visualizer.h); returns the
  // terminal program's error only. The view ends on the tree's final status (`Finalize`), so
  // `runFn` must finalise the tree before it returns.
  // A user who quits cancels the run through `cancelRun` (may be empty) and ends the process.
  support::Error RunWithVisualization(std::function<support::Error()> runFn, UpdateQueue updates,
                                      std::function<void()> cancelRun = {});

  // The sub-tree below this step as a fenced Mermaid flowchart: a node per leaf, a subgraph
  // per step with children, siblings inside a subgraph linked in order, one class per status.
  support::Result<std::string> ToMermaidDiagram() const;

  // Turns log messages into children of this step until the queue is closed. Meant to run
  // on a thread of its own while the generator or the tests report their steps.
  void ListenForSubsteps(const support::task::Channel<log::Msg>& messages);

  // Reads, under the tree's mutex.
  std::string Name() const;
  Status GetStatus() const;
  std::string StatusExplanation() const;
  std::vector<WorkflowStepPtr> Substeps() const;
  // True when changes are announced on a queue.
  bool HasUpdates() const;
  const log::Logger& Logger() const { return logger_; }

  // Use `NewWorkflowStep` or `NewSubstep`.
  WorkflowStep(PassKey, std::string name, log::Logger logger, std::shared_ptr<Tree> tree);

 private:
  friend class cliVisualizer;
  // What a change leaves to do once the mutex is released.
  struct Effects {
    struct Line {
      const WorkflowStep* step;
      bool error;  // error level, else info level
      std::string text;
    };
    std::vector<Line> lines;
  };

  void SucceedLocked();
  void FailLocked(Effects& fx);
  void FailLastSubstepLocked(Effects& fx);
  void FailWorkflowWithoutNotifyingLocked(Effects& fx);
  void SetTreeLocked(const std::shared_ptr<Tree>& tree);
  void ToStringLocked(std::string& out, int depth) const;
  int ToMermaidLocked(std::string& out, int& counter) const;
  WorkflowStepPtr FindChild(std::string_view name) const;
  void SetStatus(const Status& status);
  void Emit(const Effects& fx) const;
  void Notify() const;
  void Send(const StatusMsg& msg) const;

  std::string name_;
  Status status_ = StatusRunning;
  std::string statusExplanation_;
  std::vector<WorkflowStepPtr> substeps_;
  const log::Logger logger_;
  std::shared_ptr<Tree> tree_;
};

// `NewSubstep` on a step that may be absent: no step, no child.
WorkflowStepPtr NewSubstep(const WorkflowStepPtr& parent, std::string name);
// `RunPrompt` on a step that may be absent: the form runs directly in the terminal.
support::Error RunPrompt(const WorkflowStepPtr& step, const std::shared_ptr<support::term::Form>& form);

// The listener of one stage's log queue: while it lives, a task of its own turns the messages
// logged through `Queue()` into sub-steps of the step given to `Start` (or the constructor).
// The queue is closed and the task joined when it goes, so no thread outlives the stage and no
// later message can block on a queue nobody reads.
//
//   workflowTracking::SubstepListener listener(step);   // a null step: messages are dropped
//   auto ctx = log::WithLogger(ctxIn, log::From(ctxIn).WithListener(listener.Queue()));
class SubstepListener {
 public:
  SubstepListener() = default;
  explicit SubstepListener(const WorkflowStepPtr& step) { Start(step); }
  SubstepListener(const SubstepListener&) = delete;
  SubstepListener& operator=(const SubstepListener&) = delete;
  ~SubstepListener() { Stop(); }

  const support::task::Channel<log::Msg>& Queue() const { return queue_; }
  // Starts the task for `step`; a null step or a second start does nothing.
  void Start(const WorkflowStepPtr& step) {
    if (!step || thread_.joinable()) return;
    thread_ = std::thread([step, q = queue_] { step->ListenForSubsteps(q); });
  }
  void Stop() {
    queue_.Close();
    if (thread_.joinable()) thread_.join();
  }

 private:
  support::task::Channel<log::Msg> queue_{0};
  std::thread thread_;
};

}  // namespace cli::workflowTracking
