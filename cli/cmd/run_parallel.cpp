#include "cli/cmd/run_parallel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "cli/internal/log/log.h"
#include "cli/internal/run/parallel.h"
#include "cli/internal/run/source.h"
#include "cli/internal/utils/workflow.h"
#include "support/cli/flag.h"
#include "support/format.h"
#include "support/fs/fs.h"
#include "support/text/duration.h"
#include "support/text/strings.h"

namespace cli::cmd {

namespace {

using Flags = model::commands::RunFlags;

std::string Joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const std::string& i : items) {
    if (!out.empty()) out += sep;
    out += i;
  }
  return out;
}

}  // namespace

namespace {

// Calls `visit` with the key of every field of the record, in declaration order, and its value.
template <typename Visit>
void VisitFlags(const Flags& f, Visit&& visit) {
  visit("target", f.Target);
  visit("source", f.Source);
  visit("installationURL", f.InstallationURL);
  visit("installationURLs", f.InstallationURLs);
  visit("debug", f.Debug);
  visit("repo", f.Repo);
  visit("repo-subdir", f.RepoSubdir);
  visit("repo-subdirs", f.RepoSubdirs);
  visit("skip-compile", f.SkipCompile);
  visit("skip-testing", f.SkipTesting);
  visit("skip-versioning", f.SkipVersioning);
  visit("skip-upload-spec", f.SkipUploadSpec);
  visit("frozen-workflow-lockfile", f.FrozenWorkflowLock);
  visit("force", f.Force);
  visit("output", f.Output);
  visit("pinned", f.Pinned);
  visit("verbose", f.Verbose);
  visit("registry-tags", f.RegistryTags);
  visit("set-version", f.SetVersion);
  visit("watch", f.Watch);
  visit("github", f.GitHub);
  visit("github-repos", f.GitHubRepos);
  visit("minimal", f.Minimal);
  visit("dependent", f.Dependent);
  visit("source-location", f.SourceLocation);
  visit("auto-yes", f.AutoYes);
  visit("parallel", f.Parallel);
}

bool IsZero(bool v) { return !v; }
bool IsZero(const std::string& v) { return v.empty(); }
bool IsZero(const std::vector<std::string>& v) { return v.empty(); }
bool IsZero(const std::map<std::string, std::string>& v) { return v.empty(); }

// A value as one argument's text, in the form the flag parser reads back.
std::string ArgumentValue(const std::string& v) { return v; }
std::string ArgumentValue(const std::vector<std::string>& v) { return support::cli::WriteCSVRecord(v); }
std::string ArgumentValue(const std::map<std::string, std::string>& v) {
  return nlohmann::json(v).dump();  // std::map: keys in ascending byte order
}

// A value as the display text shows it, each URL in it with its user information and query
// values masked (installation, repository and source locations can carry tokens).
std::string DisplayValue(const std::string& v) { return run::maskURLSecrets(v); }
std::string DisplayValue(const std::vector<std::string>& v) {
  std::vector<std::string> items;
  for (const std::string& i : v) items.push_back(run::maskURLSecrets(i));
  return Joined(items, ",");
}
std::string DisplayValue(const std::map<std::string, std::string>& v) {
  std::vector<std::string> entries;
  for (const auto& [k, value] : v) entries.push_back(k + ":" + run::maskURLSecrets(value));
  return Joined(entries, ",");
}

template <bool Display>
std::vector<std::string> RenderFlags(const std::vector<std::string>& excluded, const Flags& f) {
  std::vector<std::string> out;
  VisitFlags(f, [&](std::string_view key, const auto& value) {
    if (IsZero(value) || std::find(excluded.begin(), excluded.end(), key) != excluded.end()) return;
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>) {
      out.push_back(support::Sprintf("--%s", key));
    } else if constexpr (Display) {
      out.push_back(support::Sprintf("--%s=%s", key, DisplayValue(value)));
    } else {
      out.push_back(support::Sprintf("--%s=%s", key, ArgumentValue(value)));
    }
  });
  return out;
}

}  // namespace

std::vector<std::string> stringifyFlags(const std::vector<std::string>& excluded, const Flags& f) {
  return RenderFlags<false>(excluded, f);
}

support::Result<std::vector<std::string>> resolveParallelTargets(const std::string& targetFlag,
                                                                 const std::vector<std::string>& workflowTargets) {
  if (targetFlag.empty() || targetFlag == "all") return workflowTargets;
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= targetFlag.size()) {
    std::size_t comma = targetFlag.find(',', start);
    if (comma == std::string::npos) comma = targetFlag.size();
    const std::string piece(support::text::TrimSpace(std::string_view(targetFlag).substr(start, comma - start)));
    start = comma + 1;
    if (piece.empty() || std::find(out.begin(), out.end(), piece) != out.end()) continue;
    if (std::find(workflowTargets.begin(), workflowTargets.end(), piece) == workflowTargets.end()) {
      return std::unexpected(support::Errorf("target %q is not defined in the workflow", piece));
    }
    out.push_back(piece);
  }
  return out;
}

ParallelOutcome runParallel(const support::Context& ctx, const Flags& flags) {
  const log::Logger logger = log::From(ctx);
  auto names = run::ParseSourcesAndTargets();
  if (!names) return {false, names.error()};
  auto selected = resolveParallelTargets(flags.Target, names->Targets);
  if (!selected) return {false, selected.error()};
  if (selected->size() < 2) {
    logger.Info("Only one target to run, falling back to serial execution");
    return {false, {}};
  }
  // Two children writing into one folder would overwrite each other's files.
  auto project = utils::GetWorkflowAndDir();
  if (!project) return {false, project.error()};
  std::map<std::string, std::string> byOutput;
  for (const std::string& name : *selected) {
    const auto& t = project->Workflow.Targets.at(name);
    std::string out = project->ProjectDir;
    if (t.Output && !t.Output->empty()) {
      out = t.Output->starts_with("/") ? *t.Output : support::fs::Join(project->ProjectDir, *t.Output);
    }
    out = support::fs::Clean(out);
    if (auto [it, inserted] = byOutput.emplace(out, name); !inserted) {
      return {false, support::Errorf("targets %s and %s write to the same output directory %s and cannot run in parallel",
                                     it->second, name, out)};
    }
  }

  logger.Infof("Running %d targets in parallel...\n", selected->size());
  const std::vector<std::string> forwarded = stringifyFlags({"target", "parallel", "output"}, flags);

  std::mutex mu;
  std::set<std::string> running(selected->begin(), selected->end());
  const auto started = std::chrono::steady_clock::now();
  auto progress = [&](const std::string& target, run::TargetEvent event) {
    std::lock_guard lock(mu);
    switch (event) {
      case run::TargetEvent::TargetStarted: logger.Infof("  [%s] started", target); break;
      case run::TargetEvent::TargetSucceeded:
        running.erase(target);
        logger.Infof("  [%s] completed (success)", target);
        break;
      case run::TargetEvent::TargetFailed:
        running.erase(target);
        logger.Errorf("  [%s] completed (failed)", target);
        break;
    }
  };
  std::condition_variable stopCv;
  bool stop = false;
  const auto interval = run::ParallelHeartbeatInterval();
  std::thread heartbeat([&] {
    std::unique_lock lock(mu);
    while (!stopCv.wait_for(lock, interval, [&] { return stop; })) {
      if (running.empty()) continue;
      const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
      std::vector<std::string> names(running.begin(), running.end());
      logger.Infof("  ... %s elapsed, still running: %s", support::text::FormatDuration(elapsed), Joined(names, ", "));
    }
  });
  std::vector<run::TargetSubprocessResult> results = run::RunTargetsParallel(ctx, *selected, forwarded, progress);
  {
    std::lock_guard lock(mu);
    stop = true;
  }
  stopCv.notify_all();
  heartbeat.join();

  // The children shared the temporary directory; it goes once all of them have ended.
  const char* gha = std::getenv("GITHUB_ACTIONS");
  std::vector<support::Error> failures;
  for (const run::TargetSubprocessResult& r : results) {
    logger.Print(support::Sprintf("\n=== Target: %s (%.1fs) ===\n", r.TargetID,
                                  std::chrono::duration<double>(r.Duration).count()));
    if (!r.Output.empty()) logger.PrintlnUnstyled(r.Output);
    if (r.Err) {
      logger.Errorf("Target %s failed: %s", r.TargetID, r.Err.Message());
      failures.push_back(support::Errorf("target %s: %w", r.TargetID, r.Err));
    } else {
      logger.Infof("Target %s succeeded", r.TargetID);
    }
  }
  if (failures.empty() || (gha && std::string_view(gha) == "true")) {
    (void)support::fs::OS().RemoveAll(support::fs::Join(support::fs::Join(project->ProjectDir, ".vantorel"), "temp"));
  }
  if (failures.empty()) return {true, {}};
  return {true, support::Errorf("%d of %d targets failed: %w", failures.size(), results.size(), support::Join(failures))};
}

}  // namespace cli::cmd

namespace cli::model::commands {

// The flags as one line for people to read: the display forms joined by blanks, with the user
// information and query values of URLs masked.
std::string RunFlags::String() const { return cmd::Joined(cmd::RenderFlags<true>({}, *this), " "); }

}  // namespace cli::model::commands
