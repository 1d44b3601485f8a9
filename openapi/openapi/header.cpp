/*
 * Validates a header together with what it holds. Validate checks the header's own style first,
 * then passes the same context and options on to the schema, the content and the examples, adding
 * their findings to one list in that order. Validity is recorded from this complete list, so a
 * finding in a nested object counts towards the header's own result.
 */
#include "openapi/openapi/header.h"

#include "openapi/openapi/media_type.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"
#include "support/text/strings.h"

namespace openapi::openapi {

namespace v = validation;
using detail::Present;

VANTOREL_RECORD(Header, "openapi.Header", VANTOREL_BASE(marshaller::Model<core::Header>, ""),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Required, "key:required"),
                VANTOREL_FIELD(Deprecated, "key:deprecated"), VANTOREL_FIELD(Style, "key:style"),
                VANTOREL_FIELD(Explode, "key:explode"), VANTOREL_FIELD(Schema, "key:schema"),
                VANTOREL_FIELD(Content, "key:content"), VANTOREL_FIELD(Example, "key:example"),
                VANTOREL_FIELD(Examples, "key:examples"), VANTOREL_FIELD(Extensions, "key:extensions"));

std::shared_ptr<extensions::Extensions> Header::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

std::vector<support::Error> Header::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  const core::Header* c = detail::CoreOf(*this);
  // A `style` written with a null value has no style to admit: it is reported like any
  // other style that is not admitted.
  static constexpr std::string_view kAdmitted[] = {SerializationStyleSimple};
  // An absent style passes, and so does exactly "simple"; "Simple" or "form" is reported, because
  // the comparison respects case.
  if (Present(c, &core::Header::Style) && (!Style || std::string_view(*Style) != SerializationStyleSimple))
    detail::AddFinding(findings, v::RuleValidationAllowedValues,
                       support::Errorf("header.style must be one of [`%s`]", support::text::Join(kAdmitted, ", ")), c,
                       &core::Header::Style);
  // Schema is tested as well as presence because it is dereferenced here, and a written key alone
  // does not guarantee an object.
  if (Present(c, &core::Header::Schema) && Schema) detail::Append(findings, Schema->Validate(ctx, opts));
  ValidateContent(Content.get(), ctx, opts, findings);
  ValidateEntries(Examples.get(), ctx, opts, findings);
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
