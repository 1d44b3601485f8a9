/*
 * Holds the look of the interactive screens in one shared set of styles and uses it to draw
 * buttons as text. Build derives the set from the base palette and styles, Styles keeps the single
 * copy, and the View methods pick from it by the state of the button. The last function ends the
 * process when a terminal UI fails.
 */
#include "cli/internal/interactivity/styles.h"

#include <cstdio>
#include <cstdlib>

#include "cli/internal/charm/styles/styles.h"

namespace cli::interactivity {
namespace {

namespace term = support::term;
namespace base = cli::charm::styles;
using term::Style;

// Order matters: borders, the accent colour and base styles must be set before the styles that
// copy them, since a later change would not reach the copies.
PackageStyles Build() {
  const auto& p = base::Palette;
  PackageStyles s;
  s.tabAccentColour = {"#874BFD", "#7D56F4"};

  // Only an underline: the label of a tab that is not selected.
  term::Border under = term::HiddenBorder();
  under.Bottom = "─";
  under.BottomLeft = "─";
  under.BottomRight = "─";
  s.unselectedTabBorder = under;
  // Rounded, open at the bottom towards the window below.
  term::Border open = term::RoundedBorder();
  open.BottomLeft = "┘";
  open.Bottom = " ";
  // The corners turn outwards to meet the "─" line under the neighbouring tabs, and the blank
  // between them leaves the gap.
  open.BottomRight = "└";
  s.selectedTabBorder = open;

  s.buttonBaseStyle = Style().Padding(0, 1, 0, 1).Bold();
  s.buttonStyle = Style(s.buttonBaseStyle).Foreground(p.GreyInverse).Background(p.DimGrey);
  s.activeButtonStyle = Style(s.buttonBaseStyle).Foreground(p.GreenInverse).Background(p.Green);
  s.activeDisabledButtonStyle = Style(s.buttonBaseStyle).Foreground(p.RedInverse).Background(p.Red);
  s.helperTextStyle = Style(base::CaptionStyle).Margin(0, 0, 0, 1);
  s.listFrameStyle = base::MarginStyle;
  s.inputTitleStyle = Style(base::AccentBoldStyle).Margin(0, 0, 0, 2);
  s.inputDescriptionStyle = Style(base::MutedStyle).Margin(0, 0, 0, 2).Foreground(p.Grey);
  s.inputPanelStyle = Style(base::MarginStyle)
                          .Padding(0, 0, 0, 2)
                          .SetBorder(term::NormalBorder(), false, false, false, true)
                          .BorderForeground(p.DimYellow);
  s.focusedPromptStyle = Style(base::AccentStyle).Bold();
  s.blurredPromptStyle = Style(s.focusedPromptStyle).Foreground(p.White);
  s.blurredPlaceholderStyle = base::MutedStyle;
  s.unselectedTabStyle =
      Style().SetBorder(s.unselectedTabBorder).BorderForeground(s.tabAccentColour).Padding(0, 1, 0, 1);
  s.selectedTabStyle = Style(s.unselectedTabStyle).SetBorder(s.selectedTabBorder);
  s.tabWindowStyle = Style()
                         .BorderForeground(s.tabAccentColour)
                         .Padding(1, 1, 0, 1)
                         .SetBorder(term::NormalBorder(), false, true, true, true);
  s.tabDocStyle = Style(base::MarginStyle).Margin(1, 0, 1, 0);
  return s;
}

}  // namespace

// Built once, on the first call, which is thread-safe for a local static. Build reads the base
// palette, so static initialisers should not call this.
const PackageStyles& Styles() {
  static const PackageStyles styles = Build();
  return styles;
}

std::string Button::View() const {
  const PackageStyles& s = Styles();
  const Style* style = &s.buttonStyle;
  // Disabled changes the colours only while the button is active; otherwise just the icon can show
  // it, as in "Run ✘".
  if (Active) style = Disabled ? &s.activeDisabledButtonStyle : &s.activeButtonStyle;
  std::string text = Label;
  if (ShowStatusIcon) text += Disabled ? " ✘" : " ✔";
  std::string out = style->Render(text);
  if (!Caption.empty()) out += "\n" + base::MutedItalicStyle.Render(Caption);
  return out;
}

std::string ButtonWithHelperText::View() const {
  // A copy, because the colour set below must not change the shared style.
  Style style = Styles().helperTextStyle;
  std::string helper;
  if (Button.Active || !HelperOnlyWhenActive) {
    helper = HelperText;
    style.Foreground(Button.Disabled ? base::Palette.Red : base::Palette.Green);
  }
  // The helper line is added even when its text is empty, so the line count stays the same as the
  // button gains or loses focus.
  return Button.View() + "\n" + style.Render(helper);
}

void ExitTerminalUIFailed(const support::Error& err) {
  // _Exit flushes no streams and runs no destructors or exit handlers, so pending output is
  // written here and the terminal must already be restored.
  std::fflush(nullptr);
  std::fprintf(stderr, "error: terminal UI failed: %s\n", err.Message().c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace cli::interactivity
