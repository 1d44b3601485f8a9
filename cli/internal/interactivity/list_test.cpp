/*
 * Drives the list screen through its size setters and key handlers, with no event loop, and checks
 * its height, paging, legend and result. Items builds the rows, Resize sets the screen size and
 * Press feeds one key at a time, so a test can read View, Done and selected right after a step.
 * The sizes matter: the number of items on a page follows from the height, and the values expected
 * after paging follow from that.
 */
#include "cli/internal/interactivity/list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/internal/interactivity/testdata/trim_lines.h"
#include "support/term/program.h"

namespace ia = cli::interactivity;
namespace term = support::term;

namespace {

// Values start at 1, so a selected of 0 can only mean that nothing was chosen.
std::vector<ia::Item<int>> Items(int n, bool descriptions) {
  std::vector<ia::Item<int>> out;
  for (int i = 0; i < n; ++i) {
    out.push_back({.Label = "item " + std::to_string(i), .Desc = descriptions ? "about " + std::to_string(i) : "", .Value = i + 1});
  }
  return out;
}

// A key as the runner hands it on: first to the model, then, when not taken, to its update.
term::Cmd Press(ia::listSelect& m, const std::string& key) {
  // An empty command tests false, so a key for which HandleKeypress returns no command still goes
  // on to Update.
  if (term::Cmd c = m.HandleKeypress(key)) return c;
  return m.Update(term::KeyMsg{term::Key{key, key.size() == 1}});
}

void Resize(ia::listSelect& m, int w, int h) {
  m.SetWidth(w);
  m.SetHeight(h);
}

TEST(ListSelect, InitialHeightFromTheItems) {
  struct Case {
    int items;
    bool descriptions;
    int want;
  } cases[] = {{10, true, 27}, {5, false, 15}, {30, false, 27}, {0, false, 5}};
  // The expected height is the item rows, capped at maxListHeight, plus 5. An item takes three
  // rows with descriptions and two without: 10 × 3 = 30 is cut to 22 and gives 27, while 5 × 2 =
  // 10 gives 15.
  for (const Case& c : cases) {
    ia::ListSelect<int> m("Pick", Items(c.items, c.descriptions));
    EXPECT_EQ(m.WidgetHeight(), c.want) << c.items;
    EXPECT_EQ(m.WidgetWidth(), 0);
  }
  // One description among many turns descriptions on for all: three rows an item.
  auto items = Items(3, false);
  items[1].Desc = "only this one";
  EXPECT_EQ(ia::ListSelect<int>("Pick", items).WidgetHeight(), 14);
}

TEST(ListSelect, FillsTheTerminalLessTheFrame) {
  ia::ListSelect<int> m("Pick", Items(30, false));
  Resize(m, 80, 24);
  EXPECT_EQ(m.WidgetWidth(), 76);
  EXPECT_EQ(m.WidgetHeight(), 22);
  // After a resize the cap of 22 no longer holds; only the frame's 4 columns and 2 rows come off.
  Resize(m, 100, 40);
  EXPECT_EQ(m.WidgetWidth(), 96);
  EXPECT_EQ(m.WidgetHeight(), 38);
}

TEST(ListSelect, LegendOffersPagesOnlyWithSeveralPages) {
  ia::ListSelect<int> few("Pick", Items(3, false));
  Resize(few, 80, 24);
  EXPECT_THAT(few.View(), ::testing::EndsWith("↑/↓ navigate  ↵ select  esc quit  "));
  ia::ListSelect<int> many("Pick", Items(30, false));
  Resize(many, 80, 24);
  EXPECT_GT(many.Pages(), 1);
  EXPECT_THAT(many.View(), ::testing::EndsWith("↑/↓ navigate  ←/→ change pages  ↵ select  esc quit  "));
}

TEST(ListSelect, OnlyArrowsMoveAndEnterChooses) {
  struct Case {
    std::vector<std::string> keys;
    int want;
  } cases[] = {
      {{}, 1},
      {{"j", "k", "/", "q", "home", "end", "G", "g", "l", "h"}, 1},
      {{"down", "down", "up"}, 2},
      {{"right"}, 10},  // nine items a page at 80×24
      {{"right", "right", "left"}, 10},
      {{"left", "up"}, 1},
  };
  // Values are index + 1: "right" lands on index 9, the first row of the second page, which gives
  // 10. "left" and "up" on the first item do not wrap, which gives 1.
  for (const Case& c : cases) {
    ia::ListSelect<int> m("Pick", Items(30, false));
    Resize(m, 80, 24);
    ASSERT_EQ(m.PerPage(), 9);
    for (const std::string& k : c.keys) EXPECT_FALSE(Press(m, k)) << k;
    term::Cmd enter = Press(m, "enter");
    EXPECT_TRUE(enter.IsQuit());
    EXPECT_TRUE(m.Done());
    EXPECT_EQ(m.selected, c.want) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(m.View(), "");  // the list vanishes once chosen
  }
}

TEST(ListSelect, EnterOnAnEmptyListEndsWithoutAChoice) {
  ia::ListSelect<std::string> m("Pick", {});
  Resize(m, 80, 24);
  EXPECT_TRUE(Press(m, "enter").IsQuit());
  // "enter" quits with or without a choice; Done tells the two apart.
  EXPECT_FALSE(m.Done());
  EXPECT_EQ(m.selected, "");
}

TEST(ListSelect, SelectedItemCarriesABarWithoutColours) {
  ia::ListSelect<int> m("Pick a thing", Items(3, true));
  Resize(m, 80, 24);
  const std::string view = cli::interactivity::testing::TrimLines(m.View());
  EXPECT_EQ(view, "\n  Pick a thing\n\n  │ item 0\n  │ about 0\n\n    item 1\n    about 1\n\n    item 2\n    about 2\n\n\n"
                  "↑/↓ navigate  ↵ select  esc quit");
  Press(m, "down");
  EXPECT_THAT(m.View(), ::testing::HasSubstr("│ item 1  \n  │ about 1  \n"));
}

}  // namespace
