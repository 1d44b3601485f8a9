// Values shared by every operation of a client.
#pragma once

#include <optional>
#include <string>

#include "support/reflect/reflect.h"

namespace platform_client::globals {

struct Globals {
  std::optional<std::string> WorkspaceID{};
  const std::optional<std::string>& GetWorkspaceID() const { return WorkspaceID; }
};
VANTOREL_DECLARE(Globals);
// The workspace id of a globals record that may be missing.
std::optional<std::string> GetWorkspaceID(const Globals* g);

}  // namespace platform_client::globals
