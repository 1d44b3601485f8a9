// The release step: after a push of generated code, the GitHub releases of the generated
// directory the push concerns, the step outputs the publishing jobs read, and the registry tags
// of the released targets for the current branch.
//
//   if (auto err = actions::Release(ctx, env)) return err;
//
// Thread-safety: runs on the step's own task.
#pragma once

#include <map>
#include <string>

#include "cli/internal/ci/actions/actions.h"
#include "cli/internal/ci/releases/releases.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::ci::actions {

support::Error Release(const support::Context& ctx, const StepEnv& env = {});

// The publish outputs of the workflow targets whose output is the released directory (every
// target when it is ".", and every target without an output).
support::Error addPublishOutputs(const std::string& dir, Outputs& outputs, const StepEnv& env = {});

// Tags the registry revisions of the released targets with the current branch's name.
support::Error addCurrentBranchTagging(const support::Context& ctx,
                                       const std::map<std::string, releases::LanguageReleaseInfo>& languages,
                                       const StepEnv& env = {});

}  // namespace cli::ci::actions
