// The project's workflow file, found from the working directory.
//
// `GetWorkflow` loads `.vantorel/workflow.yaml` found from the working directory upwards, with
// `workflow.local.yaml` laid over it (config::workflow::Load); `GetWorkflowAndDir` then makes
// the project directory (the parent of `.vantorel`) the working directory, so that relative
// paths of the command resolve against it wherever in the project the CLI was started.
// Errors come back unwrapped; the working directory changes only when the workflow was found.
//
//   auto project = cli::utils::GetWorkflowAndDir();
//   if (!project) return support::Errorf("unable to load workflow configuration (workflow.yaml): %w", project.error());
//
// Thread-safety: `GetWorkflowAndDir` changes a process-wide setting; call it at the start of a
// command, before tasks are started.
#pragma once

#include <string>

#include "config/workflow/load.h"
#include "support/errors.h"

namespace cli::utils {

// The workflow and the path of its workflow.yaml.
support::Result<::config::workflow::Loaded> GetWorkflow();

struct WorkflowAndDir {
  ::config::workflow::Workflow Workflow;
  std::string ProjectDir;  // absolute
};
support::Result<WorkflowAndDir> GetWorkflowAndDir();

}  // namespace cli::utils
