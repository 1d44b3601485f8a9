// The body of one entry of a `content` map (`MediaType`): the schema of the payload or of its
// items, examples, and for multipart and form bodies how properties or positional items are
// encoded. `MediaTypeContext` tells a media type's `Validate` under which key it stands.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/core/media_type.h"
#include "openapi/openapi/fwd.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace openapi::openapi {

// The key of a media type in its parent's `content` map ("multipart/form-data").
struct MediaTypeContext {
  std::string MediaType;
};

struct MediaType : marshaller::Model<core::MediaType> {
  jsonschema::oas3::JSONSchemaRef Schema;
  jsonschema::oas3::JSONSchemaRef ItemSchema;
  std::shared_ptr<EncodingMap> Encoding;
  // An entry may be null.
  std::vector<std::shared_ptr<::openapi::openapi::Encoding>> PrefixEncoding;
  std::shared_ptr<::openapi::openapi::Encoding> ItemEncoding;
  support::yaml::NodePtr Example;
  std::shared_ptr<ExampleMap> Examples;
  std::shared_ptr<extensions::Extensions> Extensions;

  const jsonschema::oas3::JSONSchemaRef& GetSchema() const { return Schema; }
  const jsonschema::oas3::JSONSchemaRef& GetItemSchema() const { return ItemSchema; }
  const std::shared_ptr<EncodingMap>& GetEncoding() const { return Encoding; }
  const std::vector<std::shared_ptr<::openapi::openapi::Encoding>>& GetPrefixEncoding() const {
    return PrefixEncoding;
  }
  const std::shared_ptr<::openapi::openapi::Encoding>& GetItemEncoding() const { return ItemEncoding; }
  const support::yaml::NodePtr& GetExample() const { return Example; }
  const std::shared_ptr<ExampleMap>& GetExamples() const { return Examples; }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // The multipart and form rules need the `MediaTypeContext` among the options.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(MediaType);

// Validates every media type of a `content` map in map order, each with a copy of `opts`
// followed by a `MediaTypeContext` of its key; entries without a media type are skipped.
void ValidateContent(const MediaTypeMap* content, const support::Context& ctx,
                     std::span<const validation::Option> opts, std::vector<support::Error>& out);

}  // namespace openapi::openapi
