// The `overlay` command group: `compare`, `validate` and `apply`.
//
// The commands are the declarations of cli/internal/model/commands with their handlers set
// here; `overlayInit` registers the group on the root through its row of the registration
// table. The work is done by cli/pkg/overlay.
//
// Output: the overlay (`compare`) or the document (`apply`) goes to standard output, or, with
// `--out`, to that file, which is replaced atomically once the whole result is ready: a failed
// run leaves an existing file as it was, and `--out` may name the input document of `apply`.
// With `--out`, a summary of the changed places and a boxed message follow on the logger's
// writer (standard error), never on standard output, so the product can be piped. `--out -`
// is standard output, and "-" for a document or overlay flag is standard input. For two equal
// documents `compare` writes no overlay at all (one without actions is invalid) and says so on
// standard error. Selectors and names from the command line appear in messages as written.
//
//   vantorel overlay apply --schema openapi.yaml --overlay fix.overlay.yaml --out openapi.yaml
//
// Thread-safety: the handlers run on the command's thread.
#pragma once

#include <string>
#include <string_view>

#include "cli/internal/model/commands/records.h"
#include "cli/pkg/overlay/overlay.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

struct RegistrationContext;

// Registers the `overlay` group with its three commands.
support::Error overlayInit(support::cli::Command& root, const RegistrationContext& rc);

support::Error runValidateOverlay(const support::Context& ctx, const model::commands::overlayValidateFlags& flags);
support::Error runCompare(const support::Context& ctx, const model::commands::overlayCompareFlags& flags);
support::Error runApply(const support::Context& ctx, const model::commands::overlayApplyFlags& flags);

// Writes one line per group of targets with the same display form (at most ten, then a count
// of the rest) and an empty line through the context's logger.
void printSummary(const support::Context& ctx, const overlay::Summary& summary);

// The display form of a target, as logger markup: `$.components.schemas.Pet.properties.name`
// is "Components > Schemas > Pet"; a target under `paths` shows the path and the method; a
// target with a filter or a descent shows as written.
std::string formatTargetPath(std::string_view target);

}  // namespace cli::cmd
