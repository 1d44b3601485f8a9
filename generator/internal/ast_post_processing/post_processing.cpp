/*
 * Runs the fixed sequence of passes over the AST, several of them sharing one list of registered
 * types and one settings map. Marks left on the types are how the passes work together: usage
 * marks feed the open-type passes, and inferred discriminators feed pre-application and the union
 * pass. The sequence stops early when there is no operation or the settings cannot be read.
 */
#include "generator/internal/ast_post_processing/post_processing.h"

#include <chrono>
#include <string>

#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast_post_processing/open_types.h"
#include "generator/internal/ast_post_processing/pre_apply.h"
#include "generator/internal/ast_post_processing/usage.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/cycles/cycles.h"
#include "generator/internal/register/register.h"
#include "generator/pkg/logging/logging.h"
#include "support/format.h"
#include "support/text/duration.h"

namespace generator::ast_post_processing {

support::Result<Settings> SettingsFor(const configuration::Config* config) {
  if (config == nullptr) return Settings{};
  auto lang = config->GetLanguageConfig(config->Target());
  if (!lang) return std::unexpected(lang.error());
  if (!*lang) return Settings{};
  return std::move((*lang)->Cfg);
}

support::Error RunPostProcessing(const support::Context& ctx, ast::AST& tree, register_::Register& reg,
                                 cycles::CycleDetector& detector, const configuration::Config* config,
                                 std::string_view documentPath) {
  // Webhooks alone do not get past this check, even though later passes mark and walk them.
  if (!tree.MainSDK || !tree.MainSDK->HasOperations()) return {};
  const auto start = std::chrono::steady_clock::now();
  const ast::TypeDefs all = reg.AllTypes();

  detector.DetectCycles(all);
  MarkUsedInRequest(tree);
  MarkUsedInResponse(tree);
  MarkUsedInWebhook(tree);
  MarkUsedInCallback(tree);
  MarkUsedInSecurity(tree);
  // An unreadable section ends the run here, with cycle detection and the usage marks already
  // done.
  auto settings = SettingsFor(config);
  if (!settings) return settings.error();
  InferUnionDiscriminators(ctx, all, documentPath, *settings);
  PreApplyUnionDiscriminators(ctx, tree, *settings, &all);
  MarkUnionsOpen(ctx, all, *settings);
  PropagateIncludeExtension(all);
  MarkOpenEnums(all, *settings);

  const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  logging::From(ctx)->Debug(
      support::Sprintf("ast_post_processing completed in '%s'", support::text::FormatDuration(took)));
  return {};
}

}  // namespace generator::ast_post_processing
