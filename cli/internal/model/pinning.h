// Version pinning: the commands that work on the workflow file (`run`, `test`) run in the CLI
// version that `workflow.yaml` names (`vantorelVersion`: "latest", "pinned" or a version).
//
// The pinning step of the run wrapper installs the wanted version when needed
// (updates::InstallVersion), runs the same command in it as a child process with "--pinned"
// (versions after 1.256.0 know the flag) and waits. With "latest" it is a blue/green upgrade:
// after a successful child the installed executable replaces the running one (promotion);
// after a failed one the version that `workflow.lock` recorded last runs instead.
//
// Safe forms:
//   - the child gets its arguments as an argument vector (the command path and every flag set
//     on the command line as "--name=value"), never through a shell, and shares our standard
//     streams, environment and working directory; a version from `workflow.yaml` reaches a
//     path only in its parsed, canonical form;
//   - promotion happens under the update lock, only when the installed file still matches the
//     SHA-256 recorded when it was installed, by copying it beside the running executable and
//     renaming it over it (updates::placeExecutable); a promotion that fails after a
//     successful child is a warning, never a rerun (a rerun would repeat the generation, its
//     pushes and its pull requests);
//   - `workflow.yaml` is rewritten only when the migration changed the record, atomically and
//     keeping comments and the file's mode (config::workflow::Save);
//   - a child whose command failed in a way that must not be rolled back (`ErrNoRollback`)
//     says so through a result file in a private folder (mode 0700) that the parent made and
//     named in VANTOREL_PINNED_RESULT_DIR; the parent then reports that failure and does not
//     rerun.
//
// Thread-safety: runs on the command's thread; the child is waited for synchronously.
#pragma once

#include <string>
#include <string_view>

#include "config/workflow/workflow.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::model {

inline constexpr support::ConstantError ErrPinnedVersion{
    "vantorelVersion: pinned, skipping blue/green vantorel CLI upgrade"};
inline constexpr support::ConstantError ErrInstallFailed{"failed to install Vantorel version"};
// The mark of a failure (a target's tests) after which the previous version must not rerun.
inline constexpr support::ConstantError ErrNoRollback{"failed with error that shouldn't be rolled back"};

// Names the private folder in which a pinned child leaves its result file.
inline constexpr std::string_view kPinnedResultDirEnv = "VANTOREL_PINNED_RESULT_DIR";
inline constexpr std::string_view kPinnedResultFile = "result";

struct Switches;

// The outcome of the pinning step for the run wrapper.
enum class PinningOutcome { Continue, Finished };
support::Result<PinningOutcome> PinningStep(support::cli::Command& cmd, const Switches& switches);

support::Error runWithVersionFromWorkflowFile(support::cli::Command& cmd);
support::Error runWithVersion(support::cli::Command& cmd, const std::string& artifactArch, const std::string& version,
                              bool promote);
support::Error promoteVersion(const support::Context& ctx, const std::string& installed);
// True when the version parses and orders after 1.256.0.
bool pinningWasReleased(std::string_view version);
// `vantorelVersion` of the workflow.lock found from the working directory, or "".
std::string getVantorelVersionFromLockfile();
// Writes `migrated` back to `path` when it differs from `original`.
support::Error updateWorkflowFile(const ::config::workflow::Workflow& original, const ::config::workflow::Workflow& migrated,
                                  const std::string& path);

// In a pinned child: leaves `err`'s inner failure for the parent when `err` carries
// `ErrNoRollback` and the parent named a result folder. Errors writing it are ignored.
void reportNoRollback(const support::Error& err);

}  // namespace cli::model
