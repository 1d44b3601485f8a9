// Rules on request bodies, responses and their media types: media-type keys that parse,
// wildcard status codes of the form "4XX", object schemas for multipart bodies, and hints for
// operations that document no error response and for places without an example.
#pragma once

#include <vector>

#include "generator/internal/validation/rule.h"

namespace generator::validation {

#define VANTOREL_CONTENT_RULE_(Name)                                                           \
  class Name final : public GenerationRule {                                                   \
   public:                                                                                     \
    Name();                                                                                    \
    std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,     \
                                    const engine::RuleConfig& config) const override;          \
  }

// "generator-validate-requests"
VANTOREL_CONTENT_RULE_(ValidateRequests);
// "generator-validate-responses"
VANTOREL_CONTENT_RULE_(ValidateResponses);
// "generator-validate-content-type"
VANTOREL_CONTENT_RULE_(ValidateContentType);
// "generator-missing-error-response"
VANTOREL_CONTENT_RULE_(MissingErrorResponse);
// "generator-missing-examples"
VANTOREL_CONTENT_RULE_(MissingExamples);

#undef VANTOREL_CONTENT_RULE_

}  // namespace generator::validation
