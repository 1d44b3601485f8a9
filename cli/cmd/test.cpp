#include "cli/cmd/test.h"

#include "cli/cmd/pickers.h"
#include "cli/internal/model/command.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/internal/run/parallel.h"
#include "cli/internal/utils/workflow.h"
#include "support/cli/command.h"

namespace cli::cmd {

namespace {
using TestFlags = model::commands::testCmdFlags;
}  // namespace

support::Result<std::vector<testcmd::RunnerOpt>> testCmdRunnerOpts(const TestFlags& flags) {
  if (auto project = utils::GetWorkflowAndDir(); !project) return std::unexpected(project.error());
  auto names = run::ParseSourcesAndTargets();
  if (!names) return std::unexpected(names.error());
  const std::vector<std::string>& targets = names->Targets;
  std::string target = flags.Target;
  if (target.empty()) {
    if (targets.size() == 1) {
      target = targets[0];
    } else if (targets.size() > 1) {
      auto chosen = askForTarget("What target would you like to test?", "You may choose an individual target or 'all'.",
                                 "Let's choose a target to run tests againsts.", targets, true);
      if (!chosen) return std::unexpected(chosen.error());
      target = *chosen;
    } else {
      return std::unexpected(support::New("no targets found in workflow configuration"));
    }
  }
  if (target == "all") target = targets.size() == 1 ? targets[0] : std::string();
  std::vector<testcmd::RunnerOpt> options = {testcmd::WithWorkflowTarget(target)};
  if (flags.DisableMockserver) options.push_back(testcmd::WithDisableMockserver());
  if (flags.Verbose) options.push_back(testcmd::WithVerboseOutput());
  return options;
}

support::Error testCmdRun(const support::Context& ctx, const TestFlags& flags) {
  auto options = testCmdRunnerOpts(flags);
  if (!options) return options.error();
  return testcmd::NewRunner(ctx, *options)->Run(ctx);
}

support::Error testCmdRunInteractive(const support::Context& ctx, const TestFlags& flags) {
  auto options = testCmdRunnerOpts(flags);
  if (!options) return options.error();
  auto runner = testcmd::NewRunner(ctx, *options);
  if (flags.Verbose) return runner->Run(ctx);
  return runner->RunWithVisualization(ctx);
}

support::Error testInit(support::cli::Command& root, const RegistrationContext& rc) {
  auto test = rc.Declarations.Test;
  test.Run = [](const model::Context& ctx, const TestFlags& flags) { return testCmdRun(ctx, flags); };
  test.RunInteractive = [](const model::Context& ctx, const TestFlags& flags) { return testCmdRunInteractive(ctx, flags); };
  return AddCommand(root, test);
}

}  // namespace cli::cmd
