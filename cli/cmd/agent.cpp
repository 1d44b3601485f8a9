/*
 * Connects the agent subcommands to the code that does their work. agentInit attaches handlers to
 * the command declarations and adds them to the root as one group; the handlers pass parsed flags
 * and the process streams to functions that take their streams as parameters. Errors travel back
 * as return values.
 */
#include "cli/cmd/agent.h"

#include <iostream>

#include "cli/cmd/registration.h"
#include "cli/internal/agent/docs.h"
#include "cli/internal/agent/skills.h"
#include "cli/internal/model/commands/declarations.h"

namespace cli::cmd {
namespace commands = model::commands;

// The path is normalised first, so a malformed one fails even with --list, which otherwise ignores
// it. A pattern wins over plain listing: with both flags, --list only narrows the search result to
// file names.
support::Error runAgentContext(const commands::AgentContextFlags& flags, std::ostream& out, std::ostream& errOut) {
  const agent::Tree& tree = agent::EmbeddedTree();
  auto path = agent::NormalizePath(flags.Path);
  if (!path) return path.error();
  if (flags.List && flags.Grep.empty()) return agent::ListAll(tree, flags.JSON, out);
  if (!flags.Grep.empty()) {
    agent::GrepOptions o;
    o.Pattern = flags.Grep;
    o.Regex = flags.Regex;
    // Zero counts as not given: Context 3 with After 1 yields 3 lines before and 1 after, while
    // After 0 yields 3.
    o.Before = static_cast<int>(flags.Before > 0 ? flags.Before : flags.Context);
    o.After = static_cast<int>(flags.After > 0 ? flags.After : flags.Context);
    o.FilesOnly = flags.List;
    o.JSON = flags.JSON;
    return agent::Grep(tree, *path, o, out, errOut);
  }
  auto resolved = agent::ResolvePath(tree, *path);
  if (!resolved) return resolved.error();
  if (resolved->IsDir) return agent::ListDir(tree, resolved->ResolvedPath, flags.JSON, out);
  // Takes both the resolved path and the normalised one the user asked for.
  return agent::ReadFile(tree, resolved->ResolvedPath, *path, flags.JSON, out);
}

support::Error runAgentFeedback(const support::Context& ctx, const commands::AgentFeedbackFlags& flags, std::ostream& out) {
  return agent::SubmitFeedback(ctx, flags.Type, flags.Message, flags.ContextPath, out);
}

support::Error agentInit(support::cli::Command& root, const RegistrationContext& rc) {
  // rc is const, so handlers are set on a local copy, before the group below is built from it.
  commands::Declarations d = rc.Declarations;
  d.AgentContext.Run = [](const support::Context&, const commands::AgentContextFlags& f) { return runAgentContext(f, std::cout, std::cerr); };
  d.AgentFeedback.Run = [](const support::Context& ctx, const commands::AgentFeedbackFlags& f) {
    return runAgentFeedback(ctx, f, std::cout);
  };
  d.AgentSetupSkills.Run = [](const support::Context& ctx, const commands::AgentSetupSkillsFlags& f) {
    return agent::runSetupSkills(ctx, f.Auto);
  };
  d.AgentSetupSkills.RunInteractive = [](const support::Context& ctx, const commands::AgentSetupSkillsFlags& f) {
    return agent::runSetupSkillsInteractive(ctx, f.Auto);
  };
  model::CommandGroup group{
      .Usage = "agent",
      .Short = "Docs & guided workflows for AI coding agents (start here: vantorel agent context)",
      .Long = "Commands for AI agents interacting with Vantorel. Run 'vantorel agent context' for structured documentation.",
      .InteractiveMsg = "What would you like to do?",
      .Commands = {d.AgentContext, d.AgentFeedback, d.AgentSetupSkills},
  };
  return AddCommand(root, group);
}

}  // namespace cli::cmd
