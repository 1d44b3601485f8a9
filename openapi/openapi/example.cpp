/*
 * Validates an example and answers for the parts it lacks. Validate takes presence from the core
 * object, which remembers what the document wrote, and the text to parse from the high-level
 * members. It gathers findings in a fixed order, exclusive pairs first and the URI format last,
 * then records validity from the complete list before returning it.
 */
#include "openapi/openapi/example.h"

#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"
#include "support/url/url.h"

namespace openapi::openapi {

namespace v = validation;
using detail::AddFinding;
using detail::Present;

VANTOREL_RECORD(Example, "openapi.Example", VANTOREL_BASE(marshaller::Model<core::Example>, ""),
                VANTOREL_FIELD(Summary, "key:summary"), VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Value, "key:value"), VANTOREL_FIELD(ExternalValue, "key:externalValue"),
                VANTOREL_FIELD(DataValue, "key:dataValue"), VANTOREL_FIELD(SerializedValue, "key:serializedValue"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

std::shared_ptr<extensions::Extensions> Example::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

// Success here carries a null node, so a caller has to test the pointer as well as the result.
support::Result<support::yaml::NodePtr> Example::ResolveExternalValue(const support::Context&) const {
  return support::yaml::NodePtr();
}

std::vector<support::Error> Example::Validate(const support::Context&, std::span<const v::Option>) {
  detail::Findings findings;
  const core::Example* c = detail::CoreOf(*this);
  using E = core::Example;
  const bool value = Present(c, &E::Value), external = Present(c, &E::ExternalValue),
             data = Present(c, &E::DataValue), serialized = Present(c, &E::SerializedValue);
  // Each call reports one pair at the member passed last. With value, externalValue and
  // serializedValue all written, three findings result, two of them at serializedValue. dataValue
  // beside externalValue or serializedValue is not reported.
  const auto exclusive = [&](bool both, const char* message, auto member) {
    if (both)
      AddFinding(findings, v::RuleValidationMutuallyExclusiveFields, support::New(message), c, member);
  };
  exclusive(value && external, "example.value and example.externalValue are mutually exclusive", &E::Value);
  exclusive(data && value, "example.dataValue and example.value are mutually exclusive", &E::DataValue);
  exclusive(serialized && value, "example.serializedValue and example.value are mutually exclusive",
            &E::SerializedValue);
  exclusive(serialized && external, "example.serializedValue and example.externalValue are mutually exclusive",
            &E::SerializedValue);
  // A null `externalValue` counts as present above but has no text to parse.
  if (external && ExternalValue)
    if (auto parsed = support::url::Parse(*ExternalValue); !parsed)
      AddFinding(findings, v::RuleValidationInvalidFormat,
                 support::Errorf("example.externalValue is not a valid uri: %w", parsed.error()), c,
                 &E::ExternalValue);
  // Has to follow the last check, since validity is derived from the findings gathered so far.
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
