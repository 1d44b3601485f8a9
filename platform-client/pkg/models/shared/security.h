// The platform's security record: the API key, a bearer token and a workspace identifier.
#pragma once

#include <optional>
#include <string>

#include "support/reflect/reflect.h"

namespace platform_client::shared {

struct Security {
  std::optional<std::string> APIKey{};
  std::optional<std::string> Bearer{};
  std::optional<std::string> WorkspaceIdentifier{};

  const std::optional<std::string>& GetAPIKey() const { return APIKey; }
  const std::optional<std::string>& GetBearer() const { return Bearer; }
  const std::optional<std::string>& GetWorkspaceIdentifier() const { return WorkspaceIdentifier; }
};
VANTOREL_DECLARE(Security);

}  // namespace platform_client::shared
