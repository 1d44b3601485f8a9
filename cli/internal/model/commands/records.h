// The flags records of the commands: one plain record per command with options, one field
// per option, each bound to its flag by name through its `json` annotation (the binding key is
// the whole annotation text: "sessionID,omitempty" is a key no flag names). Fields without a
// key (`Path`, `ReproID`, `PRUrl`, `SessionID`) are filled by the command's pre-run hook.
// Each record is described once, with VANTOREL_RECORD in records.cpp.
//
// The declarations that use these records are in declarations.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/internal/model/command.h"

namespace cli::model::commands {

// The scalar members of these records carry initialisers, so a default-constructed record holds
// false, 0 and empty strings, with no indeterminate values.
struct AgentContextFlags {
  // Filled by the pre-run hook, so code running before that hook finds the initial empty string.
  std::string Path;
  std::string Grep;
  bool Regex = false;
  // Context, After and Before start at 0, so the record alone cannot tell an omitted flag from an
  // explicit 0. The type is signed and by itself does not rule out negative values.
  std::int64_t Context = 0;
  std::int64_t After = 0;
  std::int64_t Before = 0;
  bool List = false;
  bool JSON = false;
};
// Pairs with the VANTOREL_RECORD of the same type in records.cpp; both stand in the namespace of
// the struct.
VANTOREL_DECLARE(AgentContextFlags);

struct AgentFeedbackFlags {
  std::string Message;
  std::string Type;
  std::string ContextPath;
};
VANTOREL_DECLARE(AgentFeedbackFlags);

struct AgentSetupSkillsFlags {
  bool Auto = false;
};
VANTOREL_DECLARE(AgentSetupSkillsFlags);

struct statusFlagsArgs {
  std::string Output;
};
VANTOREL_DECLARE(statusFlagsArgs);

struct QuickstartFlags {
  bool SkipCompile = false;
  std::string Schema;
  std::string OutDir;
  // Bound to the flag target, not target-type.
  std::string TargetType;
  std::string Output;
  std::string From;
  std::string Name;
  std::string PackageName;
  bool InitGit = false;
  bool SkipInteractive = false;
  bool MCP = false;
};
VANTOREL_DECLARE(QuickstartFlags);

// A new option needs a member here and a field line in records.cpp. String() is defined apart from
// both, so check there too whether the option should appear in the displayed command line.
struct RunFlags {
  std::string Target;
  std::string Source;
  std::string InstallationURL;
  // A map holds one value per key and iterates in key order, so the order in which entries were
  // given on the command line is not kept. The singular InstallationURL is a separate member with
  // its own flag.
  std::map<std::string, std::string> InstallationURLs;
  bool Debug = false;
  std::string Repo;
  std::string RepoSubdir;
  std::map<std::string, std::string> RepoSubdirs;
  // The Skip members are negative: their initial false means that nothing is skipped, so a
  // default-constructed record asks for the full set of steps.
  bool SkipCompile = false;
  bool SkipTesting = false;
  bool SkipVersioning = false;
  bool SkipUploadSpec = false;
  bool FrozenWorkflowLock = false;
  bool Force = false;
  std::string Output;
  bool Pinned = false;
  bool Verbose = false;
  // Unlike the maps above, a vector can hold repeated tags and keeps their order.
  std::vector<std::string> RegistryTags;
  std::string SetVersion;
  bool Watch = false;
  bool GitHub = false;
  // One string despite the plural name; the record does no splitting.
  std::string GitHubRepos;
  bool Minimal = false;
  std::string Dependent;
  std::string SourceLocation;
  bool AutoYes = false;
  bool Parallel = false;

  // The non-zero flags as command-line text for display, secrets of URLs masked (defined with
  // the run command, cli/cmd/run_parallel.cpp).
  std::string String() const;
};
VANTOREL_DECLARE(RunFlags);

struct ConfigureSourcesFlags {
  std::string ID;
  bool New = false;
  std::string Location;
  std::string SourceName;
  std::string AuthHeader;
  std::string OutputPath;
  bool NonInteractive = false;
};
VANTOREL_DECLARE(ConfigureSourcesFlags);

struct ConfigureTargetFlags {
  std::string ID;
  bool New = false;
  std::string TargetType;
  // Filled from the flag source, although the member is named for an ID.
  std::string SourceID;
  std::string TargetName;
  std::string SDKClassName;
  std::string PackageName;
  std::string BaseServerURL;
  // Bound to the flag output, as is OutputPath in ConfigureSourcesFlags.
  std::string OutputDir;
  bool NonInteractive = false;
};
VANTOREL_DECLARE(ConfigureTargetFlags);

struct ConfigureGithubFlags {
  std::string WorkflowDirectory;
};
VANTOREL_DECLARE(ConfigureGithubFlags);

struct ConfigurePublishingFlags {
  std::string WorkflowDirectory;
  bool PyPITrustedPublishing = false;
};
VANTOREL_DECLARE(ConfigurePublishingFlags);

struct ConfigureTestsFlags {
  // Optional so that three cases stay apart: no value at all, a present but empty string, and a
  // string with text. Test has_value() before reading it; comparing with an empty string alone
  // would miss the first case.
  std::optional<std::string> Rebuild;
  std::string WorkflowDirectory;
};
VANTOREL_DECLARE(ConfigureTestsFlags);

struct ConfigureLocalWorkflowFlags {
  std::string WorkflowDirectory;
};
VANTOREL_DECLARE(ConfigureLocalWorkflowFlags);

struct CheckUpgradeFlags {
  std::string Target;
  bool All = false;
  std::string Format;
};
VANTOREL_DECLARE(CheckUpgradeFlags);

struct MigrateFlags {
  std::string Directory;
};
VANTOREL_DECLARE(MigrateFlags);

// Before and After are text here, unlike the integers of the same names in AgentContextFlags.
struct overlayCompareFlags {
  std::string Before;
  std::string After;
  std::string Out;
};
VANTOREL_DECLARE(overlayCompareFlags);

struct overlayValidateFlags {
  std::string Overlay;
};
VANTOREL_DECLARE(overlayValidateFlags);

struct overlayApplyFlags {
  std::string Overlay;
  std::string Schema;
  bool Strict = false;
  std::string Out;
};
VANTOREL_DECLARE(overlayApplyFlags);

struct suggestFlags {
  std::string Schema;
  std::string Out;
  // A switch here, whereas overlayValidateFlags and overlayApplyFlags hold a string under the same
  // name and flag.
  bool Overlay = false;
};
VANTOREL_DECLARE(suggestFlags);

struct testCmdFlags {
  bool DisableMockserver = false;
  bool Pinned = false;
  std::string Target;
  bool Verbose = false;
};
VANTOREL_DECLARE(testCmdFlags);

struct DefaultCodeSamplesFlags {
  std::string SchemaPath;
  std::string Language;
  std::string Out;
};
VANTOREL_DECLARE(DefaultCodeSamplesFlags);

struct tagPromoteFlagsArgs {
  // Starts as an empty vector, so code that loops over Sources, CodeSamples or Tags does nothing
  // when no values were given. To report missing input, a caller has to test for emptiness itself.
  std::vector<std::string> Sources;
  std::vector<std::string> CodeSamples;
  std::vector<std::string> Tags;
};
VANTOREL_DECLARE(tagPromoteFlagsArgs);

struct tagApplyFlagsArgs {
  std::string NamespaceName;
  std::string RevisionDigest;
  std::vector<std::string> Tags;
};
VANTOREL_DECLARE(tagApplyFlagsArgs);

struct CleanFlags {
  bool Global = false;
};
VANTOREL_DECLARE(CleanFlags);

struct AskFlags {
  std::string Message;
  // Its annotation key includes the omitempty suffix, which keeps flag binding away from it; the
  // pre-run hook supplies the value. Empty until then.
  std::string SessionID;
};
VANTOREL_DECLARE(AskFlags);

struct ReproFlags {
  // Comes from the pre-run hook and is empty before it has run.
  std::string ReproID;
  std::string Directory;
  bool UseRawWorkflow = false;
  bool Yes = false;  // run the reproduction without asking first
};
VANTOREL_DECLARE(ReproFlags);

struct FilesFlags {
  // Bound to the flag old, and NewSpec to new.
  std::string OldSpec;
  std::string NewSpec;
  std::string OutputDir;
  std::string Lang;
  bool FormatToYAML = false;
};
VANTOREL_DECLARE(FilesFlags);

struct FromPRFlags {
  // Set by the pre-run hook, so validation that needs it has to run after that hook.
  std::string PRUrl;
  std::string OutputDir;
  bool FormatToYAML = false;
  bool Verbose = false;
};
VANTOREL_DECLARE(FromPRFlags);

struct DiffFlags {
  std::string Org;
  std::string Workspace;
  std::string Namespace;
  // Shares the flag name old with OldSpec in FilesFlags, but holds a digest, which goes with the
  // org, workspace and namespace above.
  std::string OldDigest;
  std::string NewDigest;
  std::string OutputDir;
  std::string Lang;
  bool FormatToYAML = false;
};
VANTOREL_DECLARE(DiffFlags);

struct OrphanedFilesFlags {
  std::string Directory;
  bool Verbose = false;
  bool SkipMdFiles = false;
  // Starts as false, so deletion has to be asked for explicitly.
  bool Delete = false;
};
VANTOREL_DECLARE(OrphanedFilesFlags);

// mcp deploy
struct DeployFlags {
  std::string Target;
  std::string Project;
};
VANTOREL_DECLARE(DeployFlags);

// The hidden `generate` group.
struct GenerateFlags {
  std::string Lang;
  std::string SchemaPath;
  // Filled from the flag out, not out-dir as in QuickstartFlags.
  std::string OutDir;
  std::string Header;
  std::string Token;
  bool Debug = false;
  bool Verbose = false;
  bool AutoYes = false;
  std::string InstallationURL;
  bool Published = false;
  std::string Repo;
  std::string RepoSubdir;
  bool OutputTests = false;
  bool Force = false;  // deprecated, no effect
};
VANTOREL_DECLARE(GenerateFlags);

struct GenerateUsageSnippetFlags {
  std::string Lang;
  std::string SchemaPath;
  std::string Header;
  std::string Token;
  // Filled from the flag operation-id.
  std::string Operation;
  std::string Namespace;
  std::string Out;
  std::string ConfigPath;
  bool All = false;
};
VANTOREL_DECLARE(GenerateUsageSnippetFlags);

struct codeSamplesFlags {
  std::string Schema;
  std::string Header;
  std::string Token;
  // Several languages, where the other generate records hold one string in Lang or Language.
  std::vector<std::string> Langs;
  std::string ConfigPath;
  std::string Out;
  std::string Style;
};
VANTOREL_DECLARE(codeSamplesFlags);

struct GenerateSDKVersionFlags {
  std::string Language;
};
VANTOREL_DECLARE(GenerateSDKVersionFlags);

struct GenerateSDKChangelogFlags {
  // Holds a version though its flag is just target; PreviousVersion and SpecificVersion shorten in
  // the same way.
  std::string TargetVersion;
  std::string PreviousVersion;
  std::string SpecificVersion;
  std::string Language;
  bool Raw = false;
};
VANTOREL_DECLARE(GenerateSDKChangelogFlags);

// Has no options, but a type of its own is still needed as the template argument that sets this
// command apart from the rest.
struct supportedTargetsFlags {};
VANTOREL_DECLARE(supportedTargetsFlags);

}  // namespace cli::model::commands

namespace cli::model {
// Compiled once, in records.cpp.
extern template struct ExecutableCommand<commands::AgentContextFlags>;
// These lines stop including files from implicitly instantiating the template's non-inline
// members, which are linked from records.cpp instead. A type listed here without its counterpart
// there can end in unresolved symbols at link time; one listed only there still links, but the
// template is compiled again wherever it is used.
extern template struct ExecutableCommand<commands::AgentFeedbackFlags>;
extern template struct ExecutableCommand<commands::AgentSetupSkillsFlags>;
extern template struct ExecutableCommand<commands::statusFlagsArgs>;
extern template struct ExecutableCommand<commands::QuickstartFlags>;
extern template struct ExecutableCommand<commands::RunFlags>;
extern template struct ExecutableCommand<commands::ConfigureSourcesFlags>;
extern template struct ExecutableCommand<commands::ConfigureTargetFlags>;
extern template struct ExecutableCommand<commands::ConfigureGithubFlags>;
extern template struct ExecutableCommand<commands::ConfigurePublishingFlags>;
extern template struct ExecutableCommand<commands::ConfigureTestsFlags>;
extern template struct ExecutableCommand<commands::ConfigureLocalWorkflowFlags>;
extern template struct ExecutableCommand<commands::CheckUpgradeFlags>;
extern template struct ExecutableCommand<commands::MigrateFlags>;
extern template struct ExecutableCommand<commands::overlayCompareFlags>;
extern template struct ExecutableCommand<commands::overlayValidateFlags>;
extern template struct ExecutableCommand<commands::overlayApplyFlags>;
extern template struct ExecutableCommand<commands::suggestFlags>;
extern template struct ExecutableCommand<commands::testCmdFlags>;
extern template struct ExecutableCommand<commands::DefaultCodeSamplesFlags>;
extern template struct ExecutableCommand<commands::tagPromoteFlagsArgs>;
extern template struct ExecutableCommand<commands::tagApplyFlagsArgs>;
extern template struct ExecutableCommand<commands::CleanFlags>;
extern template struct ExecutableCommand<commands::AskFlags>;
extern template struct ExecutableCommand<commands::ReproFlags>;
extern template struct ExecutableCommand<commands::FilesFlags>;
extern template struct ExecutableCommand<commands::FromPRFlags>;
extern template struct ExecutableCommand<commands::DiffFlags>;
extern template struct ExecutableCommand<commands::OrphanedFilesFlags>;
extern template struct ExecutableCommand<commands::DeployFlags>;  // mcp deploy
// The hidden `generate` group.
extern template struct ExecutableCommand<commands::GenerateFlags>;
extern template struct ExecutableCommand<commands::GenerateUsageSnippetFlags>;
extern template struct ExecutableCommand<commands::codeSamplesFlags>;
extern template struct ExecutableCommand<commands::GenerateSDKVersionFlags>;
extern template struct ExecutableCommand<commands::GenerateSDKChangelogFlags>;
extern template struct ExecutableCommand<commands::supportedTargetsFlags>;

}  // namespace cli::model
