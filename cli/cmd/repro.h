// `vantorel repro {org-slug}_{workspace-slug}_{execution-id}`: rebuilds a failed generation's
// inputs on this machine and runs it again.
//
// The command makes sure the login may read the workspace's CLI events (`ensureCorrectWorkspace`:
// already there, an admin login that resolves the workspace by its slugs, a key saved for it,
// or a fresh login that must end in that workspace), fetches the events of the execution, picks
// the generation event, prints what it knows of the generation, and writes the reproduction
// directory: `.vantorel/logs/repro-cli-events.json`, the document the generation used
// (`.vantorel/snapshotted.openapi.yaml`, downloaded from the registry), `gen.yaml`,
// `workflow.original.yaml` and the `workflow.yaml` to run. It then shows the workflow and asks
// before running `vantorel run --output=console` there (`--yes` answers for the user; without a
// terminal and without `--yes` nothing runs).
//
// The directory is `--directory`, or `<temporary folder>/<org>.<workspace>` from the slugs of
// the events' workspace (those of the repro target when the platform names none or names ones
// that are no plain slugs). Slugs are checked before they reach a path or a registry reference:
// letters, digits, "-", "_" and ".", not starting with "." and never "..". Repro leaves a marker
// file in every directory it makes; it empties an existing directory only when that marker is
// there, uses an existing empty directory as it is, and refuses any other. Output paths of the
// recorded workflow must stay inside the reproduction directory.
//
// The admin login's workspace and the test workspace are build settings
// (VANTOREL_ADMIN_WORKSPACE_SLUG, VANTOREL_TEST_ORG_SLUG, VANTOREL_TEST_WORKSPACE_SLUG).
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cli/cmd/registration.h"
#include "platform-client/pkg/models/shared/cli_event.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::model::commands {
struct ReproFlags;
}

namespace cli::cmd {

support::Error reproInit(support::cli::Command& root, const RegistrationContext& rc);
support::Error runRepro(const support::Context& ctx, const model::commands::ReproFlags& flags);

struct ReproTarget {
  std::string OrgSlug;
  std::string WorkspaceSlug;
  std::string ExecutionID;
};
support::Result<ReproTarget> parseReproTarget(std::string_view target);

// A slug that may name a folder and a registry path element.
support::Error validateSlug(std::string_view what, std::string_view slug);

// The built-in workspaces (build settings).
std::string AdminWorkspaceSlug();
std::string TestOrgSlug();
std::string TestWorkspaceSlug();

// The context to use from here on (possibly of a new login) and the workspace ID resolved for
// an admin login (empty otherwise).
support::Result<std::pair<support::Context, std::string>> ensureCorrectWorkspace(const support::Context& ctx,
                                                                                 const std::string& orgSlug,
                                                                                 const std::string& workspaceSlug);
support::Result<std::string> resolveWorkspaceIDFromSlugs(const support::Context& ctx, const std::string& orgSlug,
                                                         const std::string& workspaceSlug);

using CliEvent = platform_client::shared::CliEvent;
support::Result<std::vector<CliEvent>> fetchCLIEvents(const support::Context& ctx, const std::string& executionID,
                                                      const std::string& workspaceID);
// Organisation and workspace slugs, either possibly empty; never fails.
std::pair<std::string, std::string> fetchWorkspaceInfo(const support::Context& ctx, const std::string& workspaceID);
void printGenerationDetails(const support::Context& ctx, const CliEvent& event, const std::string& orgSlug,
                            const std::string& workspaceSlug);
// The generation event: the first "TARGET_GENERATE" one, replaced by any later one that recorded
// a non-empty pre-run gen.yaml.
const CliEvent* chooseGenerationEvent(const std::vector<CliEvent>& events);

support::Error setupDirectoryStructure(const support::Context& ctx, const std::string& dir,
                                       const std::vector<CliEvent>& events, const std::string& reproID);
// The downloaded document's path and whether the recorded workflow is to be used unchanged.
support::Result<std::pair<std::string, bool>> downloadSpec(const support::Context& ctx, const CliEvent& event,
                                                           const std::string& orgSlug, const std::string& workspaceSlug,
                                                           const std::string& vantorelDir);
support::Error writeGenConfig(const CliEvent& event, const std::string& vantorelDir, const std::string& executionID);
support::Error writeWorkflowFiles(const support::Context& ctx, const std::string& workflowText,
                                  const std::string& vantorelDir, bool useRecorded, bool useRawWorkflow,
                                  const std::string& executionID);
support::Error finishAndRegenerate(const support::Context& ctx, const std::string& dir, bool yes);

// The name of the marker file repro leaves in the directories it makes.
inline constexpr const char* kReproMarker = ".vantorel-repro";

}  // namespace cli::cmd
