// The node-level twin of a security scheme (model name "securityScheme"); `type` is required.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"

namespace openapi::openapi::core {

// Only Type is held by value. The other properties sit behind pointers, so a missing value stays
// distinct from an empty string.
struct SecurityScheme : marshaller::CoreModel {
  marshaller::Node<std::string> Type;
  marshaller::Node<std::shared_ptr<std::string>> Description;
  marshaller::Node<std::shared_ptr<std::string>> Name;
  marshaller::Node<std::shared_ptr<std::string>> In;
  marshaller::Node<std::shared_ptr<std::string>> Scheme;
  marshaller::Node<std::shared_ptr<std::string>> BearerFormat;
  marshaller::Node<std::shared_ptr<OAuthFlows>> Flows;
  marshaller::Node<std::shared_ptr<std::string>> OpenIdConnectUrl;
  marshaller::Node<std::shared_ptr<std::string>> OAuth2MetadataUrl;
  // Three states: null for no value, otherwise an explicit true or false.
  marshaller::Node<std::shared_ptr<bool>> Deprecated;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
// Pairs with the record in security_scheme.cpp; a field added above must be listed there too, with
// its key.
VANTOREL_DECLARE(SecurityScheme);

}  // namespace openapi::openapi::core
