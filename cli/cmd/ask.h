// `vantorel ask [-m question]`: the documentation chat (cli/internal/ask) in the terminal.
// It reads the questions from standard input, so it runs only when that is a terminal.
#pragma once

#include "cli/cmd/registration.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::model::commands {
struct AskFlags;
}

namespace cli::cmd {

inline constexpr std::string_view kAskNeedsTerminal =
    "ask needs an interactive terminal: it reads your questions from standard input";

support::Error askInit(support::cli::Command& root, const RegistrationContext& rc);
support::Error AskFunc(const support::Context& ctx, const model::commands::AskFlags& flags);

}  // namespace cli::cmd
