// `vantorel language-server` (hidden): serves the OpenAPI language server on standard input and
// output until the editor asks it to exit or closes the input (generator/languageserver).
#pragma once

#include <span>
#include <string>

#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

struct RegistrationContext;

// Adds the command to `root` with its run handler bound to the CLI version.
support::Error languageServerInit(support::cli::Command& root, const std::string& version);
// The run handler: builds the server over the generation file system and runs it.
support::Error languageServerExec(const std::string& version, support::cli::Command& cmd,
                                  std::span<const std::string> args);

}  // namespace cli::cmd
