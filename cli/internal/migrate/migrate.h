// Converts a project set up with the earlier action-only GitHub workflows (everything
// configured through the generation action's inputs) into the current layout:
// `.vantorel/workflow.yaml` with one source and one target per language, and generation and
// publishing workflows that call the current reusable workflows.
//
// Everything is read, checked and encoded in memory first (a legacy input of the wrong type
// stops the run before anything is written). Then `workflow.yaml` is staged beside its place,
// the publishing and generation workflows are replaced, and the staged file is renamed into
// place last, each write atomic. A run that failed while writing can simply be run again: it
// starts over from the legacy generation workflow, or completes the rename.
//
//   if (auto err = migrate::Migrate(ctx, ".")) return err;
//
// Thread-safety: on the caller's thread (it asks for target names).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/github_workflows.h"
#include "config/workflow/workflow.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/fs/fs.h"

namespace cli::migrate {

// The texts that mark the legacy generation and publishing workflows.
std::string GenerationRecognitionText();
std::string PublishingRecognitionText();

// `fs`: the operating system's when absent.
support::Error Migrate(const support::Context& ctx, const std::string& dir, support::fs::FS* fs = nullptr);

struct GenerationFiles {
  ::config::workflow::Workflow Workflow;
  ::config::GenerateWorkflow Generation;
};
support::Result<GenerationFiles> buildGenerationWorkflowFiles(std::string_view text);
support::Result<::config::PublishWorkflow> buildNewPublishingWorkflow(std::string_view text);
// Language → optional directory.
support::Result<std::map<std::string, std::optional<std::string>>> parseLanguages(std::string_view text);
std::optional<::config::workflow::Publishing> getPublishing(const std::string& language, const ::config::GenerateWorkflow& legacy);
// Asks for a target name, unique among `chosen`.
support::Result<std::string> promptForTargetName(const std::string& language, const std::vector<std::string>& chosen);

}  // namespace cli::migrate
