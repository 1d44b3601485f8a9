#include "cli/internal/charm/scripted.h"

#include <gtest/gtest.h>

#include "cli/internal/charm/theme.h"

namespace {

namespace charm = cli::charm;
namespace term = support::term;

// A later group hidden by an earlier answer of the same form, a multi-select and a description
// that follows the text: the pieces the setup questions are made of.
TEST(ScriptedForms, HiddenGroupsMultiSelectAndDescriptions) {
  charm::ScriptedForms forms;
  bool more = false;
  std::string name;
  std::vector<std::string> picked{"b"};
  auto input = charm::NewInput(&name);
  input->Title("Name").DescriptionFunc([](const std::string& v) { return "hello " + v; });
  auto multi = term::NewMultiSelect();
  multi->Options(term::NewOptions({"a", "b", "c"})).Value(&picked);
  auto hidden = term::NewGroup({input});
  hidden->Title("named").WithHideFunc([&] { return !more; });
  auto form = std::make_shared<term::Form>(std::vector{charm::NewBranchPrompt("More?", "", &more), hidden, term::NewGroup({multi})});

  // "No." skips the name group: the multi-select comes next; "x" on "a" and on "c" picks them.
  forms.Then({"enter", "x", "down", "down", "x", "enter"});
  ASSERT_TRUE(charm::NewForm(form).ExecuteForm().has_value());
  EXPECT_EQ(name, "");
  EXPECT_EQ(picked, (std::vector<std::string>{"a", "b", "c"}));

  // "Yes." shows it; the description follows the typed text.
  more = false;
  forms.Then({"left", "enter", "type:  ann ", "enter", "enter"});
  ASSERT_TRUE(charm::NewForm(form).ExecuteForm().has_value());
  EXPECT_TRUE(more);
  EXPECT_EQ(name, "ann");
  EXPECT_EQ(input->GetDescription(), "hello   ann ");
  EXPECT_EQ(forms.Runs()[1].GroupTitles, (std::vector<std::string>{"", "named", ""}));
  EXPECT_EQ(forms.Remaining(), 0u);
}

TEST(ScriptedForms, LeavingUnfinishedAndMissingScripts) {
  charm::ScriptedForms forms;
  bool yes = false;
  auto make = [&] { return charm::NewForm(std::make_shared<term::Form>(std::vector{charm::NewBranchPrompt("Go?", "", &yes)})); };
  forms.Then({"esc"}).Then({"left"});
  EXPECT_TRUE(support::Is(make().ExecuteForm().error(), charm::ErrScriptedExit));
  EXPECT_TRUE(support::Is(make().ExecuteForm().error(), charm::ErrScriptNotFinished));
  EXPECT_TRUE(support::Is(make().ExecuteForm().error(), charm::ErrNoScript));
  // A form with every group hidden takes no script and needs no terminal.
  auto g = charm::NewBranchPrompt("Never", "", &yes);
  g->WithHideFunc([] { return true; });
  EXPECT_TRUE(charm::NewForm(std::make_shared<term::Form>(std::vector{g})).ExecuteForm().has_value());
  EXPECT_EQ(forms.Runs().size(), 2u);  // the form with no script left ran nothing
}

// Ignored keys stay ignored under the script, as on a terminal.
TEST(ScriptedForms, IgnoredKeys) {
  charm::ScriptedForms forms;
  std::string name;
  auto form = std::make_shared<term::Form>(std::vector{term::NewGroup({charm::NewInput(&name)})});
  forms.Then({"type:a b", "enter"});
  ASSERT_TRUE(charm::NewForm(form, {charm::WithNoSpaces()}).ExecuteForm().has_value());
  EXPECT_EQ(name, "ab");
}

}  // namespace
