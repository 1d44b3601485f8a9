/*
 * Registers the `ask` command and passes its question and session ID to the chat, refusing with an
 * error before any session starts when standard input is not a terminal.
 */
#include "cli/cmd/ask.h"

#include <unistd.h>

#include "cli/internal/ask/ask.h"
#include "cli/internal/model/commands/declarations.h"
#include "support/term/term.h"

namespace cli::cmd {

support::Error AskFunc(const support::Context& ctx, const model::commands::AskFlags& flags) {
  if (!support::term::IsTerminal(STDIN_FILENO)) return support::New(std::string(kAskNeedsTerminal));
  return ask::RunInteractiveChatSession(ctx, flags.Message, flags.SessionID);
}

support::Error askInit(support::cli::Command& root, const RegistrationContext& rc) {
  auto command = rc.Declarations.Ask;
  // The lambda captures nothing, so it does not depend on rc outliving registration.
  command.Run = [](const model::Context& ctx, const model::commands::AskFlags& flags) { return AskFunc(ctx, flags); };
  return AddCommand(root, command);
}

}  // namespace cli::cmd
