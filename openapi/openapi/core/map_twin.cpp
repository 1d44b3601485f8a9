/*
 * Finds the key node of one entry in a map-shaped twin, with a caller-given node as fallback.
 */
#include "openapi/openapi/core/map_twin.h"

namespace openapi::openapi::core {

support::yaml::NodePtr MapKeyNodeOrRoot(const support::yaml::NodePtr& own_root, bool map_ready, std::string_view key,
                                        const support::yaml::NodePtr& fallback) {
  if (!map_ready || !own_root) return fallback;
  const auto& content = own_root->Content;
  // Content alternates keys and values, so a step of two visits keys only.
  for (std::size_t i = 0; i < content.size(); i += 2) {
    if (content[i] && content[i]->Value == key) return content[i];
  }
  return fallback;
}

}  // namespace openapi::openapi::core
