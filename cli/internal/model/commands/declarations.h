// The declarations of the commands with options: usage line, help texts, switches and every
// flag with its kind, shorthand, default and marks, over the records of records.h.
//
// `Declare` builds them once at start-up, completing what only start-up knows: the OpenAPI
// file extensions offered for schema-like flags, the copies of the shared `overlay` flag and
// the shared flag list of the `suggest` commands, the `quickstart` target list and the
// Markdown long help texts rendered for the terminal.
//
// The declarations carry no handlers: a command's handlers (and the pre-run hooks `repro` and
// `from-pr` take from their own subsystems) are set by the subsystem that owns the command,
// which then registers it with the root. The one hook built here is that of `agent context`,
// which copies its first positional argument into `Path`.
//
//   cli::model::commands::Declarations d = cli::model::commands::Declare({
//       .RenderMarkdown = interactivity::RenderMarkdown,
//       .SupportedTargets = prompts::GetSupportedTargetNames()});
//   d.Clean.Run = cleanExec;
//   auto clean = d.Clean.Init();
//
// Thread-safety: plain values; build on one thread, then read freely.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/model/command.h"
#include "cli/internal/model/commands/records.h"

namespace cli::model::commands {

struct Startup {
  // Renders a Markdown help text for the terminal; empty: the Markdown stays as written.
  std::function<std::string(std::string_view)> RenderMarkdown{};
  // The names of the supported generation targets, in the order to list them.
  std::vector<std::string> SupportedTargets{};
  // Web addresses named in help texts.
  std::string SandboxURL = "https://app.vantorel.dev/sandbox";
  std::string PlatformDomain = "vantorel.dev";
  // The hidden `generate` group: the generator's template names in catalogue order, the
  // languages with usage snippets, and the page on SDK creation its help points to.
  std::vector<std::string> TemplateNames{};
  std::vector<std::string> UsageSnippetLanguages{};
  std::string SDKDocsURL = "https://www.vantorel.dev/docs/create-client-sdks";
};

// The OpenAPI file extensions offered by completion of schema-like flags.
const std::vector<std::string>& OpenAPIFileExtensions();

struct Declarations {
  ExecutableCommand<AgentContextFlags> AgentContext;
  ExecutableCommand<AgentFeedbackFlags> AgentFeedback;
  ExecutableCommand<AgentSetupSkillsFlags> AgentSetupSkills;
  ExecutableCommand<statusFlagsArgs> Status;
  ExecutableCommand<QuickstartFlags> Quickstart;
  ExecutableCommand<RunFlags> Run;
  ExecutableCommand<ConfigureSourcesFlags> ConfigureSources;
  ExecutableCommand<ConfigureTargetFlags> ConfigureTargets;
  ExecutableCommand<ConfigureGithubFlags> ConfigureGithub;
  ExecutableCommand<ConfigurePublishingFlags> ConfigurePublishing;
  ExecutableCommand<ConfigureTestsFlags> ConfigureTests;
  ExecutableCommand<ConfigureLocalWorkflowFlags> ConfigureLocalWorkflow;
  ExecutableCommand<CheckUpgradeFlags> GenerationCheck;
  ExecutableCommand<MigrateFlags> Migrate;
  ExecutableCommand<overlayCompareFlags> OverlayCompare;
  ExecutableCommand<overlayValidateFlags> OverlayValidate;
  ExecutableCommand<overlayApplyFlags> OverlayApply;
  ExecutableCommand<suggestFlags> SuggestOperationIDs;
  ExecutableCommand<suggestFlags> SuggestErrorTypes;
  ExecutableCommand<testCmdFlags> Test;
  ExecutableCommand<DefaultCodeSamplesFlags> DefaultCodeSamples;
  ExecutableCommand<tagPromoteFlagsArgs> TagPromote;
  ExecutableCommand<tagApplyFlagsArgs> TagApply;
  ExecutableCommand<CleanFlags> Clean;
  ExecutableCommand<AskFlags> Ask;
  ExecutableCommand<ReproFlags> Repro;
  ExecutableCommand<FilesFlags> DiffFiles;
  ExecutableCommand<FromPRFlags> DiffFromPR;
  ExecutableCommand<DiffFlags> DiffRegistry;
  ExecutableCommand<OrphanedFilesFlags> Orphaned;
  ExecutableCommand<DeployFlags> McpDeploy;
  // The hidden `generate` group, in its listing order; `sdk` also lists `version` and
  // `changelog` under itself, which its owner adds once their handlers are set.
  ExecutableCommand<GenerateFlags> GenerateSDK;
  ExecutableCommand<GenerateUsageSnippetFlags> GenerateUsage;
  ExecutableCommand<codeSamplesFlags> GenerateCodeSamples;
  ExecutableCommand<GenerateSDKVersionFlags> GenerateVersion;
  ExecutableCommand<GenerateSDKChangelogFlags> GenerateChangelog;
  ExecutableCommand<supportedTargetsFlags> GenerateSupportedTargets;
};

Declarations Declare(const Startup& startup);

// Every declaration with the path of groups it stands in ("" at the root,
// "configure generation" for `check`), in the order of `Declarations`.
struct Declared {
  std::string Group;
  std::string Name;
  Command Declaration;
};
std::vector<Declared> All(const Declarations& declarations);

}  // namespace cli::model::commands
