// The node-level twin of a schema's discriminator object (model name "discriminator").
#pragma once

#include <memory>
#include <string>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/sequencedmap/sequencedmap.h"

namespace openapi::jsonschema::oas3::core {

struct Discriminator : marshaller::CoreModel {
  marshaller::Node<std::string> PropertyName;
  marshaller::Node<std::shared_ptr<sequencedmap::Map<std::string, marshaller::Node<std::string>>>> Mapping;
  marshaller::Node<std::shared_ptr<std::string>> DefaultMapping;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(Discriminator);

}  // namespace openapi::jsonschema::oas3::core
