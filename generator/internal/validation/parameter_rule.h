// "generator-validate-parameters": each operation parameter needs a location and a name, an
// overridden name must stay distinct from the other names of its operation and location once
// it is a field name, at most one content type, no reserved header name, and the allow-empty-
// value extension only on query parameters.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "generator/internal/types/target.h"
#include "generator/internal/validation/rule.h"

namespace generator::validation {

class ValidateParameters final : public GenerationRule, public ConfigAwareRule, public TargetAwareRule {
 public:
  ValidateParameters();
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
  void SetConfig(std::shared_ptr<const config::Configuration> config) override { sdkConfig_ = std::move(config); }
  void SetTarget(std::string_view target, std::string_view templateName, std::string_view maturity) override {
    target_ = types::Target{std::string(target), std::string(templateName), std::string(maturity)};
  }

 private:
  std::shared_ptr<const config::Configuration> sdkConfig_;
  types::Target target_;
};

}  // namespace generator::validation
