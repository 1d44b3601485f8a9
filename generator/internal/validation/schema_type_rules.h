// Schema type rules: what the SDK generator cannot turn into working types. Array schemas must
// say what their items are, composite lists must not repeat a reference or hold only
// `type: null`, `not` is unsupported, component schema names must not differ only by case, the
// base64 input mode belongs on byte-encoded strings, and C# decimals keep their presence.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "generator/internal/types/target.h"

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

// "generator-validate-consts-defaults"
VANTOREL_SCHEMA_TYPE_RULE_(ValidateConstsDefaults);
// "generator-validate-base64-input-mode"
VANTOREL_SCHEMA_TYPE_RULE_(ValidateBase64InputMode);

#undef VANTOREL_SCHEMA_TYPE_RULE_

// "generator-csharp-optional-nullable-decimal": for the C# target with presence-aware
// serialization, an optional and nullable decimal property loses its presence information.
class CsharpOptionalNullableDecimal final : public GenerationRule, public ConfigAwareRule, public TargetAwareRule {
 public:
  CsharpOptionalNullableDecimal();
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
