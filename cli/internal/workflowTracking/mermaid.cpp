/*
 * Turns a step tree into a fenced Mermaid flowchart. `ToMermaidDiagram` takes the tree's lock once
 * and has `ToMermaidLocked` walk each substep; the step it is called on is not drawn itself. One
 * counter runs through the whole walk, so a number is unique across the diagram.
 */
#include <string>

#include "cli/internal/workflowTracking/workflow_step.h"
#include "support/format.h"

namespace cli::workflowTracking {

namespace {

constexpr std::string_view kFence = "```";
// The class names here must match those that `ToMermaidLocked` assigns.
constexpr std::string_view kClassDefs =
    "\nclassDef error stroke:#CE262A,color:#CE262A\n"
    "classDef success stroke:#63AC67,color:#63AC67\n"
    "classDef running stroke:#293D53,color:#293D53\n"
    "classDef skipped stroke:#D3D3D3,color:#D3D3D3\n";

}  // namespace

// Numbers steps depth first in pre-order from 1 and returns this step's number.
int WorkflowStep::ToMermaidLocked(std::string& out, int& counter) const {
  const int n = ++counter;
  std::string cls;
  std::string suffix;
  if (status_ == StatusFailed) {
    cls = "error";
    suffix = " - failed";
  } else if (status_ == StatusSkipped) {
    cls = "skipped";
    suffix = " - skipped";
  } else if (status_ == StatusRunning) {
    cls = "running";
  } else if (status_ == StatusSuccess) {
    cls = "success";
  }
  // Only failed and skipped steps have a suffix, so only they show an explanation, as in "build -
  // failed (timeout)".
  if (!suffix.empty() && !statusExplanation_.empty()) suffix = support::Sprintf("%s (%s)", suffix, statusExplanation_);
  const std::string label = name_ + suffix;
  if (substeps_.empty()) {
    out += support::Sprintf("%d(\"%s\"):::%s\n", n, label, cls);
    return n;
  }
  out += support::Sprintf("subgraph %d [\"%s\"]\n", n, label);
  for (std::size_t i = 0; i < substeps_.size(); ++i) {
    const int child = substeps_[i]->ToMermaidLocked(out, counter);
    // The child's subtree is fully numbered by now, so the next sibling will get `counter + 1`. If
    // child 2 contains step 3, the link reads 2 --> 4.
    if (i + 1 < substeps_.size()) out += support::Sprintf("%d --> %d\n", child, counter + 1);
  }
  out += "end\n";
  out += support::Sprintf("class %d %s\n", n, cls);
  return n;
}

support::Result<std::string> WorkflowStep::ToMermaidDiagram() const {
  std::lock_guard lock(tree_->mu);
  std::string out;
  out += kFence;
  out += "mermaid\nflowchart LR\n";
  int counter = 0;
  for (const WorkflowStepPtr& s : substeps_) s->ToMermaidLocked(out, counter);
  out += kClassDefs;
  out += kFence;
  out += "\n";
  return out;
}

}  // namespace cli::workflowTracking
