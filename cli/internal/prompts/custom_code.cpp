#include "cli/internal/prompts/custom_code.h"

#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/theme.h"

namespace cli::prompts {

namespace term = support::term;

support::Error StepPromptRunner::RunPrompt(const std::shared_ptr<term::Form>& form) {
  return workflowTracking::RunPrompt(step_, form);
}

std::string customCodeDescription(std::string_view summary) {
  return "The following changes were detected in generated SDK files:\n" + std::string(summary) +
         "\n\nWould you like to enable custom code preservation?";
}

std::shared_ptr<term::Form> customCodeForm(std::string_view summary, std::string* choice) {
  auto select = term::NewSelect();
  select->Title("Changes detected in generated SDK files")
      .Description(customCodeDescription(summary))
      .Options({{"Yes - Enable persistent edits", "yes"},
                {"No - Continue without preserving changes", "no"},
                {"Don't ask again", "never"}})
      .Value(choice);
  return std::make_shared<term::Form>(std::vector{term::NewGroup({select})});
}

CustomCodeAnswer PromptForCustomCode(std::string_view summary) {
  std::string choice = CustomCodeNo;
  auto form = charm::NewForm(customCodeForm(summary, &choice));
  if (auto run = form.ExecuteForm(); !run) return {CustomCodeNo, run.error()};
  return {CustomCodeChoice(choice), {}};
}

CustomCodeAnswer PromptForCustomCodeWithStep(std::string_view summary, PromptRunner& runner) {
  std::string choice = CustomCodeNo;
  auto form = customCodeForm(summary, &choice);
  form->WithTheme(charm::FormTheme());
  if (support::Error err = runner.RunPrompt(form)) return {CustomCodeNo, err};
  return {CustomCodeChoice(choice), {}};
}

}  // namespace cli::prompts
