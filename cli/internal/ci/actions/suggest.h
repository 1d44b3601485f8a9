// The CI suggestion steps.
//
// `Suggest` locates the document the inputs name (see cli/internal/ci/document), puts better
// operation names into it on a suggestion branch ("vantorel-openapi-suggestion-..."), commits
// and pushes the improved document (INPUT_OPENAPI_DOC_OUTPUT) and writes the outputs
// "cli_output" (the run's report) and "branch_name". A failure after the branch exists removes
// it again, except in debug mode.
//
// `FinalizeSuggestion` checks out INPUT_BRANCH_NAME, opens its pull request and posts the report
// of INPUT_CLI_OUTPUT on it as review comments and description entries. A failure after the
// branch name is known removes the branch, in debug mode too.
//
//   if (auto err = actions::Suggest(ctx)) return err;
//
// Thread-safety: steps run on the process's own task.
#pragma once

#include "cli/internal/ci/actions/actions.h"
#include "cli/internal/ci/download/download.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::ci::actions {

support::Error Suggest(const support::Context& ctx, const StepEnv& env = {}, const download::Settings& settings = {});

support::Error FinalizeSuggestion(const StepEnv& env = {});

}  // namespace cli::ci::actions
