// The schema collision rules: structurally identical component schemas, identical inline
// object or enum schemas written at several places, component schema names whose class names
// clash, and `x-vantorel-model-namespace` values whose folder or package names clash.
#pragma once

#include <vector>

#include "generator/internal/validation/rule.h"

namespace generator::validation {

#define VANTOREL_GENERATION_RULE_(Name)                                                        \
  class Name final : public GenerationRule {                                                   \
   public:                                                                                     \
    Name();                                                                                    \
    std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,     \
                                    const engine::RuleConfig& config) const override;          \
  }

// "generator-duplicate-component-schemas"
VANTOREL_GENERATION_RULE_(DuplicateComponentSchemas);
// "generator-duplicate-inline-schemas"
VANTOREL_GENERATION_RULE_(DuplicateInlineSchemas);
// "generator-duplicate-schema-name"
VANTOREL_GENERATION_RULE_(DuplicateSchemaName);
// "generator-duplicate-model-namespace"
VANTOREL_GENERATION_RULE_(DuplicateModelNamespace);

#undef VANTOREL_GENERATION_RULE_

}  // namespace generator::validation
