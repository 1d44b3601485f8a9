// The prompt package: the CLI's interactive prompts (command menu and missing-flag form,
// list selection, text inputs, confirmation, spinner, tabbed results) and what they share —
// the package styles, the tab borders and the two button renderers.
//
// The styles are built from the base styles of cli/internal/charm/styles on first use (after
// the process started, so the base styles exist) and never change afterwards; widgets copy
// the style they need into their own state.
//
//   interactivity::Button b{.Label = "Continue", .Disabled = !filled, .Active = focused};
//   std::string text = b.View();
//   std::string withHelp = interactivity::ButtonWithHelperText{
//       .Button = b, .HelperText = "All fields are required", .HelperOnlyWhenActive = true}.View();
//
// Thread-safety: the styles are built once (thread-safe first use) and then only read;
// buttons are plain values.
#pragma once

#include <string>

#include "support/errors.h"
#include "support/term/term.h"

namespace cli::interactivity {

struct PackageStyles {
  support::term::AdaptiveColor tabAccentColour;
  support::term::Border unselectedTabBorder;
  support::term::Border selectedTabBorder;

  support::term::Style buttonBaseStyle;
  support::term::Style buttonStyle;
  support::term::Style activeButtonStyle;
  support::term::Style activeDisabledButtonStyle;
  support::term::Style helperTextStyle;
  support::term::Style listFrameStyle;
  support::term::Style inputTitleStyle;
  support::term::Style inputDescriptionStyle;
  support::term::Style inputPanelStyle;
  support::term::Style focusedPromptStyle;
  support::term::Style blurredPromptStyle;
  support::term::Style blurredPlaceholderStyle;
  support::term::Style unselectedTabStyle;
  support::term::Style selectedTabStyle;
  support::term::Style tabWindowStyle;
  support::term::Style tabDocStyle;
};

// The package styles, built on first call.
const PackageStyles& Styles();

// Ends the process with status 1 when a terminal UI could not run, after flushing what was
// printed and saying on standard error what failed.
[[noreturn]] void ExitTerminalUIFailed(const support::Error& err);

struct Button {
  std::string Label{};
  bool Disabled = false;  // the action is not available yet
  bool Active = false;    // the button has the keyboard focus
  bool ShowStatusIcon = false;
  std::string Caption{};  // a line under the button, when not empty

  // The label in the button's style (at rest, active, or active and disabled), with the
  // status icon ("✘" disabled, "✔" else) and the caption.
  std::string View() const;
};

struct ButtonWithHelperText {
  interactivity::Button Button{};
  std::string HelperText{};
  bool HelperOnlyWhenActive = false;

  // The button, "\n" and the helper line (red when disabled, green else); the helper line is
  // always there, empty while it is not shown, so the block keeps its height.
  std::string View() const;
};

}  // namespace cli::interactivity
