/*
 * Drives the filter list with key messages and checks what is shown, which entry the cursor is on
 * and what the help line says. The widget needs no terminal or program loop: a test calls Update
 * with a key made by K and reads the state back. The tests follow the filter from typing through
 * accepting to clearing, and one checks the rows left for entries.
 */
#include "support/term/filterlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace filterlist_test {
namespace {

namespace term = support::term;

// A one-character name such as "l" counts as printable, so the filter line can take it as text;
// "down" or "esc" does not.
term::Msg K(std::string name) {
  const bool printable = name.size() == 1;
  return term::KeyMsg{term::Key{std::move(name), printable}};
}

std::vector<term::ListItem> Items(std::vector<std::string> names) {
  std::vector<term::ListItem> out;
  for (std::string& n : names) out.push_back({std::move(n), ""});
  return out;
}

// Reads the inner list, so it gives the entries left by the filter, in their original order.
std::vector<std::string> ShownTitles(const term::FilterList& l) {
  std::vector<std::string> out;
  for (const term::ListItem& i : l.Shown.Items()) out.push_back(i.Title);
  return out;
}

TEST(FilterMatches, LettersInOrderWithoutCase) {
  struct Case {
    const char* filter;
    const char* text;
    bool match;
  } cases[] = {
      {"", "anything", true},     {"pet", "petstore", true}, {"pst", "petstore", true}, {"PET", "petstore", true},
      {"tp", "petstore", false},  {"petz", "petstore", false}, {"x", "", false},        {"1.0", "v1.0.0", true},
  };
  for (const Case& c : cases) EXPECT_EQ(term::FilterMatches(c.filter, c.text), c.match) << c.filter << " in " << c.text;
}

TEST(FilterList, TypingAfterSlashNarrowsAndPositionsCountAmongTheShown) {
  term::FilterList l(Items({"alpha", "beta", "gamma", "delta"}));
  l.Title = "Pick";
  l.SetSize(40, 20);
  l.Update(K("down"));
  EXPECT_EQ(l.Index(), 1u);
  ASSERT_FALSE(l.Update(K("/")));
  EXPECT_EQ(l.State(), term::FilterState::Filtering);
  l.Update(K("l"));
  l.Update(K("t"));
  EXPECT_EQ(ShownTitles(l), (std::vector<std::string>{"delta"})) << "l then t in order: delta only";
  l.Update(K("backspace"));
  EXPECT_EQ(ShownTitles(l), (std::vector<std::string>{"alpha", "delta"}));
  // "q" while typing is part of the filter, not the quit key.
  EXPECT_FALSE(l.Update(K("q")).IsQuit());
  // The text is now "lq", which no title matches.
  EXPECT_TRUE(ShownTitles(l).empty());
  EXPECT_EQ(l.SelectedItem(), nullptr) << "nothing shown, nothing selected";
  l.Update(K("backspace"));
  l.Update(K("enter"));
  EXPECT_EQ(l.State(), term::FilterState::FilterApplied);
  // Retyping put the cursor back on "alpha", so one step down lands on "delta".
  l.Update(K("down"));
  ASSERT_NE(l.SelectedItem(), nullptr);
  EXPECT_EQ(l.SelectedItem()->Title, "delta");
  EXPECT_EQ(l.Index(), 1u);
  EXPECT_NE(l.View().find("Pick  / l"), std::string::npos) << l.View();
  // New entries keep the filter in force.
  l.SetItems(Items({"lima", "kilo", "echo"}));
  // "echo" has no l and drops out.
  EXPECT_EQ(ShownTitles(l), (std::vector<std::string>{"lima", "kilo"}));
  l.Update(K("esc"));
  EXPECT_EQ(l.State(), term::FilterState::Unfiltered);
  EXPECT_EQ(ShownTitles(l).size(), 3u);
}

TEST(FilterList, EscWhileTypingDropsTheFilterAndQQuitsOtherwise) {
  term::FilterList l(Items({"one", "two"}));
  l.Update(K("/"));
  l.Update(K("w"));
  EXPECT_EQ(ShownTitles(l), (std::vector<std::string>{"two"}));
  l.Update(K("esc"));
  EXPECT_EQ(l.State(), term::FilterState::Unfiltered);
  EXPECT_EQ(l.FilterValue(), "");
  EXPECT_EQ(ShownTitles(l).size(), 2u);
  // An empty filter accepted leaves the list unfiltered.
  l.Update(K("/"));
  l.Update(K("enter"));
  EXPECT_EQ(l.State(), term::FilterState::Unfiltered);
  EXPECT_TRUE(l.Update(K("q")).IsQuit());
  // A message that is no key gives an empty command.
  EXPECT_FALSE(l.Update(term::WindowSizeMsg{80, 24}));
}

TEST(FilterList, HelpLineAndHeightFollowTheState) {
  term::FilterList l(Items({"a", "b", "c", "d", "e", "f", "g", "h"}));
  l.Title = "T";
  l.Shown.ShowPaginator = true;
  // 10 rows: title (2), help (2), paginator (2): four entries a page, two pages.
  l.SetSize(40, 10);
  EXPECT_EQ(l.Shown.Pages.PerPage, 4);
  EXPECT_EQ(l.HelpText(), "↑/k up • ↓/j down • ←/h prev page • →/l next page • / filter • q quit");
  l.Update(K("/"));
  EXPECT_EQ(l.HelpText(), "enter apply filter • esc cancel");
  EXPECT_EQ(l.View().rfind("Filter: ", 0), 0u) << l.View();
  l.Update(K("a"));
  l.Update(K("enter"));
  // Only "a" matches, so there is one page and the paging keys leave the help line; the applied
  // filter adds "esc".
  EXPECT_EQ(l.HelpText(), "↑/k up • ↓/j down • / filter • esc clear filter • q quit");
  l.ShowHelp = false;
  // Without help, the title with its filter, a blank line and the selected entry are all that
  // remains; a single page draws no paginator.
  EXPECT_EQ(l.View(), "T  / a\n\n> a");
}

}  // namespace
}  // namespace filterlist_test
