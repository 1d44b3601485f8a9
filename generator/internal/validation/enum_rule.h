// "generator-validate-enums": every schema with an `enum` list must fit enum generation: one
// declared type, string or integer; integer values that parse; `x-vantorel-enums` and
// `x-vantorel-enum-descriptions` shaped to the values; no two members whose generated names
// would be the same in some target; and a null entry when the enum is nullable.
#pragma once

#include <vector>

#include "generator/internal/validation/rule.h"

namespace generator::validation {

class ValidateEnums final : public GenerationRule {
 public:
  ValidateEnums();
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
};

}  // namespace generator::validation
