// How the generation settings' own types adjust their nodes in the JSON Schema of `gen.yaml`
// (config/schema/schema.h).
#include <nlohmann/json.hpp>

#include "config/configuration.h"

namespace config {

using Json = nlohmann::ordered_json;

// Written as a text, read from an integer too.
support::Error ServerIndex::PrepareJSONSchema(Json& node) const {
  node["type"] = Json::array({"string", "integer"});
  node["description"] =
      "Controls which server is shown in usage snippets. If unset, no server will be shown. If an integer, it will be "
      "used as the server index. Otherwise, it will look for a matching server ID.";
  return {};
}

}  // namespace config
