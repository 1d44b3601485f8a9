// `diff from-pr <url>`: the SDK changes of a pull request that the CI generation opened.
//
// From the pull request's text (read with the GitHub command-line tool "gh", under the user's
// own login of that tool) the command takes the digest of the lint report the generation
// uploaded, finds the generation event with that digest on the platform service, completes it
// from the other events of the same execution (three searches at once), and takes what is
// still missing from the pull request's change of `.vantorel/workflow.lock`. With the
// namespace, the two revision digests, the target and the generation configurations it then
// runs the registry comparison of the `diff` group (`executeDiff`, diff.h).
//
// Safety. The address is checked before anything runs: it must be
// https://github.com/<owner>/<repo>/pull/<number> (optionally "www.", further segments, a
// query or a fragment) with plain owner and repository names and a positive number, since
// they reach "gh" as arguments and an API path. "gh" runs with an argument vector, never
// through a shell, with no input (it cannot wait for an answer) and stops with the command's
// context; what it prints is read up to a bound per call (`kMaxPRBodyBytes`, `kMaxPRDiffBytes`,
// `kMaxPatchBytes`). The searches run as tasks of the command's context and end with it.
//
// The comparison is handed in (`FromPRComparison`), so the `diff` group builds the command
// with its own operations:
//
//   model::Command fromPR = diffFromPRCommand(rc.Declarations, {executeDiff, truncateDigest});
//
// Thread-safety: the handler runs on the command's thread; only the searches run beside it,
// and only the handler's thread changes the event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/model/command.h"
#include "cli/internal/model/commands/records.h"
#include "platform-client/pkg/models/shared/cli_event.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}
namespace cli::log {
class Logger;
}
namespace cli::model::commands {
struct Declarations;
}
namespace platform_client {
class Vantorel;
}

namespace cli::cmd {

inline constexpr std::string_view kGitHubHost = "github.com";
inline constexpr std::string_view kGitHubCLIHomePage = "https://cli.github.com";
inline constexpr std::size_t kMaxPRBodyBytes = 1 << 20;
inline constexpr std::size_t kMaxPRDiffBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxPatchBytes = 4 << 20;

// The registry comparison and digest display of the `diff` group.
struct FromPRComparison {
  std::function<support::Error(const support::Context& ctx, const std::string& org, const std::string& workspace,
                               const std::string& namespaceName, const std::string& oldDigest,
                               const std::string& newDigest, const std::string& outputDir, const std::string& lang,
                               bool formatToYAML, const std::optional<std::string>& oldGenConfig,
                               const std::optional<std::string>& newGenConfig)>
      ExecuteDiff;
  std::function<std::string(std::string_view digest)> TruncateDigest;
};

// The `from-pr` declaration with its pre-run hook and handler set.
model::ExecutableCommand<model::commands::FromPRFlags> diffFromPRCommand(const model::commands::Declarations& d,
                                                                         FromPRComparison comparison);

struct parsedPRUrl {
  std::string ghOrg;
  std::string ghRepo;
  std::int64_t prNumber = 0;
  std::string fullUrl;
};

struct prIdentifiers {
  std::string lintReportDigest;
  std::string changesReportDigest;
  std::string previousSourceDigest;
  std::string newSourceDigest;
  std::string sourceNamespace;
};

struct matchingEventInfo {
  platform_client::shared::CliEvent event;
  std::string targetName;
  std::string targetLang;
  std::string previousSourceDigest;
  std::string newSourceDigest;
  std::string sourceNamespace;
};

struct connectedEventsResult {
  platform_client::shared::InteractionType interactionType;
  std::vector<platform_client::shared::CliEvent> events;
};

support::Error fromPRPreRun(support::cli::Command& cmd, model::commands::FromPRFlags& flags);
support::Error runDiffFromPR(const support::Context& ctx, const model::commands::FromPRFlags& flags,
                             const FromPRComparison& comparison);

support::Error checkGHCLIAvailable();
support::Result<parsedPRUrl> parsePRUrl(std::string_view text);
support::Result<prIdentifiers> extractIdentifiersFromPR(const support::Context& ctx, const parsedPRUrl& pr);
// (previous digest, new digest, namespace); empty texts for what the diff does not show.
std::tuple<std::string, std::string, std::string> extractDigestsFromPRDiff(const support::Context& ctx,
                                                                          const parsedPRUrl& pr);
// The patch of `.vantorel/workflow.lock` in the pull request, empty on any failure.
std::string getWorkflowLockPatchFromAPI(const support::Context& ctx, const parsedPRUrl& pr);
support::Result<matchingEventInfo> findGenerationEventByPR(const support::Context& ctx, const parsedPRUrl& pr, bool verbose);
// The event completed from the other events of its execution; nothing when it has no
// execution id. Fails only when the context ends during the searches.
support::Result<std::optional<platform_client::shared::CliEvent>> findAndEnrichFromConnectedEvents(
    const support::Context& ctx, const platform_client::Vantorel& client, platform_client::shared::CliEvent event,
    bool verbose, const log::Logger& logger);
void printEventDetails(const platform_client::shared::CliEvent& event, const log::Logger& logger);

}  // namespace cli::cmd
