/*
 * Builds the `openapi` command tree and runs the commands that rewrite a document. openapiInit
 * declares the subcommands with their flags and handlers, then hands the finished group to
 * AddCommand. A rewriting handler gets its flag struct and gives Transform a callback around one
 * cli::transform function. Transform creates an Output, lets the callback write to its stream and
 * calls Commit only if the callback reported no error. Output for a file is thus collected in
 * memory and written in one step, while standard output receives bytes as they are produced. The
 * `diff` handlers use neither Transform nor Output.
 */
#include "cli/cmd/openapi/openapi.h"

#include <iostream>
#include <utility>

#include "cli/cmd/lint/lint.h"
#include "cli/cmd/registration.h"
#include "cli/cmd/root.h"
#include "cli/internal/model/command.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/internal/utils/utils.h"
#include "cli/pkg/transform/transform.h"
#include "support/cli/command.h"
#include "support/fs/fs.h"
#include "support/text/strings.h"

namespace cli::cmd::openapi {

// Each tag equals the Name of a flag that openapiInit registers for `snip`, so a rename concerns
// both places. OperationIDs is tagged "operationId" here but "operations" in
// filterOperationsFlags, because the two commands spell that flag differently.
VANTOREL_RECORD(snipFlags, "openapi.snipFlags",
                VANTOREL_FIELD(Schema, R"(json:"schema")"),
                VANTOREL_FIELD(Out, R"(json:"out")"),
                VANTOREL_FIELD(OperationIDs, R"(json:"operationId")"),
                VANTOREL_FIELD(Operations, R"(json:"operation")"),
                VANTOREL_FIELD(Keep, R"(json:"keep")"));
VANTOREL_RECORD(basicFlagsI, "openapi.basicFlagsI",
                VANTOREL_FIELD(Schema, R"(json:"schema")"),
                VANTOREL_FIELD(Out, R"(json:"out")"));
VANTOREL_RECORD(convertSwaggerFlags, "openapi.convertSwaggerFlags",
                VANTOREL_FIELD(Schema, R"(json:"schema")"),
                VANTOREL_FIELD(Out, R"(json:"out")"));
VANTOREL_RECORD(filterOperationsFlags, "openapi.filterOperationsFlags",
                VANTOREL_FIELD(Schema, R"(json:"schema")"),
                VANTOREL_FIELD(Out, R"(json:"out")"),
                VANTOREL_FIELD(OperationIDs, R"(json:"operations")"),
                VANTOREL_FIELD(Exclude, R"(json:"exclude")"));
VANTOREL_RECORD(normalizeFlags, "openapi.normalizeFlags",
                VANTOREL_FIELD(Schema, R"(json:"schema")"),
                VANTOREL_FIELD(Out, R"(json:"out")"),
                VANTOREL_FIELD(PrefixItems, R"(json:"prefixItems")"));

}  // namespace cli::cmd::openapi

namespace cli::model {
// Explicit instantiations emit the ExecutableCommand code for these flag types in this translation
// unit. The openapi namespace is closed and reopened around them because C++ requires an explicit
// instantiation to stand in a namespace that encloses its template. A new flag struct handled here
// needs its record above and its line in this list.
template struct ExecutableCommand<cmd::openapi::snipFlags>;
template struct ExecutableCommand<cmd::openapi::basicFlagsI>;
template struct ExecutableCommand<cmd::openapi::convertSwaggerFlags>;
template struct ExecutableCommand<cmd::openapi::filterOperationsFlags>;
template struct ExecutableCommand<cmd::openapi::normalizeFlags>;
}  // namespace cli::model

namespace cli::cmd::openapi {
namespace transform = ::cli::transform;
namespace flag = model::flag;

namespace {

// Read and write for everyone, before the file-creation mask narrows it: with a mask of 022, 0666
// becomes 0644.
constexpr std::uint32_t kOutputMode = 0666;

constexpr std::string_view kOpenAPILong = R"(# OpenAPI

The `openapi` command provides a set of commands for visualizing, linting and transforming OpenAPI documents.
)";

constexpr std::string_view kDiffLong =
    "Visualize the **raw OpenAPI schema changes** between two documents: paths added or removed, operations "
    "changed and properties modified, with the changes that break clients marked.\n\n"
    "This differs from `vantorel diff`, which shows SDK-level changes: how the methods and types of a generated "
    "SDK would differ.\n\n"
    "The command itself needs no login; registry references as locations need one.";

constexpr std::string_view kSnipLong = R"(# Snip

Remove operations from an OpenAPI specification and clean up unused components.

**Remove Mode (default):** removes the given operations from the document.

**Keep Mode (--keep flag):** keeps only the given operations and removes all others.

Operations can be named in two ways:

- by operation ID, with `--operationId`
- by path and method, with `--operation`, in the form path:METHOD such as /users/{id}:DELETE

Both flags may be repeated or hold comma-separated values.

Examples:

- Remove operations by ID: `vantorel openapi snip --schema openapi.yaml --operationId deleteUser,deletePet`
- Remove an operation by path and method: `vantorel openapi snip --schema openapi.yaml --operation /users/{id}:DELETE`
- Keep only the given operations: `vantorel openapi snip --schema openapi.yaml --keep --operationId getUser`
- Write the result to a file: `vantorel openapi snip --schema openapi.yaml --operationId deleteUser --out snipped.yaml`
- Pipe the output into the linter: `vantorel openapi snip --schema openapi.yaml --operationId deleteUser | vantorel openapi lint --schema -`
)";

// Shared by `snip` and BasicFlags, so `--schema`/`-s` is required in the same way for all of them.
// Designated initializers must follow the member order of StringFlag, so a new one cannot simply
// be added at the end.
flag::StringFlag SchemaFlag(std::string description) {
  return flag::StringFlag{.Name = "schema",
                          .Shorthand = "s",
                          .Description = std::move(description),
                          .Required = true,
                          .AutocompleteFileExtensions = model::commands::OpenAPIFileExtensions()};
}

// Not required: an empty value is what Output takes to mean standard output.
flag::StringFlag OutFlag(std::string description) {
  return flag::StringFlag{.Name = "out", .Shorthand = "o", .Description = std::move(description)};
}

// Returns a fresh vector on each call, so `filter-operations` and `normalize` can append their own
// flags without changing those of the other commands.
std::vector<flag::Flag> BasicFlags() {
  return {SchemaFlag("the schema to transform"), OutFlag("write directly to a file instead of stdout")};
}

// Runs one transform entry point into the output `--out` names.
template <class F>
support::Error Transform(const support::Context& ctx, const std::string& out, F&& run) {
  // The callback gets the stream and the YAML switch, and may ignore the switch when its transform
  // function takes no format.
  auto output = setupOutput(ctx, out);
  if (!output) return output.error();
  // Returning before Commit is what leaves an existing file untouched after a failure. Standard
  // output has no such protection: whatever the callback wrote before failing may already be out.
  if (support::Error err = run((*output)->Stream(), (*output)->YAML())) return err;
  return (*output)->Commit();
}

}  // namespace

// yaml_ is computed from path_, not from the parameter, which has been moved from by then. This
// relies on path_ being declared before yaml_ in the class, since members are initialized in
// declaration order.
Output::Output(std::string path) : path_(std::move(path)), yaml_(utils::HasYAMLExt(path_)) {}

// The choice depends on path_ alone, which does not change after construction, so Stream and
// Commit agree on the destination.
std::ostream& Output::Stream() { return path_.empty() ? std::cout : buffer_; }

support::Error Output::Commit() {
  if (path_.empty()) {
    // Flushing first matters: a full disk or a closed pipe may show only when buffered bytes are
    // really written. The stream's error state is sticky, so this check also catches a write that
    // failed earlier, while the callback was running.
    std::cout.flush();
    if (!std::cout) return support::New("failed to write to standard output");
    return {};
  }
  // view() reads the buffer in place, without the copy that str() would make of a possibly large
  // document.
  return support::fs::OS().WriteFileAtomic(path_, buffer_.view(), kOutputMode);
}

support::Result<std::unique_ptr<Output>> setupOutput(const support::Context&, const std::string& path) {
  // Nothing is created yet: the file is written whole once the result is ready, so the input
  // may be the output and a failure leaves the file as it was.
  return std::make_unique<Output>(path);
}

support::Error runSnip(const support::Context& ctx, const snipFlags& flags) {
  // Neither flag is marked required, since either one is enough, so the check has to be made here.
  // It runs before any output is set up. With `--keep`, an empty list would mean keeping nothing.
  if (flags.OperationIDs.empty() && flags.Operations.empty()) {
    return support::New("no operations specified; use --operationId or --operation flags");
  }
  // Both spellings travel in one list, IDs first: `--operationId getUser --operation
  // /users/{id}:DELETE` gives {"getUser", "/users/{id}:DELETE"}. Duplicates are not removed here.
  std::vector<std::string> operations = flags.OperationIDs;
  operations.insert(operations.end(), flags.Operations.begin(), flags.Operations.end());
  // The YAML switch is left unnamed because Snip takes no format argument, so the extension of
  // `--out` has no influence on what is written.
  return Transform(ctx, flags.Out, [&](std::ostream& w, bool) {
    return transform::Snip(ctx, flags.Schema, operations, flags.Keep, w);
  });
}

support::Error runRemoveUnused(const support::Context& ctx, const basicFlagsI& flags) {
  return Transform(ctx, flags.Out,
                   [&](std::ostream& w, bool yaml) { return transform::RemoveUnused(ctx, flags.Schema, w, yaml); });
}

support::Error runCleanup(const support::Context& ctx, const basicFlagsI& flags) {
  return Transform(ctx, flags.Out,
                   [&](std::ostream& w, bool yaml) { return transform::CleanupDocument(ctx, flags.Schema, w, yaml); });
}

support::Error runFormat(const support::Context& ctx, const basicFlagsI& flags) {
  return Transform(ctx, flags.Out,
                   [&](std::ostream& w, bool yaml) { return transform::FormatDocument(ctx, flags.Schema, w, yaml); });
}

support::Error runConvertSwagger(const support::Context& ctx, const convertSwaggerFlags& flags) {
  // ConvertSwagger takes no format argument either, so the switch is dropped as in runSnip.
  return Transform(ctx, flags.Out, [&](std::ostream& w, bool) { return transform::ConvertSwagger(ctx, flags.Schema, w); });
}

support::Error runFilterOperations(const support::Context& ctx, const filterOperationsFlags& flags) {
  return Transform(ctx, flags.Out, [&](std::ostream& w, bool yaml) {
    // The flag is inverted because this argument means "include": without `--exclude` it is true
    // and the listed operations are kept. That default is the opposite of runSnip, which removes
    // the listed operations unless `--keep` is given.
    return transform::FilterOperations(ctx, flags.Schema, flags.OperationIDs, !flags.Exclude, w, yaml);
  });
}

support::Error runNormalize(const support::Context& ctx, const normalizeFlags& flags) {
  return Transform(ctx, flags.Out, [&](std::ostream& w, bool yaml) {
    return transform::NormalizeDocument(ctx, flags.Schema, flags.PrefixItems, w, yaml);
  });
}

support::Error openapiInit(support::cli::Command& root, const RegistrationContext&) {
  // One list feeds both the help text, which reads "[summary console html]", and AllowedValues, so
  // the two cannot drift apart. diffOpenapiInteractive compares against the same words, so a new
  // format needs a branch there as well.
  const std::vector<std::string> formats{"summary", "console", "html"};
  // Run and RunInteractive differ in one respect: diffOpenapi rejects "console" and otherwise
  // forwards to diffOpenapiInteractive. The default "-" for `--output` makes runHTML print the
  // report, whereas an empty value would make it write report.html.
  model::ExecutableCommand<OpenAPIDiffFlags> diff{
      .Usage = "diff",
      .Short = "Visualize the changes between two OpenAPI documents",
      .Long = std::string(kDiffLong),
      .Flags = {flag::StringFlag{.Name = "old",
                                 .Description = "local filepath or URL for the base OpenAPI schema to compare against",
                                 .Required = true,
                                 .AutocompleteFileExtensions = model::commands::OpenAPIFileExtensions()},
                flag::StringFlag{.Name = "new",
                                 .Description = "local filepath or URL for the updated OpenAPI schema",
                                 .Required = true,
                                 .AutocompleteFileExtensions = model::commands::OpenAPIFileExtensions()},
                flag::StringFlag{.Name = "output", .Shorthand = "o", .Description = "output file", .DefaultValue = "-"},
                flag::EnumFlag{.Name = "format",
                               .Shorthand = "f",
                               .Description = support::Sprintf("output format (available options: [%s])",
                                                               support::text::Join(formats, " ")),
                               .DefaultValue = "summary",
                               .AllowedValues = formats}},
      .Run = diffOpenapi,
      .RunInteractive = diffOpenapiInteractive,
  };
  // The two operation flags stay optional at this level; runSnip reports an error when both are
  // empty.
  model::ExecutableCommand<snipFlags> snip{
      .Usage = "snip",
      .Short = "Remove operations from an OpenAPI specification",
      .Long = RenderMarkdown(kSnipLong),
      .Flags = {SchemaFlag("the OpenAPI schema to process"), OutFlag("write to a file instead of stdout"),
                flag::StringSliceFlag{.Name = "operationId",
                                      .Description = "operation ID to process (can be comma-separated or repeated)"},
                flag::StringSliceFlag{.Name = "operation",
                                      .Description = "operation as path:method to process (can be comma-separated or repeated)"},
                flag::BooleanFlag{.Name = "keep",
                                  .Shorthand = "k",
                                  .Description = "keep mode: keep specified operations and remove all others"}},
      .Run = runSnip,
  };
  model::ExecutableCommand<basicFlagsI> removeUnused{
      .Usage = "remove-unused",
      .Short = "Given an OpenAPI file, remove all unused options",
      .Flags = BasicFlags(),
      .Run = runRemoveUnused,
  };
  // Built outside the initializer because it extends the basic pair, then moved into the command,
  // so the vector must not be used after that.
  std::vector<flag::Flag> filterFlags = BasicFlags();
  // Marked required, unlike the operation flags of `snip`, and runFilterOperations makes no check
  // of its own for an empty list.
  filterFlags.push_back(flag::StringSliceFlag{
      .Name = "operations", .Description = "list of operation IDs to include (or exclude)", .Required = true});
  filterFlags.push_back(flag::BooleanFlag{.Name = "exclude",
                                          .Shorthand = "x",
                                          .Description = "exclude the given operationIDs, rather than including them"});
  model::ExecutableCommand<filterOperationsFlags> filter{
      .Usage = "filter-operations",
      .Short = "Given an OpenAPI file, filter down to just the given set of operations",
      .Flags = std::move(filterFlags),
      .Run = runFilterOperations,
  };
  model::ExecutableCommand<basicFlagsI> cleanup{
      .Usage = "cleanup",
      .Short = "Cleanup the formatting of a given OpenAPI document",
      .Flags = BasicFlags(),
      .Run = runCleanup,
  };
  model::ExecutableCommand<basicFlagsI> format{
      .Usage = "format",
      .Short = "Format an OpenAPI document to be more human-readable",
      .Long = "Format an OpenAPI document to be more human-readable by sorting the keys in a specific order best suited "
              "for each level in the OpenAPI specification",
      .Flags = BasicFlags(),
      .Run = runFormat,
  };
  // convertSwaggerFlags has the same two fields as basicFlagsI but is a type of its own, so this
  // command can gain a flag without touching the three that share basicFlagsI.
  model::ExecutableCommand<convertSwaggerFlags> convert{
      .Usage = "convert-swagger",
      .Short = "Given a Swagger 2.0 file, convert it to an OpenAPI 3.x file",
      .Flags = BasicFlags(),
      .Run = runConvertSwagger,
  };
  std::vector<flag::Flag> normalizeFlagList = BasicFlags();
  normalizeFlagList.push_back(
      flag::BooleanFlag{.Name = "prefixItems", .Description = "Normalize prefixItems to be a simple string"});
  model::ExecutableCommand<normalizeFlags> normalize{
      .Usage = "normalize",
      .Short = "Normalize an OpenAPI document to be more human-readable",
      .Flags = std::move(normalizeFlagList),
      .Run = runNormalize,
  };
  // Nested as a group, so these commands are reached one level deeper than `snip`, for example
  // `openapi transform cleanup`.
  model::CommandGroup transformGroup{
      .Usage = "transform",
      .Short = "Transform an OpenAPI spec using a well-defined function",
      .Commands = {removeUnused, filter, cleanup, format, convert, normalize},
  };
  model::CommandGroup group{
      .Usage = "openapi",
      .Short = "Utilities for working with OpenAPI documents",
      .Long = RenderMarkdown(kOpenAPILong),
      .InteractiveMsg = "What do you want to do?",
      .Commands = {lint::LintOpenapiCommand("lint", {"validate"}), diff, transformGroup, snip},
  };
  // Registration happens only here, after the whole tree is built, and its error goes back to the
  // caller.
  return AddCommand(root, group);
}

}  // namespace cli::cmd::openapi
