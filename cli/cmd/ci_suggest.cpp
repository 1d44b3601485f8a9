// `vantorel ci suggest` and `ci finalize`: better operation names for a document on a suggestion
// branch, then the pull request of that branch with its review comments.
#include "cli/cmd/ci.h"
#include "cli/internal/ci/actions/suggest.h"

namespace cli::cmd {

// Describes the two steps of the suggestion flow as command rows: help texts, flags with the
// environment variable behind each, and the action to call. Suggest runs first; its outputs
// branch_name and cli_output become the branch-name and cli-output of finalize. Neither Run looks
// at the parsed flag values, so the Variable names tie a flag to its action, and a misspelt one
// would still compile.
CICommandRow ciSuggestCommand() {
  // Designated initializers must keep the member order of the struct. Only debug sets Form; the
  // other flags, max-suggestions included, keep the default form.
  return {.Usage = "suggest",
          .Short = "Run OpenAPI spec suggestions (used by CI/CD)",
          .Long = "Generates suggestions for improving an OpenAPI spec. Creates a PR branch with suggested changes.",
          .Flags = {{.Name = "github-access-token", .Help = "GitHub access token", .Variable = "INPUT_GITHUB_ACCESS_TOKEN"},
                    {.Name = "max-suggestions", .Help = "Maximum number of suggestions to generate",
                     .Variable = "INPUT_MAX_SUGGESTIONS"},
                    {.Name = "vantorel-version", .Help = "Pinned Vantorel CLI version", .Variable = "INPUT_VANTOREL_VERSION"},
                    {.Name = "openapi-doc-output", .Help = "Output path for the modified OpenAPI doc",
                     .Variable = "INPUT_OPENAPI_DOC_OUTPUT"},
                    {.Name = "openapi-doc-location", .Help = "Location of the OpenAPI document",
                     .Variable = "INPUT_OPENAPI_DOC_LOCATION"},
                    {.Name = "openapi-doc-auth-header", .Help = "Auth header for remote OpenAPI doc",
                     .Variable = "INPUT_OPENAPI_DOC_AUTH_HEADER"},
                    {.Name = "openapi-doc-auth-token", .Help = "Auth token for remote OpenAPI doc",
                     .Variable = "INPUT_OPENAPI_DOC_AUTH_TOKEN"},
                    {.Name = "debug", .Form = CIFlagForm::Bool, .Help = "Enable debug mode", .Variable = "INPUT_DEBUG"}},
          .Run = [](const support::Context& ctx, const CIFlagValues&) { return ::cli::ci::actions::Suggest(ctx); }};
}

// Takes the suggestion branch and the report of the earlier step, not the location of a source
// document. The row does not mark branch-name as required: an empty one is refused by the action
// itself, with "branch name is required", before any GitHub request.
CICommandRow ciFinalizeCommand() {
  return {.Usage = "finalize",
          .Short = "Finalize a suggestion PR (used by CI/CD)",
          .Long = "Finalizes a suggestion by creating a PR from the suggestion branch and posting review comments.",
          .Flags = {{.Name = "github-access-token", .Help = "GitHub access token", .Variable = "INPUT_GITHUB_ACCESS_TOKEN"},
                    {.Name = "branch-name", .Help = "Branch name for the suggestion", .Variable = "INPUT_BRANCH_NAME"},
                    {.Name = "vantorel-version", .Help = "Pinned Vantorel CLI version", .Variable = "INPUT_VANTOREL_VERSION"},
                    {.Name = "openapi-doc-output", .Help = "Output path for the modified OpenAPI doc",
                     .Variable = "INPUT_OPENAPI_DOC_OUTPUT"},
                    {.Name = "cli-output", .Help = "CLI output from the suggest step", .Variable = "INPUT_CLI_OUTPUT"},
                    {.Name = "debug", .Form = CIFlagForm::Bool, .Help = "Enable debug mode", .Variable = "INPUT_DEBUG"}},
          .Run = [](const support::Context&, const CIFlagValues&) { return ::cli::ci::actions::FinalizeSuggestion(); }};
}

}  // namespace cli::cmd
