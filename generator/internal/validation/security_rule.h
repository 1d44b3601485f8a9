// "generator-validate-security": security schemes must be of kinds the generator supports,
// their name overrides must not collide, and every scheme a security requirement names must
// exist.
#pragma once

#include <string_view>
#include <vector>

#include "generator/internal/types/target.h"
#include "generator/internal/validation/rule.h"

namespace generator::validation {

class ValidateSecurity final : public GenerationRule, public TargetAwareRule {
 public:
  ValidateSecurity();
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
  void SetTarget(std::string_view target, std::string_view templateName, std::string_view maturity) override {
    target_ = types::Target{std::string(target), std::string(templateName), std::string(maturity)};
  }

 private:
  types::Target target_;
};

}  // namespace generator::validation
