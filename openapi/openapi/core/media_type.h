// The node-level twin of a media type (model name "mediaType"); no key is required.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"
#include "openapi/jsonschema/oas3/core/schema.h"
#include "openapi/openapi/core/reference.h"
namespace openapi::openapi::core {

struct MediaType : marshaller::CoreModel {
  marshaller::Node<jsonschema::oas3::core::SchemaRef> Schema;
  marshaller::Node<jsonschema::oas3::core::SchemaRef> ItemSchema;
  // From here on this member hides the type `Encoding` inside the struct, hence the qualified
  // `core::Encoding` in the two members below.
  marshaller::Node<std::shared_ptr<EncodingMap>> Encoding;
  // The vector has no pointer around it, so its value alone cannot tell an absent list from an
  // empty one.
  marshaller::Node<std::vector<std::shared_ptr<core::Encoding>>> PrefixEncoding;
  marshaller::Node<std::shared_ptr<core::Encoding>> ItemEncoding;
  // Left as a YAML node, so it can have any shape.
  marshaller::Node<support::yaml::NodePtr> Example;
  marshaller::Node<std::shared_ptr<ExampleMap>> Examples;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(MediaType);

}  // namespace openapi::openapi::core
