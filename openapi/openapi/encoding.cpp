/*
 * Gives the high-level encoding its effective content type, its extensions and its validation.
 * Without an explicit content type, one is derived from the schema the caller passes, following
 * array items down to the element type. Validation asks the core twin which keys are present,
 * takes the values from the model, and records the outcome in Valid.
 */
#include "openapi/openapi/encoding.h"

#include <algorithm>
#include <iterator>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"
#include "support/mime/media_type.h"
#include "support/text/strings.h"

namespace openapi::openapi {

namespace v = validation;
namespace oas3 = jsonschema::oas3;
using detail::Present;

VANTOREL_RECORD(Encoding, "openapi.Encoding", VANTOREL_BASE(marshaller::Model<core::Encoding>, ""),
                VANTOREL_FIELD(ContentType, "key:contentType"), VANTOREL_FIELD(Headers, "key:headers"),
                VANTOREL_FIELD(Style, "key:style"), VANTOREL_FIELD(Explode, "key:explode"),
                VANTOREL_FIELD(AllowReserved, "key:allowReserved"), VANTOREL_FIELD(Extensions, "key:extensions"));

namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
// Arrays nest no deeper than this; an items chain that leads back to itself (a schema whose
// items refer to the schema) ends here instead of running on.
constexpr int kMaxArrayDepth = 64;

// Recurses through arrays: an array of arrays of objects gives application/json, an array of
// strings application/octet-stream. A null or boolean schema also gets the octet-stream fallback.
std::string DefaultContentType(oas3::JSONSchema<oas3::Referenceable>* schema, int depth) {
  if (!schema || schema->IsBool() || !schema->GetSchema()) return std::string(kOctetStream);
  const oas3::Schema& s = *schema->GetSchema();
  const std::vector<oas3::SchemaType> types = s.GetType();
  // No type, or several such as object and null together, gives no single answer, so the fallback
  // applies.
  if (types.size() != 1) return std::string(kOctetStream);
  const std::string_view type = types[0];
  if (type == "object") return "application/json";
  // Items that are not yet resolved are not resolved here; they end in the fallback.
  if (type == "array" && depth < kMaxArrayDepth && s.Items && s.Items->IsResolved()) {
    oas3::JSONSchema<oas3::Concrete> items = s.Items->GetResolvedSchema();
    if (items) return DefaultContentType(items.Get(), depth + 1);
  }
  return std::string(kOctetStream);
}

}  // namespace

std::string Encoding::GetContentType(oas3::JSONSchema<oas3::Referenceable>* schema) const {
  if (ContentType) return *ContentType;
  return DefaultContentType(schema, 0);
}

// The fallback map is not stored, so entries added to it do not reach this encoding.
std::shared_ptr<extensions::Extensions> Encoding::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

std::vector<support::Error> Encoding::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  const core::Encoding* c = detail::CoreOf(*this);
  if (Present(c, &core::Encoding::ContentType) && ContentType) {
    const std::string_view all = *ContentType;
    // Checks each comma-separated part alone, so one value can give several findings. "image/png,
    // image/jpeg" is parsed as "image/png" and " image/jpeg", leading space included; a trailing
    // comma leaves an empty last part.
    for (std::size_t start = 0;;) {
      const std::size_t comma = all.find(',', start);
      const std::string part(all.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (auto parsed = support::mime::ParseMediaType(part); !parsed)
        detail::AddFinding(findings, v::RuleValidationInvalidFormat,
                           support::Errorf("encoding.contentType %s is not a valid media type: %w", part, parsed.error()),
                           c, &core::Encoding::ContentType);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  ValidateEntries(Headers.get(), ctx, opts, findings);
  // Only a style with a value is checked; a null `style` has nothing to compare.
  static constexpr std::string_view kAdmitted[] = {SerializationStyleForm, SerializationStyleSpaceDelimited,
                                                   SerializationStylePipeDelimited, SerializationStyleDeepObject};
  // The comparison is exact, so case matters.
  if (Present(c, &core::Encoding::Style) && Style &&
      std::find(std::begin(kAdmitted), std::end(kAdmitted), std::string_view(*Style)) == std::end(kAdmitted))
    detail::AddFinding(findings, v::RuleValidationAllowedValues,
                       support::Errorf("encoding.style must be one of [`%s`]", support::text::Join(kAdmitted, ", ")), c,
                       &core::Encoding::Style);
  // Must follow all the checks, since it works from the gathered findings.
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
