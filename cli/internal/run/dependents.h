// Dependent projects: projects that consume one of this workflow's sources.
//
// `RunDependent` rebuilds the source in this project (a child run of this executable), then runs
// the tool again inside each dependent project's directory with `--source-location` pointing
// at the rebuilt document. A dependent whose directory is missing is cloned with its
// `cloneCommand` when the user agrees, or the user is offered a `workflow.local.yaml` in which
// the locations can be overridden.
//
// The flags passed on are an argument vector ("--key=value" each) and reach every child run as
// they are; the log line that shows them masks the secrets of URLs.
//
// The clone command comes from `workflow.yaml`: it is split at white space into an argument
// vector (the target directory appended as the last argument) and run without a shell, so no
// text of it is ever interpreted. The question shows the exact command line first; off a
// terminal every question is answered no.
//
//   if (auto err = run::RunDependent(ctx, "api", "all", {"--skip-compile"})) return err;
//
// Thread-safety: runs on the caller's thread; children run one after another. `SetDependentHooks`
// is for start-up and tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/context.h"
#include "support/errors.h"

namespace cli::run {

struct DependentHooks {
  // A yes/no question with its default; off a terminal the answer is no.
  std::function<bool(const std::string& question, bool defaultYes)> Confirm{};
  // The executable the child runs start; empty: this one.
  std::string Executable{};
};
DependentHooks GetDependentHooks();
void SetDependentHooks(DependentHooks hooks);

// `flags` must not hold `--dependent` or `--source` (the run sets them itself).
support::Error RunDependent(const support::Context& ctx, const std::string& source, const std::string& dependent,
                            const std::vector<std::string>& flags);

support::Error processDependent(const support::Context& ctx, const std::string& name, const std::string& location,
                                const std::string& cloneCommand, const std::vector<std::string>& flags,
                                const std::string& sourceOutput, const std::string& projectDir);

support::Error cloneRepository(const support::Context& ctx, const std::string& cloneCommand, const std::string& dir);

support::Error runVantorelFromLocation(const support::Context& ctx, const std::string& dir, const std::string& command,
                                       const std::vector<std::string>& flags);

support::Error CreateWorkflowLocalFile(const std::string& projectDir);

// Every line holding more than white space gets "# " in front of it.
std::string commentOutYAMLContent(const std::string& text);

}  // namespace cli::run
