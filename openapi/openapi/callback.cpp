/*
 * Validates a callback entry by entry: each key is checked as an expression, and a bad one is
 * reported at its node in the core's tree, then the findings of its path item are appended.
 * Validity is set once, after the last entry, from the whole list.
 */
#include "openapi/openapi/callback.h"

#include "openapi/openapi/path_item.h"
#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"

namespace openapi::openapi {

namespace v = validation;

VANTOREL_RECORD(Callback, "openapi.Callback", VANTOREL_BASE(marshaller::Model<core::Callback>, ""),
                VANTOREL_EMBED(Map, ""), VANTOREL_FIELD(Extensions, "key:extensions"));

// The fallback is not stored in the callback, so extensions a caller adds to it do not become part
// of the model.
std::shared_ptr<extensions::Extensions> Callback::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

namespace {
// The first child of `root`, keys and values alike in document order, whose text is `text`.
support::yaml::NodePtr FirstChildWithText(const support::yaml::NodePtr& root, std::string_view text) {
  if (!root) return nullptr;
  for (const auto& child : root->Content)
    if (child && child->Kind == support::yaml::Kind::Scalar && child->Value == text) return child;
  // With no match the finding points at the callback as a whole; null comes back only for a null
  // root.
  return root;
}
}  // namespace

std::vector<support::Error> Callback::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  const core::Callback* c = detail::CoreOf(*this);
  All()([&](const expression::Expression& key, const std::shared_ptr<ReferencedPathItem>& item) {
    if (support::Error err = key.Validate())
      findings.push_back(v::NewNodeError(v::SeverityWarning, v::RuleValidationInvalidFormat,
                                         support::Errorf("callback expression is invalid: %w", err),
                                         FirstChildWithText(c ? c->GetRootNode() : nullptr, key.str())));
    detail::Append(findings, ValidateReference(item.get(), ctx, opts));
    return true;
  });
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
