/*
 * Drives the tabs model directly, without a terminal or event loop: keys go in through
 * HandleKeypress, and the state and the rendered text are checked. The tests share one set of
 * three tabs, started at 80 columns with the middle one as default. Their exact strings depend on
 * the plain renderer, because colour sequences would break up the expected text.
 */
#include "cli/internal/interactivity/tabs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/internal/interactivity/testdata/trim_lines.h"
#include "support/term/term.h"

namespace ia = cli::interactivity;

namespace {

// The tabs cover three cases: a single entry with a detail, twelve entries that need three pages,
// and an entry that has no detail to open.
std::vector<ia::Tab> ThreeTabs() {
  std::vector<ia::Tab> tabs(3);
  tabs[0].Title = "Errors";
  tabs[0].Content = {{.Summary = "error one", .DetailedView = "details of error one"}};
  tabs[1].Title = "Warnings";
  for (int i = 1; i <= 12; ++i) {
    tabs[1].Content.push_back({.Summary = "warning " + std::to_string(i), .DetailedView = "story " + std::to_string(i)});
  }
  tabs[1].Default = true;
  tabs[2].Title = "Hints";
  tabs[2].Content = {{.Summary = "hint one", .DetailedView = std::nullopt}};
  return tabs;
}

using cli::interactivity::testing::TrimLines;

ia::tabsModel Started() {
  ia::tabsModel m(ThreeTabs());
  m.Init();
  m.SetWidth(80);
  return m;
}

TEST(Tabs, DefaultTabSelectedAndEdgesHold) {
  ia::tabsModel m = Started();
  EXPECT_EQ(m.activeTab, 1u);
  EXPECT_EQ(m.width, 76);
  // Each key run is one press longer than the way to the edge, or more: two lefts from tab 1, four
  // rights from tab 0, three lefts from tab 2. Wrapping round would therefore end on another tab.
  for (const char* k : {"left", "left"}) m.HandleKeypress(k);
  EXPECT_EQ(m.activeTab, 0u);
  for (const char* k : {"l", "n", "tab", "right"}) m.HandleKeypress(k);
  EXPECT_EQ(m.activeTab, 2u);
  for (const char* k : {"h", "p", "shift+tab"}) m.HandleKeypress(k);
  EXPECT_EQ(m.activeTab, 0u);
  m.HandleKeypress("x");
  EXPECT_EQ(m.activeTab, 0u);
}

TEST(Tabs, TwelveEntriesPageByFive) {
  ia::tabsModel m = Started();
  EXPECT_EQ(m.Tabs[1].paginator.TotalPages, 3);
  // Five steps move the selection from index 0 to 5, the first entry of the second page, which
  // holds warnings 6 to 10.
  for (int i = 0; i < 5; ++i) m.HandleKeypress("down");
  const std::string page = m.ActiveContents();
  EXPECT_THAT(page, ::testing::HasSubstr("│ warning 6"));
  EXPECT_THAT(page, ::testing::HasSubstr("  warning 10"));
  // The trailing blank comes from the padding to the full width and marks the end of the number.
  EXPECT_THAT(page, ::testing::Not(::testing::HasSubstr("warning 5 ")));
  EXPECT_THAT(page, ::testing::Not(::testing::HasSubstr("warning 11")));
  EXPECT_THAT(page, ::testing::EndsWith("  •••"));
  // Index 5 plus twenty steps would be 25, so the selection has to stop at 11, the last of twelve.
  for (int i = 0; i < 20; ++i) m.HandleKeypress("down");
  EXPECT_EQ(m.Tabs[1].activeItem, 11u);
}

TEST(Tabs, EnterOpensAndClosesTheDetail) {
  ia::tabsModel m = Started();
  m.HandleKeypress("down");
  m.HandleKeypress("enter");
  // The detail fills 76 - 2 = 74 columns: one blank of padding, seven characters of text and 66
  // blanks, the last of them the right padding.
  EXPECT_EQ(m.ActiveContents(), " story 2" + std::string(66, ' '));
  EXPECT_THAT(m.View(), ::testing::HasSubstr("↵ back"));
  m.HandleKeypress("enter");
  EXPECT_THAT(m.ActiveContents(), ::testing::HasSubstr("│ warning 2"));
  EXPECT_THAT(m.View(), ::testing::HasSubstr("↵ inspect"));
  // The selection of each tab stays while others are shown.
  m.HandleKeypress("left");
  m.HandleKeypress("right");
  EXPECT_EQ(m.Tabs[1].activeItem, 1u);
  // A single page ends with a line break and no dots; an entry without detail keeps the list.
  m.HandleKeypress("right");
  m.HandleKeypress("enter");
  // The summary is padded to 72 columns, eight of text and 64 blanks. Two line breaks end the
  // entry and the third stands in for the dots.
  EXPECT_THAT(m.ActiveContents(), ::testing::EndsWith("hint one" + std::string(64, ' ') + "\n\n\n"));
  EXPECT_THAT(m.View(), ::testing::HasSubstr("↵ back"));
}

TEST(Tabs, GoldenAt80Columns) {
  ia::tabsModel m = Started();
  // The raw string starts and ends with a line break, so the blank line above the labels and the
  // one below the legend are part of the expected view.
  const std::string want = R"(
          ╭──────────╮
  Errors  │ Warnings │  Hints
╭─────────┘          └───────────────────────────────────────────────────────╮
│                                                                            │
│ │ warning 1                                                                │
│                                                                            │
│   warning 2                                                                │
│                                                                            │
│   warning 3                                                                │
│                                                                            │
│   warning 4                                                                │
│                                                                            │
│   warning 5                                                                │
│                                                                            │
│   •••                                                                      │
└────────────────────────────────────────────────────────────────────────────┘

 ←/→ switch tabs  ↑/↓ navigate  ↵ inspect  esc quit
)";
  // The untrimmed view is kept for the width check, since trimming removes the blanks that fill
  // the lines.
  const std::string view = m.View();
  EXPECT_EQ(TrimLines(view), want);
  // Label row and window span 78 columns: the content width 76 and the window's borders.
  EXPECT_EQ(support::term::VisibleWidth(view), 78u);
}

}  // namespace
