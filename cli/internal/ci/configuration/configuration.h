// The workflow file of a CI step: loaded from GITHUB_WORKSPACE joined with
// INPUT_WORKING_DIRECTORY, with its target languages checked against the supported templates.
//
//   auto wf = configuration::GetWorkflowAndValidateLanguages(true, env);
//   if (!wf) return wf.error();   // "failed to load workflow file: ..." / "unsupported target: x"
#pragma once

#include <string>
#include <vector>

#include "cli/internal/ci/environment/environment.h"
#include "config/workflow/workflow.h"
#include "support/errors.h"

namespace cli::ci::configuration {

using environment::EnvLookup;

// The directory the workflow is loaded from: GITHUB_WORKSPACE joined with
// INPUT_WORKING_DIRECTORY (an empty part skipped; both empty: ".").
std::string workflowDir(const EnvLookup& env = environment::ProcessEnv);

// The workflow of `workflowDir`, or the loader's error unchanged.
support::Result<::config::workflow::Workflow> getWorkflow(const EnvLookup& env = environment::ProcessEnv);

// The workflow, "failed to load workflow file: %w" around a load failure; with `validate` the
// languages of its targets must all be supported templates.
support::Result<::config::workflow::Workflow> GetWorkflowAndValidateLanguages(
    bool validate, const EnvLookup& env = environment::ProcessEnv);

// "unsupported target: %s" for the first name that is no supported template name.
support::Error AssertTargetNamesSupported(const std::vector<std::string>& names);

}  // namespace cli::ci::configuration
