// `vantorel bump [patch|minor|major|graduate]`: changes the SDK version of one target section
// of the current folder's `gen.yaml`, or sets the version given with `--version`. A plain
// command of the framework (no login, no missing-flag prompts); `gen.yaml` is written once, at
// the end, keeping its comments and key order, so any failure leaves it as it was.
//
// Versions: an optional "v", one or more numbers separated by "." (the first three count,
// missing ones are 0), an optional pre-release (after "-", or starting with a letter right
// after the numbers) and optional build metadata after "+".
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/cmd/registration.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

support::Error bumpInit(support::cli::Command& root, const RegistrationContext& rc);
support::Error bumpExec(support::cli::Command& command, std::span<const std::string> args);

// The version after a bump: "%d.%d.%d", no "v", pre-release or build metadata.
support::Result<std::string> bump(std::string_view version, std::string_view bumpType);
// Checks a version text as the command reads it ("Malformed version: %s", "Error parsing
// version: %s").
support::Error validateBumpVersion(std::string_view version);

}  // namespace cli::cmd
