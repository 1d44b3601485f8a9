/*
 * Checks a media type and the rules that tie its encoding fields to the key it stands under.
 * `Validate` first gathers the findings of the nested schemas, examples and encodings, then tests
 * which encoding fields occur together, and finally whether they fit the media type. That last
 * step depends on a `MediaTypeContext` among the options, which `ValidateContent` adds for each
 * entry of a `content` map. Findings are collected instead of stopping at the first, and the
 * validity is set once the list is complete.
 */
#include "openapi/openapi/media_type.h"

#include <cctype>

#include "openapi/openapi/encoding.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"

namespace openapi::openapi {

namespace v = validation;
using detail::AddFinding;
using detail::Append;
using detail::Present;

VANTOREL_RECORD(MediaType, "openapi.MediaType", VANTOREL_BASE(marshaller::Model<core::MediaType>, ""),
                VANTOREL_FIELD(Schema, "key:schema"), VANTOREL_FIELD(ItemSchema, "key:itemSchema"),
                VANTOREL_FIELD(Encoding, "key:encoding"), VANTOREL_FIELD(PrefixEncoding, "key:prefixEncoding"),
                VANTOREL_FIELD(ItemEncoding, "key:itemEncoding"), VANTOREL_FIELD(Example, "key:example"),
                VANTOREL_FIELD(Examples, "key:examples"), VANTOREL_FIELD(Extensions, "key:extensions"));

// When there are no extensions the caller gets a new container that is not stored in the media
// type, so additions to it do not show up here.
std::shared_ptr<extensions::Extensions> MediaType::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

std::vector<support::Error> MediaType::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  const core::MediaType* c = detail::CoreOf(*this);
  using M = core::MediaType;
  // Two conditions are needed: the field must be present in the core, and the pointer must be set
  // before it is followed.
  if (Present(c, &M::Schema) && Schema) Append(findings, Schema->Validate(ctx, opts));
  if (Present(c, &M::ItemSchema) && ItemSchema) Append(findings, ItemSchema->Validate(ctx, opts));
  ValidateEntries(Examples.get(), ctx, opts, findings);
  detail::ValidateObjects(Encoding.get(), ctx, opts, findings);
  // Presence is taken from the core and not from the pointers, so a present `ItemEncoding` that is
  // null still falls under the rules below.
  const bool prefix = Present(c, &M::PrefixEncoding), item = Present(c, &M::ItemEncoding),
             encoding = Present(c, &M::Encoding);
  if (prefix)
    for (const auto& e : PrefixEncoding)
      if (e) Append(findings, e->Validate(ctx, opts));
  if (item && ItemEncoding) Append(findings, ItemEncoding->Validate(ctx, opts));
  if (encoding && (prefix || item))
    AddFinding(findings, v::RuleValidationMutuallyExclusiveFields,
               support::New("mediaType.encoding is mutually exclusive with mediaType.prefixEncoding and "
                            "mediaType.itemEncoding"),
               c, &M::Encoding);

  const v::Options options = v::MakeOptions(opts);
  const MediaTypeContext* context = v::GetContextObject<MediaTypeContext>(options);
  // Without a context, or with an empty key, the rules that depend on the media type are skipped
  // and no finding is added for them.
  if (context && !context->MediaType.empty()) {
    std::string key = context->MediaType;
    // Lowering the case lets "Multipart/Form-Data" match. The cast to unsigned char is needed
    // because `std::tolower` is undefined for negative values.
    for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool multipart = key.starts_with("multipart/");
    const bool form = key == "application/x-www-form-urlencoded";
    if (prefix && !multipart)
      AddFinding(findings, v::RuleValidationAllowedValues,
                 support::New("mediaType.prefixEncoding is only valid when the media type is multipart"), c,
                 &M::PrefixEncoding);
    if (item && !multipart)
      AddFinding(findings, v::RuleValidationAllowedValues,
                 support::New("mediaType.itemEncoding is only valid when the media type is multipart"), c,
                 &M::ItemEncoding);
    // `Encoding` may also describe a form body, unlike the two positional fields above, which need
    // a multipart type.
    if (encoding && !multipart && !form)
      AddFinding(findings, v::RuleValidationAllowedValues,
                 support::New("mediaType.encoding is only valid when the media type is multipart or "
                              "application/x-www-form-urlencoded"),
                 c, &M::Encoding);
  }
  detail::SetValidity(Valid, c, findings);
  return findings;
}

void ValidateContent(const MediaTypeMap* content, const support::Context& ctx, std::span<const v::Option> opts,
                     std::vector<support::Error>& out) {
  if (!content) return;
  content->All()([&](const std::string& key, const std::shared_ptr<MediaType>& media) {
    // Returning true goes on to the next entry, so a null one does not end the walk.
    if (!media) return true;
    // The options are built anew inside the loop because the key differs from entry to entry.
    const v::OptionsWith own(opts, {v::WithContextObject(std::make_shared<const MediaTypeContext>(MediaTypeContext{key}))});
    Append(out, media->Validate(ctx, own));
    return true;
  });
}

}  // namespace openapi::openapi
