/*
 * Drives a form the way a running program would, but without a terminal: each test builds fields
 * bound to local variables, calls Init once, then feeds key and resize messages to Update one at a
 * time. After a step it checks the rendered View, the form's state or the bound variable, so the
 * order of the messages is itself part of each test. The last test exercises the paginator, list
 * and spinner widgets on their own, without a form.
 */
#include "support/term/form.h"

#include "support/term/width.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace term = support::term;

namespace {

term::Msg K(std::string name) {
  // Worked out before the name is moved from on the next line. "x" is one byte and counts as
  // printable, "enter" does not; a multi-byte character such as "é" would not either.
  const bool printable = name.size() == 1 && name[0] >= ' ';
  return term::KeyMsg{term::Key{std::move(name), printable}};
}

class FormTest : public ::testing::Test {
 protected:
  // The renderer is shared by the whole process. A colourless one leaves brackets, bar and cursor
  // as plain text, so the tests can search the view for them; TearDown detects it afresh so that
  // later tests do not inherit this one.
  void SetUp() override { term::SetDefaultRenderer({term::Profile::Ascii, true}); }
  void TearDown() override { term::SetDefaultRenderer(term::DetectRenderer(2)); }
};

TEST_F(FormTest, WalksThroughGroupsAndCompletes) {
  bool yes = false;
  std::string choice;
  std::string name;
  auto confirm = term::NewConfirm();
  confirm->Title("Go on?").Affirmative("Yes.").Negative("No.").Value(&yes);
  auto select = term::NewSelect();
  select->Title("Pick").Options(term::NewOptions({"a", "b", "c"})).Value(&choice);
  auto input = term::NewInput();
  input->Title("Name").Value(&name);
  term::Form form({term::NewGroup({confirm}), term::NewGroup({select}), term::NewGroup({input})});
  form.Init();
  EXPECT_NE(form.View().find("[No.]"), std::string::npos) << form.View();  // the choice, visible without colour
  // The bound variable changes with the toggle itself, before "enter" submits the field.
  form.Update(K("left"));
  EXPECT_TRUE(yes);
  EXPECT_NE(form.View().find("[Yes.]"), std::string::npos) << form.View();
  form.Update(K("enter"));
  EXPECT_NE(form.View().find("│ > a"), std::string::npos) << form.View();
  form.Update(K("down"));
  form.Update(K("down"));
  form.Update(K("down"));  // stays on the last option
  EXPECT_NE(form.View().find("> c"), std::string::npos);
  form.Update(K("shift+tab"));  // back to the confirmation, the choice kept
  EXPECT_NE(form.View().find("[Yes.]"), std::string::npos) << form.View();
  form.Update(K("enter"));
  // The select kept its cursor on "c" while the confirmation was on screen, so one step up gives
  // "b"; a cursor reset to the top would leave "a".
  form.Update(K("up"));
  form.Update(K("enter"));
  EXPECT_EQ(choice, "b");
  // The text goes "x", "xy", "x", "xz", and the variable follows it without waiting for "enter".
  for (const char* k : {"x", "y", "backspace", "z"}) form.Update(K(k));
  EXPECT_EQ(name, "xz");
  EXPECT_EQ(form.State(), term::FormState::Normal);
  term::Cmd done = form.Update(K("enter"));
  EXPECT_EQ(form.State(), term::FormState::Completed);
  EXPECT_TRUE(done.IsQuit());
  EXPECT_EQ(form.View(), "");
}

TEST_F(FormTest, ValidationKeepsTheFieldWithItsMessage) {
  std::string name;
  auto input = term::NewInput();
  input->Title("Name").Value(&name).Validate([](const std::string& s) {
    // A default-constructed Error means the text passed.
    return s.empty() ? support::New("a name is required") : support::Error();
  });
  term::Form form({term::NewGroup({input})});
  form.Init();
  form.Update(K("enter"));
  EXPECT_EQ(form.State(), term::FormState::Normal);
  EXPECT_NE(form.View().find("Name *"), std::string::npos) << form.View();
  EXPECT_NE(form.View().find("a name is required"), std::string::npos) << form.View();
  // Typing alone must clear the message; no second "enter" is needed for that.
  form.Update(K("a"));
  EXPECT_EQ(form.View().find("a name is required"), std::string::npos) << form.View();
  form.Update(K("enter"));
  EXPECT_EQ(form.State(), term::FormState::Completed);
}

TEST_F(FormTest, SuggestionsCompleteWithTheAcceptKeyElseItMovesOn) {
  std::string path;
  auto input = term::NewInput();
  input->Value(&path).SuggestionsFunc([](const std::string& typed) {
    std::vector<std::string> all{"openapi.yaml", "openapi.json", "other.yaml"};
    std::vector<std::string> out;
    for (auto& s : all) {
      // After "op" this leaves "openapi.yaml" and "openapi.json" in that order, which is why a
      // single "down" reaches the json file.
      if (s.starts_with(typed)) out.push_back(s);
    }
    return out;
  });
  term::FormKeyMap keys;
  // "tab" is now bound to both accepting and moving on. Accepting has to win while a suggestion
  // would still add text, and the key falls through to the next field once the text equals the
  // suggestion.
  keys.Input.AcceptSuggestion = term::Binding{{"tab", "right"}, "right", "complete"};
  term::Form form({term::NewGroup({input})});
  form.WithKeyMap(keys);
  form.Init();
  form.Update(K("o"));
  form.Update(K("p"));
  EXPECT_NE(form.View().find("openapi.yaml"), std::string::npos) << form.View();  // shown after the text
  form.Update(K("down"));  // the next suggestion
  form.Update(K("tab"));
  EXPECT_EQ(path, "openapi.json");
  EXPECT_EQ(form.State(), term::FormState::Normal);
  form.Update(K("tab"));  // nothing left to complete: next field, and the form is done
  EXPECT_EQ(form.State(), term::FormState::Completed);
}

TEST_F(FormTest, CtrlCAbortsAndResizeRewraps) {
  auto select = term::NewSelect();
  select->Title("A rather long title for a narrow terminal").Options(term::NewOptions({"x"}));
  term::Form form({term::NewGroup({select})});
  form.Init();
  form.Update(term::WindowSizeMsg{20, 10});
  const std::string view = form.View();
  // Measured in columns, not bytes: the "│" bar takes three bytes in UTF-8 but one column. The
  // title has 41 characters, so it cannot fit in 20 columns without wrapping.
  for (std::string_view line : term::SplitLines(view)) EXPECT_LE(term::StringWidth(line), 20u) << line;
  EXPECT_TRUE(form.Update(K("ctrl+c")).IsQuit());
  EXPECT_EQ(form.State(), term::FormState::Aborted);
  EXPECT_EQ(form.View(), "");
}

TEST(Widgets, PaginatorListAndSpinner) {
  term::Paginator p;
  p.PerPage = 3;
  // Takes the number of items, not of pages: 7 items at 3 a page make 3 pages.
  p.SetTotalPages(7);
  EXPECT_EQ(p.TotalPages, 3);
  p.NextPage();
  EXPECT_EQ(p.SliceBounds(7), (std::pair<int, int>{3, 6}));
  EXPECT_EQ(p.View(), "○•○");
  p.NextPage();
  // Already on the last page, so this call changes nothing. The bounds are half-open and cut to
  // the item count: {6, 7} instead of {6, 9}.
  p.NextPage();
  EXPECT_EQ(p.SliceBounds(7), (std::pair<int, int>{6, 7}));

  std::vector<term::ListItem> items;
  for (int i = 0; i < 10; ++i) items.push_back({"item " + std::to_string(i), ""});
  term::List list(items);
  list.Title = "Things";
  list.SetSize(40, 7);  // title (2 rows) + paginator (2 rows) leave three items a page
  EXPECT_EQ(list.Pages.PerPage, 3);
  EXPECT_EQ(list.View(), "Things\n\n> item 0\n  item 1\n  item 2\n\n•○○○");
  // Turns a whole page and puts the cursor on its first item, index 3.
  list.Update(K("right"));
  EXPECT_EQ(list.Index(), 3u);
  list.Update(K("end"));
  EXPECT_EQ(list.SelectedItem()->Title, "item 9");
  // Ten items fill three pages and leave one for the fourth; the short page is not padded with
  // blank rows.
  EXPECT_EQ(list.View(), "Things\n\n> item 9\n\n○○○•");
  list.KeyMap.CursorUp.Keys = {"w"};  // a replaced key map
  EXPECT_FALSE(list.Update(K("up")));
  EXPECT_TRUE(list.Update(K("w")));
  EXPECT_EQ(list.Index(), 8u);

  term::Spinner s;
  s.Frames = {"a", "b"};
  EXPECT_EQ(s.View(), "a");
  // Running the command by hand yields the message that a program would deliver.
  term::Msg tick = s.Tick().Run();
  EXPECT_TRUE(s.Update(tick));  // asks for the next tick
  EXPECT_EQ(s.View(), "b");
  term::Spinner other;
  EXPECT_FALSE(s.Update(other.Tick().Run()));  // another spinner's tick
  EXPECT_EQ(s.View(), "b");
}

}  // namespace
