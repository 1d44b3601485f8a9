// The node-level twin of a document's root (model name "openapi"); `openapi` and `info` are
// required, and `info` is held by value: a root without it holds an empty twin.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"
#include "openapi/jsonschema/oas3/core/external_documentation.h"
#include "openapi/openapi/core/info.h"
#include "openapi/openapi/core/reference.h"
namespace openapi::openapi::core {

struct OpenAPI : marshaller::CoreModel {
  marshaller::Node<std::string> OpenAPI;
  marshaller::Node<std::shared_ptr<std::string>> Self;
  marshaller::Node<core::Info> Info;
  marshaller::Node<std::shared_ptr<jsonschema::oas3::core::ExternalDocumentation>> ExternalDocs;
  marshaller::Node<std::vector<std::shared_ptr<core::Tag>>> Tags;
  marshaller::Node<std::vector<std::shared_ptr<core::Server>>> Servers;
  marshaller::Node<std::vector<std::shared_ptr<core::SecurityRequirement>>> Security;
  marshaller::Node<std::shared_ptr<core::Paths>> Paths;
  marshaller::Node<std::shared_ptr<PathItemMap>> Webhooks;
  marshaller::Node<std::shared_ptr<core::Components>> Components;
  marshaller::Node<std::shared_ptr<std::string>> JSONSchemaDialect;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(OpenAPI);

}  // namespace openapi::openapi::core
