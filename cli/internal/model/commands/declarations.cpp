#include "cli/internal/model/commands/declarations.h"

#include "support/cli/command.h"

namespace cli::model::commands {
namespace {

using flag::BooleanFlag;
using flag::EnumFlag;
using flag::IntFlag;
using flag::MapFlag;
using flag::MapValue;
using flag::StringFlag;
using flag::StringFlagWithOptionalValue;
using flag::StringSliceFlag;

constexpr std::string_view kRunLong = R"(# Run

Execute the workflows defined in your `.vantorel/workflow.yaml` file.

The targets of a workflow take a source document that can be downloaded from a URL, read from a local file, or made by merging several documents and applying overlays.

A full workflow is capable of running the following:

- Downloading the source OpenAPI documents
- Merging several OpenAPI documents
- Applying overlays to OpenAPI documents
- Generating one or many SDKs from the resulting document
- Compiling the generated SDKs

Without arguments `vantorel run` runs the first target, or the first source when there are no other targets or sources; otherwise it asks which target or source to run.
)";

constexpr std::string_view kReproLong = R"(# Reproduce a failed generation locally

Rebuilds the conditions of a failed generation on your machine.

This command will:

1. Fetch the CLI events of the given execution ID
2. Download the merged and overlaid document the generation used (the default)
3. Create a local reproduction directory with everything the generation needs
4. Run the `run` command there

Use `--use-raw-workflow` to run the original workflow instead, to debug overlay or source problems.

Example usage:

```bash
vantorel repro {org-slug}_{workspace-slug}_{execution-id}
vantorel repro {org-slug}_{workspace-slug}_{execution-id} --directory ./repro
vantorel repro {org-slug}_{workspace-slug}_{execution-id} --use-raw-workflow
```
)";

constexpr std::string_view kDiffFilesLong = R"(# Diff Files

Compares two OpenAPI documents on disk and shows the SDK-level changes between them.

Example usage:

```bash
vantorel diff files --old old.yaml --new new.yaml
vantorel diff files --old old.yaml --new new.yaml --lang typescript
vantorel diff files --old old.yaml --new new.yaml --output-dir ./diff
```
)";

constexpr std::string_view kDiffFromPRLong = R"(# Diff From PR

Looks up the spec revisions used in a pull request that the CLI's own automation opened, and shows the SDK-level changes between the previous and the new spec.

Example usage:

```bash
vantorel diff from-pr https://github.com/my-org/my-sdk/pull/42
```
)";

constexpr std::string_view kDiffRegistryLong = R"(# Diff Registry

Downloads the old and the new revision of a source from the registry and shows the SDK-level changes between them.

Example usage:

```bash
vantorel diff registry --namespace my-api --old sha256:abc123... --new sha256:def456...
vantorel diff registry --namespace my-api --old sha256:abc123... --new sha256:def456... --lang typescript
```
)";

const std::string kWorkflowDirectoryHelp = "directory of vantorel workflow file";
const std::string kWriteToFileHelp = "write directly to a file instead of stdout";
const std::string kFormatToYAMLHelp = "Pre-format specs to YAML before diffing (helps with consistent output)";
const std::string kDiffDefaultDir = "/tmp/vantorel-diff";

std::string Join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : std::string(sep)) + item;
  return out;
}

void DeclareAgent(Declarations& d) {
  d.AgentContext = {
      .Usage = "context [path]",
      .Short = "Browse agent context documentation",
      .Long = "Browse the embedded agent context filesystem. Provides AI agents with structured access to Vantorel documentation.",
      .Flags = {
          StringFlag{.Name = "grep", .Shorthand = "g", .Description = "Search content for a literal string"},
          BooleanFlag{.Name = "regex", .Shorthand = "e", .Description = "Treat --grep pattern as a regular expression"},
          IntFlag{.Name = "context", .Shorthand = "C", .Description = "Lines of context around grep matches", .DefaultValue = 2},
          IntFlag{.Name = "after", .Shorthand = "A", .Description = "Lines of context after grep matches (overrides -C for after)"},
          IntFlag{.Name = "before", .Shorthand = "B", .Description = "Lines of context before grep matches (overrides -C for before)"},
          BooleanFlag{.Name = "list", .Shorthand = "l", .Description = "List matching file paths only (with --grep), or list all doc paths (without --grep)"},
          BooleanFlag{.Name = "json", .Description = "Output in JSON format"},
      },
      .PreRun = [](support::cli::Command& cmd, AgentContextFlags& flags) -> support::Error {
        const auto& args = cmd.ParsedArgs();
        if (!args.empty() && flags.Path.empty()) flags.Path = args.front();
        return {};
      },
  };
  d.AgentFeedback = {
      .Usage = "feedback",
      .Short = "Submit feedback on agent context content",
      .Long = "Submit feedback on Vantorel agent context documentation. Feedback is sent anonymously unless you are authenticated.",
      .Flags = {
          StringFlag{.Name = "message", .Shorthand = "m", .Description = "The feedback message", .Required = true},
          StringFlag{.Name = "type", .Shorthand = "t", .Description = "Feedback type: agent_context, missing_guidance, or general", .DefaultValue = "agent_context"},
          StringFlag{.Name = "context-path", .Description = "The agent-context path this feedback relates to"},
      },
  };
  d.AgentSetupSkills = {
      .Usage = "setup-skills",
      .Short = "Install Vantorel agent skills for AI coding assistants",
      .Long = "Install companion skills for AI coding assistants (Claude Code, Cursor, etc.) from the Vantorel skills package.",
      .Flags = {BooleanFlag{.Name = "auto", .Description = "Install only default skills (vantorel-context) without prompting"}},
  };
}

void DeclareWorkspace(Declarations& d, const Startup& s, const std::function<std::string(std::string_view)>& md) {
  d.Status = {
      .Usage = "status",
      .Short = "Review status of current workspace",
      .Flags = {EnumFlag{.Name = "output", .Shorthand = "o",
                         .Description = "Output format (summary: visual boxes, console: plain text for non-TTY environments, json: structured JSON for automation)",
                         .DefaultValue = "summary", .AllowedValues = {"summary", "console", "json"}}},
      .RequiresAuth = true,
  };
  d.Quickstart = {
      .Usage = "quickstart",
      .Short = "Guided setup to help you create a new SDK in minutes.",
      .Long = "Guided setup to help you create a new SDK in minutes.",
      .Flags = {
          BooleanFlag{.Name = "skip-compile", .Description = "skip compilation during generation after setup"},
          StringFlag{.Name = "schema", .Shorthand = "s",
                     .Description = "local filepath, URL, or registry reference for the OpenAPI schema (e.g., ./spec.yaml, https://..., namespace, org/workspace/namespace@tag)",
                     .AutocompleteFileExtensions = OpenAPIFileExtensions()},
          StringFlag{.Name = "out-dir", .Shorthand = "o", .Description = "output directory for the quickstart command"},
          StringFlag{.Name = "target", .Shorthand = "t",
                     .Description = support::Sprintf("generation target (available options: [%s])", Join(s.SupportedTargets, ", "))},
          StringFlag{.Name = "from", .Shorthand = "f",
                     .Description = "template to use for the quickstart command.\nCreate a new sandbox at " + s.SandboxURL},
          EnumFlag{.Name = "output", .Description = "how to display output (available options: [summary, console, mermaid])",
                   .DefaultValue = "summary", .AllowedValues = {"summary", "console", "mermaid"}},
          StringFlag{.Name = "name", .Shorthand = "n",
                     .Description = "SDK name in PascalCase (e.g., \"MyCompanySDK\"). Users access SDK methods with myCompanySDK.DoThing()"},
          StringFlag{.Name = "package-name", .Shorthand = "p",
                     .Description = "package name for the generated SDK (e.g., \"my-company-sdk\" for npm, Go module path for Go)"},
          BooleanFlag{.Name = "init-git", .Description = "initialize a git repository in the output directory"},
          BooleanFlag{.Name = "skip-interactive",
                      .Description = "skip all interactive prompts and use defaults (useful for non-interactive environments like CI)"},
          BooleanFlag{.Name = "mcp", .Description = "preselect the mcp-typescript target", .Hidden = true},
      },
      .RequiresAuth = true,
  };
  d.Run = {
      .Usage = "run",
      .Short = "Run all the workflows defined in your workflow.yaml file. This can include multiple SDK generations from different OpenAPI sources",
      .Long = md(kRunLong),
      .Flags = {
          StringFlag{.Name = "target", .Shorthand = "t",
                     .Description = "target ID to run (as defined under 'targets' in workflow.yaml). specify 'all' to run all targets, or a comma-separated list of target IDs (e.g. 'my-first-target,my-second-target') to run a specific subset with --parallel"},
          StringFlag{.Name = "source", .Shorthand = "s", .Description = "source to run. specify 'all' to run all sources"},
          StringFlag{.Name = "installationURL", .Shorthand = "i",
                     .Description = "the language specific installation URL for installation instructions if the SDK is not published to a package manager"},
          MapFlag{.Name = "installationURLs",
                  .Description = "a map from target ID to installation URL for installation instructions if the SDK is not published to a package manager",
                  .DefaultValue = MapValue{}},
          BooleanFlag{.Name = "debug", .Shorthand = "d", .Description = "enable writing debug files with broken code"},
          StringFlag{.Name = "repo", .Shorthand = "r",
                     .Description = "the repository URL for the SDK, if the published (-p) flag isn't used this will be used to generate installation instructions"},
          StringFlag{.Name = "repo-subdir", .Shorthand = "b",
                     .Description = "the subdirectory of the repository where the SDK is located in the repo, helps with documentation generation"},
          MapFlag{.Name = "repo-subdirs",
                  .Description = "a map from target ID to the subdirectory of the repository where the SDK is located in the repo, helps with documentation generation",
                  .DefaultValue = MapValue{}},
          BooleanFlag{.Name = "skip-compile", .Description = "skip compilation when generating the SDK"},
          BooleanFlag{.Name = "skip-testing", .Description = "skip testing after generating the SDK, if testing is configured in the workflow"},
          BooleanFlag{.Name = "skip-versioning", .Description = "skip automatic SDK version increments"},
          BooleanFlag{.Name = "skip-upload-spec", .Description = "skip uploading the spec to the registry"},
          BooleanFlag{.Name = "frozen-workflow-lockfile",
                      .Description = "executes using the stored inputs from the workflow.lock, such that no OAS change occurs", .Hidden = true},
          BooleanFlag{.Name = "force", .Description = "Force generation of SDKs even when no changes are present", .Deprecated = true,
                      .DeprecationMessage = "as it is now the default behavior and will be removed in a future version"},
          EnumFlag{.Name = "output", .Shorthand = "o",
                   .Description = "What to output while running (summary: visual workflow summary, mermaid: Mermaid diagram of workflow, console: basic console output)",
                   .DefaultValue = "summary", .AllowedValues = {"summary", "mermaid", "console"}},
          BooleanFlag{.Name = "pinned", .Description = "Run using the current CLI version instead of the version specified in the workflow file",
                      .Hidden = true},
          BooleanFlag{.Name = "verbose", .Description = "Verbose logging"},
          StringSliceFlag{.Name = "registry-tags", .Description = "tags to apply to the vantorel registry bundle"},
          StringFlag{.Name = "set-version", .Description = "the manual version to apply to the generated SDK"},
          BooleanFlag{.Name = "watch", .Shorthand = "w", .Description = "launch the web studio for improving the quality of the generated SDK"},
          BooleanFlag{.Name = "github", .Description = "kick off a generation run in GitHub for the repository pertaining to your current directory"},
          StringFlag{.Name = "github-repos",
                     .Description = "GLOBAL: run SDK generation across your entire Vantorel workspace/account, independent of your current directory. Use 'all' for all connected repos or a comma-separated list of GitHub repo URLs"},
          BooleanFlag{.Name = "minimal", .Description = "only run the steps that are strictly necessary to generate the SDK"},
          StringFlag{.Name = "dependent",
                     .Description = "execute vantorel run for the specified dependent (or 'all' for all dependents). All other flags will be forwarded to the dependent run",
                     .Hidden = true},
          StringFlag{.Name = "source-location",
                     .Description = "override the location of the source, for example to a local copy of your OpenAPI document", .Hidden = true},
          BooleanFlag{.Name = "auto-yes", .Shorthand = "y", .Description = "auto confirm all prompts"},
          BooleanFlag{.Name = "parallel", .Description = "run targets in parallel as separate subprocesses"},
      },
      .RequiresAuth = true,
      .UsesWorkflowFile = true,
  };
  d.Test = {
      .Usage = "test",
      .Short = "For each workflow target, starts the mock API server and runs testing.",
      .Flags = {
          BooleanFlag{.Name = "disable-mockserver", .Description = "Skips starting the target testing mock API server before running tests."},
          BooleanFlag{.Name = "pinned", .Description = "Run using the current CLI version instead of the version specified in the workflow file.",
                      .Hidden = true},
          StringFlag{.Name = "target", .Shorthand = "t",
                     .Description = "Specify a single workflow target to run testing. Defaults to all targets. Use 'all' to explicitly run all targets."},
          BooleanFlag{.Name = "verbose", .Description = "Verbose output."},
      },
      .RequiresAuth = true,
      .UsesWorkflowFile = true,
  };
  d.TagPromote = {
      .Usage = "promote",
      .Short = "Add tags to a revision in the Registry, based on the most recent workflow run",
      .Flags = {
          StringSliceFlag{.Name = "sources", .Shorthand = "s", .Description = "a list of sources whose schema revisions should be tagged"},
          StringSliceFlag{.Name = "code-samples", .Shorthand = "c", .Description = "a list of targets whose code samples should be tagged"},
          StringSliceFlag{.Name = "tags", .Shorthand = "t", .Description = "A list of tags to apply", .Required = true},
      },
      .RequiresAuth = true,
  };
  d.TagApply = {
      .Usage = "apply",
      .Short = "Add tags to a given revision of your API. Specific to a registry namespace",
      .Flags = {
          StringFlag{.Name = "namespace-name", .Shorthand = "n", .Description = "the namespace to tag", .Required = true},
          StringFlag{.Name = "revision-digest", .Shorthand = "r", .Description = "the revision ID to tag", .Required = true},
          StringSliceFlag{.Name = "tags", .Shorthand = "t", .Description = "A list of tags to apply", .Required = true},
      },
      .RequiresAuth = true,
  };
  d.Repro = {
      .Usage = "repro [repro-id]",
      .Short = "Reproduce a failed generation locally",
      .Long = md(kReproLong),
      .Flags = {
          StringFlag{.Name = "directory", .Shorthand = "d",
                     .Description = "Directory to create reproduction files in (default: /tmp/{orgSlug}.{workspaceSlug})"},
          BooleanFlag{.Name = "use-raw-workflow", .Description = "Use the original workflow to debug overlay/source issues (default: use merged spec)"},
      },
      .RequiresAuth = true,
  };
}

void DeclareConfigure(Declarations& d) {
  d.ConfigureSources = {
      .Usage = "sources",
      .Short = "Configure new or existing sources.",
      .Long = "Guided prompts to configure a new or existing source in your vantorel workflow. When --location and --source-name are provided, runs in non-interactive mode suitable for CI/CD.",
      .Flags = {
          StringFlag{.Name = "id", .Shorthand = "i", .Description = "the name of an existing source to configure"},
          BooleanFlag{.Name = "new", .Shorthand = "n", .Description = "configure a new source"},
          StringFlag{.Name = "location", .Shorthand = "l",
                     .Description = "location of the OpenAPI document (local file path or URL); enables non-interactive mode when combined with --source-name"},
          StringFlag{.Name = "source-name", .Shorthand = "s",
                     .Description = "name for the source; enables non-interactive mode when combined with --location"},
          StringFlag{.Name = "auth-header", .Description = "authentication header name for remote documents (value from $OPENAPI_DOC_AUTH_TOKEN)"},
          StringFlag{.Name = "output", .Shorthand = "o", .Description = "output path for the compiled source document"},
          BooleanFlag{.Name = "non-interactive", .Description = "run in non-interactive mode; requires --location and --source-name"},
      },
      .RequiresAuth = true,
  };
  d.ConfigureTargets = {
      .Usage = "targets",
      .Short = "Configure new or existing targets.",
      .Long = "Guided prompts to configure a new or existing target in your vantorel workflow. When --target-type and --source are provided, runs in non-interactive mode suitable for CI/CD.",
      .Flags = {
          StringFlag{.Name = "id", .Shorthand = "i", .Description = "the name of an existing target to configure"},
          BooleanFlag{.Name = "new", .Shorthand = "n", .Description = "configure a new target"},
          StringFlag{.Name = "target-type", .Shorthand = "t",
                     .Description = "target language/type: typescript, python, go, java, csharp, php, ruby, terraform, mcp-typescript, cli; enables non-interactive mode"},
          StringFlag{.Name = "source", .Shorthand = "s",
                     .Description = "name of the source to generate from; enables non-interactive mode when combined with --target-type"},
          StringFlag{.Name = "target-name", .Description = "name for the target (defaults to target-type if not specified)"},
          StringFlag{.Name = "sdk-class-name", .Description = "SDK class name (PascalCase, e.g., MyCompanySDK)"},
          StringFlag{.Name = "package-name", .Description = "package name for the generated SDK"},
          StringFlag{.Name = "base-server-url", .Description = "base server URL for the SDK"},
          StringFlag{.Name = "output", .Shorthand = "o", .Description = "output directory for the generated target"},
          BooleanFlag{.Name = "non-interactive", .Description = "run in non-interactive mode; requires --target-type and --source"},
      },
      .RequiresAuth = true,
  };
  d.ConfigureGithub = {
      .Usage = "github",
      .Short = "Configure Vantorel for github.",
      .Long = "Configure your Vantorel workflow to generate and publish from your github repo.",
      .Flags = {StringFlag{.Name = "workflow-directory", .Shorthand = "d", .Description = kWorkflowDirectoryHelp}},
      .RequiresAuth = true,
  };
  d.ConfigurePublishing = {
      .Usage = "publishing",
      .Short = "Configure Vantorel for publishing.",
      .Long = "Configure your Vantorel workflow to publish to package managers from your github repo.",
      .Flags = {
          StringFlag{.Name = "workflow-directory", .Shorthand = "d", .Description = kWorkflowDirectoryHelp},
          BooleanFlag{.Name = "pypi-trusted-publishing", .Description = "use PyPI trusted publishing instead of API tokens for Python targets"},
      },
      .RequiresAuth = true,
  };
  d.ConfigureTests = {
      .Usage = "tests",
      .Short = "Configure Vantorel SDK tests.",
      .Long = "Configure your Vantorel workflow to generate and run SDK tests..",
      .Flags = {
          StringFlag{.Name = "workflow-directory", .Shorthand = "d", .Description = kWorkflowDirectoryHelp},
          StringFlagWithOptionalValue{
              .Name = "rebuild",
              .Description = "clears out all existing tests and regenerates them from scratch or if operations are specified will rebuild the tests for those operations (multiple operations can be specified as a single comma separated value)",
              .DefaultValue = "*"},
      },
      .RequiresAuth = true,
  };
  d.ConfigureLocalWorkflow = {
      .Usage = "local-workflow",
      .Short = "Create a local workflow configuration file.",
      .Long = "Copies workflow.yaml to workflow.local.yaml with all settings commented out for local overrides.",
      .Flags = {StringFlag{.Name = "workflow-directory", .Shorthand = "d", .Description = kWorkflowDirectoryHelp}},
  };
  d.GenerationCheck = {
      .Usage = "check",
      .Short = "Check gen.yaml config values against newSDK defaults for targets in workflow.yaml",
      .Long = "Analyzes the gen.yaml files for SDK targets defined in workflow.yaml and compares their values against the defaults for new SDKs, identifying which settings differ from the recommended defaults.",
      .Flags = {
          StringFlag{.Name = "target", .Shorthand = "t", .Description = "specific target to check (if not specified, checks all targets)"},
          BooleanFlag{.Name = "all", .Shorthand = "a", .Description = "show all config values, not just differences"},
          EnumFlag{.Name = "format", .Shorthand = "f",
                   .Description = "output format (markdown: human-readable, table: markdown table, json: JSON output)",
                   .DefaultValue = "markdown", .AllowedValues = {"markdown", "table", "json"}},
      },
  };
  d.Migrate = {
      .Usage = "migrate",
      .Short = "migrate to v15 of the vantorel workflow + action",
      .Long = "migrate to v15 of the vantorel workflow + action",
      .Flags = {StringFlag{.Name = "directory", .Shorthand = "d",
                           .Description = "directory to migrate. Expected to contain a `.github/workflows` directory. Defaults to `.`",
                           .DefaultValue = "."}},
      .Hidden = true,
  };
}

void DeclareDocuments(Declarations& d, const Startup& s, const std::function<std::string(std::string_view)>& md) {
  // One declaration shared by two overlay commands: each command holds its own copy.
  const StringFlag overlay{.Name = "overlay", .Shorthand = "o", .Description = "the overlay file to use", .Required = true};
  d.OverlayCompare = {
      .Usage = "compare",
      .Short = "Given two specs (before and after), output an overlay that describes the differences between them",
      .Flags = {
          StringFlag{.Name = "before", .Shorthand = "b", .Description = "the before schema to compare", .Required = true,
                     .AutocompleteFileExtensions = OpenAPIFileExtensions()},
          StringFlag{.Name = "after", .Shorthand = "a", .Description = "the after schema to compare", .Required = true,
                     .AutocompleteFileExtensions = OpenAPIFileExtensions()},
          StringFlag{.Name = "out", .Description = kWriteToFileHelp},
      },
  };
  d.OverlayValidate = {
      .Usage = "validate",
      .Short = "Given an overlay, validate it according to the OpenAPI Overlay specification",
      .Flags = {overlay},
  };
  d.OverlayApply = {
      .Usage = "apply",
      .Short = "Given an overlay, construct a new specification by extending a specification and applying the overlay, and output it to stdout.",
      .Flags = {
          overlay,
          StringFlag{.Name = "schema", .Shorthand = "s", .Description = "the schema to extend", .AutocompleteFileExtensions = OpenAPIFileExtensions()},
          BooleanFlag{.Name = "strict",
                      .Description = "fail if the overlay has any action target expressions which match no nodes, and produce warnings if any overlay actions do nothing"},
          StringFlag{.Name = "out", .Description = kWriteToFileHelp},
      },
  };
  // One flag list serves both suggest commands, which share their record.
  const std::vector<flag::Flag> suggest = {
      StringFlag{.Name = "schema", .Shorthand = "s", .Description = "the schema to transform", .Required = true,
                 .AutocompleteFileExtensions = OpenAPIFileExtensions()},
      StringFlag{.Name = "out", .Shorthand = "o", .Description = "write the suggestion to the specified path", .Required = true},
      BooleanFlag{.Name = "overlay",
                  .Description = "write the suggestion as an overlay to --out, instead of the full document (default: true)",
                  .DefaultValue = true},
  };
  d.SuggestOperationIDs = {
      .Usage = "operation-ids",
      .Short = "Automatically improve your SDK's method names",
      .Flags = suggest,
      .RequiresAuth = true,
  };
  d.SuggestErrorTypes = {
      .Usage = "error-types",
      .Short = "Automatically improve your SDK's error handling ergonomics",
      .Flags = suggest,
      .RequiresAuth = true,
  };
  d.DefaultCodeSamples = {
      .Usage = "default-code-samples",
      .Short = "Utility for generating default code samples",
      .Long = "The \"default-code-samples\" command generates code samples which use native language primitives for a given OpenAPI document.",
      .Flags = {
          StringFlag{.Name = "schema", .Shorthand = "s", .Description = "Path to the OpenAPI schema", .Required = true},
          StringFlag{.Name = "language", .Shorthand = "l", .Description = "Language to generate code samples for", .Required = true},
          StringFlag{.Name = "out", .Shorthand = "o", .Description = "Output directory for generated code samples", .Required = true},
      },
      .Hidden = true,
  };
  d.Clean = {
      .Usage = "clean",
      .Short = "Vantorel clean can be used to clean up cache, stale temp folders, and old CLI binaries.",
      .Long = "Using vantorel clean outside of an SDK directory or with the --global will clean cache, CLI binaries, and more out of the root .vantorel folder.\n"
              "Within an SDK directory, it will clean out stale entries within the local .vantorel folder.",
      .Flags = {BooleanFlag{.Name = "global", .Description = "clean out the root .vantorel directory"}},
  };
  d.Ask = {
      .Usage = "ask",
      .Short = "Starts a conversation with Vantorel trained AI",
      .Long = "Starts a conversation with Vantorel trained AI. Ask about OpenAPI, Vantorel, configuring SDKs, or anything else you need help with.",
      .Flags = {StringFlag{.Name = "message", .Shorthand = "m", .Description = "Your question for AI."}},
  };
  d.DiffFiles = {
      .Usage = "files",
      .Short = "Compare two local spec files",
      .Long = md(kDiffFilesLong),
      .Flags = {
          StringFlag{.Name = "old", .Description = "Path to the old OpenAPI spec file", .Required = true},
          StringFlag{.Name = "new", .Description = "Path to the new OpenAPI spec file", .Required = true},
          StringFlag{.Name = "output-dir", .Shorthand = "o", .Description = "Directory for intermediate files", .DefaultValue = kDiffDefaultDir},
          StringFlag{.Name = "lang", .Shorthand = "l", .Description = "Target language for SDK diff context", .DefaultValue = "go"},
          BooleanFlag{.Name = "format-to-yaml", .Description = kFormatToYAMLHelp, .DefaultValue = true},
      },
  };
  d.DiffFromPR = {
      .Usage = "from-pr [url]",
      .Short = "Compare specs from a GitHub PR",
      .Long = md(kDiffFromPRLong),
      .Flags = {
          StringFlag{.Name = "output-dir", .Shorthand = "o", .Description = "Directory to download specs to", .DefaultValue = kDiffDefaultDir},
          BooleanFlag{.Name = "format-to-yaml", .Description = kFormatToYAMLHelp, .DefaultValue = true},
          BooleanFlag{.Name = "verbose", .Shorthand = "v", .Description = "Show detailed event information during lookup"},
      },
      .RequiresAuth = true,
  };
  d.DiffRegistry = {
      .Usage = "registry",
      .Short = "Compare specs by registry namespace and digests",
      .Long = md(kDiffRegistryLong),
      .Flags = {
          StringFlag{.Name = "org", .Description = "Organization slug (defaults to current)"},
          StringFlag{.Name = "workspace", .Description = "Workspace slug (defaults to current)"},
          StringFlag{.Name = "namespace", .Description = "Source namespace", .Required = true},
          StringFlag{.Name = "old", .Description = "Old revision digest (e.g., sha256:abc123...)", .Required = true},
          StringFlag{.Name = "new", .Description = "New revision digest (e.g., sha256:abc123...)", .Required = true},
          StringFlag{.Name = "output-dir", .Shorthand = "o", .Description = "Directory to download specs to", .DefaultValue = kDiffDefaultDir},
          StringFlag{.Name = "lang", .Shorthand = "l", .Description = "Target language for SDK diff context", .DefaultValue = "go"},
          BooleanFlag{.Name = "format-to-yaml", .Description = kFormatToYAMLHelp, .DefaultValue = true},
      },
      .RequiresAuth = true,
  };
  d.Orphaned = {
      .Usage = "orphaned",
      .Short = "Find orphaned files in SDK (for CS troubleshooting)",
      .Long = "Find files that contain " + s.PlatformDomain +
              " but are not tracked in gen.lock. This is a hidden command for customer-success troubleshooting.",
      .Flags = {
          StringFlag{.Name = "directory", .Shorthand = "d", .Description = "directory to check for generated files (default: current directory)",
                     .DefaultValue = "."},
          BooleanFlag{.Name = "verbose", .Shorthand = "v", .Description = "show detailed output"},
          BooleanFlag{.Name = "skip-md", .Description = "skip markdown files", .DefaultValue = true},
          BooleanFlag{.Name = "delete", .Description = "delete orphaned files (use with caution)"},
      },
      .Hidden = true,
  };
}

}  // namespace

const std::vector<std::string>& OpenAPIFileExtensions() {
  static const std::vector<std::string> extensions{".yaml", ".yml", ".json"};
  return extensions;
}

Declarations Declare(const Startup& startup) {
  std::function<std::string(std::string_view)> md = startup.RenderMarkdown;
  if (!md) md = [](std::string_view text) { return std::string(text); };
  Declarations d;
  DeclareAgent(d);
  DeclareWorkspace(d, startup, md);
  DeclareConfigure(d);
  DeclareDocuments(d, startup, md);
  return d;
}

std::vector<Declared> All(const Declarations& d) {
  auto item = [](std::string group, const auto& declaration) {
    std::string name = declaration.Usage.substr(0, declaration.Usage.find(' '));
    return Declared{std::move(group), std::move(name), Command(declaration)};
  };
  return {
      item("agent", d.AgentContext),
      item("agent", d.AgentFeedback),
      item("agent", d.AgentSetupSkills),
      item("", d.Status),
      item("", d.Quickstart),
      item("", d.Run),
      item("configure", d.ConfigureSources),
      item("configure", d.ConfigureTargets),
      item("configure", d.ConfigureGithub),
      item("configure", d.ConfigurePublishing),
      item("configure", d.ConfigureTests),
      item("configure", d.ConfigureLocalWorkflow),
      item("configure generation", d.GenerationCheck),
      item("", d.Migrate),
      item("overlay", d.OverlayCompare),
      item("overlay", d.OverlayValidate),
      item("overlay", d.OverlayApply),
      item("suggest", d.SuggestOperationIDs),
      item("suggest", d.SuggestErrorTypes),
      item("", d.Test),
      item("", d.DefaultCodeSamples),
      item("tag", d.TagPromote),
      item("tag", d.TagApply),
      item("", d.Clean),
      item("", d.Ask),
      item("", d.Repro),
      item("diff", d.DiffFiles),
      item("diff", d.DiffFromPR),
      item("diff", d.DiffRegistry),
      item("", d.Orphaned),
  };
}

}  // namespace cli::model::commands
