#include "cli/cmd/run_parallel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "cli/internal/log/log.h"
#include "cli/internal/run/parallel.h"
#include "cli/internal/utils/workflow.h"
#include "support/format.h"
#include "support/fs/fs.h"
#include "support/text/duration.h"

namespace cli::cmd {

namespace {

using Flags = model::commands::RunFlags;

std::string Trim(std::string_view s) {
  const std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::string Joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const std::string& i : items) {
    if (!out.empty()) out += sep;
    out += i;
  }
  return out;
}

}  // namespace

std::string stringifyFlags(const std::vector<std::string>& excluded, const Flags& f) {
  std::vector<std::string> parts;
  auto skip = [&](std::string_view key) { return std::find(excluded.begin(), excluded.end(), key) != excluded.end(); };
  auto text = [&](std::string_view key, const std::string& v) {
    if (!skip(key) && !v.empty()) parts.push_back(support::Sprintf("--%s=%s", key, v));
  };
  auto flag = [&](std::string_view key, bool v) {
    if (!skip(key) && v) parts.push_back(support::Sprintf("--%s", key));
  };
  auto list = [&](std::string_view key, const std::vector<std::string>& v) {
    if (!skip(key) && !v.empty()) parts.push_back(support::Sprintf("--%s=%s", key, Joined(v, ",")));
  };
  auto map = [&](std::string_view key, const std::map<std::string, std::string>& v) {
    if (skip(key) || v.empty()) return;
    std::vector<std::string> entries;
    for (const auto& [k, value] : v) entries.push_back(k + ":" + value);
    parts.push_back(support::Sprintf("--%s=%s", key, Joined(entries, ",")));
  };
  text("target", f.Target);
  text("source", f.Source);
  text("installationURL", f.InstallationURL);
  map("installationURLs", f.InstallationURLs);
  flag("debug", f.Debug);
  text("repo", f.Repo);
  text("repo-subdir", f.RepoSubdir);
  map("repo-subdirs", f.RepoSubdirs);
  flag("skip-compile", f.SkipCompile);
  flag("skip-testing", f.SkipTesting);
  flag("skip-versioning", f.SkipVersioning);
  flag("skip-upload-spec", f.SkipUploadSpec);
  flag("frozen-workflow-lockfile", f.FrozenWorkflowLock);
  flag("force", f.Force);
  text("output", f.Output);
  flag("pinned", f.Pinned);
  flag("verbose", f.Verbose);
  list("registry-tags", f.RegistryTags);
  text("set-version", f.SetVersion);
  flag("watch", f.Watch);
  flag("github", f.GitHub);
  text("github-repos", f.GitHubRepos);
  flag("minimal", f.Minimal);
  text("dependent", f.Dependent);
  text("source-location", f.SourceLocation);
  flag("auto-yes", f.AutoYes);
  flag("parallel", f.Parallel);
  return Joined(parts, " ");
}

support::Result<std::vector<std::string>> resolveParallelTargets(const std::string& targetFlag,
                                                                 const std::vector<std::string>& workflowTargets) {
  if (targetFlag.empty() || targetFlag == "all") return workflowTargets;
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= targetFlag.size()) {
    std::size_t comma = targetFlag.find(',', start);
    if (comma == std::string::npos) comma = targetFlag.size();
    const std::string piece = Trim(std::string_view(targetFlag).substr(start, comma - start));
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
  const std::string forwarded = stringifyFlags({"target", "parallel", "output"}, flags);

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
  std::thread heartbeat([&] {
    std::unique_lock lock(mu);
    while (!stopCv.wait_for(lock, std::chrono::seconds(15), [&] { return stop; })) {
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
