#include "cli/internal/model/commands/records.h"

#include "support/cli/command.h"

namespace cli::model::commands {

std::span<const Field<AgentContextFlags>> AgentContextFlags::Fields() {
  static const Field<AgentContextFlags> fields[] = {
      {"path", &AgentContextFlags::Path},
      {"grep", &AgentContextFlags::Grep},
      {"regex", &AgentContextFlags::Regex},
      {"context", &AgentContextFlags::Context},
      {"after", &AgentContextFlags::After},
      {"before", &AgentContextFlags::Before},
      {"list", &AgentContextFlags::List},
      {"json", &AgentContextFlags::JSON},
  };
  return fields;
}

std::span<const Field<AgentFeedbackFlags>> AgentFeedbackFlags::Fields() {
  static const Field<AgentFeedbackFlags> fields[] = {
      {"message", &AgentFeedbackFlags::Message},
      {"type", &AgentFeedbackFlags::Type},
      {"context-path", &AgentFeedbackFlags::ContextPath},
  };
  return fields;
}

std::span<const Field<AgentSetupSkillsFlags>> AgentSetupSkillsFlags::Fields() {
  static const Field<AgentSetupSkillsFlags> fields[] = {
      {"auto", &AgentSetupSkillsFlags::Auto},
  };
  return fields;
}

std::span<const Field<statusFlagsArgs>> statusFlagsArgs::Fields() {
  static const Field<statusFlagsArgs> fields[] = {
      {"output", &statusFlagsArgs::Output},
  };
  return fields;
}

std::span<const Field<QuickstartFlags>> QuickstartFlags::Fields() {
  static const Field<QuickstartFlags> fields[] = {
      {"skip-compile", &QuickstartFlags::SkipCompile},
      {"schema", &QuickstartFlags::Schema},
      {"out-dir", &QuickstartFlags::OutDir},
      {"target", &QuickstartFlags::TargetType},
      {"output", &QuickstartFlags::Output},
      {"from", &QuickstartFlags::From},
      {"name", &QuickstartFlags::Name},
      {"package-name", &QuickstartFlags::PackageName},
      {"init-git", &QuickstartFlags::InitGit},
      {"skip-interactive", &QuickstartFlags::SkipInteractive},
      {"mcp", &QuickstartFlags::MCP},
  };
  return fields;
}

std::span<const Field<RunFlags>> RunFlags::Fields() {
  static const Field<RunFlags> fields[] = {
      {"target", &RunFlags::Target},
      {"source", &RunFlags::Source},
      {"installationURL", &RunFlags::InstallationURL},
      {"installationURLs", &RunFlags::InstallationURLs},
      {"debug", &RunFlags::Debug},
      {"repo", &RunFlags::Repo},
      {"repo-subdir", &RunFlags::RepoSubdir},
      {"repo-subdirs", &RunFlags::RepoSubdirs},
      {"skip-compile", &RunFlags::SkipCompile},
      {"skip-testing", &RunFlags::SkipTesting},
      {"skip-versioning", &RunFlags::SkipVersioning},
      {"skip-upload-spec", &RunFlags::SkipUploadSpec},
      {"frozen-workflow-lockfile", &RunFlags::FrozenWorkflowLock},
      {"force", &RunFlags::Force},
      {"output", &RunFlags::Output},
      {"pinned", &RunFlags::Pinned},
      {"verbose", &RunFlags::Verbose},
      {"registry-tags", &RunFlags::RegistryTags},
      {"set-version", &RunFlags::SetVersion},
      {"watch", &RunFlags::Watch},
      {"github", &RunFlags::GitHub},
      {"github-repos", &RunFlags::GitHubRepos},
      {"minimal", &RunFlags::Minimal},
      {"dependent", &RunFlags::Dependent},
      {"source-location", &RunFlags::SourceLocation},
      {"auto-yes", &RunFlags::AutoYes},
      {"parallel", &RunFlags::Parallel},
  };
  return fields;
}

std::span<const Field<ConfigureSourcesFlags>> ConfigureSourcesFlags::Fields() {
  static const Field<ConfigureSourcesFlags> fields[] = {
      {"id", &ConfigureSourcesFlags::ID},
      {"new", &ConfigureSourcesFlags::New},
      {"location", &ConfigureSourcesFlags::Location},
      {"source-name", &ConfigureSourcesFlags::SourceName},
      {"auth-header", &ConfigureSourcesFlags::AuthHeader},
      {"output", &ConfigureSourcesFlags::OutputPath},
      {"non-interactive", &ConfigureSourcesFlags::NonInteractive},
  };
  return fields;
}

std::span<const Field<ConfigureTargetFlags>> ConfigureTargetFlags::Fields() {
  static const Field<ConfigureTargetFlags> fields[] = {
      {"id", &ConfigureTargetFlags::ID},
      {"new", &ConfigureTargetFlags::New},
      {"target-type", &ConfigureTargetFlags::TargetType},
      {"source", &ConfigureTargetFlags::SourceID},
      {"target-name", &ConfigureTargetFlags::TargetName},
      {"sdk-class-name", &ConfigureTargetFlags::SDKClassName},
      {"package-name", &ConfigureTargetFlags::PackageName},
      {"base-server-url", &ConfigureTargetFlags::BaseServerURL},
      {"output", &ConfigureTargetFlags::OutputDir},
      {"non-interactive", &ConfigureTargetFlags::NonInteractive},
  };
  return fields;
}

std::span<const Field<ConfigureGithubFlags>> ConfigureGithubFlags::Fields() {
  static const Field<ConfigureGithubFlags> fields[] = {
      {"workflow-directory", &ConfigureGithubFlags::WorkflowDirectory},
  };
  return fields;
}

std::span<const Field<ConfigurePublishingFlags>> ConfigurePublishingFlags::Fields() {
  static const Field<ConfigurePublishingFlags> fields[] = {
      {"workflow-directory", &ConfigurePublishingFlags::WorkflowDirectory},
      {"pypi-trusted-publishing", &ConfigurePublishingFlags::PyPITrustedPublishing},
  };
  return fields;
}

std::span<const Field<ConfigureTestsFlags>> ConfigureTestsFlags::Fields() {
  static const Field<ConfigureTestsFlags> fields[] = {
      {"rebuild", &ConfigureTestsFlags::Rebuild},
      {"workflow-directory", &ConfigureTestsFlags::WorkflowDirectory},
  };
  return fields;
}

std::span<const Field<ConfigureLocalWorkflowFlags>> ConfigureLocalWorkflowFlags::Fields() {
  static const Field<ConfigureLocalWorkflowFlags> fields[] = {
      {"workflow-directory", &ConfigureLocalWorkflowFlags::WorkflowDirectory},
  };
  return fields;
}

std::span<const Field<CheckUpgradeFlags>> CheckUpgradeFlags::Fields() {
  static const Field<CheckUpgradeFlags> fields[] = {
      {"target", &CheckUpgradeFlags::Target},
      {"all", &CheckUpgradeFlags::All},
      {"format", &CheckUpgradeFlags::Format},
  };
  return fields;
}

std::span<const Field<MigrateFlags>> MigrateFlags::Fields() {
  static const Field<MigrateFlags> fields[] = {
      {"directory", &MigrateFlags::Directory},
  };
  return fields;
}

std::span<const Field<overlayCompareFlags>> overlayCompareFlags::Fields() {
  static const Field<overlayCompareFlags> fields[] = {
      {"before", &overlayCompareFlags::Before},
      {"after", &overlayCompareFlags::After},
      {"out", &overlayCompareFlags::Out},
  };
  return fields;
}

std::span<const Field<overlayValidateFlags>> overlayValidateFlags::Fields() {
  static const Field<overlayValidateFlags> fields[] = {
      {"overlay", &overlayValidateFlags::Overlay},
  };
  return fields;
}

std::span<const Field<overlayApplyFlags>> overlayApplyFlags::Fields() {
  static const Field<overlayApplyFlags> fields[] = {
      {"overlay", &overlayApplyFlags::Overlay},
      {"schema", &overlayApplyFlags::Schema},
      {"strict", &overlayApplyFlags::Strict},
      {"out", &overlayApplyFlags::Out},
  };
  return fields;
}

std::span<const Field<suggestFlags>> suggestFlags::Fields() {
  static const Field<suggestFlags> fields[] = {
      {"schema", &suggestFlags::Schema},
      {"out", &suggestFlags::Out},
      {"overlay", &suggestFlags::Overlay},
  };
  return fields;
}

std::span<const Field<testCmdFlags>> testCmdFlags::Fields() {
  static const Field<testCmdFlags> fields[] = {
      {"disable-mockserver", &testCmdFlags::DisableMockserver},
      {"pinned", &testCmdFlags::Pinned},
      {"target", &testCmdFlags::Target},
      {"verbose", &testCmdFlags::Verbose},
  };
  return fields;
}

std::span<const Field<DefaultCodeSamplesFlags>> DefaultCodeSamplesFlags::Fields() {
  static const Field<DefaultCodeSamplesFlags> fields[] = {
      {"schema", &DefaultCodeSamplesFlags::SchemaPath},
      {"language", &DefaultCodeSamplesFlags::Language},
      {"out", &DefaultCodeSamplesFlags::Out},
  };
  return fields;
}

std::span<const Field<tagPromoteFlagsArgs>> tagPromoteFlagsArgs::Fields() {
  static const Field<tagPromoteFlagsArgs> fields[] = {
      {"sources", &tagPromoteFlagsArgs::Sources},
      {"code-samples", &tagPromoteFlagsArgs::CodeSamples},
      {"tags", &tagPromoteFlagsArgs::Tags},
  };
  return fields;
}

std::span<const Field<tagApplyFlagsArgs>> tagApplyFlagsArgs::Fields() {
  static const Field<tagApplyFlagsArgs> fields[] = {
      {"namespace-name", &tagApplyFlagsArgs::NamespaceName},
      {"revision-digest", &tagApplyFlagsArgs::RevisionDigest},
      {"tags", &tagApplyFlagsArgs::Tags},
  };
  return fields;
}

std::span<const Field<CleanFlags>> CleanFlags::Fields() {
  static const Field<CleanFlags> fields[] = {
      {"global", &CleanFlags::Global},
  };
  return fields;
}

std::span<const Field<AskFlags>> AskFlags::Fields() {
  static const Field<AskFlags> fields[] = {
      {"message", &AskFlags::Message},
      {"sessionID,omitempty", &AskFlags::SessionID},
  };
  return fields;
}

std::span<const Field<ReproFlags>> ReproFlags::Fields() {
  static const Field<ReproFlags> fields[] = {
      {"repro-id", &ReproFlags::ReproID},
      {"directory", &ReproFlags::Directory},
      {"use-raw-workflow", &ReproFlags::UseRawWorkflow},
  };
  return fields;
}

std::span<const Field<FilesFlags>> FilesFlags::Fields() {
  static const Field<FilesFlags> fields[] = {
      {"old", &FilesFlags::OldSpec},
      {"new", &FilesFlags::NewSpec},
      {"output-dir", &FilesFlags::OutputDir},
      {"lang", &FilesFlags::Lang},
      {"format-to-yaml", &FilesFlags::FormatToYAML},
  };
  return fields;
}

std::span<const Field<FromPRFlags>> FromPRFlags::Fields() {
  static const Field<FromPRFlags> fields[] = {
      {"pr-url", &FromPRFlags::PRUrl},
      {"output-dir", &FromPRFlags::OutputDir},
      {"format-to-yaml", &FromPRFlags::FormatToYAML},
      {"verbose", &FromPRFlags::Verbose},
  };
  return fields;
}

std::span<const Field<DiffFlags>> DiffFlags::Fields() {
  static const Field<DiffFlags> fields[] = {
      {"org", &DiffFlags::Org},
      {"workspace", &DiffFlags::Workspace},
      {"namespace", &DiffFlags::Namespace},
      {"old", &DiffFlags::OldDigest},
      {"new", &DiffFlags::NewDigest},
      {"output-dir", &DiffFlags::OutputDir},
      {"lang", &DiffFlags::Lang},
      {"format-to-yaml", &DiffFlags::FormatToYAML},
  };
  return fields;
}

std::span<const Field<OrphanedFilesFlags>> OrphanedFilesFlags::Fields() {
  static const Field<OrphanedFilesFlags> fields[] = {
      {"directory", &OrphanedFilesFlags::Directory},
      {"verbose", &OrphanedFilesFlags::Verbose},
      {"skip-md", &OrphanedFilesFlags::SkipMdFiles},
      {"delete", &OrphanedFilesFlags::Delete},
  };
  return fields;
}

}  // namespace cli::model::commands

namespace cli::model {
template struct ExecutableCommand<commands::AgentContextFlags>;
template struct ExecutableCommand<commands::AgentFeedbackFlags>;
template struct ExecutableCommand<commands::AgentSetupSkillsFlags>;
template struct ExecutableCommand<commands::statusFlagsArgs>;
template struct ExecutableCommand<commands::QuickstartFlags>;
template struct ExecutableCommand<commands::RunFlags>;
template struct ExecutableCommand<commands::ConfigureSourcesFlags>;
template struct ExecutableCommand<commands::ConfigureTargetFlags>;
template struct ExecutableCommand<commands::ConfigureGithubFlags>;
template struct ExecutableCommand<commands::ConfigurePublishingFlags>;
template struct ExecutableCommand<commands::ConfigureTestsFlags>;
template struct ExecutableCommand<commands::ConfigureLocalWorkflowFlags>;
template struct ExecutableCommand<commands::CheckUpgradeFlags>;
template struct ExecutableCommand<commands::MigrateFlags>;
template struct ExecutableCommand<commands::overlayCompareFlags>;
template struct ExecutableCommand<commands::overlayValidateFlags>;
template struct ExecutableCommand<commands::overlayApplyFlags>;
template struct ExecutableCommand<commands::suggestFlags>;
template struct ExecutableCommand<commands::testCmdFlags>;
template struct ExecutableCommand<commands::DefaultCodeSamplesFlags>;
template struct ExecutableCommand<commands::tagPromoteFlagsArgs>;
template struct ExecutableCommand<commands::tagApplyFlagsArgs>;
template struct ExecutableCommand<commands::CleanFlags>;
template struct ExecutableCommand<commands::AskFlags>;
template struct ExecutableCommand<commands::ReproFlags>;
template struct ExecutableCommand<commands::FilesFlags>;
template struct ExecutableCommand<commands::FromPRFlags>;
template struct ExecutableCommand<commands::DiffFlags>;
template struct ExecutableCommand<commands::OrphanedFilesFlags>;
}  // namespace cli::model
