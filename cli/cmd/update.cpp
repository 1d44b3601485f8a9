/*
 * Puts the `update` command on the root and decides, before another command runs, whether to print
 * a notice about a newer release. The check passes through local conditions first and asks for
 * releases only when none of them stops it, so a silenced run costs no lookup. The workflow
 * condition reads through one replaceable function shared by the whole process. The check drops
 * lookup failures, while the command returns them as its error.
 */
#include "cli/cmd/update.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli/internal/log/log.h"
#include "cli/internal/updates/updates.h"
#include "cli/internal/utils/utils.h"
#include "cli/internal/utils/workflow.h"
#include "support/cli/command.h"
#include "support/term/term.h"

namespace cli::cmd {
namespace {

namespace scli = support::cli;
namespace term = support::term;

// The two colours mirror each other, so foreground and background trade places between light and
// dark terminals and the contrast stays.
const term::AdaptiveColor kYellow{.Light = "#FBE331", .Dark = "#212015"};
const term::AdaptiveColor kDark{.Light = "#212015", .Dark = "#FBE331"};

term::Style BlockColours() { return term::Style().Bold().Foreground(kYellow).Background(kDark); }
term::Style BlockStyle() { return BlockColours().Padding(1, 2); }
term::Style CommandStyle() { return term::Style().Bold().Foreground(kDark).Background(kYellow); }

// The workflow found from the working directory; none when it cannot be loaded.
std::optional<WorkflowPin> FromWorkflowFile() {
  auto loaded = utils::GetWorkflow();
  // No workflow is not the same as an empty pin: `nullopt` lets the check go on, an empty version
  // ends it.
  if (!loaded) return std::nullopt;
  return WorkflowPin{.VantorelVersion = loaded->Workflow.VantorelVersion.str()};
}

// Returned by reference so that the setter can assign to the one static instance.
WorkflowLookup& Lookup() {
  static WorkflowLookup lookup = FromWorkflowFile;
  return lookup;
}

void WriteStdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

// An empty function restores the file lookup, so `Lookup()` can be called without testing it
// first.
void SetWorkflowLookup(WorkflowLookup lookup) {
  Lookup() = lookup ? std::move(lookup) : WorkflowLookup(FromWorkflowFile);
}

// Takes the version without its "v", which the format adds: "1.5.0" is shown as "v1.5.0".
std::string UpdateNotice(std::string_view newerVersion) {
  const std::string first =
      support::Sprintf("A new version of the Vantorel CLI is available: v%s", std::string(newerVersion));
  // The tail takes the block's colours only: its padding belongs to the whole block.
  const std::string second = support::Sprintf("Run %s%s", CommandStyle().Render("vantorel update"),
                                               BlockColours().Render(" to update to the latest version"));
  return BlockStyle().Render(support::Sprintf("%s\n%s", first, second));
}

void checkForUpdateWith(const support::Context& ctx, std::string_view version, std::string_view artifactArch,
                        scli::Command& cmd, bool interactive) {
  if (!interactive) return;
  if (const char* env = std::getenv("VANTOREL_ENVIRONMENT"); env != nullptr && std::string_view(env) == "local") return;
  // A command that defines no `pinned` flag yields null here and goes on to the check.
  if (const scli::Flag* pinned = cmd.AllFlags().Lookup("pinned"); pinned != nullptr && pinned->Val &&
                                                                   pinned->Val->String() == "true") {
    return;
  }
  // For `run`, "" and "latest" stop here, while "1.2.3" or no workflow goes on.
  if (cmd.Name() == "run") {
    if (std::optional<WorkflowPin> wf = Lookup()(); wf) {
      if (wf->VantorelVersion.empty() || wf->VantorelVersion == "latest") return;
    }
  }
  auto newer = updates::GetNewerVersion(ctx, artifactArch, version);
  // A failed lookup and a lookup that found nothing newer both end silently.
  if (!newer || !*newer) return;
  log::Logger logger = log::From(ctx);
  logger.Println(UpdateNotice((*newer)->String()));
  logger.Print("\n\n");
}

void checkForUpdate(const support::Context& ctx, std::string_view version, std::string_view artifactArch,
                    scli::Command& cmd) {
  checkForUpdateWith(ctx, version, artifactArch, cmd, utils::IsInteractive());
}

support::Error updateInit(scli::Command& root, std::string_view version, std::string_view artifactArch) {
  auto cmd = std::make_unique<scli::Command>("update");
  cmd->Short = "Update the Vantorel CLI to the latest version";
  cmd->Long =
      "Updates the Vantorel CLI in-place to the latest version available by downloading from Github and replacing "
      "the current binary";
  cmd->Flags().Int64("timeout", "t", 60, "timeout in seconds for the update to complete");
  cmd->Args = scli::NoArgs();
  // Version and architecture are copied into the closure, because it runs after the viewed
  // arguments may be gone.
  cmd->Run = [version = std::string(version), arch = std::string(artifactArch)](
                 scli::Command& self, std::span<const std::string>) -> support::Error {
    support::Result<std::int64_t> timeout = self.Flags().GetInt64("timeout");
    if (!timeout) return timeout.error();
    auto tag = updates::Update(self.Context(), version, arch, static_cast<int>(*timeout));
    if (!tag) return tag.error();
    // An empty tag is a success in which nothing was replaced.
    if (!tag->empty()) {
      WriteStdout("Updated to version " + *tag + "\n");
    } else {
      WriteStdout("Already up to date\n");
    }
    return support::Error();
  };
  // Checked before the command is handed to the root, so a bad flag definition adds nothing.
  if (support::Error err = cmd->Flags().DefinitionError()) return err;
  root.AddCommand(std::move(cmd));
  return support::Error();
}

}  // namespace cli::cmd
