/*
 * Compares the text of the two button renderers byte for byte, escape sequences included, and
 * checks the tab borders and frame sizes of the shared package styles. The fixture tests switch to
 * true colour so that they can expect exact colour codes, while the plain tests need a renderer
 * that writes no colour. The renderer belongs to the whole process, so the fixture's switch back
 * decides what a later plain test sees.
 */
#include "cli/internal/interactivity/styles.h"

#include <gtest/gtest.h>

#include <string>

#include "support/term/term.h"

namespace ia = cli::interactivity;
namespace term = support::term;

namespace {

// Renders through the process-wide renderer, so each test picks it and puts the plain one back.
class Buttons : public ::testing::Test {
 protected:
  void SetUp() override { term::SetDefaultRenderer({term::Profile::TrueColor, true}); }
  void TearDown() override { term::SetDefaultRenderer({term::Profile::Ascii, true}); }
};

// Bold, foreground and background share one sequence here, so a renderer that split or reordered
// them would fail the comparison.
const std::string kRest = "\x1b[1;38;2;75;74;63;48;2;138;136;125m";      // GreyInverse on DimGrey
const std::string kActive = "\x1b[1;38;2;41;61;42;48;2;99;172;103m";     // GreenInverse on Green
const std::string kDisabled = "\x1b[1;38;2;84;18;27;48;2;217;51;55m";    // RedInverse on Red
const std::string kReset = "\x1b[0m";

// The blanks around the label lie inside the colour sequence, so the padding is coloured too: "Go"
// with its icon becomes " Go ✘ ".
TEST_F(Buttons, Golden) {
  struct Case {
    ia::Button b;
    std::string want;
  } cases[] = {
      {{.Label = "Continue"}, kRest + " Continue " + kReset},
      // Disabled alone looks like a button at rest.
      {{.Label = "Continue", .Disabled = true}, kRest + " Continue " + kReset},
      {{.Label = "Continue", .Active = true}, kActive + " Continue " + kReset},
      {{.Label = "Go", .Disabled = true, .Active = true, .ShowStatusIcon = true}, kDisabled + " Go ✘ " + kReset},
      {{.Label = "Go", .Active = true, .ShowStatusIcon = true}, kActive + " Go ✔ " + kReset},
      {{.Label = "Go", .Caption = "press enter"}, kRest + " Go " + kReset + "\n\x1b[3;38;2;138;136;125mpress enter" + kReset},
  };
  for (const Case& c : cases) EXPECT_EQ(c.b.View(), c.want) << c.b.Label;
}

// The blank after the line break comes before the helper's colour sequence, so the margin itself
// stays uncoloured.
TEST_F(Buttons, HelperTextGolden) {
  const std::string red = "\x1b[3;38;2;217;51;55m";
  const std::string green = "\x1b[3;38;2;99;172;103m";
  const ia::Button active{.Label = "Continue", .Active = true};
  const ia::Button activeDisabled{.Label = "Continue", .Disabled = true, .Active = true};
  const ia::Button rest{.Label = "Continue"};
  struct Case {
    ia::ButtonWithHelperText b;
    std::string want;
  } cases[] = {
      {{.Button = activeDisabled, .HelperText = "All fields are required", .HelperOnlyWhenActive = true},
       kDisabled + " Continue " + kReset + "\n " + red + "All fields are required" + kReset},
      {{.Button = active, .HelperText = "ready"}, kActive + " Continue " + kReset + "\n " + green + "ready" + kReset},
      // Not shown while the button is not active, yet the line (its margin) is there.
      {{.Button = rest, .HelperText = "hidden", .HelperOnlyWhenActive = true}, kRest + " Continue " + kReset + "\n "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.b.View(), c.want) << c.b.HelperText;
}

TEST(PlainButtons, NoColourSequences) {
  EXPECT_EQ((ia::Button{.Label = "Continue"}.View()), " Continue ");
  EXPECT_EQ((ia::ButtonWithHelperText{.Button = {.Label = "Continue"}, .HelperText = "", .HelperOnlyWhenActive = true}.View()),
            " Continue \n ");
}

TEST(TabBorders, OpenTowardsTheWindow) {
  const ia::PackageStyles& s = ia::Styles();
  EXPECT_EQ(s.selectedTabBorder.TopLeft, "╭");
  EXPECT_EQ(s.selectedTabBorder.BottomLeft, "┘");
  EXPECT_EQ(s.selectedTabBorder.Bottom, " ");
  EXPECT_EQ(s.selectedTabBorder.BottomRight, "└");
  EXPECT_EQ(s.unselectedTabBorder.Top, " ");
  EXPECT_EQ(s.unselectedTabBorder.Bottom, "─");
  EXPECT_EQ(s.listFrameStyle.HorizontalFrameSize(), 4);
  // Two columns of border plus two of padding; tabs.cpp repeats the padding as its own constant,
  // so both have to change together.
  EXPECT_EQ(s.tabWindowStyle.HorizontalFrameSize(), 4);
}

}  // namespace
