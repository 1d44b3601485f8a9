// How one property or positional item of a multipart or form body is encoded (`Encoding`):
// its content type, the headers of its part and its form serialisation.
//
//   // The content type a property is sent with: the encoding's own, else from its schema.
//   AbsentOr(encodings->GetOrZero("profile")).GetContentType(schema.get());   // "application/json"
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/core/encoding.h"
#include "openapi/openapi/fwd.h"
#include "openapi/openapi/header.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::openapi {

struct Encoding : marshaller::Model<core::Encoding> {
  std::optional<std::string> ContentType;
  std::shared_ptr<HeaderMap> Headers;
  std::optional<SerializationStyle> Style;
  std::optional<bool> Explode;
  std::optional<bool> AllowReserved;
  std::shared_ptr<extensions::Extensions> Extensions;

  // `ContentType` when set (as written, a list or an empty text included); otherwise from the
  // schema of the property or item: "application/json" for a schema of the one type "object",
  // an array by its resolved items, "application/octet-stream" for everything else.
  std::string GetContentType(jsonschema::oas3::JSONSchema<jsonschema::oas3::Referenceable>* schema) const;
  std::string GetContentTypeValue() const { return ContentType.value_or(""); }
  // "form" when unset.
  SerializationStyle GetStyle() const { return Style ? *Style : SerializationStyle(SerializationStyleForm); }
  bool GetExplode() const { return Explode ? *Explode : std::string_view(GetStyle()) == SerializationStyleForm; }
  bool GetAllowReserved() const { return AllowReserved.value_or(false); }
  const std::shared_ptr<HeaderMap>& GetHeaders() const { return Headers; }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Encoding);

}  // namespace openapi::openapi
