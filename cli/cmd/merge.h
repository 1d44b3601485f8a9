// The `merge` command: joins several OpenAPI documents into one file, or with `--resolve`
// makes the first one self-contained by inlining its references.
//
//   vantorel merge -s a.yaml -s b.yaml -o merged.yaml
//
// A plain command (no shared run wrapper): it reads its own flags. Each `-s` names one path
// (never split at commas); `schemas` and `out` are required, asked for in a terminal and
// reported missing elsewhere.
//
// Thread-safety: the command's thread only.
#pragma once

#include <span>
#include <string>

#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

struct RegistrationContext;

support::Error mergeInit(support::cli::Command& root, const RegistrationContext& rc);
support::Error mergeExec(support::cli::Command& command, std::span<const std::string> args);

}  // namespace cli::cmd
