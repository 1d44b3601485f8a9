// The platform's security record: the API key, a bearer token and a workspace identifier.
#pragma once

#include <optional>
#include <string>

#include "platform-client/pkg/utils/records.h"
#include "support/reflect/reflect.h"

namespace platform_client::shared {

struct Security {
  std::optional<std::string> APIKey{};
  std::optional<std::string> Bearer{};
  std::optional<std::string> WorkspaceIdentifier{};

  VANTOREL_PLATFORM_RECORD(Security);
  VANTOREL_GET(APIKey);
  VANTOREL_GET(Bearer);
  VANTOREL_GET(WorkspaceIdentifier);
};
VANTOREL_DECLARE(Security);

}  // namespace platform_client::shared
