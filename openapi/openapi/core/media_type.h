// The node-level twin of a media type (model name "mediaType"); no key is required.
// Its keys but the schema are mostly absent and held by counted reference (marshaller/node_ref.h):
// an absent key costs one word.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/marshaller/node_ref.h"
#include "openapi/openapi/core/fwd.h"
#include "openapi/jsonschema/oas3/core/schema.h"
#include "openapi/openapi/core/reference.h"
namespace openapi::openapi::core {

struct MediaType : marshaller::CoreModel {
  marshaller::Node<jsonschema::oas3::core::SchemaRef> Schema;
  marshaller::NodeRef<marshaller::Node<jsonschema::oas3::core::SchemaRef>> ItemSchema;
  marshaller::NodeRef<marshaller::Node<std::shared_ptr<EncodingMap>>> Encoding;
  marshaller::NodeRef<marshaller::Node<std::vector<std::shared_ptr<core::Encoding>>>> PrefixEncoding;
  marshaller::NodeRef<marshaller::Node<std::shared_ptr<core::Encoding>>> ItemEncoding;
  marshaller::NodeRef<marshaller::Node<support::yaml::NodePtr>> Example;
  marshaller::NodeRef<marshaller::Node<std::shared_ptr<ExampleMap>>> Examples;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(MediaType);

}  // namespace openapi::openapi::core
