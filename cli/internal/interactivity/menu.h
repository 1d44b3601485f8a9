// The interactive command menu of command groups and the prompts for missing flags.
//
// `InteractiveExec` is the run step of every command group and of the bare root: on a
// terminal it lets the user pick a subcommand from a menu (descending into sub-groups under
// the same title), asks for the picked command's missing flags and runs it; elsewhere it
// prints the group's help. `GetMissingFlags` (the pre-run step of every declared command,
// through `GetMissingFlagsPreRun`) asks for required flags that were not given, then for the
// optional ones, writes the answers into the flag set and echoes the completed command line;
// without a terminal it fails with the list of missing required flags:
//
//   missing required flags: 
//     --name (-n) - the name
//
// Menus list subcommands in the order they were added, leaving out hidden commands and the
// commands under the root named in `hiddenCommandNames`; "help", "version" and "logLevel"
// never count as a command's own flags.
//
//   group->Run = interactivity::InteractiveRunFn("Choose an option:");
//   sub->PreRun = interactivity::GetMissingFlagsPreRun;
//
// Thread-safety: runs on the command's thread; each menu or form blocks it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace support::cli {
class Command;
class FlagSet;
struct Flag;
}  // namespace support::cli

namespace cli::interactivity {

// Flags that are never a command's own and never asked for.
extern const std::vector<std::string_view> defaultFlagNames;
// Commands left out of the menu, by fully qualified name.
extern const std::vector<std::string_view> hiddenCommandNames;

using RunFn = std::function<support::Error(support::cli::Command&, std::span<const std::string>)>;

// The run step that calls `InteractiveExec` with `prompt`.
RunFn InteractiveRunFn(std::string prompt);
support::Error InteractiveExec(support::cli::Command& command, std::span<const std::string> args,
                               std::string_view title);

// The command to run: `command` itself, a subcommand picked from the menu, or none.
support::cli::Command* SelectCommand(std::string_view title, support::cli::Command& command);
support::cli::Command* selectCommand(std::string_view title, const std::vector<support::cli::Command*>& commands);

// A run step and at least one flag other than the default ones.
bool isCommandRunnable(support::cli::Command& command);
// Hidden, or named in `hiddenCommandNames`.
bool isHidden(const support::cli::Command& command);
// The names below the root joined by "." ("configure.sources").
std::string getFullyQualifiedName(const support::cli::Command& command);

support::Error GetMissingFlags(support::cli::Command& command);
support::Error GetMissingFlagsPreRun(support::cli::Command& command, std::span<const std::string> args);
// The flags asked for (required, then optional); the flag set is left visiting in
// definition order.
support::Result<std::vector<support::cli::Flag*>> RequestFlagValues(std::string_view commandPath,
                                                                     support::cli::FlagSet& flagSet);
// The form for `flags`: name to entered text for the non-empty answers; none without flags.
std::optional<std::map<std::string, std::string>> requestFlagValues(std::string_view commandPath, bool required,
                                                                    const std::vector<support::cli::Flag*>& flags);

}  // namespace cli::interactivity
