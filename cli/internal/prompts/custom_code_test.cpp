#include "cli/internal/prompts/custom_code.h"

#include <gtest/gtest.h>

#include "cli/internal/charm/scripted.h"

namespace {

namespace prompts = cli::prompts;
namespace charm = cli::charm;

// A runner that answers the form itself, as the step display would.
class FakeRunner : public prompts::PromptRunner {
 public:
  explicit FakeRunner(std::vector<std::string> keys) : keys_(std::move(keys)) {}
  support::Error RunPrompt(const std::shared_ptr<support::term::Form>& form) override {
    form->Init();
    for (const std::string& k : keys_) form->Update(support::term::KeyMsg{support::term::Key{k, false}});
    return form->State() == support::term::FormState::Completed ? support::Error{} : support::New("aborted");
  }

 private:
  std::vector<std::string> keys_;
};

TEST(CustomCode, Answers) {
  charm::ScriptedForms forms;
  forms.Then({"enter"}).Then({"down", "enter"}).Then({"esc"});
  EXPECT_EQ(prompts::PromptForCustomCode("M a.go").Choice, "no");
  EXPECT_NE(forms.Runs()[0].Views[0].find("M a.go"), std::string::npos);
  EXPECT_EQ(prompts::customCodeDescription(""),
            "The following changes were detected in generated SDK files:\n\n\nWould you like to enable custom code preservation?");
  EXPECT_EQ(prompts::PromptForCustomCode("").Choice, "never");
  auto left = prompts::PromptForCustomCode("");
  EXPECT_EQ(left.Choice, "no");
  EXPECT_TRUE(support::Is(left.Err, charm::ErrScriptedExit));

  FakeRunner yes({"up", "enter"});
  EXPECT_EQ(prompts::PromptForCustomCodeWithStep("", yes).Choice, "yes");
  FakeRunner aborted({"up", "ctrl+c"});
  auto a = prompts::PromptForCustomCodeWithStep("", aborted);
  EXPECT_EQ(a.Choice, "no");
  EXPECT_TRUE(a.Err);
}

}  // namespace
