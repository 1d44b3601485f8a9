/*
 * Settles what a run command should work on, then runs it. `preRun` fills in a missing target,
 * source or dependent and folds the per-target flags into maps. It has to come first, because the
 * two run functions read only those maps and not the singular flags. Each run function hands over
 * to the remote or parallel modes where asked, otherwise builds a workflow from the flags, runs
 * it, offers the studio and lets a scope guard remove the temporary files. The studio launcher is
 * process-wide state behind a mutex.
 */
#include "cli/cmd/run.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "cli/cmd/pickers.h"
#include "cli/cmd/run_parallel.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/ci/github/summary.h"
#include "cli/internal/env/env.h"
#include "cli/internal/log/log.h"
#include "cli/internal/model/command.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/internal/run/dependents.h"
#include "cli/internal/run/github.h"
#include "cli/internal/run/parallel.h"
#include "cli/internal/run/source.h"
#include "cli/internal/run/workflow.h"
#include "cli/internal/utils/utils.h"
#include "cli/internal/utils/workflow.h"
#include "generator/pkg/templates/catalogue.h"
#include "support/cli/command.h"

namespace cli::cmd {

namespace {

using Flags = model::commands::RunFlags;

// Sorted names of a workflow's sources and targets, after the workflow's own checks against
// the target catalogue.
support::Error SourcesAndTargets(const ::config::workflow::Workflow& w, std::vector<std::string>& sources,
                                 std::vector<std::string>& targets) {
  // Validation comes first, so on an error both output lists are still untouched.
  if (support::Error err = w.Validate(generator::templates::AllSupportedTemplateNames())) return err;
  for (const auto& [name, s] : w.Sources) sources.push_back(name);
  for (const auto& [name, t] : w.Targets) targets.push_back(name);
  return {};
}

// The names of a comma-separated target list, trimmed, without empty pieces.
std::vector<std::string> TargetList(const std::string& target) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound is `<=` so that an empty last piece is still visited; `find` and `substr` accept a
  // start equal to the size. For "ts, go,," the pieces are "ts", " go", "" and "", which leaves
  // {"ts", "go"}. The last pass sets `start` to size + 1 and ends the loop.
  while (start <= target.size()) {
    std::size_t comma = target.find(',', start);
    if (comma == std::string::npos) comma = target.size();
    std::string piece = target.substr(start, comma - start);
    const std::size_t b = piece.find_first_not_of(" \t"), e = piece.find_last_not_of(" \t");
    // A blank piece has no first non-blank, so `b` is npos; calling `substr` with it would throw,
    // hence the separate empty case.
    piece = b == std::string::npos ? std::string() : piece.substr(b, e - b + 1);
    if (!piece.empty()) out.push_back(std::move(piece));
    start = comma + 1;
  }
  return out;
}

}  // namespace

// Yields no value when neither form of the flag was given, an error when the flags do not fit the
// target, and a map otherwise. If both forms are given, the map wins and the single value is
// ignored. `targetNames` is read only when the target is "all".
support::Result<std::optional<std::map<std::string, std::string>>> resolvePerTargetFlag(
    std::string_view name, const std::string& single, const std::map<std::string, std::string>& perTarget,
    const std::optional<std::vector<std::string>>& requiredFor, const std::string& target,
    const std::vector<std::string>& targetNames) {
  using Out = std::optional<std::map<std::string, std::string>>;
  // A comma-separated list (the parallel mode) is checked like "all", over the targets it names.
  const bool several = target.find(',') != std::string::npos;
  if (!single.empty() && perTarget.empty()) {
    if (target == "all") {
      return std::unexpected(support::Errorf(
          "cannot specify singular %s when running all targets. Please use the %ss flag instead", name, name));
    }
    if (several) {
      return std::unexpected(support::Errorf(
          "cannot specify singular %s when running several targets. Please use the %ss flag instead", name, name));
    }
    // One value and one target: target "ts" with the single value "sdk" gives {"ts": "sdk"}.
    return Out(std::map<std::string, std::string>{{target, single}});
  }
  if (perTarget.empty()) return Out();
  // No list at all means that every target needs an entry, whereas an empty list would mean that
  // none does.
  auto required = [&](const std::string& t) {
    return !requiredFor || std::find(requiredFor->begin(), requiredFor->end(), t) != requiredFor->end();
  };
  if (target == "all" || several) {
    // Sorting makes the reported name independent of the order typed: with "ts,go" and no entry
    // for either, the error names "go".
    std::vector<std::string> sorted = target == "all" ? targetNames : TargetList(target);
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& t : sorted) {
      if (required(t) && !perTarget.contains(t)) {
        return std::unexpected(support::Errorf("%ss flag must contain an entry for target %s", name, t));
      }
    }
    // The map goes back whole, including entries for targets that are not part of this run; only
    // missing entries are checked.
    return Out(perTarget);
  }
  if (!perTarget.contains(target) && required(target)) {
    return std::unexpected(support::Errorf("%ss flag must contain an entry for target %s", name, target));
  }
  return Out(perTarget);
}

// Works in a fixed order: choose the target, source or dependent, write the choice to the
// command's flag set, then check the per-target flags, which need the final target. Values are
// changed both in `flags` and in the flag set so that the two agree. The first error stops it,
// with earlier changes left in place.
support::Error preRun(support::cli::Command& command, Flags& flags) {
  auto project = utils::GetWorkflowAndDir();
  if (!project) return project.error();
  std::vector<std::string> sources, targets;
  if (support::Error err = SourcesAndTargets(project->Workflow, sources, targets)) return err;
  std::vector<std::string> dependents;
  // In CI the list stays empty, so the choice below never falls on a dependent there; a project
  // with one source and no targets then runs that source. A dependent named by flag is unaffected.
  if (!env::IsCI()) {
    for (const auto& [name, d] : project->Workflow.Dependents) dependents.push_back(name);
  }
  // Naming repositories implies the GitHub mode, so the user need not pass both flags.
  if (!flags.GitHubRepos.empty()) {
    flags.GitHub = true;
    if (support::Error err = command.Flags().Set("github", "true")) return err;
  }
  if (flags.Target.empty() && flags.Source.empty() && flags.Dependent.empty()) {
    // A lone target wins even when the workflow also has several sources or dependents; those are
    // considered only when there are no targets.
    if (targets.size() == 1) {
      flags.Target = targets[0];
    } else if (targets.empty() && dependents.empty() && sources.size() == 1) {
      flags.Source = sources[0];
    } else if (targets.empty() && dependents.empty() && sources.size() > 1) {
      auto chosen = askForSource(sources, true);
      if (!chosen) return chosen.error();
      flags.Source = *chosen;
    } else if (targets.empty() && dependents.size() == 1) {
      flags.Dependent = dependents[0];
    } else if (targets.empty() && dependents.size() > 1) {
      auto chosen = askForDependent(dependents);
      if (!chosen) return chosen.error();
      flags.Dependent = *chosen;
    } else {
      // Reached with two or more targets, or when the workflow has no targets, sources or
      // dependents at all.
      auto chosen = askForTarget("What target would you like to run?", "You may choose an individual target or 'all'.",
                                 "Let's choose a target to run the generation workflow.", targets, true);
      if (!chosen) return chosen.error();
      flags.Target = *chosen;
    }
  }
  // Replacing "all" by the only name lets `resolvePerTargetFlag` accept a singular flag, which it
  // refuses for "all".
  if (flags.Target == "all" && targets.size() == 1) flags.Target = targets[0];
  if (!flags.Dependent.empty()) {
    // A source given with the dependent is kept; otherwise the only one, or the user's pick.
    if (sources.size() == 1) {
      flags.Source = sources[0];
    } else if (flags.Source.empty()) {
      auto chosen = askForSource(sources, false);
      if (!chosen) return chosen.error();
      flags.Source = *chosen;
    }
    // This choice stands for no dependent. It is cleared only after the source has been settled,
    // since the block above depends on a non-empty dependent; the run then goes on with the source
    // alone.
    if (flags.Dependent == "rebuild-source-only") flags.Dependent.clear();
  }
  support::cli::FlagSet& set = command.Flags();
  if (!flags.Source.empty()) {
    if (support::Error err = set.Set("source", flags.Source)) return err;
  }
  if (support::Error err = set.Set("target", flags.Target)) return err;
  if (!flags.Dependent.empty()) {
    if (support::Error err = set.Set("dependent", flags.Dependent)) return err;
  }
  auto urls = resolvePerTargetFlag("installationURL", flags.InstallationURL, flags.InstallationURLs,
                                   std::vector<std::string>{"go", "typescript", "python", "php", "ruby"}, flags.Target,
                                   targets);
  if (!urls) return urls.error();
  // No value becomes an empty map, so the run functions can pass the field on without a check.
  flags.InstallationURLs = urls->value_or(std::map<std::string, std::string>{});
  // Without a required list, once any subdirectory is given by target, every target being run
  // needs one.
  auto dirs = resolvePerTargetFlag("repoSubdir", flags.RepoSubdir, flags.RepoSubdirs, std::nullopt, flags.Target, targets);
  if (!dirs) return dirs.error();
  flags.RepoSubdirs = dirs->value_or(std::map<std::string, std::string>{});
  return {};
}

namespace {

// Guards the launcher held by `studio()`. That function takes no lock itself, so its callers must
// hold this one while they use the reference.
std::mutex studioMu;
StudioLauncher& studio() {
  static StudioLauncher launcher;
  return launcher;
}

// Only the exact value "true" counts; an unset variable or "1" gives false.
bool InGitHubActions() {
  const char* gha = std::getenv("GITHUB_ACTIONS");
  return gha && std::string_view(gha) == "true";
}

// The GitHub modes: a remote run, nothing local.
support::Error RunGitHubMode(const support::Context& ctx, const Flags& flags) {
  if (!flags.GitHubRepos.empty()) {
    return run::RunGitHubRepos(ctx, flags.Target, flags.SetVersion, flags.Force, flags.GitHubRepos);
  }
  return run::RunGitHub(ctx, flags.Target, flags.SetVersion, flags.Force);
}

// Both run functions append these after the options taken from the flags. Testing and snapshot are
// then set twice in the list, so keep the minimal values last.
std::vector<run::Opt> MinimalRunOptions() {
  return {run::WithSkipChangeReport(true), run::WithSkipSnapshot(true), run::WithSkipTesting(true),
          run::WithSkipGenerateLintReport()};
}

// The runner keeps its temporary directory (`WithSkipCleanup`); it goes after a good run, and
// after a failed one only in GitHub Actions, so that a failure can be looked into locally. A
// parallel child shares the directory with its siblings: the parent removes it.
void CleanUp(const run::Workflow& w, const support::Error& runErr) {
  if (run::IsParallelChild()) return;
  if (!runErr || InGitHubActions()) w.Cleanup();
}

// Runs `CleanUp` on every way out of the enclosing function, early returns included. It holds
// references and reads the error only at destruction, so the workflow and the error must be
// declared before the guard and outlive it.
struct CleanUpOnExit {
  const run::Workflow& w;
  const support::Error& err;
  ~CleanUpOnExit() { CleanUp(w, err); }
};

}  // namespace

// Returns a copy, so the lock is released before the launcher is called; a studio that serves for
// a long time does not block `SetStudioLauncher`.
StudioLauncher GetStudioLauncher() {
  std::lock_guard lock(studioMu);
  return studio();
}

void SetStudioLauncher(StudioLauncher launcher) {
  std::lock_guard lock(studioMu);
  studio() = std::move(launcher);
}

// When the second value is true, the caller returns the studio's error in place of the run's. When
// it is false the first value is empty and the run's own error stands.
std::pair<support::Error, bool> maybeLaunchStudio(const support::Context& ctx, run::Workflow& w,
                                                  const support::Error& runErr, const Flags& flags) {
  const log::Logger logger = log::From(ctx);
  if (flags.Watch) {
    const StudioLauncher launcher = GetStudioLauncher();
    if (!launcher.CanLaunch || !launcher.LaunchStudio) {
      logger.Warn("the studio is not available in this build; --watch is ignored");
    } else if (launcher.CanLaunch(ctx, w)) {
      // The run's error is logged here because the caller will no longer return it once the studio
      // has been launched.
      if (runErr) logger.Error(runErr.Message());
      return {launcher.LaunchStudio(ctx, w), true};
    }
  }
  std::size_t count = 0;
  // Counts add up over all sources: two with 2 and 1 findings give 3. A source without a result is
  // skipped, and a total of zero prints nothing.
  for (const auto& [name, result] : w.SourceResults) {
    if (result) count += result->Diagnosis.Count();
  }
  if (count == 1) {
    logger.PrintfStyled(charm::styles::InfoStyle, "%s",
                        "\nWe've detected `1` potential improvement for your SDK.\nGet automatic fixes in the Studio with "
                        "`vantorel run --watch`");
  } else if (count > 1) {
    logger.PrintfStyled(charm::styles::InfoStyle,
                        "\nWe've detected `%d` potential improvements for your SDK.\nGet automatic fixes in the Studio with "
                        "`vantorel run --watch`",
                        count);
  }
  return {support::Error(), false};
}

support::Error runNonInteractive(const support::Context& ctx, const Flags& flags) {
  if (flags.GitHub) return RunGitHubMode(ctx, flags);
  if (flags.Parallel) {
    ParallelOutcome parallel = runParallel(ctx, flags);
    // An error or a finished parallel run ends here. If neither is set, the parallel mode did not
    // take the work and the ordinary run below does it.
    if (parallel.Err || parallel.Ran) return parallel.Err;
  }
  std::vector<run::Opt> options = {
      run::WithTarget(flags.Target),
      run::WithSource(flags.Source),
      run::WithRepo(flags.Repo),
      run::WithRepoSubDirs(flags.RepoSubdirs),
      run::WithInstallationURLs(flags.InstallationURLs),
      run::WithDebug(flags.Debug),
      run::WithShouldCompile(!flags.SkipCompile),
      run::WithSkipTesting(flags.SkipTesting),
      run::WithSkipVersioning(flags.SkipVersioning),
      run::WithSkipSnapshot(flags.SkipUploadSpec),
      run::WithVerbose(flags.Verbose),
      run::WithRegistryTags(flags.RegistryTags),
      run::WithSetVersion(flags.SetVersion),
      run::WithFrozenWorkflowLock(flags.FrozenWorkflowLock),
      run::WithSkipCleanup(),
      run::WithSourceLocation(flags.SourceLocation),
      run::WithAutoYes(flags.AutoYes),
      run::WithAllowPrompts(false),
  };
  if (flags.Minimal) {
    for (run::Opt& o : MinimalRunOptions()) options.push_back(std::move(o));
  }
  auto w = run::NewWorkflow(ctx, options);
  if (!w) return w.error();
  support::Error err = (*w)->Run(ctx);
  // The guard looks at the run's error alone, so a later studio error does not change whether the
  // directory is removed. It fires after the studio has returned, so the files remain available
  // while it serves.
  CleanUpOnExit cleanup{**w, err};
  // The root step can be null. Where it exists, it is finalized with the outcome before the
  // summary is made from it.
  if ((*w)->RootStep) {
    (*w)->RootStep->Finalize(!err);
    // In GitHub Actions the step tree becomes the job's step summary.
    ci::github::GenerateWorkflowSummary(ctx, *(*w)->RootStep);
  }
  auto [studioErr, launched] = maybeLaunchStudio(ctx, **w, err, flags);
  return launched ? studioErr : err;
}

support::Error runInteractive(const support::Context& ctx, const Flags& flags) {
  if (flags.GitHub) return RunGitHubMode(ctx, flags);
  // Checked after the GitHub mode and before the parallel one, so a dependent run never reaches
  // the runner options below. The source was settled by `preRun`.
  if (!flags.Dependent.empty()) {
    return run::RunDependent(ctx, flags.Source, flags.Dependent, stringifyFlags({"dependent", "source"}, flags));
  }
  if (flags.Parallel) {
    ParallelOutcome parallel = runParallel(ctx, flags);
    if (parallel.Err || parallel.Ran) return parallel.Err;
  }
  std::vector<run::Opt> options = {
      run::WithTarget(flags.Target),
      run::WithSource(flags.Source),
      run::WithSkipTesting(flags.SkipTesting),
      run::WithSkipVersioning(flags.SkipVersioning),
      run::WithRepo(flags.Repo),
      run::WithRepoSubDirs(flags.RepoSubdirs),
      run::WithInstallationURLs(flags.InstallationURLs),
      run::WithDebug(flags.Debug),
      run::WithShouldCompile(!flags.SkipCompile),
      run::WithSkipSnapshot(flags.SkipUploadSpec),
      run::WithVerbose(flags.Verbose),
      run::WithRegistryTags(flags.RegistryTags),
      run::WithSetVersion(flags.SetVersion),
      run::WithFrozenWorkflowLock(flags.FrozenWorkflowLock),
      run::WithSkipCleanup(),
      run::WithSourceLocation(flags.SourceLocation),
      run::WithAutoYes(flags.AutoYes),
  };
  if (flags.Minimal) {
    for (run::Opt& o : MinimalRunOptions()) options.push_back(std::move(o));
  }
  // The flag parser admits only the three modes; an empty value is the default.
  std::string mode = flags.Output.empty() ? "summary" : flags.Output;
  // Verbose overrides the chosen output, "mermaid" included. This must be settled before the next
  // line, which allows prompts only in the "summary" mode.
  if (flags.Verbose) mode = "console";
  options.push_back(run::WithAllowPrompts(mode == "summary"));
  auto w = run::NewWorkflow(ctx, options);
  if (!w) return w.error();
  // Declared empty ahead of the guard, which refers to it; the branches below assign it, and the
  // guard sees the final value.
  support::Error err;
  CleanUpOnExit cleanup{**w, err};
  if (mode == "summary") {
    // The live view drives the step tree and reports the outcome itself.
    err = (*w)->RunWithVisualization(ctx);
  } else {
    err = (*w)->Run(ctx);
    if ((*w)->RootStep) (*w)->RootStep->Finalize(!err);
    if (mode == "mermaid" && (*w)->RootStep) {
      auto diagram = (*w)->RootStep->ToMermaidDiagram();
      // Leaves before the success summary and the studio step; the guard still cleans up according
      // to the run's own result.
      if (!diagram) return diagram.error();
      namespace styles = charm::styles;
      log::From(ctx).Print("\n" + styles::MakeSection("Mermaid diagram of workflow", *diagram, styles::Palette.Blue.Light,
                                                      styles::Palette.Blue.Dark) +
                           "\n");
    }
  }
  // Printed before the studio step, since a launched studio returns only once it has been stopped.
  if (!err) (*w)->PrintSuccessSummary(ctx);
  auto [studioErr, launched] = maybeLaunchStudio(ctx, **w, err, flags);
  return launched ? studioErr : err;
}

support::Error runInit(support::cli::Command& root, const RegistrationContext& rc) {
  // A copy of the shared declaration, so that attaching the handlers leaves the one in `rc`
  // unchanged.
  auto run = rc.Declarations.Run;
  run.PreRun = [](support::cli::Command& command, Flags& flags) { return preRun(command, flags); };
  run.Run = [](const model::Context& ctx, const Flags& flags) { return runNonInteractive(ctx, flags); };
  run.RunInteractive = [](const model::Context& ctx, const Flags& flags) { return runInteractive(ctx, flags); };
  return AddCommand(root, run);
}

}  // namespace cli::cmd
