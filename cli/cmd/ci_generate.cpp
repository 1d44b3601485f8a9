/*
 * Describes `ci generate` as a table row whose flags all mirror an environment variable. The
 * parsed values are not passed to the workflow: a flag takes its default from its variable, the
 * effective value is written back to that variable before the step, and `RunWorkflow` receives
 * only the context. The command thus depends on `WritesVariables` keeping its default of true. A
 * flag added without a variable would be parsed and then have no effect.
 */
#include "cli/cmd/ci.h"
#include "cli/internal/ci/actions/generate.h"

namespace cli::cmd {

// Texts are passed on unchecked. The mode, for instance, may be any word, including "matrix",
// which the help text does not list, and it is up to the workflow to accept or refuse it.
CICommandRow ciGenerateCommand() {
  using F = CIFlagForm;
  // Booleans are normalised on the way through: INPUT_FORCE set to "1" is not exactly "true", so
  // the flag is false and the variable is rewritten to "false" before the workflow reads it. Texts
  // keep their spelling, which includes enable-sdk-changelog, a text row despite its on/off name.
  // An empty text is not written back, so passing `--mode=` leaves an INPUT_MODE that is already
  // set as it was.
  return CICommandRow{
      .Usage = "generate",
      .Short = "Run SDK generation workflow (used by CI/CD)",
      .Long = "Runs the full SDK generation workflow. This is the CI equivalent of vantorel run.",
      .Flags =
          {
              {.Name = "github-access-token", .Form = F::Text, .Help = "GitHub access token for repository operations", .Variable = "INPUT_GITHUB_ACCESS_TOKEN"},
              {.Name = "mode", .Form = F::Text, .Help = "Generation mode: direct, pr, or test", .Variable = "INPUT_MODE"},
              {.Name = "force", .Form = F::Bool, .Help = "Force generation even if no changes detected", .Variable = "INPUT_FORCE"},
              {.Name = "skip-compile", .Form = F::Bool, .Help = "Skip compilation step after generation", .Variable = "INPUT_SKIP_COMPILE"},
              {.Name = "skip-testing", .Form = F::Bool, .Help = "Skip testing step after generation", .Variable = "INPUT_SKIP_TESTING"},
              {.Name = "skip-versioning", .Form = F::Bool, .Help = "Skip version bumping", .Variable = "INPUT_SKIP_VERSIONING"},
              {.Name = "skip-release", .Form = F::Bool, .Help = "Skip release/tagging step", .Variable = "INPUT_SKIP_RELEASE"},
              {.Name = "target", .Form = F::Text, .Help = "Specific target to generate (empty for all)", .Variable = "INPUT_TARGET"},
              {.Name = "sources", .Form = F::Text, .Help = "Comma-separated list of sources to generate", .Variable = "INPUT_SOURCES"},
              {.Name = "feature-branch", .Form = F::Text, .Help = "Feature branch name for PR mode", .Variable = "INPUT_FEATURE_BRANCH"},
              {.Name = "set-version", .Form = F::Text, .Help = "Explicit version to set for generated SDK", .Variable = "INPUT_SET_VERSION"},
              {.Name = "registry-tags", .Form = F::Text, .Help = "Tags for registry publishing", .Variable = "INPUT_REGISTRY_TAGS"},
              {.Name = "vantorel-version", .Form = F::Text, .Help = "Pinned Vantorel CLI version to use", .Variable = "INPUT_VANTOREL_VERSION"},
              {.Name = "push-code-samples-only", .Form = F::Bool, .Help = "Only push code samples, skip SDK generation", .Variable = "INPUT_PUSH_CODE_SAMPLES_ONLY"},
              {.Name = "working-directory", .Form = F::Text, .Help = "Working directory for generation", .Variable = "INPUT_WORKING_DIRECTORY"},
              {.Name = "debug", .Form = F::Bool, .Help = "Enable debug logging", .Variable = "INPUT_DEBUG"},
              {.Name = "code-samples", .Form = F::Text, .Help = "Code samples targets (comma-separated)", .Variable = "INPUT_CODE_SAMPLES"},
              {.Name = "cli-environment-variables", .Form = F::Text, .Help = "Additional environment variables for the CLI (dotenv format)", .Variable = "INPUT_CLI_ENVIRONMENT_VARIABLES"},
              {.Name = "enable-sdk-changelog", .Form = F::Text, .Help = "Enable SDK changelog generation", .Variable = "INPUT_ENABLE_SDK_CHANGELOG"},
              {.Name = "openapi-doc-location", .Form = F::Text, .Help = "Location of the OpenAPI document", .Variable = "INPUT_OPENAPI_DOC_LOCATION"},
              {.Name = "signed-commits", .Form = F::Bool, .Help = "Use signed commits for git operations", .Variable = "INPUT_SIGNED_COMMITS"},
              {.Name = "branch-name", .Form = F::Text, .Help = "Branch name override for generation", .Variable = "INPUT_BRANCH_NAME"},
          },
      .Run = [](const support::Context& ctx, const CIFlagValues&) { return ::cli::ci::actions::RunWorkflow(ctx); }};
}

}  // namespace cli::cmd
