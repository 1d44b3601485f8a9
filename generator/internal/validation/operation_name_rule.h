// "generator-duplicate-operation-name": operations whose SDK method names would clash within
// one group (an `x-vantorel-group`, else each tag, else the SDK root), or whose operation file
// names would clash, predicted for every target.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "generator/internal/types/target.h"
#include "generator/internal/validation/rule.h"

namespace generator::validation {

class DuplicateOperationName final : public GenerationRule, public ConfigAwareRule, public TargetAwareRule {
 public:
  DuplicateOperationName();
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
