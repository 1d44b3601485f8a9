/*
 * Keeps a tree of named steps with statuses, guards it with one mutex per tree and announces
 * changes on an optional queue. Methods ending in `Locked` expect the caller to hold that mutex,
 * which is not recursive, so they must not call the locking readers. Public methods change the
 * tree, release the mutex and only then log and send, because the receiver may lock the same tree
 * to draw it. The listener turns log messages into these same operations, and prompts travel over
 * the same queue with an answer channel of their own.
 */
#include "cli/internal/workflowTracking/workflow_step.h"

#include <unordered_map>
#include <utility>

#include "cli/internal/charm/styles/styles.h"
#include "support/term/form.h"
#include "support/term/program.h"
#include "support/term/term.h"
#include "support/text/strings.h"

namespace cli::workflowTracking {

namespace styles = cli::charm::styles;
namespace term = support::term;

WorkflowStep::WorkflowStep(PassKey, std::string name, log::Logger logger, std::shared_ptr<Tree> tree)
    : name_(std::move(name)), logger_(std::move(logger)), tree_(std::move(tree)) {}

WorkflowStepPtr WorkflowStep::NewWorkflowStep(std::string name, log::Logger logger,
                                              std::optional<UpdateQueue> updates) {
  auto tree = std::make_shared<Tree>();
  tree->updates = std::move(updates);
  return std::make_shared<WorkflowStep>(PassKey{}, std::move(name), std::move(logger), std::move(tree));
}

WorkflowStepPtr WorkflowStep::NewSubstep(std::string name) {
  // The child shares `tree_` from the start, so `AddSubstep` has no tree to replace; `name` is
  // copied because the log line still needs it.
  auto child = std::make_shared<WorkflowStep>(PassKey{}, name, logger_, tree_);
  AddSubstep(child);
  logger_.PrintfStyled(term::Style().Foreground(styles::Palette.Grey), "\n» %s...\n", styles::EscapeMarkdown(name));
  return child;
}

void WorkflowStep::AddSubstep(const WorkflowStepPtr& child) {
  if (!child) return;
  {
    std::lock_guard lock(tree_->mu);
    // Only the last child is closed here. An earlier sibling that `SetStatus` put back to
    // "running" stays that way.
    if (!substeps_.empty()) substeps_.back()->SucceedLocked();
    if (child->tree_ != tree_) child->SetTreeLocked(tree_);
    substeps_.push_back(child);
  }
  Notify();
}

void WorkflowStep::SetTreeLocked(const std::shared_ptr<Tree>& tree) {
  tree_ = tree;
  for (const WorkflowStepPtr& s : substeps_) s->SetTreeLocked(tree);
}

void WorkflowStep::Skip(std::string reason) {
  {
    std::lock_guard lock(tree_->mu);
    status_ = StatusSkipped;
    statusExplanation_ = reason;
  }
  // `Name()` takes the mutex itself, so this line must stay outside the block above or the thread
  // would deadlock.
  logger_.Infof("\nStep skipped: %s (reason: %s)\n", styles::EscapeMarkdown(Name()), styles::EscapeMarkdown(reason));
  Notify();
}

void WorkflowStep::SucceedLocked() {
  if (status_ == StatusRunning) status_ = StatusSuccess;
  // The descent does not depend on this step's own status: a running step below a skipped or
  // failed one still becomes "success".
  for (const WorkflowStepPtr& s : substeps_) s->SucceedLocked();
}

void WorkflowStep::Succeed() {
  std::lock_guard lock(tree_->mu);
  SucceedLocked();
}

void WorkflowStep::SucceedWorkflow() {
  Succeed();
  Notify();
}

// Descends into every child that has children, but fails a childless one only if it is the last.
// With root -> A -> (a1, a2) all running, only a2 is marked here; A and a1 keep their status.
void WorkflowStep::FailLastSubstepLocked(Effects& fx) {
  for (std::size_t i = 0; i < substeps_.size(); ++i) {
    WorkflowStep& s = *substeps_[i];
    if (!s.substeps_.empty()) {
      s.FailLastSubstepLocked(fx);
    } else if (i + 1 == substeps_.size()) {
      s.FailLocked(fx);
    }
  }
}

void WorkflowStep::FailLocked(Effects& fx) {
  // Leaves come first, so the log names the failed leaf before the step that contains it.
  FailLastSubstepLocked(fx);
  if (status_ == StatusRunning) {
    status_ = StatusFailed;
    fx.lines.push_back({this, true, support::Sprintf("\nStep Failed: %s\n", styles::EscapeMarkdown(name_))});
  }
}

// Visits parents before children. For running root -> A -> (a1, a2) the order of failure is a2,
// root, A, a1. A step may be reached more than once, but `FailLocked` changes and logs it only
// while it is running.
void WorkflowStep::FailWorkflowWithoutNotifyingLocked(Effects& fx) {
  FailLocked(fx);
  for (const WorkflowStepPtr& s : substeps_) s->FailWorkflowWithoutNotifyingLocked(fx);
}

void WorkflowStep::Fail() {
  Effects fx;
  {
    std::lock_guard lock(tree_->mu);
    FailLocked(fx);
  }
  Emit(fx);
}

void WorkflowStep::FailWorkflowWithoutNotifying() {
  Effects fx;
  {
    std::lock_guard lock(tree_->mu);
    FailWorkflowWithoutNotifyingLocked(fx);
  }
  Emit(fx);
}

void WorkflowStep::FailWorkflow() {
  FailWorkflowWithoutNotifying();
  Notify();
}

void WorkflowStep::Finalize(bool success) {
  if (success) {
    // The tree must be settled before the closing message, since a view may stop reading once it
    // has received that one.
    SucceedWorkflow();
    Send(StatusSucceeded);
    return;
  }
  FailWorkflowWithoutNotifying();
  Notify();
  Send(StatusFailedRun);
}

void WorkflowStep::Emit(const Effects& fx) const {
  // Lines hold plain pointers. They stay valid because steps are not removed from `substeps_`, so
  // the step being failed keeps its descendants alive.
  for (const Effects::Line& l : fx.lines) {
    if (l.error) {
      l.step->logger_.Error(l.text);
    } else {
      l.step->logger_.Info(l.text);
    }
  }
}

void WorkflowStep::Send(const StatusMsg& msg) const {
  // The queue is fixed once the step is in its tree; no lock is held while the view takes it.
  const std::optional<UpdateQueue>& q = tree_->updates;
  if (!q) return;
  // A view that has ended has closed its queue; nobody is left to tell.
  (void)q->Send(UpdateMsg(msg));
}

void WorkflowStep::Notify() const { Send(StatusUpdated); }

support::Error WorkflowStep::RunPrompt(const std::shared_ptr<term::Form>& form) {
  const std::optional<UpdateQueue>& q = tree_->updates;
  // Passing a null step selects the direct terminal path; passing this step would lead straight
  // back here.
  if (!q) return workflowTracking::RunPrompt(nullptr, form);
  PromptRequestMsg req{form, support::task::Channel<support::Error>(1)};
  // Keep a handle on the answer channel before `req` is moved into the queue.
  support::task::Channel<support::Error> resp = req.RespCh;
  // If the request cannot be delivered, nobody will answer, so return instead of waiting.
  if (support::Error err = q->Send(UpdateMsg(std::move(req)))) return err;
  std::optional<support::Error> answer = resp.Receive();
  if (!answer) return support::task::ErrChannelClosed;
  return *answer;
}

support::Error RunPrompt(const WorkflowStepPtr& step, const std::shared_ptr<term::Form>& form) {
  if (step) return step->RunPrompt(form);
  if (!form) return support::New("no form to run");
  if (support::Error err = term::Program(*form).Run()) return err;
  // An abort is read from the form's state, after the program's own error has been ruled out.
  if (form->State() == term::FormState::Aborted) return ErrUserAborted;
  return {};
}

// A null parent gives a null child, so the result can be passed on as the next parent without a
// check.
WorkflowStepPtr NewSubstep(const WorkflowStepPtr& parent, std::string name) {
  if (!parent) return nullptr;
  return parent->NewSubstep(std::move(name));
}

namespace {

term::Style StatusStyle(const Status& s) {
  term::Style st;
  if (s == StatusFailed) {
    st.Foreground(styles::Palette.Red);
  } else if (s == StatusSuccess) {
    st.Foreground(styles::Palette.Green);
  } else if (s == StatusSkipped) {
    st.Foreground(styles::Palette.Grey);
  } else {
    // Covers "running" and also a status text that is none of the other three.
    st.Foreground(styles::Palette.Blue);
  }
  return st;
}

}  // namespace

void WorkflowStep::ToStringLocked(std::string& out, int depth) const {
  std::string prefix;
  if (depth > 0) {
    // The root has no prefix, depth 1 gets "└─" and depth 2 gets "  └─": two spaces for each level
    // beyond the first.
    for (int i = 1; i < depth; ++i) prefix += "  ";
    prefix += "└─";
  }
  term::Style style = StatusStyle(status_);
  term::Style title = style;
  title.Bold(status_ != StatusSkipped);
  out += title.Render(prefix + name_);
  term::Style detail = style;
  detail.Italic();
  std::string tail = " - " + status_.String();
  if (!statusExplanation_.empty()) tail += " (" + statusExplanation_ + ")";
  out += detail.Render(tail);
  for (const WorkflowStepPtr& s : substeps_) {
    // The break goes before each child, so the text never ends in a newline.
    out += '\n';
    s->ToStringLocked(out, depth + 1);
  }
}

std::string WorkflowStep::PrettyString() const {
  std::lock_guard lock(tree_->mu);
  std::string out;
  ToStringLocked(out, 0);
  return out;
}

std::string WorkflowStep::LastStepToString() const {
  std::lock_guard lock(tree_->mu);
  std::vector<std::string> names{name_};
  const WorkflowStep* s = this;
  while (!s->substeps_.empty()) {
    s = s->substeps_.back().get();
    names.push_back(s->name_);
  }
  // The status is that of the deepest last step, not of this one, as in "failed: Workflow ->
  // Target -> Generate".
  return support::Sprintf("%s: %s", s->status_.String(), support::text::Join(names, " -> "));
}

std::string WorkflowStep::Name() const {
  std::lock_guard lock(tree_->mu);
  return name_;
}

Status WorkflowStep::GetStatus() const {
  std::lock_guard lock(tree_->mu);
  return status_;
}

std::string WorkflowStep::StatusExplanation() const {
  std::lock_guard lock(tree_->mu);
  return statusExplanation_;
}

// Returns a copy of the list, so the caller can iterate while other threads add steps; the steps
// themselves are shared.
std::vector<WorkflowStepPtr> WorkflowStep::Substeps() const {
  std::lock_guard lock(tree_->mu);
  return substeps_;
}

bool WorkflowStep::HasUpdates() const { return tree_->updates.has_value(); }

WorkflowStepPtr WorkflowStep::FindChild(std::string_view name) const {
  std::lock_guard lock(tree_->mu);
  for (const WorkflowStepPtr& s : substeps_) {
    if (s->name_ == name) return s;
  }
  return nullptr;
}

// Overwrites a finished status too, so a step closed by its sibling can return to "running".
// Children and explanation stay as they are.
void WorkflowStep::SetStatus(const Status& status) {
  {
    std::lock_guard lock(tree_->mu);
    status_ = status;
  }
  Notify();
}

namespace {

constexpr std::string_view kGroupPrefix = "::group::";

std::optional<Status> FromStepStatus(log::StepStatus s) {
  switch (s) {
    case log::StepStatus::Pending:
      return StatusRunning;
    case log::StepStatus::Success:
      return StatusSuccess;
    case log::StepStatus::Failed:
      return StatusFailed;
    case log::StepStatus::Skipped:
      return StatusSkipped;
  }
  return std::nullopt;
}

}  // namespace

void WorkflowStep::ListenForSubsteps(const support::task::Channel<log::Msg>& messages) {
  // Binds a step ID to its node at the first message; later messages with that ID change the same
  // node, whatever path they carry.
  std::unordered_map<std::string, WorkflowStepPtr> byID;
  while (std::optional<log::Msg> m = messages.Receive()) {
    switch (m->Type) {
      case log::MsgType::Github:
        if (m->Msg.starts_with(kGroupPrefix)) {
          NewSubstep(std::string(support::text::TrimSpace(std::string_view(m->Msg).substr(kGroupPrefix.size()))));
        }
        break;
      case log::MsgType::Studio:
        NewSubstep(m->Msg);
        break;
      case log::MsgType::StepSkipped: {
        std::string_view text = m->Msg;
        if (text.starts_with(kGroupPrefix)) text.remove_prefix(kGroupPrefix.size());
        std::string name(support::text::TrimSpace(text));
        // Look for an existing child first: creating one would add a duplicate and close the
        // current last sibling.
        WorkflowStepPtr s = FindChild(name);
        if (!s) s = NewSubstep(name);
        s->Skip("skipped");
        break;
      }
      case log::MsgType::Step: {
        // An empty path would resolve to the listening step itself and overwrite its status.
        if (!m->Step || m->Step->Path.empty()) break;
        const log::StepMsg& sm = *m->Step;
        std::optional<Status> status = FromStepStatus(sm.Status);
        WorkflowStepPtr target;
        if (auto it = byID.find(sm.ID); it != byID.end()) {
          target = it->second;
        } else {
          target = shared_from_this();
          for (const std::string& name : sm.Path) {
            WorkflowStepPtr next = target->FindChild(name);
            // Existing path elements are reused. After {"Compile", "tsc"}, the path {"Compile",
            // "lint"} adds only lint, which closes tsc.
            target = next ? next : target->NewSubstep(name);
          }
          byID.emplace(sm.ID, target);
        }
        if (status) {
          // `SetStatus` announces the change itself, so only the other branch calls `Notify`.
          target->SetStatus(*status);
        } else {
          target->Notify();
        }
        break;
      }
    }
  }
}

}  // namespace cli::workflowTracking
