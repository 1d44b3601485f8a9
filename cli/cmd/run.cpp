#include "cli/cmd/run.h"

#include <algorithm>
#include <cstdlib>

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
  if (support::Error err = w.Validate(generator::templates::AllSupportedTemplateNames())) return err;
  for (const auto& [name, s] : w.Sources) sources.push_back(name);
  for (const auto& [name, t] : w.Targets) targets.push_back(name);
  return {};
}

// The pickers ask on a terminal; off a terminal or in CI they answer "all" without asking.
support::Result<std::string> Choose(std::string_view what) {
  if (!utils::IsInteractive() || env::IsCI()) return std::string("all");
  return std::unexpected(support::Errorf("the workflow has several %ss: choose one with --%s (or 'all')", what, what));
}

}  // namespace

support::Result<std::optional<std::map<std::string, std::string>>> resolvePerTargetFlag(
    std::string_view name, const std::string& single, const std::map<std::string, std::string>& perTarget,
    const std::optional<std::vector<std::string>>& requiredFor, const std::string& target,
    const std::vector<std::string>& targetNames) {
  using Out = std::optional<std::map<std::string, std::string>>;
  if (!single.empty() && perTarget.empty()) {
    if (target == "all") {
      return std::unexpected(support::Errorf(
          "cannot specify singular %s when running all targets. Please use the %ss flag instead", name, name));
    }
    return Out(std::map<std::string, std::string>{{target, single}});
  }
  if (perTarget.empty()) return Out();
  auto required = [&](const std::string& t) {
    return !requiredFor || std::find(requiredFor->begin(), requiredFor->end(), t) != requiredFor->end();
  };
  if (target == "all") {
    std::vector<std::string> sorted = targetNames;
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& t : sorted) {
      if (required(t) && !perTarget.contains(t)) {
        return std::unexpected(support::Errorf("%ss flag must contain an entry for target %s", name, t));
      }
    }
    return Out(perTarget);
  }
  if (!perTarget.contains(target) && required(target)) {
    return std::unexpected(support::Errorf("%ss flag must contain an entry for target %s", name, target));
  }
  return Out(perTarget);
}

support::Error preRun(support::cli::Command& command, Flags& flags) {
  auto project = utils::GetWorkflowAndDir();
  if (!project) return project.error();
  std::vector<std::string> sources, targets;
  if (support::Error err = SourcesAndTargets(project->Workflow, sources, targets)) return err;
  std::vector<std::string> dependents;
  if (!env::IsCI()) {
    for (const auto& [name, d] : project->Workflow.Dependents) dependents.push_back(name);
  }
  if (!flags.GitHubRepos.empty()) {
    flags.GitHub = true;
    if (support::Error err = command.Flags().Set("github", "true")) return err;
  }
  if (flags.Target.empty() && flags.Source.empty() && flags.Dependent.empty()) {
    if (targets.size() == 1) {
      flags.Target = targets[0];
    } else if (targets.empty() && dependents.empty() && sources.size() == 1) {
      flags.Source = sources[0];
    } else if (targets.empty() && dependents.empty() && sources.size() > 1) {
      auto chosen = Choose("source");
      if (!chosen) return chosen.error();
      flags.Source = *chosen;
    } else if (targets.empty() && dependents.size() == 1) {
      flags.Dependent = dependents[0];
    } else if (targets.empty() && dependents.size() > 1) {
      if (utils::IsInteractive() && !env::IsCI()) {
        return support::New("the workflow has several dependents: choose one with --dependent");
      }
    } else {
      auto chosen = askForTarget("What target would you like to run?", "You may choose an individual target or 'all'.",
                                 "Let's choose a target to run the generation workflow.", targets, true);
      if (!chosen) return chosen.error();
      flags.Target = *chosen;
    }
  }
  if (flags.Target == "all" && targets.size() == 1) flags.Target = targets[0];
  if (!flags.Dependent.empty()) {
    if (sources.size() == 1) {
      flags.Source = sources[0];
    } else if (flags.Source.empty()) {
      if (!utils::IsInteractive() || env::IsCI()) return support::New("the workflow has several sources: choose one with --source");
      return support::New("the workflow has several sources: choose one with --source");
    }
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
  flags.InstallationURLs = urls->value_or(std::map<std::string, std::string>{});
  auto dirs = resolvePerTargetFlag("repoSubdir", flags.RepoSubdir, flags.RepoSubdirs, std::nullopt, flags.Target, targets);
  if (!dirs) return dirs.error();
  flags.RepoSubdirs = dirs->value_or(std::map<std::string, std::string>{});
  return {};
}

namespace {

// The run of both handlers. On a terminal "summary" draws the step tree live, "mermaid"
// prints it as a diagram afterwards, and the success summary follows a good run.
support::Error runPlain(const support::Context& ctx, const Flags& flags, bool interactive) {
  if (flags.GitHub && !flags.GitHubRepos.empty()) {
    return run::RunGitHubRepos(ctx, flags.Target, flags.SetVersion, flags.Force, flags.GitHubRepos);
  }
  if (flags.GitHub) return run::RunGitHub(ctx, flags.Target, flags.SetVersion, flags.Force);
  if (interactive && !flags.Dependent.empty()) {
    return run::RunDependent(ctx, flags.Source, flags.Dependent, stringifyFlags({"dependent", "source"}, flags));
  }
  if (flags.Parallel) {
    ParallelOutcome parallel = runParallel(ctx, flags);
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
  };
  if (flags.Minimal) {
    options.push_back(run::WithSkipChangeReport(true));
    options.push_back(run::WithSkipSnapshot(true));
    options.push_back(run::WithSkipTesting(true));
    options.push_back(run::WithSkipGenerateLintReport());
  }
  // On a terminal the "summary" output draws the step tree live; the view settles the tree, and
  // questions (custom code) can be asked through it.
  const bool live = interactive && !flags.Verbose && (flags.Output.empty() || flags.Output == "summary");
  options.push_back(run::WithAllowPrompts(live));
  auto w = run::NewWorkflow(ctx, options);
  if (!w) return w.error();
  support::Error err = live ? (*w)->RunWithVisualization(ctx) : (*w)->Run(ctx);
  if (!live && (*w)->RootStep) (*w)->RootStep->Finalize(!err);
  // In GitHub Actions the step tree becomes the job's step summary.
  if ((*w)->RootStep) ci::github::GenerateWorkflowSummary(ctx, *(*w)->RootStep);
  if (interactive && !flags.Verbose && flags.Output == "mermaid" && (*w)->RootStep) {
    auto diagram = (*w)->RootStep->ToMermaidDiagram();
    if (!diagram) return diagram.error();
    namespace styles = charm::styles;
    log::From(ctx).Print("\n" + styles::MakeSection("Mermaid diagram of workflow", *diagram, styles::Palette.Blue.Light,
                                                    styles::Palette.Blue.Dark) +
                         "\n");
  }
  if (interactive && !err) (*w)->PrintSuccessSummary(ctx);
  // A failed run keeps its temporary files for inspection, except in GitHub Actions.
  const char* gha = std::getenv("GITHUB_ACTIONS");
  // A parallel child shares the directory with its siblings: the parent removes it.
  if (!run::IsParallelChild() && (!err || (gha && std::string_view(gha) == "true"))) (*w)->Cleanup();
  return err;
}

}  // namespace

support::Error runNonInteractive(const support::Context& ctx, const Flags& flags) {
  return runPlain(ctx, flags, false);
}

support::Error runInit(support::cli::Command& root, const RegistrationContext& rc) {
  auto run = rc.Declarations.Run;
  run.PreRun = [](support::cli::Command& command, Flags& flags) { return preRun(command, flags); };
  run.Run = [](const model::Context& ctx, const Flags& flags) { return runNonInteractive(ctx, flags); };
  run.RunInteractive = [](const model::Context& ctx, const Flags& flags) { return runPlain(ctx, flags, true); };
  return AddCommand(root, run);
}

}  // namespace cli::cmd
