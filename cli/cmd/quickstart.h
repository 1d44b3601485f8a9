// The `quickstart` command: from an empty directory to a generated SDK in one go.
//
// `quickstartCore` refuses to start inside an existing project, runs the guided set-up's
// stages (source, target, target settings; cli/internal/prompts), picks the output directory
// (asked on a terminal, "." when the working directory is empty or prompts are skipped),
// writes `.vantorel/workflow.yaml` and the target's `gen.yaml` there (with the sample
// document when no document was named), optionally creates a git repository, offers the
// agent skills, runs the new workflow once and then offers the studio or opens the SDK's
// overview page. When the run finds the document invalid, a terminal user may start over with
// the sample document.
//
// Without a terminal (`quickstartNonInteractive`) or with `--skip-interactive` nothing waits
// for an answer: a value only a question could give is one error naming its flag.
//
// Files written before a failure stay where they are; the error says which.
//
//   vantorel quickstart --skip-interactive --schema ./api.yaml --target typescript --name PetSDK --out-dir sdk
//
// Thread-safety: the handlers run on the command's thread and change the process's working
// directory (to the output directory).
#pragma once

#include <string>
#include <utility>

#include "cli/internal/model/commands/records.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}
namespace cli::run {
class Workflow;
}
namespace cli::prompts {
struct Quickstart;
}
namespace config::workflow {
struct Workflow;
}

namespace cli::cmd {

struct RegistrationContext;

support::Error quickstartInit(support::cli::Command& root, const RegistrationContext& rc);

support::Error quickstartInteractive(const support::Context& ctx, const model::commands::QuickstartFlags& flags);
support::Error quickstartNonInteractive(const support::Context& ctx, const model::commands::QuickstartFlags& flags);
support::Error quickstartCore(const support::Context& ctx, const model::commands::QuickstartFlags& flags);

// The proposed output directory: `workingDir` joined with the kebab-case class name and the
// target kind ("acme-api-cli"); for terraform "terraform-provider-<name>", or "." inside a
// directory already named "terraform-provider…".
std::string setDefaultOutDir(const std::string& workingDir, const std::string& sdkClassName, const std::string& targetType);

// Whether the working directory has no entry; false when it cannot be read.
bool currentDirectoryEmpty();
bool shouldInitGit(const prompts::Quickstart& quickstart);
void offerSkillInstall(const support::Context& ctx, const std::string& outDir);
void printSampleSpecMessage(const std::string& path);

// Offers to run again over the sample document: (retried, error).
std::pair<bool, support::Error> retryWithSampleSpec(const support::Context& ctx, ::config::workflow::Workflow& workflow,
                                                    const std::string& targetName, const std::string& outDir,
                                                    bool skipCompile, const std::string& output);

// Tells about the operations a run left out of an invalid document and saves the workflow
// that records them.
void handleMVSChanges(const support::Context& ctx, const ::config::workflow::Workflow& workflow,
                      const std::string& outDir);

bool shouldLaunchStudio(const support::Context& ctx, run::Workflow& runner, const prompts::Quickstart* quickstart);

}  // namespace cli::cmd
