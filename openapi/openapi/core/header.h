// The node-level twin of a header (model name "header"); no key is required.
// Its keywords but the description and the schema are mostly absent and held by counted reference
// (marshaller/node_ref.h): an absent keyword costs one word.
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

struct Header : marshaller::CoreModel {
  marshaller::Node<std::shared_ptr<std::string>> Description;
  marshaller::NodeRef<marshaller::Node<std::shared_ptr<bool>>> Required;
  marshaller::NodeRef<marshaller::Node<std::shared_ptr<bool>>> Deprecated;
  marshaller::NodeRef<marshaller::Node<std::shared_ptr<std::string>>> Style;
  marshaller::NodeRef<marshaller::Node<std::shared_ptr<bool>>> Explode;
  marshaller::Node<jsonschema::oas3::core::SchemaRef> Schema;
  marshaller::NodeRef<marshaller::Node<std::shared_ptr<MediaTypeMap>>> Content;
  marshaller::NodeRef<marshaller::Node<support::yaml::NodePtr>> Example;
  marshaller::NodeRef<marshaller::Node<std::shared_ptr<ExampleMap>>> Examples;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(Header);

}  // namespace openapi::openapi::core
