// The node-level twin of a schema's discriminator object (model name "discriminator").
//
// A Swagger 2.0 discriminator is a bare text, the name of the property: it reads as a
// discriminator with that property name (`textForm`) and is written back as text as long as
// nothing but the property name is set.
#pragma once

#include <memory>
#include <string>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/marshaller/syncer.h"
#include "openapi/marshaller/unmarshaller.h"
#include "openapi/sequencedmap/sequencedmap.h"

namespace openapi::jsonschema::oas3::core {

struct Discriminator : marshaller::CoreModel {
  using VantorelCapabilities = support::reflect::Capabilities<marshaller::Unmarshallable, marshaller::Syncer>;
  marshaller::Node<std::string> PropertyName;
  marshaller::Node<std::shared_ptr<sequencedmap::Map<std::string, marshaller::Node<std::string>>>> Mapping;
  marshaller::Node<std::shared_ptr<std::string>> DefaultMapping;
  std::shared_ptr<extensions::CoreMap> Extensions;
  bool textForm = false;  // read from a text

  marshaller::ReadResult Unmarshal(const support::Context& ctx, std::string_view parent,
                                   const support::yaml::NodePtr& node);
  support::Result<support::yaml::NodePtr> SyncChanges(const support::Context& ctx, support::reflect::AnyRef model,
                                                      const support::yaml::NodePtr& node);
};
VANTOREL_DECLARE(Discriminator);

}  // namespace openapi::jsonschema::oas3::core
