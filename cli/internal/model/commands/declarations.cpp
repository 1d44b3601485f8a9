/*
 * Builds the usage lines, help texts, flags and switches of the command line's commands as plain
 * values. `Declare` passes one `Declarations` through a helper per area; the helpers write flags
 * as rows of constants, which `Build` turns into `flag::Flag` values through `FromRow`. Texts that
 * depend on `Startup`, such as the names of the supported targets, are put in after the rows are
 * built. `All` then copies the declarations into a flat list with a group and a name for each. No
 * `Run` or `RunInteractive` handler is set here, so handlers have to be filled in before `All`
 * takes its copies.
 */
#include "cli/internal/model/commands/declarations.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "generator/pkg/generate/generated_marker.h"
#include "support/cli/command.h"

namespace cli::model::commands {
namespace {

// Flag declarations are written as rows of plain constants and turned into `flag::Flag`
// values in one loop: a few hundred declarations built from temporaries of the flag kinds in
// place would make this file very slow to compile (sanitizer builds especially).
enum class K { Bool, Int, String, OptionalString, Enum, Map, Slice };

// Holds only literals and numbers, which is what lets rows be `constexpr` and be shared between
// commands. Members a kind has no use for are ignored by `FromRow`: `number` counts for Int alone,
// `on` for Bool alone. Designated initializers must follow the order of the members, so moving a
// member breaks the rows that name it.
struct Row {
  K kind = K::String;
  // Must equal the whole `json` key of a field in the command's flags record, case included.
  // Otherwise the command's `Init` fails with "flag ... is missing from flags type".
  const char* name = "";
  const char* shorthand = "";
  const char* description = "";
  bool required = false;
  bool hidden = false;
  // For an OptionalString this is the value of the flag given without one, not the value when it
  // is left out; in that case the field stays absent.
  const char* text = "";      // default of the text kinds
  bool on = false;            // default of a BooleanFlag
  std::int64_t number = 0;    // default of an IntFlag
  bool files = false;         // completes OpenAPI files
  // Three slots at most; unused ones are null and skipped. A longer list, or one known only at
  // start-up, has to be set on the built flag, as `DeclareGenerate` does for `lang`.
  std::array<const char*, 3> allowed{};  // values of an EnumFlag
  // Null means not deprecated. The test is on the pointer, so even an empty text would mark the
  // flag as deprecated.
  const char* deprecated = nullptr;      // the deprecation message of a deprecated flag
};

// Map flags here default to the empty map and list flags to the empty list.
flag::Flag FromRow(const Row& r) {
  // Stays empty unless the row asks for file completion, and is used by the String and
  // OptionalString kinds only; on other kinds `files` has no effect.
  std::vector<std::string> files;
  if (r.files) files = OpenAPIFileExtensions();
  const bool deprecated = r.deprecated != nullptr;
  // The choice is needed because a `std::string` must not be built from a null pointer.
  const std::string message = deprecated ? r.deprecated : "";
  switch (r.kind) {
    case K::Bool:
      return flag::BooleanFlag{.Name = r.name, .Shorthand = r.shorthand, .Description = r.description, .Required = r.required,
                               .Hidden = r.hidden, .DefaultValue = r.on, .Deprecated = deprecated, .DeprecationMessage = message};
    case K::Int:
      return flag::IntFlag{.Name = r.name, .Shorthand = r.shorthand, .Description = r.description, .Required = r.required,
                           .Hidden = r.hidden, .DefaultValue = r.number, .Deprecated = deprecated, .DeprecationMessage = message};
    case K::OptionalString:
      return flag::StringFlagWithOptionalValue{.Name = r.name, .Shorthand = r.shorthand, .Description = r.description,
                                               .Required = r.required, .Hidden = r.hidden, .DefaultValue = r.text,
                                               .AutocompleteFileExtensions = files, .Deprecated = deprecated,
                                               .DeprecationMessage = message};
    case K::Enum: {
      // Copies the filled slots in their order. {"standard", "readme"} leaves the third slot null
      // and gives two values. A row without any gives an empty list, which `Init` refuses, so such
      // a flag needs its values before the command is built.
      std::vector<std::string> allowed;
      for (const char* v : r.allowed) {
        if (v) allowed.emplace_back(v);
      }
      return flag::EnumFlag{.Name = r.name, .Shorthand = r.shorthand, .Description = r.description, .Required = r.required,
                            .Hidden = r.hidden, .DefaultValue = r.text, .AllowedValues = allowed, .Deprecated = deprecated,
                            .DeprecationMessage = message};
    }
    case K::Map:
      return flag::MapFlag{.Name = r.name, .Shorthand = r.shorthand, .Description = r.description, .Required = r.required,
                           .Hidden = r.hidden, .DefaultValue = flag::MapValue{}, .Deprecated = deprecated,
                           .DeprecationMessage = message};
    case K::Slice:
      return flag::StringSliceFlag{.Name = r.name, .Shorthand = r.shorthand, .Description = r.description, .Required = r.required,
                                   .Hidden = r.hidden, .DefaultValue = {}, .Deprecated = deprecated, .DeprecationMessage = message};
    // Leaves the switch for the return below, which builds the text flag and also gives the
    // function a value on every path. A new kind needs a case of its own, or it would silently
    // become a text flag.
    case K::String:
      break;
  }
  return flag::StringFlag{.Name = r.name, .Shorthand = r.shorthand, .Description = r.description, .Required = r.required,
                          .Hidden = r.hidden, .DefaultValue = r.text, .AutocompleteFileExtensions = files,
                          .Deprecated = deprecated, .DeprecationMessage = message};
}

// Keeps the order of the rows, which `DeclareGenerate` relies on when it takes the first flag of a
// list. The flags own copies of the texts, so the rows may be local to the caller. This overload
// takes a named array such as `suggest`.
std::vector<flag::Flag> Build(std::span<const Row> rows) {
  std::vector<flag::Flag> flags;
  flags.reserve(rows.size());
  for (const Row& r : rows) flags.push_back(FromRow(r));
  return flags;
}

// For rows written in braces at the call. The span only points into the list, which lives until
// the call is over, and that is long enough because the other overload copies what it needs.
std::vector<flag::Flag> Build(std::initializer_list<Row> rows) { return Build(std::span<const Row>(rows.begin(), rows.size())); }

// Replaces the description of a flag by one worked out at run time, which a row cannot hold. The
// flag must have been declared as K::String, since it is reached as a `StringFlag`; an enum flag
// has to be changed directly. The name should occur once in the list, because the text is moved
// into the match. A name that is not found changes nothing.
void SetDescription(std::vector<flag::Flag>& flags, std::string_view name, std::string description) {
  for (flag::Flag& f : flags) {
    if (f.GetName() == name) f.As<flag::StringFlag>()->Description = std::move(description);
  }
}

// Markdown source: `DeclareWorkspace` passes it through `md` before it becomes the help text. The
// raw string starts right behind the parenthesis, so the heading is the first line with no blank
// line above it.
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

// The words in braces are placeholders shown to the user. Nothing replaces them, and the text goes
// through the Markdown step only.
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

// The examples use `--old`, `--new`, `--lang` and `--output-dir`; these names have to stay in step
// with the rows of `DiffFiles`.
constexpr std::string_view kDiffFilesLong = R"(# Diff Files

Compares two OpenAPI documents on disk and shows the SDK-level changes between them.

Example usage:

```bash
vantorel diff files --old old.yaml --new new.yaml
vantorel diff files --old old.yaml --new new.yaml --lang typescript
vantorel diff files --old old.yaml --new new.yaml --output-dir ./diff
```
)";

// The example passes the pull request as an argument, in line with "from-pr [url]"; there is no
// flag for it.
constexpr std::string_view kDiffFromPRLong = R"(# Diff From PR

Looks up the spec revisions used in a pull request that the CLI's own automation opened, and shows the SDK-level changes between the previous and the new spec.

Example usage:

```bash
vantorel diff from-pr https://github.com/my-org/my-sdk/pull/42
```
)";

// `--namespace`, `--old` and `--new` appear in both examples because their rows in `DiffRegistry`
// are marked as required.
constexpr std::string_view kDiffRegistryLong = R"(# Diff Registry

Downloads the old and the new revision of a source from the registry and shows the SDK-level changes between them.

Example usage:

```bash
vantorel diff registry --namespace my-api --old sha256:abc123... --new sha256:def456...
vantorel diff registry --namespace my-api --old sha256:abc123... --new sha256:def456... --lang typescript
```
)";

// Shared by the `configure` commands that take `--workflow-directory`, so that their help stays
// the same.
constexpr const char* kWorkflowDirectoryHelp = "directory of vantorel workflow file";
constexpr const char* kWriteToFileHelp = "write directly to a file instead of stdout";
constexpr const char* kFormatToYAMLHelp = "Pre-format specs to YAML before diffing (helps with consistent output)";
// The one default of `--output-dir` for all three diff commands. Without the flag they are
// therefore given the same directory.
constexpr const char* kDiffDefaultDir = "/tmp/vantorel-diff";

// {"go", "python"} with ", " gives "go, python". A single item comes back without a separator, and
// an empty list gives an empty text.
std::string Join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : std::string(sep)) + item;
  return out;
}

void DeclareAgent(Declarations& d) {
  // `-C` starts at 2, while `-A` and `-B` set no number and so start at 0. The record holds plain
  // integers, so it does not show whether a 0 was typed or is the default.
  d.AgentContext = {
      .Usage = "context [path]",
      .Short = "Browse agent context documentation",
      .Long = "Browse the embedded agent context filesystem. Provides AI agents with structured access to Vantorel documentation.",
      .Flags = Build({
          Row{.kind = K::String, .name = "grep", .shorthand = "g", .description = "Search content for a literal string"},
          Row{.kind = K::Bool, .name = "regex", .shorthand = "e", .description = "Treat --grep pattern as a regular expression"},
          Row{.kind = K::Int, .name = "context", .shorthand = "C", .description = "Lines of context around grep matches", .number = 2},
          Row{.kind = K::Int, .name = "after", .shorthand = "A", .description = "Lines of context after grep matches (overrides -C for after)"},
          Row{.kind = K::Int, .name = "before", .shorthand = "B", .description = "Lines of context before grep matches (overrides -C for before)"},
          Row{.kind = K::Bool, .name = "list", .shorthand = "l", .description = "List matching file paths only (with --grep), or list all doc paths (without --grep)"},
          Row{.kind = K::Bool, .name = "json", .description = "Output in JSON format"},
      }),
      .PreRun = [](support::cli::Command& cmd, AgentContextFlags& flags) -> support::Error {
        // The path is an argument, not a flag, so decoding cannot fill it. This step runs between
        // decoding and the handler: `context a b` sets `Path` to "a" and ignores "b" here. Without
        // arguments the field stays as decoded, and a path that is already set is never replaced.
        const auto& args = cmd.ParsedArgs();
        if (!args.empty() && flags.Path.empty()) flags.Path = args.front();
        return {};
      },
  };
  // `message` is the only required flag. `type` is a text flag and not an enum: the three values
  // in its description are not checked by the flag, and "agent_context" is used when it is left
  // out.
  d.AgentFeedback = {
      .Usage = "feedback",
      .Short = "Submit feedback on agent context content",
      .Long = "Submit feedback on Vantorel agent context documentation. Feedback is sent anonymously unless you are authenticated.",
      .Flags = Build({
          Row{.kind = K::String, .name = "message", .shorthand = "m", .description = "The feedback message", .required = true},
          Row{.kind = K::String, .name = "type", .shorthand = "t", .description = "Feedback type: agent_context, missing_guidance, or general", .text = "agent_context"},
          Row{.kind = K::String, .name = "context-path", .description = "The agent-context path this feedback relates to"},
      }),
  };
  d.AgentSetupSkills = {
      .Usage = "setup-skills",
      .Short = "Install Vantorel agent skills for AI coding assistants",
      .Long = "Install companion skills for AI coding assistants (Claude Code, Cursor, etc.) from the Vantorel skills package.",
      .Flags = Build({Row{.kind = K::Bool, .name = "auto", .description = "Install only default skills (vantorel-context) without prompting"}}),
  };
}

void DeclareWorkspace(Declarations& d, const Startup& s, const std::function<std::string(std::string_view)>& md) {
  // An enum flag, so its values are held in the declaration, with "summary" as the default. Here
  // `-o` belongs to `--output`; in `Quickstart` the same letter means the output directory.
  d.Status = {
      .Usage = "status",
      .Short = "Review status of current workspace",
      .Flags = Build({Row{.kind = K::Enum, .name = "output", .shorthand = "o",
                         .description = "Output format (summary: visual boxes, console: plain text for non-TTY environments, json: structured JSON for automation)",
                         .text = "summary", .allowed = {"summary", "console", "json"}}}),
      .RequiresAuth = true,
  };
  // The descriptions of `target` and `from` depend on `Startup` and are set after this assignment.
  // The assignment replaces the whole declaration, flags included, so that order has to stay.
  // `output` has no short form because `out-dir` already uses `-o`, and `mcp` works but is kept
  // out of the help.
  d.Quickstart = {
      .Usage = "quickstart",
      .Short = "Guided setup to help you create a new SDK in minutes.",
      .Long = "Guided setup to help you create a new SDK in minutes.",
      .Flags = Build({
          Row{.kind = K::Bool, .name = "skip-compile", .description = "skip compilation during generation after setup"},
          Row{.kind = K::String, .name = "schema", .shorthand = "s",
                     .description = "local filepath, URL, or registry reference for the OpenAPI schema (e.g., ./spec.yaml, https://..., namespace, org/workspace/namespace@tag)",
                     .files = true},
          Row{.kind = K::String, .name = "out-dir", .shorthand = "o", .description = "output directory for the quickstart command"},
          Row{.kind = K::String, .name = "target", .shorthand = "t",
                     .description = ""},
          Row{.kind = K::String, .name = "from", .shorthand = "f",
                     .description = ""},
          Row{.kind = K::Enum, .name = "output", .description = "how to display output (available options: [summary, console, mermaid])",
                   .text = "summary", .allowed = {"summary", "console", "mermaid"}},
          Row{.kind = K::String, .name = "name", .shorthand = "n",
                     .description = "SDK name in PascalCase (e.g., \"MyCompanySDK\"). Users access SDK methods with myCompanySDK.DoThing()"},
          Row{.kind = K::String, .name = "package-name", .shorthand = "p",
                     .description = "package name for the generated SDK (e.g., \"my-company-sdk\" for npm, Go module path for Go)"},
          Row{.kind = K::Bool, .name = "init-git", .description = "initialize a git repository in the output directory"},
          Row{.kind = K::Bool, .name = "skip-interactive",
                      .description = "skip all interactive prompts and use defaults (useful for non-interactive environments like CI)"},
          Row{.kind = K::Bool, .name = "mcp", .description = "preselect the mcp-typescript target", .hidden = true},
      }),
      .RequiresAuth = true,
  };
  // Writes the target names on one line: with "go" and "python" the help ends in "(available
  // options: [go, python])". `target` itself stays a free text flag, so the list informs the user
  // and does not limit the value.
  SetDescription(d.Quickstart.Flags, "target",
                 support::Sprintf("generation target (available options: [%s])", Join(s.SupportedTargets, ", ")));
  // The address comes from `Startup` and is appended as it is. The line break puts it on a line of
  // its own in the help.
  SetDescription(d.Quickstart.Flags, "from", "template to use for the quickstart command.\nCreate a new sandbox at " + s.SandboxURL);
  // `d.Run` is the declaration of the `run` command and not a handler. `UsesWorkflowFile` tells
  // the run wrapper that the CLI version named in the workflow file matters for this command, and
  // the hidden `--pinned` is described as the way to keep the current version. `target` and
  // `source` are text flags because they take IDs from the user's own workflow file as well as
  // "all". `force` is still accepted, so that old scripts keep parsing, but carries a deprecation
  // message.
  d.Run = {
      .Usage = "run",
      .Short = "Run all the workflows defined in your workflow.yaml file. This can include multiple SDK generations from different OpenAPI sources",
      .Long = md(kRunLong),
      .Flags = Build({
          Row{.kind = K::String, .name = "target", .shorthand = "t",
                     .description = "target ID to run (as defined under 'targets' in workflow.yaml). specify 'all' to run all targets, or a comma-separated list of target IDs (e.g. 'my-first-target,my-second-target') to run a specific subset with --parallel"},
          Row{.kind = K::String, .name = "source", .shorthand = "s", .description = "source to run. specify 'all' to run all sources"},
          Row{.kind = K::String, .name = "installationURL", .shorthand = "i",
                     .description = "the language specific installation URL for installation instructions if the SDK is not published to a package manager"},
          Row{.kind = K::Map, .name = "installationURLs",
                  .description = "a map from target ID to installation URL for installation instructions if the SDK is not published to a package manager"},
          Row{.kind = K::Bool, .name = "debug", .shorthand = "d", .description = "enable writing debug files with broken code"},
          Row{.kind = K::String, .name = "repo", .shorthand = "r",
                     .description = "the repository URL for the SDK, if the published (-p) flag isn't used this will be used to generate installation instructions"},
          Row{.kind = K::String, .name = "repo-subdir", .shorthand = "b",
                     .description = "the subdirectory of the repository where the SDK is located in the repo, helps with documentation generation"},
          Row{.kind = K::Map, .name = "repo-subdirs",
                  .description = "a map from target ID to the subdirectory of the repository where the SDK is located in the repo, helps with documentation generation"},
          Row{.kind = K::Bool, .name = "skip-compile", .description = "skip compilation when generating the SDK"},
          Row{.kind = K::Bool, .name = "skip-testing", .description = "skip testing after generating the SDK, if testing is configured in the workflow"},
          Row{.kind = K::Bool, .name = "skip-versioning", .description = "skip automatic SDK version increments"},
          Row{.kind = K::Bool, .name = "skip-upload-spec", .description = "skip uploading the spec to the registry"},
          Row{.kind = K::Bool, .name = "frozen-workflow-lockfile",
                      .description = "executes using the stored inputs from the workflow.lock, such that no OAS change occurs", .hidden = true},
          Row{.kind = K::Bool, .name = "force", .description = "Force generation of SDKs even when no changes are present", .deprecated = "as it is now the default behavior and will be removed in a future version"},
          Row{.kind = K::Enum, .name = "output", .shorthand = "o",
                   .description = "What to output while running (summary: visual workflow summary, mermaid: Mermaid diagram of workflow, console: basic console output)",
                   .text = "summary", .allowed = {"summary", "mermaid", "console"}},
          Row{.kind = K::Bool, .name = "pinned", .description = "Run using the current CLI version instead of the version specified in the workflow file",
                      .hidden = true},
          Row{.kind = K::Bool, .name = "verbose", .description = "Verbose logging"},
          Row{.kind = K::Slice, .name = "registry-tags", .description = "tags to apply to the vantorel registry bundle"},
          Row{.kind = K::String, .name = "set-version", .description = "the manual version to apply to the generated SDK"},
          Row{.kind = K::Bool, .name = "watch", .shorthand = "w", .description = "launch the web studio for improving the quality of the generated SDK"},
          Row{.kind = K::Bool, .name = "github", .description = "kick off a generation run in GitHub for the repository pertaining to your current directory"},
          Row{.kind = K::String, .name = "github-repos",
                     .description = "GLOBAL: run SDK generation across your entire Vantorel workspace/account, independent of your current directory. Use 'all' for all connected repos or a comma-separated list of GitHub repo URLs"},
          Row{.kind = K::Bool, .name = "minimal", .description = "only run the steps that are strictly necessary to generate the SDK"},
          Row{.kind = K::String, .name = "dependent",
                     .description = "execute vantorel run for the specified dependent (or 'all' for all dependents). All other flags will be forwarded to the dependent run",
                     .hidden = true},
          Row{.kind = K::String, .name = "source-location",
                     .description = "override the location of the source, for example to a local copy of your OpenAPI document", .hidden = true},
          Row{.kind = K::Bool, .name = "auto-yes", .shorthand = "y", .description = "auto confirm all prompts"},
          Row{.kind = K::Bool, .name = "parallel", .description = "run targets in parallel as separate subprocesses"},
      }),
      .RequiresAuth = true,
      .UsesWorkflowFile = true,
  };
  // Like `run`, this sets `UsesWorkflowFile` and has a hidden `--pinned`; no other declaration
  // here does. The two should be changed together. `target` has no default in its row, and the
  // help describes a missing value as all targets.
  d.Test = {
      .Usage = "test",
      .Short = "For each workflow target, starts the mock API server and runs testing.",
      .Flags = Build({
          Row{.kind = K::Bool, .name = "disable-mockserver", .description = "Skips starting the target testing mock API server before running tests."},
          Row{.kind = K::Bool, .name = "pinned", .description = "Run using the current CLI version instead of the version specified in the workflow file.",
                      .hidden = true},
          Row{.kind = K::String, .name = "target", .shorthand = "t",
                     .description = "Specify a single workflow target to run testing. Defaults to all targets. Use 'all' to explicitly run all targets."},
          Row{.kind = K::Bool, .name = "verbose", .description = "Verbose output."},
      }),
      .RequiresAuth = true,
      .UsesWorkflowFile = true,
  };
  // Only `tags` is marked as required. `sources` and `code-samples` are both optional lists, so
  // the flags alone do not make sure that there is something to tag.
  d.TagPromote = {
      .Usage = "promote",
      .Short = "Add tags to a revision in the Registry, based on the most recent workflow run",
      .Flags = Build({
          Row{.kind = K::Slice, .name = "sources", .shorthand = "s", .description = "a list of sources whose schema revisions should be tagged"},
          Row{.kind = K::Slice, .name = "code-samples", .shorthand = "c", .description = "a list of targets whose code samples should be tagged"},
          Row{.kind = K::Slice, .name = "tags", .shorthand = "t", .description = "A list of tags to apply", .required = true},
      }),
      .RequiresAuth = true,
  };
  // Unlike `promote`, which is described as working from the latest workflow run, this one names
  // the revision outright. That is why namespace, digest and tags are all required.
  d.TagApply = {
      .Usage = "apply",
      .Short = "Add tags to a given revision of your API. Specific to a registry namespace",
      .Flags = Build({
          Row{.kind = K::String, .name = "namespace-name", .shorthand = "n", .description = "the namespace to tag", .required = true},
          Row{.kind = K::String, .name = "revision-digest", .shorthand = "r", .description = "the revision ID to tag", .required = true},
          Row{.kind = K::Slice, .name = "tags", .shorthand = "t", .description = "A list of tags to apply", .required = true},
      }),
      .RequiresAuth = true,
  };
  // The default directory is given in the help only. It contains the organization and workspace
  // slugs, which are not known when the rows are written, so the row sets no default. The ID is an
  // argument, shown as "[repro-id]"; the framework name of the command is the first word, "repro".
  d.Repro = {
      .Usage = "repro [repro-id]",
      .Short = "Reproduce a failed generation locally",
      .Long = md(kReproLong),
      .Flags = Build({
          Row{.kind = K::String, .name = "directory", .shorthand = "d",
                     .description = "Directory to create reproduction files in (default: /tmp/{orgSlug}.{workspaceSlug})"},
          Row{.kind = K::Bool, .name = "use-raw-workflow", .description = "Use the original workflow to debug overlay/source issues (default: use merged spec)"},
          Row{.kind = K::Bool, .name = "yes", .shorthand = "y", .description = "Run the recorded workflow without asking for confirmation"},
      }),
      .RequiresAuth = true,
  };
}

void DeclareConfigure(Declarations& d) {
  // One command for guided and for scripted use. `location` and `source-name` are needed together
  // for the scripted form but are not marked as required, since that would also demand them from a
  // user who wants the prompts. The value of the header is not a flag: the help refers to an
  // environment variable for it.
  d.ConfigureSources = {
      .Usage = "sources",
      .Short = "Configure new or existing sources.",
      .Long = "Guided prompts to configure a new or existing source in your vantorel workflow. When --location and --source-name are provided, runs in non-interactive mode suitable for CI/CD.",
      .Flags = Build({
          Row{.kind = K::String, .name = "id", .shorthand = "i", .description = "the name of an existing source to configure"},
          Row{.kind = K::Bool, .name = "new", .shorthand = "n", .description = "configure a new source"},
          Row{.kind = K::String, .name = "location", .shorthand = "l",
                     .description = "location of the OpenAPI document (local file path or URL); enables non-interactive mode when combined with --source-name"},
          Row{.kind = K::String, .name = "source-name", .shorthand = "s",
                     .description = "name for the source; enables non-interactive mode when combined with --location"},
          Row{.kind = K::String, .name = "auth-header", .description = "authentication header name for remote documents (value from $OPENAPI_DOC_AUTH_TOKEN)"},
          Row{.kind = K::String, .name = "output", .shorthand = "o", .description = "output path for the compiled source document"},
          Row{.kind = K::Bool, .name = "non-interactive", .description = "run in non-interactive mode; requires --location and --source-name"},
      }),
      .RequiresAuth = true,
  };
  // Follows the same pattern as `ConfigureSources`, here with `target-type` and `source` as the
  // pair that the scripted form needs. The accepted types are spelled out in the description and
  // not taken from `Startup`, so a new type has to be added to this text by hand.
  d.ConfigureTargets = {
      .Usage = "targets",
      .Short = "Configure new or existing targets.",
      .Long = "Guided prompts to configure a new or existing target in your vantorel workflow. When --target-type and --source are provided, runs in non-interactive mode suitable for CI/CD.",
      .Flags = Build({
          Row{.kind = K::String, .name = "id", .shorthand = "i", .description = "the name of an existing target to configure"},
          Row{.kind = K::Bool, .name = "new", .shorthand = "n", .description = "configure a new target"},
          Row{.kind = K::String, .name = "target-type", .shorthand = "t",
                     .description = "target language/type: typescript, python, go, java, csharp, php, ruby, terraform, mcp-typescript, cli; enables non-interactive mode"},
          Row{.kind = K::String, .name = "source", .shorthand = "s",
                     .description = "name of the source to generate from; enables non-interactive mode when combined with --target-type"},
          Row{.kind = K::String, .name = "target-name", .description = "name for the target (defaults to target-type if not specified)"},
          Row{.kind = K::String, .name = "sdk-class-name", .description = "SDK class name (PascalCase, e.g., MyCompanySDK)"},
          Row{.kind = K::String, .name = "package-name", .description = "package name for the generated SDK"},
          Row{.kind = K::String, .name = "base-server-url", .description = "base server URL for the SDK"},
          Row{.kind = K::String, .name = "output", .shorthand = "o", .description = "output directory for the generated target"},
          Row{.kind = K::Bool, .name = "non-interactive", .description = "run in non-interactive mode; requires --target-type and --source"},
      }),
      .RequiresAuth = true,
  };
  d.ConfigureGithub = {
      .Usage = "github",
      .Short = "Configure Vantorel for github.",
      .Long = "Configure your Vantorel workflow to generate and publish from your github repo.",
      .Flags = Build({Row{.kind = K::String, .name = "workflow-directory", .shorthand = "d", .description = kWorkflowDirectoryHelp}}),
      .RequiresAuth = true,
  };
  // `pypi-trusted-publishing` is off unless given. By its description it applies to Python targets
  // only, so it has no bearing on the other targets of a workflow.
  d.ConfigurePublishing = {
      .Usage = "publishing",
      .Short = "Configure Vantorel for publishing.",
      .Long = "Configure your Vantorel workflow to publish to package managers from your github repo.",
      .Flags = Build({
          Row{.kind = K::String, .name = "workflow-directory", .shorthand = "d", .description = kWorkflowDirectoryHelp},
          Row{.kind = K::Bool, .name = "pypi-trusted-publishing", .description = "use PyPI trusted publishing instead of API tokens for Python targets"},
      }),
      .RequiresAuth = true,
  };
  // `rebuild` has three states. Left out, the field is absent and no rebuild is asked for;
  // `--rebuild` alone gives "*", meaning all tests; `--rebuild=op1,op2` gives "op1,op2" as one
  // text, which still has to be split at the comma. The "=" is needed: in `--rebuild op1` the flag
  // gets "*" and "op1" is left as an argument.
  d.ConfigureTests = {
      .Usage = "tests",
      .Short = "Configure Vantorel SDK tests.",
      .Long = "Configure your Vantorel workflow to generate and run SDK tests..",
      .Flags = Build({
          Row{.kind = K::String, .name = "workflow-directory", .shorthand = "d", .description = kWorkflowDirectoryHelp},
          Row{.kind = K::OptionalString,
              .name = "rebuild",
              .description = "clears out all existing tests and regenerates them from scratch or if operations are specified will rebuild the tests for those operations (multiple operations can be specified as a single comma separated value)",
              .text = "*"},
      }),
      .RequiresAuth = true,
  };
  // Has no `RequiresAuth`, unlike the other `configure` commands declared directly above: what it
  // describes is a copy from one local file to another.
  d.ConfigureLocalWorkflow = {
      .Usage = "local-workflow",
      .Short = "Create a local workflow configuration file.",
      .Long = "Copies workflow.yaml to workflow.local.yaml with all settings commented out for local overrides.",
      .Flags = Build({Row{.kind = K::String, .name = "workflow-directory", .shorthand = "d", .description = kWorkflowDirectoryHelp}}),
  };
  // The command is called "check" but listed by `All` under the group "configure generation". It
  // works on local configuration files by its description and sets no `RequiresAuth`.
  d.GenerationCheck = {
      .Usage = "check",
      .Short = "Check gen.yaml config values against newSDK defaults for targets in workflow.yaml",
      .Long = "Analyzes the gen.yaml files for SDK targets defined in workflow.yaml and compares their values against the defaults for new SDKs, identifying which settings differ from the recommended defaults.",
      .Flags = Build({
          Row{.kind = K::String, .name = "target", .shorthand = "t", .description = "specific target to check (if not specified, checks all targets)"},
          Row{.kind = K::Bool, .name = "all", .shorthand = "a", .description = "show all config values, not just differences"},
          Row{.kind = K::Enum, .name = "format", .shorthand = "f",
                   .description = "output format (markdown: human-readable, table: markdown table, json: JSON output)",
                   .text = "markdown", .allowed = {"markdown", "table", "json"}},
      }),
  };
  // Hidden from the help but still usable by name. The default "." makes the current directory the
  // one to migrate.
  d.Migrate = {
      .Usage = "migrate",
      .Short = "migrate to v15 of the vantorel workflow + action",
      .Long = "migrate to v15 of the vantorel workflow + action",
      .Flags = Build({Row{.kind = K::String, .name = "directory", .shorthand = "d",
                           .description = "directory to migrate. Expected to contain a `.github/workflows` directory. Defaults to `.`",
                           .text = "."}}),
      .Hidden = true,
  };
}

void DeclareDocuments(Declarations& d, const std::function<std::string(std::string_view)>& md) {
  // One declaration shared by two overlay commands: each command holds its own copy.
  constexpr Row overlay{.kind = K::String, .name = "overlay", .shorthand = "o", .description = "the overlay file to use", .required = true};
  // Both inputs complete OpenAPI files. `out` is optional, as in `OverlayApply`, and has no short
  // form; in the `suggest` commands `--out` is required and is written `-o`.
  d.OverlayCompare = {
      .Usage = "compare",
      .Short = "Given two specs (before and after), output an overlay that describes the differences between them",
      .Flags = Build({
          Row{.kind = K::String, .name = "before", .shorthand = "b", .description = "the before schema to compare", .required = true,
                     .files = true},
          Row{.kind = K::String, .name = "after", .shorthand = "a", .description = "the after schema to compare", .required = true,
                     .files = true},
          Row{.kind = K::String, .name = "out", .description = kWriteToFileHelp},
      }),
  };
  d.OverlayValidate = {
      .Usage = "validate",
      .Short = "Given an overlay, validate it according to the OpenAPI Overlay specification",
      .Flags = Build({overlay}),
  };
  // Here `-o` already belongs to the shared `overlay` row, so `out` goes without a short form.
  // `schema` is not marked as required, although the overlay is.
  d.OverlayApply = {
      .Usage = "apply",
      .Short = "Given an overlay, construct a new specification by extending a specification and applying the overlay, and output it to stdout.",
      .Flags = Build({
          overlay,
          Row{.kind = K::String, .name = "schema", .shorthand = "s", .description = "the schema to extend", .files = true},
          Row{.kind = K::Bool, .name = "strict",
                      .description = "fail if the overlay has any action target expressions which match no nodes, and produce warnings if any overlay actions do nothing"},
          Row{.kind = K::String, .name = "out", .description = kWriteToFileHelp},
      }),
  };
  // One flag list serves both suggest commands, which share their record.
  constexpr Row suggest[] = {
      Row{.kind = K::String, .name = "schema", .shorthand = "s", .description = "the schema to transform", .required = true,
                 .files = true},
      Row{.kind = K::String, .name = "out", .shorthand = "o", .description = "write the suggestion to the specified path", .required = true},
      Row{.kind = K::Bool, .name = "overlay",
                  .description = "write the suggestion as an overlay to --out, instead of the full document (default: true)",
                  .on = true},
  };
  // Passing the array by name picks the `Build` overload that takes a span, and each call makes
  // new flags, so a change to one command's list leaves the other alone. `--overlay` starts as
  // true: as described, the suggestion is an overlay unless the flag is turned off.
  d.SuggestOperationIDs = {
      .Usage = "operation-ids",
      .Short = "Automatically improve your SDK's method names",
      .Flags = Build(suggest),
      .RequiresAuth = true,
  };
  d.SuggestErrorTypes = {
      .Usage = "error-types",
      .Short = "Automatically improve your SDK's error handling ergonomics",
      .Flags = Build(suggest),
      .RequiresAuth = true,
  };
  // Hidden, with all three flags required, so that it never falls back to a default language or
  // output directory.
  d.DefaultCodeSamples = {
      .Usage = "default-code-samples",
      .Short = "Utility for generating default code samples",
      .Long = "The \"default-code-samples\" command generates code samples which use native language primitives for a given OpenAPI document.",
      .Flags = Build({
          Row{.kind = K::String, .name = "schema", .shorthand = "s", .description = "Path to the OpenAPI schema", .required = true},
          Row{.kind = K::String, .name = "language", .shorthand = "l", .description = "Language to generate code samples for", .required = true},
          Row{.kind = K::String, .name = "out", .shorthand = "o", .description = "Output directory for generated code samples", .required = true},
      }),
      .Hidden = true,
  };
  // Which folder is cleaned depends on where the command is run as well as on `--global`, as the
  // long text explains. The two literals are joined by the compiler into one text with a line
  // break between them.
  d.Clean = {
      .Usage = "clean",
      .Short = "Vantorel clean can be used to clean up cache, stale temp folders, and old CLI binaries.",
      .Long = "Using vantorel clean outside of an SDK directory or with the --global will clean cache, CLI binaries, and more out of the root .vantorel folder.\n"
              "Within an SDK directory, it will clean out stale entries within the local .vantorel folder.",
      .Flags = Build({Row{.kind = K::Bool, .name = "global", .description = "clean out the root .vantorel directory"}}),
  };
  // The question is optional. `message` is not marked as required, so the command can also be
  // started without one.
  d.Ask = {
      .Usage = "ask",
      .Short = "Starts a conversation with Vantorel trained AI",
      .Long = "Starts a conversation with Vantorel trained AI. Ask about OpenAPI, Vantorel, configuring SDKs, or anything else you need help with.",
      .Flags = Build({Row{.kind = K::String, .name = "message", .shorthand = "m", .description = "Your question for AI."}}),
  };
  // Both documents are on disk, so this is the one diff command without `RequiresAuth`.
  // `format-to-yaml` starts as true, which brings both documents into the same form before they
  // are compared, and `lang` falls back to "go".
  d.DiffFiles = {
      .Usage = "files",
      .Short = "Compare two local spec files",
      .Long = md(kDiffFilesLong),
      .Flags = Build({
          Row{.kind = K::String, .name = "old", .description = "Path to the old OpenAPI spec file", .required = true},
          Row{.kind = K::String, .name = "new", .description = "Path to the new OpenAPI spec file", .required = true},
          Row{.kind = K::String, .name = "output-dir", .shorthand = "o", .description = "Directory for intermediate files", .text = kDiffDefaultDir},
          Row{.kind = K::String, .name = "lang", .shorthand = "l", .description = "Target language for SDK diff context", .text = "go"},
          Row{.kind = K::Bool, .name = "format-to-yaml", .description = kFormatToYAMLHelp, .on = true},
      }),
  };
  // There is no `--lang` here, unlike in the other two diff commands. The pull request address is
  // an argument, which the record can only get from a pre-run step or a handler, not from
  // decoding.
  d.DiffFromPR = {
      .Usage = "from-pr [url]",
      .Short = "Compare specs from a GitHub PR",
      .Long = md(kDiffFromPRLong),
      .Flags = Build({
          Row{.kind = K::String, .name = "output-dir", .shorthand = "o", .description = "Directory to download specs to", .text = kDiffDefaultDir},
          Row{.kind = K::Bool, .name = "format-to-yaml", .description = kFormatToYAMLHelp, .on = true},
          Row{.kind = K::Bool, .name = "verbose", .shorthand = "v", .description = "Show detailed event information during lookup"},
      }),
      .RequiresAuth = true,
  };
  // The digests and the namespace are required because they name what to download. `org` and
  // `workspace` are left without a default in their rows; the help describes them as the current
  // ones when not given, which is known only at run time.
  d.DiffRegistry = {
      .Usage = "registry",
      .Short = "Compare specs by registry namespace and digests",
      .Long = md(kDiffRegistryLong),
      .Flags = Build({
          Row{.kind = K::String, .name = "org", .description = "Organization slug (defaults to current)"},
          Row{.kind = K::String, .name = "workspace", .description = "Workspace slug (defaults to current)"},
          Row{.kind = K::String, .name = "namespace", .description = "Source namespace", .required = true},
          Row{.kind = K::String, .name = "old", .description = "Old revision digest (e.g., sha256:abc123...)", .required = true},
          Row{.kind = K::String, .name = "new", .description = "New revision digest (e.g., sha256:abc123...)", .required = true},
          Row{.kind = K::String, .name = "output-dir", .shorthand = "o", .description = "Directory to download specs to", .text = kDiffDefaultDir},
          Row{.kind = K::String, .name = "lang", .shorthand = "l", .description = "Target language for SDK diff context", .text = "go"},
          Row{.kind = K::Bool, .name = "format-to-yaml", .description = kFormatToYAMLHelp, .on = true},
      }),
      .RequiresAuth = true,
  };
  // The marker text comes from the generator's own constant, so the help keeps naming the right
  // text if that changes. It is made into a `std::string` first because a literal and a string
  // view cannot be added. Markdown files are skipped by default, and nothing is to be deleted
  // unless `--delete` is given.
  d.Orphaned = {
      .Usage = "orphaned",
      .Short = "Find orphaned files in SDK (for CS troubleshooting)",
      .Long = "Find files that contain \"" + std::string(generator::generate::kGeneratedFileMarker) +
              "\" (the generator's marker) but are not tracked in gen.lock.\n\nHidden command for Customer Success troubleshooting.",
      .Flags = Build({
          Row{.kind = K::String, .name = "directory", .shorthand = "d", .description = "directory to check for generated files (default: current directory)",
                     .text = "."},
          Row{.kind = K::Bool, .name = "verbose", .shorthand = "v", .description = "show detailed output"},
          Row{.kind = K::Bool, .name = "skip-md", .description = "skip markdown files", .on = true},
          Row{.kind = K::Bool, .name = "delete", .description = "delete orphaned files (use with caution)"},
      }),
      .Hidden = true,
  };
}

// mcp deploy: no platform login by the framework (it logs in to the tool platform itself) and
// no version pinning.
void DeclareMcp(Declarations& d) {
  // `Experimental` makes `Init` put "[EXPERIMENTAL] " in front of both texts and set an
  // annotation, so the texts here are written without the prefix. `Hidden` is separate and keeps
  // the command out of the listing.
  d.McpDeploy = {
      .Usage = "deploy",
      .Short = "Deploy an MCP server to Mirl",
      .Long = "Deploy a generated MCP server to Mirl for hosting. Requires the Mirl CLI to be installed.",
      .Flags = Build({
          Row{.kind = K::String, .name = "target", .shorthand = "t",
              .description = "Target name from workflow.yaml (optional if only one MCP target exists)"},
          Row{.kind = K::String, .name = "project", .shorthand = "p", .description = "Mirl project name (overrides Mirl default)"},
      }),
      .Hidden = true,
      .Experimental = true,
  };
}

// ---- the hidden `generate` group

// "%s" in the help texts below stands for a list of names, one per line after a tab and "- ".
constexpr std::string_view kGenerateSDKLong = R"(RECOMMENDED: If your project has a .vantorel/workflow.yaml file, use "vantorel run" instead.
Workflow files provide reproducible generation with versioning, multi-target support, and CI/CD integration.

AI AGENTS: Run "vantorel agent context" for structured documentation and guided workflows before generating.
Learn about workflow files: "vantorel agent context plans/sdk-generation"

---

Using the "vantorel generate sdk" command you can generate client SDK packages for various languages
that are ready to use and publish to your favorite package registry.

The following languages are currently supported:
	- %s

By default the command will generate a Go SDK, but you can specify a different language using the --lang flag.
It will also use generic defaults for things such as package name (openapi), etc.

# Configuration

To configure the package of the generated SDKs you can config a "gen.yaml" file in the root of the output directory.

Example gen.yaml file for Go SDK:

```
go:
  packageName: github.com/my-company/company-go-sdk
  version: 0.0.1
generate:
  # baseServerUrl is optional, it defaults to the server URL of the OpenAPI document
  baseServerUrl: https://api.example.com
```

Example gen.yaml file for Python SDK:

```
python:
  packageName: company-python-sdk
  version: 0.0.1
  author: my-company
  description: Python SDK for my-company
generate:
  # baseServerUrl is optional, it defaults to the server URL of the OpenAPI document
  baseServerUrl: https://api.example.com
```

Example gen.yaml file for Typescript SDK:

```
typescript:
  packageName: company-typescript-sdk
  version: 0.0.1
  author: my-company
generate:
  # baseServerUrl is optional, it defaults to the server URL of the OpenAPI document
  baseServerUrl: https://api.example.com
```

Example gen.yaml file for Java SDK:

```
java:
  groupID: com.mycompany
  artifactID: company-java-sdk
  projectName: company-java-sdk
  version: 0.0.1
generate:
  # baseServerUrl is optional, it defaults to the server URL of the OpenAPI document
  baseServerUrl: https://api.example.com
```

Example gen.yaml file for PHP SDK:

```
php:
  packageName: company-php-sdk
  namespace: MyCompany\CompanySDK
  version: 0.0.1
generate:
  # baseServerUrl is optional, it defaults to the server URL of the OpenAPI document
  baseServerUrl: https://api.example.com
```

Example gen.yaml file for C# SDK:

```
csharp:
  packageName: MyCompany.CompanySDK
  version: 0.0.1
  author: my-company
  maxMethodParams: 4
generate:
  # baseServerUrl is optional, it defaults to the server URL of the OpenAPI document
  baseServerUrl: https://api.example.com
```

For additional documentation on creating SDKs visit: )";

// The tab and "- " in front of "%s" belong to the first name only; `WithNameList` brings its own
// for the names after it, so both have to keep the same form.
constexpr std::string_view kGenerateUsageLong = R"(Using the "vantorel generate usage" command you can generate usage snippets for various SDKs.

The following languages are currently supported:
	- %s

You can generate usage snippets by AffectedOperationIDs or by Namespace. By default this command will write to stdout.

You can also select to write to a file or write to a formatted output directory.)";

// The text with its one "%s" replaced by `names`, one per line after a tab and "- ".
std::string WithNameList(std::string_view text, const std::vector<std::string>& names) {
  // With "go" and "python", "\t- %s" becomes "\t- go\n\t- python": the first name uses the dash
  // already in the text, and the separator adds a line break and a dash for each further one. Only
  // the two characters of "%s" are replaced, and other percent signs in a text stay as they are. A
  // text without "%s" comes back unchanged.
  std::string out(text);
  const std::size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, Join(names, "\n\t- "));
  return out;
}

// Shared through the `header` and `token` rows by `sdk`, `usage` and `codeSamples`.
constexpr const char* kRemoteHeaderHelp = "header key to use if authentication is required for downloading schema from remote URL";
constexpr const char* kRemoteTokenHelp = "token value to use if authentication is required for downloading schema from remote URL";

void DeclareGenerate(Declarations& d, const Startup& s) {
  // The flags `sdk` and `usage` share; each command holds its own copy.
  constexpr Row schema{.kind = K::String, .name = "schema", .shorthand = "s", .description = "local filepath or URL for the OpenAPI schema",
                       .required = true, .text = "./openapi.yaml", .files = true};
  // Required, so it fits `sdk` only. `usage` and `codeSamples` write to stdout when no path is
  // given and therefore declare an `out` of their own.
  constexpr Row out{.kind = K::String, .name = "out", .shorthand = "o", .description = "path to the output directory", .required = true};
  constexpr Row header{.kind = K::String, .name = "header", .shorthand = "H", .description = kRemoteHeaderHelp};
  constexpr Row token{.kind = K::String, .name = "token", .description = kRemoteTokenHelp};
  constexpr Row debug{.kind = K::Bool, .name = "debug", .shorthand = "d", .description = "enable writing debug files with broken code"};
  constexpr Row autoYes{.kind = K::Bool, .name = "auto-yes", .shorthand = "y", .description = "auto answer yes to all prompts"};
  constexpr Row repo{.kind = K::String, .name = "repo", .shorthand = "r",
                     .description = "the repository URL for the SDK, if the published (-p) flag isn't used this will be used to generate installation instructions"};
  constexpr Row repoSubdir{.kind = K::String, .name = "repo-subdir", .shorthand = "b",
                           .description = "the subdirectory of the repository where the SDK is located in the repo, helps with documentation generation"};

  // The one-line form for short texts and flag descriptions. The long texts list the same names
  // one per line through `WithNameList`. `sdk` and `usage` have separate lists in `Startup`, as
  // they need not support the same languages.
  const std::string targets = Join(s.TemplateNames, ", ");
  const std::string languages = Join(s.UsageSnippetLanguages, ", ");
  // `lang` must stay the first row, because the code below takes the first flag of the list and
  // treats it as the enum flag. The long text ends in "visit: ", and the address from `Startup` is
  // appended to it. The shared rows are placed where they should stand among the command's own
  // flags.
  d.GenerateSDK = {
      .Usage = "sdk",
      .Short = support::Sprintf("One-off SDK generation from OpenAPI specs (%s)", targets),
      .Long = WithNameList(kGenerateSDKLong, s.TemplateNames) + s.SDKDocsURL,
      .Flags = Build({
          Row{.kind = K::Enum, .name = "lang", .shorthand = "l", .required = true},
          schema,
          out,
          header,
          token,
          debug,
          Row{.kind = K::Bool, .name = "verbose", .description = "Verbose output"},
          autoYes,
          Row{.kind = K::String, .name = "installationURL", .shorthand = "i",
              .description = "the language specific installation URL for installation instructions if the SDK is not published to a package manager"},
          Row{.kind = K::Bool, .name = "published", .shorthand = "p",
              .description = "whether the SDK is published to a package manager or not, determines the type of installation instructions to generate"},
          repo,
          repoSubdir,
          Row{.kind = K::Bool, .name = "output-tests", .shorthand = "t", .description = "output internal tests for internal vantorel use cases",
              .hidden = true},
          Row{.kind = K::Bool, .name = "force", .description = "Force generation of SDKs even when no changes are present",
              .deprecated = "as it is now the default behavior and will be removed in a future version"},
      }),
      .RequiresAuth = true,
  };
  // `SetDescription` handles text flags only, so this enum flag is changed in place. The pointer
  // leads into the vector of flags and is good only as long as that vector is not changed or
  // assigned again.
  flag::EnumFlag* lang = d.GenerateSDK.Flags.front().As<flag::EnumFlag>();
  lang->Description = support::Sprintf("language to generate sdk for (available options: [%s])", targets);
  // Completes the row, which has no values of its own: there can be more names than its three
  // slots, and they are known only at start-up. An enum flag with an empty list makes `Init` fail
  // with "allowed values must not be empty", so `TemplateNames` must hold at least one name.
  lang->AllowedValues = s.TemplateNames;

  // `lang` is a text flag with the default "go", whereas in `sdk` it is a required enum, so here
  // the flag itself does not refuse an unknown language. None of `operation-id`, `namespace` and
  // `all` is required; the help gives `all` priority over the other two. `config-path` starts as
  // the current directory.
  d.GenerateUsage = {
      .Usage = "usage",
      .Short = support::Sprintf("Generate standalone usage snippets for SDKs in (%s)", languages),
      .Long = WithNameList(kGenerateUsageLong, s.UsageSnippetLanguages),
      .Flags = Build({
          Row{.kind = K::String, .name = "lang", .shorthand = "l", .text = "go"},
          schema,
          header,
          token,
          Row{.kind = K::String, .name = "operation-id", .shorthand = "i",
              .description = "A comma-separated list of operationIds to generate usage snippets for."},
          Row{.kind = K::String, .name = "namespace", .shorthand = "n",
              .description = "The namespace to generate multiple usage snippets for. This could correspond to a tag or a x-vantorel-group-name in your OpenAPI spec."},
          Row{.kind = K::Bool, .name = "all", .shorthand = "a",
              .description = "Generate usage snippets for all operations. Overrides operation-id and namespace flags."},
          Row{.kind = K::String, .name = "out", .shorthand = "o",
              .description = "By default this command will write to stdout. If a filepath is provided results will be written into that file.\n"
                             "\tIf the path to an existing directory is provided, all results will be formatted into that directory with each operation getting its own sub folder."},
          Row{.kind = K::String, .name = "config-path", .shorthand = "c",
              .description = "An optional argument to pass in the path to a directory that holds the gen.yaml configuration file.", .text = "."},
      }),
  };
  // Has to come after the assignment above, which would otherwise overwrite it. It works here
  // because `lang` is a text flag in this command.
  SetDescription(d.GenerateUsage.Flags, "lang",
                 support::Sprintf("language to generate sdk for (available options: [%s])", languages));

  // `langs` is a list, so one run can cover several languages, while `usage` takes a single
  // `lang`. `style` fills two of the three value slots and falls back to "standard".
  d.GenerateCodeSamples = {
      .Usage = "codeSamples",
      .Short = "Creates an overlay for a given spec containing x-codeSamples extensions for the given languages.",
      .Flags = Build({
          Row{.kind = K::String, .name = "schema", .shorthand = "s", .description = "the schema to generate code samples for", .required = true,
              .files = true},
          header,
          token,
          Row{.kind = K::Slice, .name = "langs", .shorthand = "l", .description = "the languages to generate code samples for", .required = true},
          Row{.kind = K::String, .name = "config-path", .description = "the path to the directory containing the gen.yaml file(s) to use",
              .text = "."},
          Row{.kind = K::String, .name = "out", .description = kWriteToFileHelp},
          Row{.kind = K::Enum, .name = "style",
              .description = "the codeSamples style to generate, usually based on where the code samples will be used", .text = "standard",
              .allowed = {"standard", "readme"}},
      }),
  };

  // The one flag is optional. By its description it narrows the output to one language; without it
  // the command is about the generator as a whole.
  d.GenerateVersion = {
      .Usage = "version",
      .Short = "Print the version number of the SDK generator",
      .Long = "Print the version number of the SDK generator including the latest changelog entry",
      .Flags = Build({Row{.kind = K::String, .name = "language", .shorthand = "l",
                          .description = "if language is set to one of the supported languages it will print version numbers for that languages features and the changelog for that language"}}),
  };

  // No flag is required and none has a default in its row, so a plain call leaves the choice to
  // the handler, described as the latest entry. `previous` and `target` mark the two ends of a
  // range, while `specific` names a single version and is described as unused once a language is
  // given.
  d.GenerateChangelog = {
      .Usage = "changelog",
      .Short = "Prints information about changes to the SDK generator",
      .Long = "Prints information about changes to the SDK generator with the ability to filter by version and format the output for the "
              "terminal or parsing. By default it will print the latest changelog entry.",
      .Flags = Build({
          Row{.kind = K::String, .name = "target", .shorthand = "t",
              .description = "the version(s) to get changelogs from, if not specified the latest version(s) will be used"},
          Row{.kind = K::String, .name = "previous", .shorthand = "p",
              .description = "the version(s) to get changelogs between this and the target version(s)"},
          Row{.kind = K::String, .name = "specific", .shorthand = "s",
              .description = "the version to get changelogs for, not used if language is specified"},
          Row{.kind = K::String, .name = "language", .shorthand = "l",
              .description = "the language to get changelogs for, if not specified the changelog for the generator itself will be returned"},
          Row{.kind = K::Bool, .name = "raw", .shorthand = "r", .description = "don't format the output for the terminal"},
      }),
  };

  // Declares no flags. `Init` still checks the declaration against its record, which an empty list
  // passes with any record.
  d.GenerateSupportedTargets = {
      .Usage = "supported-targets",
      .Short = "Returns a list of supported generation targets.",
      .Hidden = true,
  };
}

}  // namespace

// Used by `FromRow` for rows with `files` set, which copies the list into each flag.
const std::vector<std::string>& OpenAPIFileExtensions() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and the list is ready even if it is asked for while other globals are being set up.
  static const std::vector<std::string> extensions{".yaml", ".yml", ".json"};
  return extensions;
}

// The helpers write to separate members and read none that another one sets, so their order does
// not matter. Each call builds a new, independent set, and `startup` is not needed afterwards,
// because the texts taken from it are copied.
Declarations Declare(const Startup& startup) {
  std::function<std::string(std::string_view)> md = startup.RenderMarkdown;
  // An empty `std::function` throws when it is called, so without a renderer the Markdown source
  // itself becomes the help text. Only the texts passed through `md` are affected; the others are
  // stored as written either way.
  if (!md) md = [](std::string_view text) { return std::string(text); };
  Declarations d;
  DeclareAgent(d);
  DeclareWorkspace(d, startup, md);
  DeclareConfigure(d);
  DeclareDocuments(d, md);
  DeclareMcp(d);
  DeclareGenerate(d, startup);
  return d;
}

namespace {
// A template because each declaration has its own record type. Turning it into a `Command` erases
// that type, which is what allows all of them to stand in one vector.
template <class F>
void Append(std::vector<Declared>& out, std::string group, const ExecutableCommand<F>& declaration) {
  // Takes the first word of the usage: "repro [repro-id]" has its space at position 5 and gives
  // "repro". For "status" no space is found, and `substr` then returns the whole text.
  std::string name = declaration.Usage.substr(0, declaration.Usage.find(' '));
  // `Command` copies the declaration at this point. A handler or flag set on the declaration later
  // does not reach the list.
  out.push_back(Declared{std::move(group), std::move(name), Command(declaration)});
}
}  // namespace

// Lists the declarations in the order of the calls below. A declaration that is filled in by
// `Declare` but has no line here is not part of the result, so a new command needs both. The group
// is the text between the program and the command's name: `diff files` is listed as group "diff"
// and name "files".
std::vector<Declared> All(const Declarations& d) {
  std::vector<Declared> out;
  out.reserve(31);
  out.reserve(36);
  Append(out, "agent", d.AgentContext);
  Append(out, "agent", d.AgentFeedback);
  Append(out, "agent", d.AgentSetupSkills);
  Append(out, "", d.Status);
  Append(out, "", d.Quickstart);
  Append(out, "", d.Run);
  Append(out, "configure", d.ConfigureSources);
  Append(out, "configure", d.ConfigureTargets);
  Append(out, "configure", d.ConfigureGithub);
  Append(out, "configure", d.ConfigurePublishing);
  Append(out, "configure", d.ConfigureTests);
  Append(out, "configure", d.ConfigureLocalWorkflow);
  // The only group of two words, for a command that sits one level deeper than the other
  // `configure` commands.
  Append(out, "configure generation", d.GenerationCheck);
  Append(out, "", d.Migrate);
  Append(out, "overlay", d.OverlayCompare);
  Append(out, "overlay", d.OverlayValidate);
  Append(out, "overlay", d.OverlayApply);
  Append(out, "suggest", d.SuggestOperationIDs);
  Append(out, "suggest", d.SuggestErrorTypes);
  Append(out, "", d.Test);
  Append(out, "", d.DefaultCodeSamples);
  Append(out, "tag", d.TagPromote);
  Append(out, "tag", d.TagApply);
  Append(out, "", d.Clean);
  Append(out, "", d.Ask);
  Append(out, "", d.Repro);
  Append(out, "diff", d.DiffFiles);
  Append(out, "diff", d.DiffFromPR);
  Append(out, "diff", d.DiffRegistry);
  Append(out, "", d.Orphaned);
  Append(out, "mcp", d.McpDeploy);
  Append(out, "generate", d.GenerateSDK);
  Append(out, "generate", d.GenerateUsage);
  Append(out, "generate", d.GenerateCodeSamples);
  Append(out, "generate", d.GenerateVersion);
  Append(out, "generate", d.GenerateChangelog);
  Append(out, "generate", d.GenerateSupportedTargets);
  return out;
}

}  // namespace cli::model::commands
