// A document of many models for the targets' tests of their large-API layouts.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace generator::generate::testing {

// `models` small component schemas `Item0`, `Item1`, ..., all referred to by one `Catalog`
// model; two operations in two groups: `getCatalog` (tag catalog) answers with the catalog,
// `getFirst` (tag items) with `Item0`; the one server is `server`.
inline nlohmann::json ManyModelsDocument(int models, const std::string& server) {
  nlohmann::json schemas = nlohmann::json::object(), catalog = nlohmann::json::object();
  for (int i = 0; i < models; ++i) {
    const std::string name = "Item" + std::to_string(i);
    schemas[name] = {{"type", "object"}, {"properties", {{"id", {{"type", "string"}}}, {"count", {{"type", "integer"}}}}}};
    catalog["item" + std::to_string(i)] = {{"$ref", "#/components/schemas/" + name}};
  }
  schemas["Catalog"] = {{"type", "object"}, {"properties", catalog}};
  auto get = [](const char* id, const char* tag, const std::string& ref) {
    return nlohmann::json{{"get",
                           {{"operationId", id},
                            {"tags", {tag}},
                            {"responses",
                             {{"200", {{"description", "OK"}, {"content", {{"application/json", {{"schema", {{"$ref", ref}}}}}}}}}}}}}};
  };
  return {{"openapi", "3.0.3"},
          {"info", {{"title", "Many"}, {"version", "1.0.0"}}},
          {"servers", {{{"url", server}}}},
          {"paths",
           {{"/catalog", get("getCatalog", "catalog", "#/components/schemas/Catalog")},
            {"/first", get("getFirst", "items", "#/components/schemas/Item0")}}},
          {"components", {{"schemas", schemas}}}};
}

}  // namespace generator::generate::testing
