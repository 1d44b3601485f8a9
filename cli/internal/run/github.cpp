#include "cli/internal/run/github.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/interactivity/spinner.h"
#include "cli/internal/log/log.h"
#include "cli/internal/sdkgen/sdkgen.h"
#include "cli/internal/utils/workflow.h"
#include "core/auth/session.h"
#include "support/fs/fs.h"
#include "support/text/strings.h"

namespace cli::run {

namespace {

std::mutex settingsMu;
GitHubRunSettings& settingsStore() {
  static GitHubRunSettings s;
  return s;
}

bool Sleep(const GitHubRunSettings& s, const support::Context& ctx, std::chrono::nanoseconds d) {
  if (s.Sleep) return s.Sleep(ctx, d);
  return ctx.WaitFor(std::chrono::duration_cast<support::Context::Clock::duration>(d));
}

std::function<void()> Spinner(const GitHubRunSettings& s, std::string message) {
  return s.StartSpinner ? s.StartSpinner(std::move(message)) : interactivity::StartSpinner(std::move(message));
}

// Stops the spinner on every way out.
struct SpinnerGuard {
  std::function<void()> stop;
  void Stop() {
    if (stop) stop();
    stop = nullptr;
  }
  ~SpinnerGuard() { Stop(); }
};

struct RunTexts {
  std::string accessFailed, accessDenied, triggerFailed, waiting, neverStarted, pollFailed, success;
};

RunTexts TextsFor(const std::string& org, const std::string& repo, bool named, const std::string& installURL) {
  if (!named) {
    return {"failed to check access",
            "GitHub app access check failed. Is the Vantorel GitHub app installed in the repo? Install at: " + installURL,
            "failed to trigger GitHub action",
            "Waiting for GitHub Action to start...",
            "tried to trigger GitHub action but it never started running",
            "failed to get GitHub action(s)",
            "Successfully Kicked Off Generation Run"};
  }
  const std::string r = org + "/" + repo;
  return {"failed to check access to " + r,
          "GitHub app access check failed for " + r + ". Is the Vantorel GitHub app installed in the repo? Install at: " +
              installURL,
          "failed to trigger GitHub action for " + r,
          "Waiting for GitHub Action to start for " + r + "...",
          "tried to trigger GitHub action for " + r + " but it never started running",
          "failed to get GitHub action(s) for " + r,
          "Successfully Kicked Off Generation Run for " + r};
}

bool IsActive(const std::optional<std::string>& status) {
  if (!status) return false;
  return std::find(std::begin(activeRunStatuses), std::end(activeRunStatuses), *status) != std::end(activeRunStatuses);
}

// Access check, trigger and wait: the steps shared by one repository of a target and one
// named repository.
support::Error TriggerAndWait(const support::Context& ctx, const core::auth::SDKPtr& sdk, const std::string& org,
                              const std::string& repo, const std::string& genLockID, const std::string& target,
                              const std::string& version, bool force, bool named) {
  const log::Logger logger = log::From(ctx);
  const GitHubRunSettings settings = GetGitHubRunSettings();
  const RunTexts texts = TextsFor(org, repo, named, settings.AppInstallURL);

  auto access = sdk->Github->CheckAccess(ctx, {.Org = org, .Repo = repo});
  if (!access) return support::Errorf("%s: %w", texts.accessFailed, access.error());
  if (access->StatusCode != 200) return support::New(texts.accessDenied);

  std::optional<std::string> previousURL;
  platform_client::operations::GetGitHubActionRequest actionRequest{.Org = org, .Repo = repo, .TargetName = target};
  if (auto before = sdk->Github->GetAction(ctx, actionRequest); before && before->GithubGetActionResponse) {
    previousURL = before->GithubGetActionResponse->RunURL;
  }

  platform_client::shared::GithubTriggerActionRequest trigger;
  if (force) trigger.Force = true;
  trigger.GenLockID = genLockID;
  trigger.Org = org;
  trigger.RepoName = repo;
  if (!version.empty()) trigger.SetVersion = version;
  trigger.TargetName = target;
  if (auto triggered = sdk->Github->TriggerAction(ctx, trigger); !triggered) {
    return support::Errorf("%s: %w", texts.triggerFailed, triggered.error());
  }
  logger.Printf("Triggered GitHub action for repo:\n%s/%s/%s/actions \n", settings.WebURL, org, repo);

  SpinnerGuard spinner{Spinner(settings, texts.waiting)};
  std::chrono::nanoseconds waited{0};
  for (;;) {
    if (Sleep(settings, ctx, settings.PollInterval)) {
      spinner.Stop();
      return ctx.Err();
    }
    waited += settings.PollInterval;
    if (waited >= settings.Timeout) {
      spinner.Stop();
      return support::New(texts.neverStarted);
    }
    auto action = sdk->Github->GetAction(ctx, actionRequest);
    if (!action) {
      spinner.Stop();
      return support::Errorf("%s: %w", texts.pollFailed, action.error());
    }
    if (!action->GithubGetActionResponse) continue;
    const auto& reply = *action->GithubGetActionResponse;
    if (reply.RunURL && !reply.RunURL->empty() && IsActive(reply.RunStatus) && reply.RunURL != previousURL) {
      spinner.Stop();
      logger.Println(charm::styles::RenderSuccessMessage(texts.success, *reply.RunURL) + "\n");
      return {};
    }
  }
}

struct RepoResult {
  std::string repo;
  support::Error err;
};

support::Error Report(const support::Context& ctx, const std::vector<RepoResult>& results) {
  const log::Logger logger = log::From(ctx);
  std::size_t failed = 0;
  for (const auto& r : results) failed += r.err ? 1 : 0;
  logger.Printf("\n---------------------------------");
  logger.Printf("SDK Generation Summary: %d/%d repositories processed successfully\n", results.size() - failed,
                results.size());
  if (failed == 0) return {};
  logger.Printf("\nFailed repositories:");
  for (const auto& r : results) {
    if (r.err) logger.Printf("  - %s: %v\n", r.repo, r.err.Message());
  }
  return support::Errorf("%d/%d repositories failed", failed, results.size());
}

support::Result<std::vector<platform_client::shared::TargetSDK>> WorkspaceTargets(const support::Context& ctx,
                                                                                  const core::auth::SDKPtr& sdk) {
  auto res = sdk->Events->GetTargets(ctx, {});
  if (!res) return std::unexpected(support::Errorf("failed to query the Vantorel API for SDKs: %w", res.error()));
  return res->TargetSDKList.value_or(std::vector<platform_client::shared::TargetSDK>{});
}

}  // namespace

GitHubRunSettings GetGitHubRunSettings() {
  std::lock_guard lock(settingsMu);
  return settingsStore();
}

void SetGitHubRunSettings(GitHubRunSettings settings) {
  std::lock_guard lock(settingsMu);
  settingsStore() = std::move(settings);
}

support::Error RunGitHub(const support::Context& ctx, const std::string& target, const std::string& version, bool force) {
  auto sdk = core::auth::GetSDKFromContext(ctx);
  if (!sdk) return support::Errorf("failed to get sdk from context: %w", sdk.error());
  auto genLockID = getGenLockID(target);
  if (!genLockID) return support::Errorf("failed to get gen lock id: %w", genLockID.error());
  auto repo = getRepo(ctx, *genLockID);
  if (!repo) return repo.error();
  return TriggerAndWait(ctx, *sdk, repo->first, repo->second, *genLockID, target, version, force, false);
}

support::Error runGitHubRepoWithOrgAndRepo(const support::Context& ctx, const std::string& org, const std::string& repo,
                                           const std::string& target, bool force, const std::string& version) {
  auto sdk = core::auth::GetSDKFromContext(ctx);
  if (!sdk) return support::Errorf("failed to get sdk from context: %w", sdk.error());
  return TriggerAndWait(ctx, *sdk, org, repo, "", target, version, force, true);
}

support::Error RunGitHubRepos(const support::Context& ctx, const std::string& target, const std::string& version,
                              bool force, const std::string& repos) {
  if (repos == "all") return runGitHubReposAll(ctx, target, version, force);
  const log::Logger logger = log::From(ctx);
  std::vector<RepoResult> results;
  for (const std::string& raw : support::text::Split(repos, ",")) {
    const std::string entry(support::text::TrimSpace(raw));
    if (entry.empty()) continue;
    auto parsed = parseGitHubRepoURL(entry);
    if (!parsed) {
      logger.Errorf("Invalid repository URL '%s': %v", entry, parsed.error().Message());
      results.push_back({entry, parsed.error()});
      continue;
    }
    const std::string name = parsed->first + "/" + parsed->second;
    logger.Printf("Running SDK generation for GitHub repository: %s\n", name);
    support::Error err = runGitHubRepoWithOrgAndRepo(ctx, parsed->first, parsed->second, target, force, version);
    if (err) logger.Errorf("Failed to run SDK generation for %s: %v", name, err.Message());
    results.push_back({name, err});
  }
  return Report(ctx, results);
}

support::Error runGitHubReposAll(const support::Context& ctx, const std::string& target, const std::string& version,
                                 bool force) {
  const log::Logger logger = log::From(ctx);
  auto sdk = core::auth::GetSDKFromContext(ctx);
  if (!sdk) return support::Errorf("failed to get sdk from context: %w", sdk.error());
  auto targets = WorkspaceTargets(ctx, *sdk);
  if (!targets) return targets.error();
  std::set<std::pair<std::string, std::string>> pairs;  // sorted ascending in byte order
  for (const auto& t : *targets) {
    if (t.GhActionOrganization && !t.GhActionOrganization->empty() && t.GhActionRepository &&
        !t.GhActionRepository->empty()) {
      pairs.emplace(*t.GhActionOrganization, *t.GhActionRepository);
    }
  }
  if (pairs.empty()) {
    return support::New(
        "no GitHub repositories found for this workspace you must install the Vantorel GitHub app to use this feature");
  }
  logger.Printf("Found %d GitHub repositories connected to this workspace:\n", pairs.size());
  for (const auto& [org, repo] : pairs) logger.Printf("  - %s\n", org + "/" + repo);

  if (pairs.size() > 5) {
    const GitHubRunSettings settings = GetGitHubRunSettings();
    logger.Printf("\nYou are about to trigger SDK generation for ALL repositories above.");
    logger.Printf("This operation might take a while and consume CI/CD minutes.");
    SpinnerGuard spinner{Spinner(settings, "Press Ctrl+C to cancel or wait 5 seconds to continue...")};
    if (Sleep(settings, ctx, settings.AllPause)) {
      spinner.Stop();
      return support::New("operation cancelled");
    }
    spinner.Stop();
    logger.Printf("Continuing with all repositories...");
  }

  std::vector<RepoResult> results;
  for (const auto& [org, repo] : pairs) {
    logger.Printf("\n\nRunning SDK generation for GitHub repository: %s/%s\n", org, repo);
    support::Error err = runGitHubRepoWithOrgAndRepo(ctx, org, repo, target, force, version);
    if (err) logger.Errorf("Failed to run SDK generation for %s: %v", org + "/" + repo, err.Message());
    results.push_back({org + "/" + repo, err});
  }
  return Report(ctx, results);
}

support::Result<std::pair<std::string, std::string>> parseGitHubRepoURL(std::string_view text) {
  const GitHubRunSettings settings = GetGitHubRunSettings();
  std::string s(text);
  while (s.ends_with("/")) s.pop_back();
  const std::string web = settings.WebURL + "/";
  const std::string ssh = "git@" + settings.SSHHost + ":";
  std::string rest;
  if (s.starts_with(web)) {
    rest = s.substr(web.size());
  } else if (s.starts_with(ssh)) {
    rest = s.substr(ssh.size());
    if (rest.ends_with(".git")) rest.resize(rest.size() - 4);
  } else {
    if (std::count(s.begin(), s.end(), '/') != 1) {
      return std::unexpected(support::Errorf("invalid GitHub repository URL format: %s", s));
    }
    rest = s;
  }
  std::vector<std::string> parts = support::text::Split(rest, "/");
  if (parts.size() != 2) return std::unexpected(support::Errorf("invalid GitHub repository format: %s", rest));
  return std::make_pair(parts[0], parts[1]);
}

support::Result<std::string> getGenLockID(const std::string& target) {
  auto project = utils::GetWorkflowAndDir();
  if (!project) return std::unexpected(support::Errorf("failed to get workflow file: %w", project.error()));
  std::string dir = project->ProjectDir;
  if (auto it = project->Workflow.Targets.find(target); it != project->Workflow.Targets.end() && it->second.Output) {
    const std::string& out = *it->second.Output;
    dir = out.starts_with("/") ? out : support::fs::Join(project->ProjectDir, out);
  }
  std::optional<std::string> id = sdkgen::GetGenLockID(dir);
  if (!id) return std::unexpected(support::New("failed to get genLock ID for target"));
  return *id;
}

support::Result<std::pair<std::string, std::string>> getRepo(const support::Context& ctx, const std::string& genLockID) {
  auto sdk = core::auth::GetSDKFromContext(ctx);
  if (!sdk) return std::unexpected(support::Errorf("failed to get sdk from context: %w", sdk.error()));
  auto targets = WorkspaceTargets(ctx, *sdk);
  if (!targets) return std::unexpected(targets.error());
  for (const auto& t : *targets) {
    if (t.GenerateGenLockID != genLockID) continue;
    if (!t.GhActionOrganization || !t.GhActionRepository) {
      return std::unexpected(support::New("no GitHub repo found for target (has it been run in GitHub yet?)"));
    }
    if (t.GhActionRepository->empty()) break;
    return std::make_pair(*t.GhActionOrganization, *t.GhActionRepository);
  }
  return std::unexpected(support::New("no events found for target"));
}

}  // namespace cli::run
