// The document and extension rules: a document must have something to generate, and the
// global parameters of `x-vantorel-globals` must be complete, primitive and distinct from each
// other and from the top-level server variables once they are generated fields.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "generator/internal/types/target.h"
#include "generator/internal/validation/rule.h"

namespace generator::validation {

// "vantorel-validate-document": a document without any path or webhook.
class ValidateDocument final : public GenerationRule {
 public:
  ValidateDocument();
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
};

// "generator-validate-extensions": the global parameters.
class ValidateExtensions final : public GenerationRule,
                                 public ConfigAwareRule,
                                 public DocInfoAwareRule,
                                 public TargetAwareRule {
 public:
  ValidateExtensions();
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
  void SetConfig(std::shared_ptr<const config::Configuration> config) override { sdkConfig_ = std::move(config); }
  void SetDocInfo(std::shared_ptr<const document::DocumentInfo> info) override { docInfo_ = std::move(info); }
  void SetTarget(std::string_view target, std::string_view templateName, std::string_view maturity) override {
    target_ = types::Target{std::string(target), std::string(templateName), std::string(maturity)};
  }

 private:
  std::shared_ptr<const document::DocumentInfo> docInfo_;
  std::shared_ptr<const config::Configuration> sdkConfig_;
  types::Target target_;
};

}  // namespace generator::validation
