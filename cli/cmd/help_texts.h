// The long help texts of the command groups the root registers (and of `bump`), built once
// at start-up from their Markdown sources through `RenderMarkdown` (root.h). The groups take
// them when they are declared; the executable commands' texts live with their declarations
// in cli/internal/model/commands.
//
// Thread-safety: built on first use during start-up, then only read.
#pragma once

#include <string>

namespace cli::cmd {

struct HelpTexts {
  std::string Bump;
  std::string BumpExample;
  std::string Configure;
  std::string Diff;
  std::string Overlay;
  std::string Suggest;
};

const HelpTexts& GroupHelpTexts();

}  // namespace cli::cmd
