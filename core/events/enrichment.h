// Filling a new CLI event with what can be learnt about where its action runs: values
// inherited from the enclosing event, the CI vendor and GitHub Actions details, the host name,
// the command line with secrets masked, and the git repository around the target folder.
//
// None of these fails: whatever cannot be found leaves its fields absent. The lifecycle runs
// them in the order declared here.
//
//   core::events::EnrichEventWithGitMetadata(ctx, event);   // needs "vantorel.target_folder"
//
// Thread-safety: they read the environment, the file system and the context's current event,
// and write only the given event.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform-client/pkg/models/shared/cli_event.h"
#include "support/context.h"
#include "support/errors.h"

namespace core::events {

using CliEvent = platform_client::shared::CliEvent;

// Copy the source, lint and comparison fields, absent ones included, from the context's
// current event (the enclosing action's); without one nothing changes.
void EnrichEventWithInheritedSourceInfo(const support::Context& ctx, CliEvent& event);
void EnrichEventWithInheritedLintInfo(const support::Context& ctx, CliEvent& event);
void EnrichEventWithInheritedOpenAPIDiffInfo(const support::Context& ctx, CliEvent& event);

// The CI vendor, and in GitHub Actions ("GITHUB_ACTIONS" exactly "true") the organisation,
// repository, run link, action version and ref.
void EnrichEventWithEnvironmentVariables(CliEvent& event);

// The host name and the command line (without the program), masked and shell-quoted.
void EnrichEventWithProcessData(const support::Context& ctx, CliEvent& event);

// Relative folder, GitHub owner and name of the default remote, user name and e-mail, and the
// HEAD commit of the repository holding the context's target folder.
void EnrichEventWithGitMetadata(const support::Context& ctx, CliEvent& event);

// Masks the value of every argument whose name holds "token", "secret", "key" or "password"
// (in any case): "name=value" masks the value, a bare name masks the argument after it. A
// masked text keeps its first 5 bytes and turns every further byte into "*"; a text of 5 bytes
// or fewer turns into "*" entirely. Lengths never change.
std::vector<std::string> ObscureSecrets(const std::vector<std::string>& args);

// The arguments joined by single spaces, each quoted so that a POSIX shell reads it back.
std::string ShellJoin(const std::vector<std::string>& args);

struct RepoInfo {
  std::string Owner;
  std::string Name;
};
// The owner and name of a GitHub web or SSH address; "invalid GitHub URL" otherwise.
support::Result<RepoInfo> parseGitHubURL(std::string_view url);

// The command line recorded in events; `main` sets it, otherwise the process's own is read.
void SetProcessArguments(std::vector<std::string> argsWithoutProgram);
std::vector<std::string> ProcessArguments();

// Where the git library looks for the user's and the system's configuration (tests).
void SetGitConfigSearchPathsForTest(const std::string& global, const std::string& system);

}  // namespace core::events
