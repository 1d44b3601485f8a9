/*
 * Checks the exact drawing without colours, where the colour sequences go, and which level orders
 * are refused. The trees come from leveled lists and are not put together by hand, so a mistake in
 * building shows up in the drawing tests too.
 */
#include "support/term/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace term = support::term;

TEST(Tree, Rendering) {
  struct Case {
    const char* name;
    std::vector<term::LeveledItem> items;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"empty", {}, ""},
      {"one chain", {{0, "Paths"}, {1, "/pets"}, {2, "GET"}}, "└─┬Paths\n  └─┬/pets\n    └──GET\n"},
      {"siblings and back up",
       {{0, "Paths"}, {1, "/pets"}, {2, "GET"}, {2, "POST"}, {1, "/users"}, {0, "Components"}},
       "├─┬Paths\n"
       "│ ├─┬/pets\n"
       "│ │ ├──GET\n"
       "│ │ └──POST\n"
       "│ └──/users\n"
       "└──Components\n"},
  };
  const term::Renderer plain{.ColorProfile = term::Profile::Ascii, .DarkBackground = true};
  for (const Case& c : cases) {
    auto tree = term::TreeFromLeveledList(c.items);
    ASSERT_TRUE(tree) << c.name;
    EXPECT_EQ(term::RenderTreeNode(*tree, plain), c.want) << c.name;
  }
}

TEST(Tree, ColourOnlyOnGlyphs) {
  const std::vector<term::LeveledItem> items = {{0, "Paths"}};
  auto tree = term::TreeFromLeveledList(items);
  ASSERT_TRUE(tree);
  const std::string coloured =
      term::RenderTreeNode(*tree, {.ColorProfile = term::Profile::TrueColor, .DarkBackground = true});
  EXPECT_NE(coloured.find("\x1b["), std::string::npos);
  EXPECT_NE(coloured.find("mPaths\n"), std::string::npos);  // the text follows the reset, uncoloured
  // No sequence may start right after the text either, so the colour stays on the glyphs.
  EXPECT_EQ(coloured.find("Paths\x1b"), std::string::npos);
}

TEST(Tree, BadLevels) {
  for (const auto& items : std::vector<std::vector<term::LeveledItem>>{
           {{1, "first too deep"}}, {{0, "a"}, {2, "skips a level"}}, {{-1, "negative"}}}) {
    auto tree = term::TreeFromLeveledList(items);
    EXPECT_FALSE(tree) << items.back().Text;
    // `RenderTree` must hand the failure on and not draw the items before the bad one, such as "a"
    // in the second list.
    EXPECT_FALSE(term::RenderTree(items));
  }
}

}  // namespace
