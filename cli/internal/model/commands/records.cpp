/*
 * Ties the members of plain flag structs to command-line flags by name, then compiles the command
 * template once for each struct. In the first half a json key stands beside each member; parsed
 * flag values reach the members through those keys, so a key spelled differently from its flag
 * leaves the member unfilled by it. The second half emits the ExecutableCommand code that the
 * extern lines in records.h tell other translation units not to generate. A new flags struct
 * therefore needs four matching entries: struct with VANTOREL_DECLARE and extern line in the
 * header, record and instantiation here.
 */
#include "cli/internal/model/commands/records.h"

#include "support/cli/command.h"

namespace cli::model::commands {

// Raw string literals keep the quotes inside an annotation free of backslashes. In the last field,
// json:"json", the first json is the annotation's tag and the second is the flag name, so the
// member JSON belongs to a flag called json.
VANTOREL_RECORD(AgentContextFlags, "commands.AgentContextFlags",
                VANTOREL_FIELD(Path, R"(json:"path")"),
                VANTOREL_FIELD(Grep, R"(json:"grep")"),
                VANTOREL_FIELD(Regex, R"(json:"regex")"),
                VANTOREL_FIELD(Context, R"(json:"context")"),
                VANTOREL_FIELD(After, R"(json:"after")"),
                VANTOREL_FIELD(Before, R"(json:"before")"),
                VANTOREL_FIELD(List, R"(json:"list")"),
                VANTOREL_FIELD(JSON, R"(json:"json")"));

// Keys are written out by hand and not derived from the member: ContextPath becomes context-path
// only because the text says so. Renaming the member leaves the flag name alone, and renaming the
// flag means editing the key here as well.
VANTOREL_RECORD(AgentFeedbackFlags, "commands.AgentFeedbackFlags",
                VANTOREL_FIELD(Message, R"(json:"message")"),
                VANTOREL_FIELD(Type, R"(json:"type")"),
                VANTOREL_FIELD(ContextPath, R"(json:"context-path")"));

VANTOREL_RECORD(AgentSetupSkillsFlags, "commands.AgentSetupSkillsFlags",
                VANTOREL_FIELD(Auto, R"(json:"auto")"));

// The quoted record name repeats the type's spelling after the commands. prefix, including the
// lower-case first letter here. The other records follow the same pattern, so a renamed struct
// needs both spellings changed; the compiler checks only the type argument, not the text.
VANTOREL_RECORD(statusFlagsArgs, "commands.statusFlagsArgs",
                VANTOREL_FIELD(Output, R"(json:"output")"));

// Two keys need care because similar members elsewhere use others. TargetType is bound to target
// here but to target-type in ConfigureTargetFlags, and OutDir is bound to out-dir here but to out
// in GenerateFlags. Copying a line between records can thus attach a member to the wrong flag
// name.
VANTOREL_RECORD(QuickstartFlags, "commands.QuickstartFlags",
                VANTOREL_FIELD(SkipCompile, R"(json:"skip-compile")"),
                VANTOREL_FIELD(Schema, R"(json:"schema")"),
                VANTOREL_FIELD(OutDir, R"(json:"out-dir")"),
                VANTOREL_FIELD(TargetType, R"(json:"target")"),
                VANTOREL_FIELD(Output, R"(json:"output")"),
                VANTOREL_FIELD(From, R"(json:"from")"),
                VANTOREL_FIELD(Name, R"(json:"name")"),
                VANTOREL_FIELD(PackageName, R"(json:"package-name")"),
                VANTOREL_FIELD(InitGit, R"(json:"init-git")"),
                VANTOREL_FIELD(SkipInteractive, R"(json:"skip-interactive")"),
                VANTOREL_FIELD(MCP, R"(json:"mcp")"));

// Most keys are hyphenated, but installationURL and installationURLs keep their capitals, so they
// must not be normalised to match the rest. FrozenWorkflowLock is bound to the longer
// frozen-workflow-lockfile. Singular and plural pairs such as repo-subdir and repo-subdirs are
// separate keys for separate members, a string and a map, and a dropped s would link a flag to a
// member of the other type.
VANTOREL_RECORD(RunFlags, "commands.RunFlags",
                VANTOREL_FIELD(Target, R"(json:"target")"),
                VANTOREL_FIELD(Source, R"(json:"source")"),
                VANTOREL_FIELD(InstallationURL, R"(json:"installationURL")"),
                VANTOREL_FIELD(InstallationURLs, R"(json:"installationURLs")"),
                VANTOREL_FIELD(Debug, R"(json:"debug")"),
                VANTOREL_FIELD(Repo, R"(json:"repo")"),
                VANTOREL_FIELD(RepoSubdir, R"(json:"repo-subdir")"),
                VANTOREL_FIELD(RepoSubdirs, R"(json:"repo-subdirs")"),
                VANTOREL_FIELD(SkipCompile, R"(json:"skip-compile")"),
                VANTOREL_FIELD(SkipTesting, R"(json:"skip-testing")"),
                VANTOREL_FIELD(SkipVersioning, R"(json:"skip-versioning")"),
                VANTOREL_FIELD(SkipUploadSpec, R"(json:"skip-upload-spec")"),
                VANTOREL_FIELD(FrozenWorkflowLock, R"(json:"frozen-workflow-lockfile")"),
                VANTOREL_FIELD(Force, R"(json:"force")"),
                VANTOREL_FIELD(Output, R"(json:"output")"),
                VANTOREL_FIELD(Pinned, R"(json:"pinned")"),
                VANTOREL_FIELD(Verbose, R"(json:"verbose")"),
                VANTOREL_FIELD(RegistryTags, R"(json:"registry-tags")"),
                VANTOREL_FIELD(SetVersion, R"(json:"set-version")"),
                VANTOREL_FIELD(Watch, R"(json:"watch")"),
                VANTOREL_FIELD(GitHub, R"(json:"github")"),
                VANTOREL_FIELD(GitHubRepos, R"(json:"github-repos")"),
                VANTOREL_FIELD(Minimal, R"(json:"minimal")"),
                VANTOREL_FIELD(Dependent, R"(json:"dependent")"),
                VANTOREL_FIELD(SourceLocation, R"(json:"source-location")"),
                VANTOREL_FIELD(AutoYes, R"(json:"auto-yes")"),
                VANTOREL_FIELD(Parallel, R"(json:"parallel")"));

// OutputPath takes the short key output while SourceName takes source-name in full, so the member
// name alone does not tell which flag fills it.
VANTOREL_RECORD(ConfigureSourcesFlags, "commands.ConfigureSourcesFlags",
                VANTOREL_FIELD(ID, R"(json:"id")"),
                VANTOREL_FIELD(New, R"(json:"new")"),
                VANTOREL_FIELD(Location, R"(json:"location")"),
                VANTOREL_FIELD(SourceName, R"(json:"source-name")"),
                VANTOREL_FIELD(AuthHeader, R"(json:"auth-header")"),
                VANTOREL_FIELD(OutputPath, R"(json:"output")"),
                VANTOREL_FIELD(NonInteractive, R"(json:"non-interactive")"));

// SourceID is bound to source and OutputDir to output, whereas TargetType and TargetName keep both
// words. New cannot be lower-cased to mirror its key, because new is a C++ keyword; the separate
// key text is what lets the two spellings differ.
VANTOREL_RECORD(ConfigureTargetFlags, "commands.ConfigureTargetFlags",
                VANTOREL_FIELD(ID, R"(json:"id")"),
                VANTOREL_FIELD(New, R"(json:"new")"),
                VANTOREL_FIELD(TargetType, R"(json:"target-type")"),
                VANTOREL_FIELD(SourceID, R"(json:"source")"),
                VANTOREL_FIELD(TargetName, R"(json:"target-name")"),
                VANTOREL_FIELD(SDKClassName, R"(json:"sdk-class-name")"),
                VANTOREL_FIELD(PackageName, R"(json:"package-name")"),
                VANTOREL_FIELD(BaseServerURL, R"(json:"base-server-url")"),
                VANTOREL_FIELD(OutputDir, R"(json:"output")"),
                VANTOREL_FIELD(NonInteractive, R"(json:"non-interactive")"));

// The key workflow-directory recurs in the publishing, tests and local workflow records. Each
// record is looked up for its own struct, so the repeated key does not clash, but renaming the
// flag for all of these commands means editing four records.
VANTOREL_RECORD(ConfigureGithubFlags, "commands.ConfigureGithubFlags",
                VANTOREL_FIELD(WorkflowDirectory, R"(json:"workflow-directory")"));

// The key pypi-trusted-publishing flattens the mixed capitals of PyPITrustedPublishing, a spelling
// that a mechanical split at capital letters would not produce.
VANTOREL_RECORD(ConfigurePublishingFlags, "commands.ConfigurePublishingFlags",
                VANTOREL_FIELD(WorkflowDirectory, R"(json:"workflow-directory")"),
                VANTOREL_FIELD(PyPITrustedPublishing, R"(json:"pypi-trusted-publishing")"));

// Rebuild is the one member in these records held as an optional string, which the field line does
// not show. The type comes from the struct, so a reader of this list has to look there to learn
// that an absent value differs from an empty one.
VANTOREL_RECORD(ConfigureTestsFlags, "commands.ConfigureTestsFlags",
                VANTOREL_FIELD(Rebuild, R"(json:"rebuild")"),
                VANTOREL_FIELD(WorkflowDirectory, R"(json:"workflow-directory")"));

// This record has the same single member and key as ConfigureGithubFlags but stays a type of its
// own. The template is instantiated per type, so merging the two structs would also mean dropping
// one of the instantiation lines below, since the same specialization may be explicitly
// instantiated only once.
VANTOREL_RECORD(ConfigureLocalWorkflowFlags, "commands.ConfigureLocalWorkflowFlags",
                VANTOREL_FIELD(WorkflowDirectory, R"(json:"workflow-directory")"));

VANTOREL_RECORD(CheckUpgradeFlags, "commands.CheckUpgradeFlags",
                VANTOREL_FIELD(Target, R"(json:"target")"),
                VANTOREL_FIELD(All, R"(json:"all")"),
                VANTOREL_FIELD(Format, R"(json:"format")"));

VANTOREL_RECORD(MigrateFlags, "commands.MigrateFlags",
                VANTOREL_FIELD(Directory, R"(json:"directory")"));

// Before and After are strings here, while the members of the same names and keys in
// AgentContextFlags are integers. A key has meaning only within its record.
VANTOREL_RECORD(overlayCompareFlags, "commands.overlayCompareFlags",
                VANTOREL_FIELD(Before, R"(json:"before")"),
                VANTOREL_FIELD(After, R"(json:"after")"),
                VANTOREL_FIELD(Out, R"(json:"out")"));

VANTOREL_RECORD(overlayValidateFlags, "commands.overlayValidateFlags",
                VANTOREL_FIELD(Overlay, R"(json:"overlay")"));

// The overlay key is bound to a string here and in overlayValidateFlags, but to a bool in
// suggestFlags. Text given to the flag of one command is therefore not interchangeable with that
// of the other.
VANTOREL_RECORD(overlayApplyFlags, "commands.overlayApplyFlags",
                VANTOREL_FIELD(Overlay, R"(json:"overlay")"),
                VANTOREL_FIELD(Schema, R"(json:"schema")"),
                VANTOREL_FIELD(Strict, R"(json:"strict")"),
                VANTOREL_FIELD(Out, R"(json:"out")"));

// Overlay is a switch in this record, not a path or other text, although the field line looks the
// same as in the overlay records above.
VANTOREL_RECORD(suggestFlags, "commands.suggestFlags",
                VANTOREL_FIELD(Schema, R"(json:"schema")"),
                VANTOREL_FIELD(Out, R"(json:"out")"),
                VANTOREL_FIELD(Overlay, R"(json:"overlay")"));

VANTOREL_RECORD(testCmdFlags, "commands.testCmdFlags",
                VANTOREL_FIELD(DisableMockserver, R"(json:"disable-mockserver")"),
                VANTOREL_FIELD(Pinned, R"(json:"pinned")"),
                VANTOREL_FIELD(Target, R"(json:"target")"),
                VANTOREL_FIELD(Verbose, R"(json:"verbose")"));

// SchemaPath is bound to schema, the same key that suggestFlags gives to its member Schema. The
// longer member name does not carry over to the command line.
VANTOREL_RECORD(DefaultCodeSamplesFlags, "commands.DefaultCodeSamplesFlags",
                VANTOREL_FIELD(SchemaPath, R"(json:"schema")"),
                VANTOREL_FIELD(Language, R"(json:"language")"),
                VANTOREL_FIELD(Out, R"(json:"out")"));

// All three members are lists of strings, so one flag can deliver several values. Nothing in the
// field lines marks this; it follows from the vector types in the struct.
VANTOREL_RECORD(tagPromoteFlagsArgs, "commands.tagPromoteFlagsArgs",
                VANTOREL_FIELD(Sources, R"(json:"sources")"),
                VANTOREL_FIELD(CodeSamples, R"(json:"code-samples")"),
                VANTOREL_FIELD(Tags, R"(json:"tags")"));

// Tags is a list as in tagPromoteFlagsArgs, while the namespace and digest are single strings, so
// one set of tags goes with one revision.
VANTOREL_RECORD(tagApplyFlagsArgs, "commands.tagApplyFlagsArgs",
                VANTOREL_FIELD(NamespaceName, R"(json:"namespace-name")"),
                VANTOREL_FIELD(RevisionDigest, R"(json:"revision-digest")"),
                VANTOREL_FIELD(Tags, R"(json:"tags")"));

VANTOREL_RECORD(CleanFlags, "commands.CleanFlags",
                VANTOREL_FIELD(Global, R"(json:"global")"));

// The whole text sessionID,omitempty serves as the key for SessionID; the part after the comma is
// not split off as an option. Shortening it to sessionID would change the key and could let a flag
// of that name fill a member that the pre-run hook is meant to set.
VANTOREL_RECORD(AskFlags, "commands.AskFlags",
                VANTOREL_FIELD(Message, R"(json:"message")"),
                VANTOREL_FIELD(SessionID, R"(json:"sessionID,omitempty")"));

// UseRawWorkflow and Yes are switches, bound to use-raw-workflow and yes, while ReproID gets its
// value from the pre-run hook even though it has an annotation of its own.
VANTOREL_RECORD(ReproFlags, "commands.ReproFlags",
                VANTOREL_FIELD(ReproID, R"(json:"repro-id")"),
                VANTOREL_FIELD(Directory, R"(json:"directory")"),
                VANTOREL_FIELD(UseRawWorkflow, R"(json:"use-raw-workflow")"),
                VANTOREL_FIELD(Yes, R"(json:"yes")"));

// The keys old and new name the two specs. DiffFlags reuses the same keys for digests, so the
// short flag names mean different things in the two commands.
VANTOREL_RECORD(FilesFlags, "commands.FilesFlags",
                VANTOREL_FIELD(OldSpec, R"(json:"old")"),
                VANTOREL_FIELD(NewSpec, R"(json:"new")"),
                VANTOREL_FIELD(OutputDir, R"(json:"output-dir")"),
                VANTOREL_FIELD(Lang, R"(json:"lang")"),
                VANTOREL_FIELD(FormatToYAML, R"(json:"format-to-yaml")"));

// PRUrl is set by the pre-run hook. The remaining members use the same keys as their namesakes in
// the other records that have them: output-dir, format-to-yaml and verbose.
VANTOREL_RECORD(FromPRFlags, "commands.FromPRFlags",
                VANTOREL_FIELD(PRUrl, R"(json:"pr-url")"),
                VANTOREL_FIELD(OutputDir, R"(json:"output-dir")"),
                VANTOREL_FIELD(FormatToYAML, R"(json:"format-to-yaml")"),
                VANTOREL_FIELD(Verbose, R"(json:"verbose")"));

// OldDigest and NewDigest shorten to old and new, while OutputDir keeps output-dir. Here the org,
// workspace and namespace sit beside the digests, where FilesFlags has just the two specs.
VANTOREL_RECORD(DiffFlags, "commands.DiffFlags",
                VANTOREL_FIELD(Org, R"(json:"org")"),
                VANTOREL_FIELD(Workspace, R"(json:"workspace")"),
                VANTOREL_FIELD(Namespace, R"(json:"namespace")"),
                VANTOREL_FIELD(OldDigest, R"(json:"old")"),
                VANTOREL_FIELD(NewDigest, R"(json:"new")"),
                VANTOREL_FIELD(OutputDir, R"(json:"output-dir")"),
                VANTOREL_FIELD(Lang, R"(json:"lang")"),
                VANTOREL_FIELD(FormatToYAML, R"(json:"format-to-yaml")"));

// SkipMdFiles is bound to the shorter skip-md. Delete keeps its capital because delete is a C++
// keyword and could not name a member.
VANTOREL_RECORD(OrphanedFilesFlags, "commands.OrphanedFilesFlags",
                VANTOREL_FIELD(Directory, R"(json:"directory")"),
                VANTOREL_FIELD(Verbose, R"(json:"verbose")"),
                VANTOREL_FIELD(SkipMdFiles, R"(json:"skip-md")"),
                VANTOREL_FIELD(Delete, R"(json:"delete")"));

// mcp deploy
VANTOREL_RECORD(DeployFlags, "commands.DeployFlags",
                VANTOREL_FIELD(Target, R"(json:"target")"),
                VANTOREL_FIELD(Project, R"(json:"project")"));

// The hidden `generate` group.
VANTOREL_RECORD(GenerateFlags, "commands.GenerateFlags",
                VANTOREL_FIELD(Lang, R"(json:"lang")"),
                VANTOREL_FIELD(SchemaPath, R"(json:"schema")"),
                VANTOREL_FIELD(OutDir, R"(json:"out")"),
                VANTOREL_FIELD(Header, R"(json:"header")"),
                VANTOREL_FIELD(Token, R"(json:"token")"),
                VANTOREL_FIELD(Debug, R"(json:"debug")"),
                VANTOREL_FIELD(Verbose, R"(json:"verbose")"),
                VANTOREL_FIELD(AutoYes, R"(json:"auto-yes")"),
                VANTOREL_FIELD(InstallationURL, R"(json:"installationURL")"),
                VANTOREL_FIELD(Published, R"(json:"published")"),
                VANTOREL_FIELD(Repo, R"(json:"repo")"),
                VANTOREL_FIELD(RepoSubdir, R"(json:"repo-subdir")"),
                VANTOREL_FIELD(OutputTests, R"(json:"output-tests")"),
                VANTOREL_FIELD(Force, R"(json:"force")"));

// Operation is bound to operation-id, so here the key is longer than the member, the reverse of
// SchemaPath and schema. Out is a key for a member of the same name, while GenerateFlags binds
// that key to OutDir.
VANTOREL_RECORD(GenerateUsageSnippetFlags, "commands.GenerateUsageSnippetFlags",
                VANTOREL_FIELD(Lang, R"(json:"lang")"),
                VANTOREL_FIELD(SchemaPath, R"(json:"schema")"),
                VANTOREL_FIELD(Header, R"(json:"header")"),
                VANTOREL_FIELD(Token, R"(json:"token")"),
                VANTOREL_FIELD(Operation, R"(json:"operation-id")"),
                VANTOREL_FIELD(Namespace, R"(json:"namespace")"),
                VANTOREL_FIELD(Out, R"(json:"out")"),
                VANTOREL_FIELD(ConfigPath, R"(json:"config-path")"),
                VANTOREL_FIELD(All, R"(json:"all")"));

// Langs is a list under the plural key langs; the two generate records above bind a single string
// to lang. The member is Schema here and SchemaPath there, yet both answer to schema.
VANTOREL_RECORD(codeSamplesFlags, "commands.codeSamplesFlags",
                VANTOREL_FIELD(Schema, R"(json:"schema")"),
                VANTOREL_FIELD(Header, R"(json:"header")"),
                VANTOREL_FIELD(Token, R"(json:"token")"),
                VANTOREL_FIELD(Langs, R"(json:"langs")"),
                VANTOREL_FIELD(ConfigPath, R"(json:"config-path")"),
                VANTOREL_FIELD(Out, R"(json:"out")"),
                VANTOREL_FIELD(Style, R"(json:"style")"));

VANTOREL_RECORD(GenerateSDKVersionFlags, "commands.GenerateSDKVersionFlags",
                VANTOREL_FIELD(Language, R"(json:"language")"));

// The three version members drop the word Version in their keys: target, previous and specific. In
// this record target thus carries a version, while in RunFlags and CheckUpgradeFlags the same key
// goes to a member named Target.
VANTOREL_RECORD(GenerateSDKChangelogFlags, "commands.GenerateSDKChangelogFlags",
                VANTOREL_FIELD(TargetVersion, R"(json:"target")"),
                VANTOREL_FIELD(PreviousVersion, R"(json:"previous")"),
                VANTOREL_FIELD(SpecificVersion, R"(json:"specific")"),
                VANTOREL_FIELD(Language, R"(json:"language")"),
                VANTOREL_FIELD(Raw, R"(json:"raw")"));

// A record without fields still has to be described, because the template is instantiated for this
// type at the end like for the others. With no keys here, no flag value can be stored in it.
VANTOREL_RECORD(supportedTargetsFlags, "commands.supportedTargetsFlags");

}  // namespace cli::model::commands

namespace cli::model {
// An explicit instantiation must stand in a namespace that encloses its template, which is why
// cli::model is reopened and the types carry the commands:: qualifier. Each line is a definition
// and may occur only once in the whole program, so it belongs in this source file and not in the
// header. Coming after the records, these lines are compiled with the descriptions already in
// view.
template struct ExecutableCommand<commands::AgentContextFlags>;
// The list keeps the order of the extern lines in records.h, which makes a missing entry easy to
// spot when the two are compared side by side.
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
template struct ExecutableCommand<commands::DeployFlags>;  // mcp deploy
// The hidden `generate` group.
template struct ExecutableCommand<commands::GenerateFlags>;
template struct ExecutableCommand<commands::GenerateUsageSnippetFlags>;
template struct ExecutableCommand<commands::codeSamplesFlags>;
template struct ExecutableCommand<commands::GenerateSDKVersionFlags>;
template struct ExecutableCommand<commands::GenerateSDKChangelogFlags>;
// The struct is empty, but the specialization is still distinct, and the header declares it
// extern, so the definition is needed here for code that uses this command.
template struct ExecutableCommand<commands::supportedTargetsFlags>;
}  // namespace cli::model
