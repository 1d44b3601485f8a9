// Generation started remotely in the GitHub repositories that hold SDKs: the platform's GitHub
// integration checks its app's access, triggers the repository's generation action, and the
// run is awaited until a new run of it appears in an active status.
//
//   if (auto err = run::RunGitHub(ctx, "typescript", "", false)) return err;
//   if (auto err = run::RunGitHubRepos(ctx, "", "", false, "acme/sdk-ts, acme/sdk-py")) return err;
//
// Waiting polls every `PollInterval` until `Timeout` through the settings' `Sleep` (beside a
// spinner from `StartSpinner`), both of which tests replace so that no test waits; before "all" with more than five repositories the pause of
// `AllPause` can be cancelled through the context.
//
// Thread-safety: `SetGitHubRunSettings` is for start-up and tests; runs read a copy.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "support/context.h"
#include "support/errors.h"

namespace cli::run {

struct GitHubRunSettings {
  std::string WebURL = "https://github.com";  // GitHub's web site, without a trailing "/"
  std::string SSHHost = "github.com";          // the host of "git@<host>:" addresses
  std::string AppInstallURL = "https://github.com/apps/vantorel-github-app/installations/new";
  std::chrono::nanoseconds PollInterval = std::chrono::seconds(5);
  std::chrono::nanoseconds Timeout = std::chrono::seconds(300);
  std::chrono::nanoseconds AllPause = std::chrono::seconds(5);
  // Waits `d` or until the context is done; true when the context is done. Empty: real time.
  std::function<bool(const support::Context& ctx, std::chrono::nanoseconds d)> Sleep{};
  // Shows a spinner with the message and answers its stop function. Empty: the terminal's.
  std::function<std::function<void()>(std::string message)> StartSpinner{};
};
GitHubRunSettings GetGitHubRunSettings();
void SetGitHubRunSettings(GitHubRunSettings settings);

// The run statuses that count as started, in order.
inline constexpr std::string_view activeRunStatuses[] = {"queued", "in_progress", "requested", "waiting", "pending"};

support::Error RunGitHub(const support::Context& ctx, const std::string& target, const std::string& version, bool force);
support::Error RunGitHubRepos(const support::Context& ctx, const std::string& target, const std::string& version,
                              bool force, const std::string& repos);
support::Error runGitHubReposAll(const support::Context& ctx, const std::string& target, const std::string& version,
                                 bool force);
support::Error runGitHubRepoWithOrgAndRepo(const support::Context& ctx, const std::string& org, const std::string& repo,
                                           const std::string& target, bool force, const std::string& version);
// (organisation, repository) of "org/repo", of GitHub's web URL or of its SSH address.
support::Result<std::pair<std::string, std::string>> parseGitHubRepoURL(std::string_view text);
support::Result<std::string> getGenLockID(const std::string& target);
support::Result<std::pair<std::string, std::string>> getRepo(const support::Context& ctx, const std::string& genLockID);

}  // namespace cli::run
