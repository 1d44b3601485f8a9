// The post-processing block: the fixed sequence of passes that runs over the finished AST once
// every operation, webhook and component is converted, before names are resolved.
//
// The order is load-bearing: usage marks first (the open-enum and open-union passes read
// `UsedInResponse`), discriminator inference before pre-application (inferred discriminators
// are pre-applied too), both before the open-union pass (a union with an inferred
// discriminator counts as tagged there):
//
//    1. reference-cycle detection over every registered type;
//    2-6. `MarkUsedInRequest`, `MarkUsedInResponse`, `MarkUsedInWebhook`, `MarkUsedInCallback`,
//       `MarkUsedInSecurity`;
//    7. the settings map, taken once (the target's language section with the configuration
//       script's values laid over it);
//    8. `InferUnionDiscriminators`; 9. `PreApplyUnionDiscriminators`; 10. `MarkUnionsOpen`;
//    11. `PropagateIncludeExtension`; 12. `MarkOpenEnums`;
//    13. the debug line "ast_post_processing completed in '<duration>'".
//
//   auto err = ast_post_processing::RunPostProcessing(ctx, *tree, *reg, detector, &cfg, docPath);
//
// The block runs only when the main SDK or one of its sub-SDKs has an operation; otherwise it
// changes nothing. Its passes cannot fail; the only error is a language section whose settings
// cannot be read.
//
// Thread-safety: none; run on the generation run's task while nothing else reads the AST.
#pragma once

#include <string_view>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast_post_processing/infer_discriminators.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::configuration {
class Config;
}
namespace generator::register_ {
class Register;
}
namespace generator::cycles {
class CycleDetector;
}

namespace generator::ast_post_processing {

// The settings of the run's target: its language section with the overlay laid over it; empty
// without a configuration or a section.
support::Result<Settings> SettingsFor(const configuration::Config* config);

support::Error RunPostProcessing(const support::Context& ctx, ast::AST& tree, register_::Register& reg,
                                 cycles::CycleDetector& detector, const configuration::Config* config,
                                 std::string_view documentPath);

}  // namespace generator::ast_post_processing
