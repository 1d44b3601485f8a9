// The `auth` command group: `login`, `logout`, `switch` and `status`.
//
// Plain commands of the framework (no flags, no run wrapper): `login` always goes through the
// browser; `logout` clears the default key (per-workspace keys stay); `switch` makes another
// stored workspace key the default and checks it with the platform; `status` shows whether the
// configured key (VANTOREL_API_KEY wins over the stored one) is accepted, and for which
// workspace. Run alone, `auth` offers its four commands ("Choose an option:") on a terminal
// and prints its help elsewhere. No command prints a key.
//
// Thread-safety: the command's thread only; `SetWorkspaceChooser` is for tests.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

support::Error authInit(support::cli::Command& root);

support::Error loginExec(support::cli::Command& cmd, std::span<const std::string> args);
support::Error logoutExec(support::cli::Command& cmd, std::span<const std::string> args);
support::Error switchExec(support::cli::Command& cmd, std::span<const std::string> args);
support::Error authStatusExec(support::cli::Command& cmd, std::span<const std::string> args);
support::Error login(support::cli::Command& cmd, bool force);

// The entries `switch` offers, in order: "vantorel-self@vantorel-self" first when stored, the
// others in ascending byte order.
std::vector<std::string> switchChoices();

// Picks one entry under a title (interactivity::SelectFrom unless replaced); "" for none.
using WorkspaceChooser = std::function<std::string(const std::string& title, const std::vector<std::string>& entries)>;
void SetWorkspaceChooser(WorkspaceChooser chooser);

}  // namespace cli::cmd
