// The question asked before a generation that found hand edits in generated files: keep such
// edits from now on ("yes"), not this time ("no"), or never ask again ("never"). The caller
// records the answer in `gen.yaml`.
//
//   auto choice = prompts::PromptForCustomCode(summary);
//   if (!choice) log.Warnf("%s", choice.error().Message());   // the value is then "no"
//
// Thread-safety: `PromptForCustomCodeWithStep` may run on a generation task while the step
// display runs elsewhere; the runner blocks it until the display has answered.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/internal/workflowTracking/workflow_step.h"
#include "support/errors.h"
#include "support/term/form.h"

namespace cli::prompts {

struct CustomCodeChoice : std::string {
  using std::string::string;
  CustomCodeChoice(std::string s) : std::string(std::move(s)) {}  // NOLINT: a text kind
};
inline const CustomCodeChoice CustomCodeYes{"yes"};
inline const CustomCodeChoice CustomCodeNo{"no"};
inline const CustomCodeChoice CustomCodeNever{"never"};

// Shows a form somewhere and waits for its outcome.
class PromptRunner {
 public:
  virtual ~PromptRunner() = default;
  virtual support::Error RunPrompt(const std::shared_ptr<support::term::Form>& form) = 0;
};

// The runner of a workflow step: the step display while it runs, the terminal otherwise.
class StepPromptRunner : public PromptRunner {
 public:
  explicit StepPromptRunner(workflowTracking::WorkflowStepPtr step) : step_(std::move(step)) {}
  support::Error RunPrompt(const std::shared_ptr<support::term::Form>& form) override;

 private:
  workflowTracking::WorkflowStepPtr step_;
};

// The result and the error: on any failure the answer is "no" with the error.
struct CustomCodeAnswer {
  CustomCodeChoice Choice = CustomCodeNo;
  support::Error Err;
};

// The question's description around the caller's summary of changes.
std::string customCodeDescription(std::string_view summary);
// The form itself, bound to `choice` (which should start as "no").
std::shared_ptr<support::term::Form> customCodeForm(std::string_view summary, std::string* choice);
CustomCodeAnswer PromptForCustomCode(std::string_view summary);
CustomCodeAnswer PromptForCustomCodeWithStep(std::string_view summary, PromptRunner& runner);

}  // namespace cli::prompts
