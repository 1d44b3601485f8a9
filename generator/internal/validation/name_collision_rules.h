// Rules for names that would clash in a generated SDK, and repeated definitions that would
// become duplicate SDK types: tags, inline error schemas of one status code, path template
// parameters and the properties of one schema.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "generator/internal/types/target.h"
#include "generator/internal/validation/rule.h"

namespace generator::validation {

// "generator-duplicate-tag"
class DuplicateTag final : public GenerationRule {
 public:
  DuplicateTag();
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
};

// "generator-duplicate-errors"
class DuplicateErrors final : public GenerationRule {
 public:
  DuplicateErrors();
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
};

// "generator-duplicate-path-params"
class DuplicatePathParams final : public GenerationRule {
 public:
  DuplicatePathParams();
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
};

// "generator-duplicate-properties"
class DuplicateProperties final : public GenerationRule, public ConfigAwareRule, public TargetAwareRule {
 public:
  DuplicateProperties();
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
