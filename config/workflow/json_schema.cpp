// How the workflow file's own types adjust their nodes in the file's JSON Schema
// (config/schema/schema.h).
#include <nlohmann/json.hpp>

#include "config/workflow/workflow.h"

namespace config::workflow {

using Json = nlohmann::ordered_json;

// The CLI version is a choice of "latest", "pinned" or a semantic version, not any text.
support::Error Version::PrepareJSONSchema(Json& node) const {
  node.erase("type");
  node["oneOf"] = Json::array({
      Json{{"const", "latest"}, {"description", "The latest version of the vantorel CLI"}},
      Json{{"const", "pinned"}, {"description", "The installed version of the vantorel CLI"}},
      Json{{"type", "string"},
           {"pattern", "^\\d+\\.\\d+\\.\\d+$"},
           {"description",
            "A semver version of the vantorel CLI, corresponding to https://github.com/vantorel/vantorel/releases"}},
  });
  return {};
}

// The authentication keys stand in the document's own mapping.
support::Error Document::PrepareJSONSchema(Json& node) const {
  if (!node.contains("properties")) return {};
  Json& properties = node["properties"];
  properties.erase("Auth");
  properties["authHeader"] = Json{{"type", "string"}, {"description", "A HTTP Header Name"}};
  properties["authSecret"] = Json{{"type", "string"}, {"description", "A HTTP Header Value"}, {"pattern", "^\\$"}};
  return {};
}

// An overlay entry is a document or a code-sample fallback, never a mapping of its two fields.
support::Error Overlay::PrepareJSONSchema(Json& node) const {
  node.erase("properties");
  node.erase("type");
  node["oneOf"] = Json::array({
      Json{{"$ref", "#/$defs/WorkflowDocument"}},
      Json{{"type", "object"},
           {"properties", Json{{"fallbackCodeSamplesLanguage", Json{{"type", "string"}}}}},
           {"required", Json::array({"fallbackCodeSamplesLanguage"})}},
  });
  return {};
}

}  // namespace config::workflow
