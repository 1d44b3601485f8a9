// `vantorel ci release`, `ci tag`, `ci publish-event` and `ci log-result`: releases, registry
// tags, publishing events and the action's result line.
#include "cli/cmd/ci.h"
#include "cli/internal/ci/actions/release.h"
#include "cli/internal/ci/actions/tag.h"
#include "cli/internal/ci/telemetry/telemetry.h"

namespace cli::cmd {

// Builds the command rows for the steps around releases, registry tags and publishing, each naming
// its flags, the variables behind them and the action to call. These functions only return a
// description; work starts when a row's Run is invoked. Run ignores the parsed flag values, so
// they have to reach the action through the variables, where a flag wins over a value already set:
// --action-result failure beats GH_ACTION_RESULT=success. Some variables, such as
// INPUT_REGISTRY_TAGS, serve more than one command, so renaming one affects them all.
CICommandRow ciReleaseCommand() {
  // Only debug has the Bool form. The value of enable-sdk-changelog keeps the default form like
  // the other flags, so changing its Form also changes how it is written on the command line.
  return {.Usage = "release",
          .Short = "Create GitHub releases for generated SDKs (used by CI/CD)",
          .Long = "Creates GitHub releases based on generation output. Used by CI/CD after SDK generation.",
          .Flags = {{.Name = "github-access-token", .Help = "GitHub access token for creating releases",
                     .Variable = "INPUT_GITHUB_ACCESS_TOKEN"},
                    {.Name = "target", .Help = "Specific SDK target to release", .Variable = "INPUT_TARGET"},
                    {.Name = "working-directory", .Help = "Working directory for the release",
                     .Variable = "INPUT_WORKING_DIRECTORY"},
                    {.Name = "debug", .Form = CIFlagForm::Bool, .Help = "Enable debug mode", .Variable = "INPUT_DEBUG"},
                    {.Name = "registry-tags", .Help = "Registry tags to apply", .Variable = "INPUT_REGISTRY_TAGS"},
                    {.Name = "enable-sdk-changelog", .Help = "Enable SDK changelog generation",
                     .Variable = "INPUT_ENABLE_SDK_CHANGELOG"}},
          .Run = [](const support::Context& ctx, const CIFlagValues&) { return ::cli::ci::actions::Release(ctx); }};
}

// The lists are passed on as written and split later: "main, v2" ends up as the tags main and v2,
// and line breaks work as well. With neither sources nor code-samples the action takes all sources
// and targets of the workflow; a source name it does not find fails the step before any tag is
// added.
CICommandRow ciTagCommand() {
  return {.Usage = "tag",
          .Short = "Tag registry images (used by CI/CD)",
          .Long = "Tags source and code sample registry images. Used by CI/CD after generation or release.",
          .Flags = {{.Name = "registry-tags", .Help = "Comma-separated registry tags to apply",
                     .Variable = "INPUT_REGISTRY_TAGS"},
                    {.Name = "sources", .Help = "Comma-separated or newline-separated source names",
                     .Variable = "INPUT_SOURCES"},
                    {.Name = "code-samples", .Help = "Comma-separated or newline-separated code sample target names",
                     .Variable = "INPUT_CODE_SAMPLES"},
                    {.Name = "debug", .Form = CIFlagForm::Bool, .Help = "Enable debug mode", .Variable = "INPUT_DEBUG"}},
          .Run = [](const support::Context& ctx, const CIFlagValues&) { return ::cli::ci::actions::Tag(ctx); }};
}

// Reads its result from GH_ACTION_RESULT, the same variable as log-result, so one setting serves
// both steps. The action also needs GITHUB_RUN_ID, for which there is no flag; without it the step
// fails before it sends anything.
CICommandRow ciPublishEventCommand() {
  return {.Usage = "publish-event",
          .Short = "Publish SDK event to Vantorel (used by CI/CD)",
          .Long = "Triggers a publishing telemetry event and marks releases as published.",
          .Flags = {{.Name = "github-access-token", .Help = "GitHub access token", .Variable = "INPUT_GITHUB_ACCESS_TOKEN"},
                    {.Name = "target-directory", .Help = "Directory of the target SDK",
                     .Variable = "INPUT_TARGET_DIRECTORY"},
                    {.Name = "action-result", .Help = "Result of the publishing action", .Variable = "GH_ACTION_RESULT"},
                    {.Name = "registry-name", .Help = "Name of the package registry", .Variable = "INPUT_REGISTRY_NAME"},
                    {.Name = "debug", .Form = CIFlagForm::Bool, .Help = "Enable debug mode", .Variable = "INPUT_DEBUG"}},
          .Run = [](const support::Context&, const CIFlagValues&) { return ::cli::ci::actions::PublishEventAction(); }};
}

// The one row here that calls into telemetry and not actions. A missing API key is no failure: the
// step prints a note and succeeds, so logging cannot break a workflow that has no key.
CICommandRow ciLogResultCommand() {
  // The languages value is a YAML list in text form; "- typescript" is logged as the language
  // typescript. The link to the run is built from the runner's repository and run ID, which have
  // no flags.
  return {.Usage = "log-result",
          .Short = "Log CI action result to Vantorel (used by CI/CD)",
          .Long = "Sends a log entry to the Vantorel log proxy API with the result of a CI action step.",
          .Flags = {{.Name = "action-result", .Help = "Result of the GitHub Action (success/failure)",
                     .Variable = "GH_ACTION_RESULT"},
                    {.Name = "action-version", .Help = "Version of the GitHub Action", .Variable = "GH_ACTION_VERSION"},
                    {.Name = "action-step", .Help = "Name of the action step", .Variable = "GH_ACTION_STEP"},
                    {.Name = "languages", .Help = "Languages/targets being generated", .Variable = "INPUT_LANGUAGES"},
                    {.Name = "target-type", .Help = "Target type (sdk, docs, etc.)", .Variable = "TARGET_TYPE"},
                    {.Name = "resolved-vantorel-version", .Help = "Resolved Vantorel CLI version used",
                     .Variable = "RESOLVED_VANTOREL_VERSION"},
                    {.Name = "debug", .Form = CIFlagForm::Bool, .Help = "Enable debug mode", .Variable = "INPUT_DEBUG"}},
          .Run = [](const support::Context&, const CIFlagValues&) { return ::cli::ci::telemetry::LogActionResult(); }};
}

}  // namespace cli::cmd
