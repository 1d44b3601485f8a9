// "generator-suggest-discriminator": a `oneOf` or `anyOf` union without a discriminator whose
// object members all carry one property with a distinct constant value gets a hint naming that
// property as its discriminator.
#pragma once

#include <vector>

#include "generator/internal/validation/rule.h"

namespace generator::validation {

class SuggestDiscriminator final : public GenerationRule {
 public:
  SuggestDiscriminator();
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
};

}  // namespace generator::validation
