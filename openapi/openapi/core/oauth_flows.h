// The node-level twin of the OAuth flows object (model name "oAuthFlows").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"

namespace openapi::openapi::core {

// The five flow members share the type OAuthFlow, which has no member for its kind, so code handed
// a flow alone cannot tell which member it came from.
struct OAuthFlows : marshaller::CoreModel {
  marshaller::Node<std::shared_ptr<OAuthFlow>> Implicit;
  marshaller::Node<std::shared_ptr<OAuthFlow>> Password;
  marshaller::Node<std::shared_ptr<OAuthFlow>> ClientCredentials;
  marshaller::Node<std::shared_ptr<OAuthFlow>> AuthorizationCode;
  marshaller::Node<std::shared_ptr<OAuthFlow>> DeviceAuthorization;
  // Unlike the flows, held without a Node wrapper.
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(OAuthFlows);

}  // namespace openapi::openapi::core
