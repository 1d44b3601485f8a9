// The node-level twin of one OAuth flow (model name "oAuthFlow"), one layout for every kind.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/fwd.h"

namespace openapi::openapi::core {

struct OAuthFlow : marshaller::CoreModel {
  marshaller::Node<std::shared_ptr<std::string>> AuthorizationURL;
  marshaller::Node<std::shared_ptr<std::string>> DeviceAuthorizationURL;
  marshaller::Node<std::shared_ptr<std::string>> TokenURL;
  marshaller::Node<std::shared_ptr<std::string>> RefreshURL;
  marshaller::Node<std::shared_ptr<sequencedmap::Map<std::string, std::string>>> Scopes;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(OAuthFlow);

}  // namespace openapi::openapi::core
