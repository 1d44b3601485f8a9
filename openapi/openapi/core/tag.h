// The node-level twin of a tag (model name "tag"); `name` is required.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"
#include "openapi/jsonschema/oas3/core/external_documentation.h"
namespace openapi::openapi::core {

// Name is held by value, while the optional properties sit behind pointers that can be null.
struct Tag : marshaller::CoreModel {
  marshaller::Node<std::string> Name;
  marshaller::Node<std::shared_ptr<std::string>> Summary;
  marshaller::Node<std::shared_ptr<std::string>> Description;
  marshaller::Node<std::shared_ptr<jsonschema::oas3::core::ExternalDocumentation>> ExternalDocs;
  // Just the text as written; nothing in this struct links it to another Tag.
  marshaller::Node<std::shared_ptr<std::string>> Parent;
  marshaller::Node<std::shared_ptr<std::string>> Kind;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
// Pairs with the record in tag.cpp, where a new field must be listed with its key.
VANTOREL_DECLARE(Tag);

}  // namespace openapi::openapi::core
