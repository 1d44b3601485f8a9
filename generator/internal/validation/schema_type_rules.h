// Schema type rules: what the SDK generator cannot turn into working types. Array schemas must
// say what their items are, composite lists must not repeat a reference or hold only
// `type: null`, `not` is unsupported, and component schema names must not differ only by case.
#pragma once

#include <vector>

#include "generator/internal/validation/rule.h"

namespace generator::validation {

#define VANTOREL_SCHEMA_TYPE_RULE_(Name)                                                       \
  class Name final : public GenerationRule {                                                   \
   public:                                                                                     \
    Name();                                                                                    \
    std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,     \
                                    const engine::RuleConfig& config) const override;          \
  }

// "generator-validate-types"
VANTOREL_SCHEMA_TYPE_RULE_(ValidateTypes);
// "generator-validate-composite-schemas"
VANTOREL_SCHEMA_TYPE_RULE_(ValidateCompositeSchemas);
// "generator-validate-not-schemas"
VANTOREL_SCHEMA_TYPE_RULE_(ValidateNotSchemas);
// "generator-validate-casing"
VANTOREL_SCHEMA_TYPE_RULE_(ValidateCasing);

#undef VANTOREL_SCHEMA_TYPE_RULE_

}  // namespace generator::validation
