// The `suggest` command group: `operation-ids` (better method names, computed by the platform
// service) and `error-types` (shared error responses, computed locally).
//
// Both show their suggestions as a table on standard error and write the result to `--out`:
// the overlay of the suggestions (the default, which needs a YAML file name) or, with
// `--overlay=false`, the document with the suggestions applied (YAML or JSON by the file name).
// The file is replaced atomically once the whole result is ready: a failed platform request or
// any other failure leaves an existing file as it was, and `--out` may name the `--schema`
// document itself. With nothing to suggest no overlay is written (one without actions is
// invalid) and the log says so.
//
//   vantorel suggest error-types -s openapi.yaml -o errors.overlay.yaml
//
// Thread-safety: the handlers run on the command's thread.
#pragma once

#include <string_view>

#include "cli/internal/model/commands/records.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

struct RegistrationContext;

// Registers the `suggest` group with its two commands.
support::Error suggestInit(support::cli::Command& root, const RegistrationContext& rc);

support::Error runSuggestOperationIDs(const support::Context& ctx, const model::commands::suggestFlags& flags);
support::Error runSuggestErrorTypes(const support::Context& ctx, const model::commands::suggestFlags& flags);

support::Error runSuggest(const support::Context& ctx, std::string_view schema, std::string_view out, bool overlay,
                          std::string_view suggestionType);

}  // namespace cli::cmd
