// What the `configure` command prepares before it writes the GitHub workflow files: the
// generation workflow's inputs and secrets derived from the workflow file, a default
// publishing section for a target (secret references only), the choice of targets to set up
// publishing or tests for, and the project's GitHub repository from its git remote.
//
//   auto gen = prompts::ConfigureGithub(existing, wf, "", "");
//   if (auto repo = prompts::FindGithubRepository(".")) {
//     std::string url = prompts::ParseGithubRemoteURL(*repo);   // "https://github.com/acme/sdk" or ""
//   }
//
// Thread-safety: no state.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/internal/git/git.h"
#include "config/github_workflows.h"
#include "config/workflow/workflow.h"
#include "support/errors.h"
#include "support/term/form.h"

namespace cli::prompts {

::config::GenerateWorkflow ConfigureGithub(const std::optional<::config::GenerateWorkflow>& generation,
                                         const ::config::workflow::Workflow& workflow, const std::string& actionWorkingDir,
                                         const std::string& targetName);

struct publishingPrompt {
  std::string key;
  int entryType = 0;  // 0: the name of a secret; otherwise a value
};
using PublishingPrompts = std::vector<std::pair<publishingPrompt, std::string*>>;

support::Error executePromptsForPublishing(const PublishingPrompts& prompts, const ::config::workflow::Target& target,
                                           const std::string& name);
support::Result<::config::workflow::Target> ConfigurePublishing(::config::workflow::Target target, const std::string& name,
                                                              bool pypiTrustedPublishing);

support::Result<std::vector<std::string>> SelectPublishingTargets(const std::vector<support::term::Option>& options, bool preselect);
support::Result<std::vector<std::string>> SelectTestingTargets(const std::vector<support::term::Option>& options, bool preselect);

std::optional<git::Repository> FindGithubRepository(const std::string& dir);
std::string ParseGithubRemoteURL(const git::Repository& repo);

}  // namespace cli::prompts
