// Small CLI utilities shared by commands.
//
// `IsInteractive` decides whether prompts, menus and styled progress may be shown: it is true
// only when standard output is a terminal, so output sent to a file or a pipe makes the CLI
// non-interactive while input from a pipe does not.
//
// Thread-safety: every function may be called from any thread.
#pragma once

namespace cli::utils {

bool IsInteractive();

}  // namespace cli::utils
