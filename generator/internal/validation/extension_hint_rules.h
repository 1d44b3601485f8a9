// Rules on the generator's own operation extensions: a pagination hint for operations that
// take "page" or "limit", a retries hint when no retry policy is configured anywhere, and the
// deprecation extensions, which belong on deprecated operations and parameters and must name a
// replacement that exists.
#pragma once

#include <vector>

#include "generator/internal/validation/rule.h"

namespace generator::validation {

// "generator-pagination"
class Pagination final : public GenerationRule {
 public:
  Pagination();
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
};

// "generator-retries"
class Retries final : public GenerationRule {
 public:
  Retries();
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
};

// "generator-validate-deprecation"
class ValidateDeprecation final : public GenerationRule {
 public:
  ValidateDeprecation();
  std::string Description() const override;
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
};

}  // namespace generator::validation
