// The GitHub Actions workflow files the set-up commands give a project: the generation
// workflow (one for the project or one per target), a publishing workflow per target in
// pull-request mode, a testing workflow per tested target, and for Terraform targets a release
// workflow with a GoReleaser configuration.
//
// Files are written atomically (mode 0644); an existing file is updated in place, so the
// user's other keys, comments and key order survive; a new file is written with two spaces per
// level, keys of `with` and `secrets` sorted, the trigger key and other YAML 1.1 boolean words
// quoted. Nothing here creates directories.
//
// Secrets are never written: job secrets read repository secrets ("${{ secrets.NPM_TOKEN }}").
// A secret name made from a workflow value must be a valid GitHub secret name: it is
// upper-cased, characters other than letters, digits and "_" become "_", a leading digit gets
// a "_" in front; a name that is then empty or begins with "GITHUB_" is refused.
//
//   ::config::GenerateWorkflow gen;
//   prompts::ReadGenerationFile(gen, path);   // a missing file leaves the record empty
//   gen = prompts::ConfigureGithub(gen, wf, "", "");
//   prompts::WriteGenerationFile(gen, path);
//
// Thread-safety: no state.
#pragma once

#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/github_workflows.h"
#include "config/workflow/workflow.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::prompts {

// The owner and name of the repository of the reusable generation workflows and actions, and
// their version tag; the owner of the GPG-key import action of the Terraform release workflow.
#ifndef VANTOREL_ACTION_REPOSITORY
#define VANTOREL_ACTION_REPOSITORY "vantorel-dev/sdk-generation-action"
#endif
#ifndef VANTOREL_GPG_IMPORT_ACTION_OWNER
#define VANTOREL_GPG_IMPORT_ACTION_OWNER "crazy-max"
#endif
inline constexpr std::string_view kActionRepository = VANTOREL_ACTION_REPOSITORY;
inline constexpr std::string_view kActionVersion = "v15";
inline constexpr std::string_view kGPGImportActionOwner = VANTOREL_GPG_IMPORT_ACTION_OWNER;

std::string GenerationJobReference();   // <repo>/.github/workflows/workflow-executor.yaml@v15
std::string PublishingJobReference();   // <repo>/.github/workflows/sdk-publish.yaml@v15
std::string TestingJobReference();      // <repo>/.github/workflows/sdk-test.yaml@v15
std::string PyPIPublishingReference();  // <repo>/publish-pypi@v15

// Paths under the base directory; `target` chooses the per-target form.
std::string GenerationWorkflowPath(std::string_view baseDir, std::optional<std::string_view> target);
std::string PublishingWorkflowPath(std::string_view baseDir, std::optional<std::string_view> target);
std::string TestingWorkflowPath(std::string_view baseDir, std::optional<std::string_view> target);
// A target name in file names: lower case, "-" as "_".
std::string TargetFileSuffix(std::string_view target);

// The fixed texts of the Terraform release workflow and the GoReleaser configuration (CR LF).
std::string_view TerraformReleaseWorkflow();
std::string_view GoReleaserConfig();

// A valid GitHub secret name made from a workflow value ("$npm_token" → "NPM_TOKEN").
support::Result<std::string> githubSecretName(std::string_view value);
// "${{ secrets.NAME }}".
support::Result<std::string> formatGithubSecretName(std::string_view name);
// The entry key of a job's `secrets` mapping for a value: the secret name in lower case.
support::Result<std::string> githubSecretEntry(std::string_view value);
// The two base secrets every job receives.
std::map<std::string, std::string> BaseSecrets();

// The values of a publishing section that become secrets, in section order (pypi, npm,
// rubygems, nuget, packagist, java, cli, terraform).
std::vector<std::string> getSecretsValuesFromPublishing(const ::config::workflow::Publishing& publishing);

::config::GenerateWorkflow defaultGenerationFile();
::config::TestingWorkflow defaultTestingFile(std::string_view target, std::optional<std::string> output,
                                           std::string_view actionWorkingDir, std::map<std::string, std::string> secrets);
::config::PublishWorkflow defaultPublishingFile();

support::Error ReadGenerationFile(::config::GenerateWorkflow& out, const std::string& path);
support::Error readPublishingFile(::config::PublishWorkflow& out, const std::string& path);
support::Error WriteGenerationFile(const ::config::GenerateWorkflow& workflow, const std::string& path);
support::Error writeTestingFile(const ::config::TestingWorkflow& workflow, const std::string& path);
support::Error writePublishingFile(const ::config::PublishWorkflow& workflow, const std::string& path);

// One testing workflow per named target; the paths written in the order of the names.
support::Result<std::vector<std::string>> WriteTestingFiles(const support::Context& ctx, const ::config::workflow::Workflow& workflow,
                                                            const std::string& baseDir, const std::string& actionWorkingDir,
                                                            bool addPRToken, const std::vector<std::string>& targets);

// Adds the target's publishing secrets to `generation` (the caller writes it) and writes the
// publishing workflow (pull-request mode) or the Terraform release files.
support::Result<std::vector<std::string>> WritePublishing(const ::config::workflow::Workflow& workflow,
                                                          ::config::GenerateWorkflow& generation, const std::string& targetName,
                                                          const std::string& baseDir, const std::string& actionWorkingDir,
                                                          const std::string& kind, const std::optional<std::string>& output,
                                                          const std::optional<::config::workflow::Publishing>& publishing);

// The text of a record as written for a new file (two spaces per level unless `indent`).
support::Result<std::string> EncodeWorkflowFile(support::reflect::AnyRef record, int indent = 2);

}  // namespace cli::prompts
