/*
 * Holds the list of top-level commands and the helper that attaches one declared command to the
 * root. Each row pairs a name with a function taking the root and the `RegistrationContext`;
 * walking the rows in order and calling these functions builds the command tree. Most rows name a
 * command's own init function directly, while a few wrap it in a lambda because it takes other
 * parameters. An init function can finish by handing its declaration to `AddCommand`, as
 * `reproInit` does.
 */
#include "cli/cmd/registration.h"

#include "cli/cmd/agent.h"
#include "cli/cmd/ask.h"
#include "cli/cmd/auth.h"
#include "cli/cmd/bump.h"
#include "cli/cmd/ci.h"
#include "cli/cmd/clean.h"
#include "cli/cmd/configure.h"
#include "cli/cmd/lint/lint.h"
#include "cli/cmd/default_code_samples.h"
#include "cli/cmd/diff.h"
#include "cli/cmd/generate.h"
#include "cli/cmd/language_server.h"
#include "cli/cmd/mcp.h"
#include "cli/cmd/merge.h"
#include "cli/cmd/migrate.h"
#include "cli/cmd/openapi/openapi.h"
#include "cli/cmd/orphaned.h"
#include "cli/cmd/overlay.h"
#include "cli/cmd/patches/patches.h"
#include "cli/cmd/pull.h"
#include "cli/cmd/quickstart.h"
#include "cli/cmd/repro.h"
#include "cli/cmd/run.h"
#include "cli/cmd/schema.h"
#include "cli/cmd/suggest.h"
#include "cli/cmd/status.h"
#include "cli/cmd/tag.h"
#include "cli/cmd/test.h"
#include "cli/cmd/update.h"
#include "cli/internal/model/command.h"
#include "support/cli/command.h"

namespace cli::cmd {

// Nothing is added when `Init` fails: the error goes back to the caller and the root keeps the
// commands it had. An empty `Error` means success.
support::Error AddCommand(support::cli::Command& root, const model::Command& command) {
  support::Result<std::unique_ptr<support::cli::Command>> built = command.Init();
  if (!built) return built.error();
  // The root takes over ownership of the built command; `built` holds only a null pointer
  // afterwards.
  root.AddCommand(std::move(*built));
  return support::Error();
}

// The table is a function-local static, built once on the first call, so the returned span stays
// valid until the program ends and callers may keep it. A row left without `Purpose` gets an empty
// one from the struct's default.
std::span<const Registration> RegistrationTable() {
  // Every row registers its commands.
  static const Registration table[] = {
      {.Name = "agent", .Register = agentInit},
      {.Name = "status", .Register = statusInit},
      {.Name = "quickstart", .Register = quickstartInit},
      {.Name = "run",
       .Purpose = "Create, manage and run workflows",
       .Register = runInit},
      {.Name = "configure",
       .Purpose = "Configure your sources, targets and the GitHub Actions of your workflows",
       .Register = configureInit},
      {.Name = "generate", .Register = generateInit},
      {.Name = "lint",  // alias "validate"
       .Purpose = "Lint OpenAPI documents, gen.yaml configurations and Arazzo documents",
       .Register = lint::lintInit},
      {.Name = "mcp", .Register = mcpInit},
      {.Name = "openapi",
       .Purpose = "Transform OpenAPI documents and snip operations out of them",
       .Register = openapi::openapiInit},
      {.Name = "migrate", .Register = migrateInit},
      {.Name = "auth",
       .Purpose = "Log in to the Vantorel platform and switch between workspaces",
       .Register = [](support::cli::Command& root, const RegistrationContext&) { return authInit(root); }},
      {.Name = "merge", .Purpose = "Merge multiple OpenAPI documents into a single document", .Register = mergeInit},
      {.Name = "overlay", .Purpose = "Create, validate and apply OpenAPI Overlays", .Register = overlayInit},
      {.Name = "suggest",
       .Purpose = "Improve the method names and error types of your OpenAPI document with suggestions",
       .Register = suggestInit},
      {.Name = "test", .Register = testInit},
      {.Name = "default-code-samples", .Register = defaultCodeSamplesInit},
      {.Name = "update",
       .Purpose = "Update the CLI in place to its latest version",
       .Register = [](support::cli::Command& root, const RegistrationContext& rc) {
         // `updateInit` takes the version and architecture as separate values, so the lambda picks
         // them out of the context to fit the row's signature.
         return updateInit(root, rc.Version, rc.ArtifactArch);
       }},
      {.Name = "language-server",
       .Register = [](support::cli::Command& root, const RegistrationContext& rc) {
         // Only the version is handed on here; the rest of the context isn't needed.
         return languageServerInit(root, rc.Version);
       }},
      {.Name = "bump", .Register = bumpInit},
      {.Name = "tag", .Register = tagInit},
      {.Name = "clean", .Purpose = "Clean up caches, stale temporary folders and old CLI binaries", .Register = cleanInit},
      {.Name = "ask", .Register = askInit},
      {.Name = "repro", .Register = reproInit},
      {.Name = "diff", .Register = diffInit},
      {.Name = "orphaned", .Register = orphanedInit},
      {.Name = "patches", .Register = patches::patchesInit},
      {.Name = "ci", .Register = ciInit},
      {.Name = "pull", .Register = pullInit},
      // Hidden: prints the JSON Schemas of gen.yaml and workflow.yaml.
      {.Name = "schema", .Register = schemaInit},
  };
  // The array converts to a span that takes its length from the array's type, so adding a row
  // needs no count to be changed.
  return table;
}

}  // namespace cli::cmd
