// The `agent` command group for coding assistants: `context` (browse and search the embedded
// agent documentation, as text or JSON), `feedback` (send feedback on it) and `setup-skills`
// (install the companion skills into the project's assistant directories).
//
//   vantorel agent context guides/quickstart
//   vantorel agent context --grep workflow --list --json
//   vantorel agent setup-skills --auto
//
// Thread-safety: the handlers run on the command's thread.
#pragma once

#include <ostream>

#include "cli/internal/model/commands/records.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

struct RegistrationContext;

// Search hints go to `errOut`.
support::Error runAgentContext(const model::commands::AgentContextFlags& flags, std::ostream& out, std::ostream& errOut);
support::Error runAgentFeedback(const support::Context& ctx, const model::commands::AgentFeedbackFlags& flags, std::ostream& out);
support::Error agentInit(support::cli::Command& root, const RegistrationContext& rc);

}  // namespace cli::cmd
