// MERGE: replaced by the configure group of branch i114a.
// The `configure` command group.
#pragma once

#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

struct RegistrationContext;

support::Error configureInit(support::cli::Command& root, const RegistrationContext& rc);

}  // namespace cli::cmd
