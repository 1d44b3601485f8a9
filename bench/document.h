// The document the writing benchmarks share: an OpenAPI-like tree of paths, operations,
// parameters, responses and schemas, with texts that need escapes (quotes, line breaks, tabs,
// non-ASCII, HTML characters) and integer and float numbers. 1500 paths give about 5.6 MB of
// compact JSON. `ReferencingDocument` is the same document with its schemas, parameters and
// responses moved to the components and reached by `$ref`.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace bench {

using Tree = nlohmann::ordered_json;

inline Tree Schema(int i) {
  Tree s;
  s["type"] = "object";
  s["description"] = "A \"pet\" record #" + std::to_string(i) + "\nwith <b>notes</b> & caf\xc3\xa9 \xe2\x9c\x93\tend";
  Tree props;
  for (int p = 0; p < 6; ++p) {
    Tree prop;
    prop["type"] = p % 2 ? "integer" : "string";
    prop["format"] = p % 2 ? "int64" : "uuid";
    prop["example"] = p % 2 ? Tree(i * 1000 + p) : Tree("ex-" + std::to_string(p));
    prop["minimum"] = 0.5 * p + 1e-3 * i;
    prop["maximum"] = 1e21 * (p + 1);
    props["field_" + std::to_string(p)] = std::move(prop);
  }
  s["properties"] = std::move(props);
  s["required"] = Tree::array({"field_0", "field_2"});
  s["nullable"] = (i % 3) == 0;
  return s;
}

inline Tree Document(int paths) {
  Tree doc;
  doc["openapi"] = "3.1.0";
  doc["info"] = {{"title", "Bench API"}, {"version", "1.0.0"}};
  Tree all;
  for (int i = 0; i < paths; ++i) {
    Tree item;
    for (const char* method : {"get", "post", "delete"}) {
      Tree op;
      op["operationId"] = std::string(method) + "Pet" + std::to_string(i);
      op["summary"] = "Does \"" + std::string(method) + "\" on pet " + std::to_string(i) + " \xe2\x80\x94 quickly";
      op["tags"] = Tree::array({"pets", "v" + std::to_string(i % 7)});
      Tree params = Tree::array();
      for (int p = 0; p < 3; ++p) {
        params.push_back({{"name", "q" + std::to_string(p)},
                          {"in", p ? "query" : "path"},
                          {"required", p == 0},
                          {"schema", {{"type", "integer"}, {"default", p * 10}}}});
      }
      op["parameters"] = std::move(params);
      op["responses"] = {{"200", {{"description", "OK\r\n"}, {"content", {{"application/json", {{"schema", Schema(i)}}}}}}},
                         {"404", {{"description", "Not <found>"}}}};
      item[method] = std::move(op);
    }
    all["/pets/" + std::to_string(i) + "/{id}"] = std::move(item);
  }
  doc["paths"] = std::move(all);
  return doc;
}

// The document of `Document(paths)` whose per-path schema, its three parameters and its two
// responses are components, each used by `$ref` from the three operations of its path, so a
// reader that follows references meets every component three times.
inline Tree ReferencingDocument(int paths) {
  Tree doc;
  doc["openapi"] = "3.1.0";
  doc["info"] = {{"title", "Bench API"}, {"version", "1.0.0"}};
  Tree all, schemas, parameters, responses;
  for (int i = 0; i < paths; ++i) {
    const std::string n = std::to_string(i);
    schemas["Pet" + n] = Schema(i);
    for (int p = 0; p < 3; ++p) {
      parameters["q" + std::to_string(p) + "_" + n] = {{"name", "q" + std::to_string(p)},
                                                       {"in", p ? "query" : "path"},
                                                       {"required", p == 0},
                                                       {"schema", {{"type", "integer"}, {"default", p * 10}}}};
    }
    responses["Ok" + n] = {{"description", "OK\r\n"},
                           {"content", {{"application/json", {{"schema", {{"$ref", "#/components/schemas/Pet" + n}}}}}}}};
    responses["NotFound" + n] = {{"description", "Not <found>"}};
    Tree item;
    for (const char* method : {"get", "post", "delete"}) {
      Tree op;
      op["operationId"] = std::string(method) + "Pet" + n;
      op["summary"] = "Does \"" + std::string(method) + "\" on pet " + n + " \xe2\x80\x94 quickly";
      op["tags"] = Tree::array({"pets", "v" + std::to_string(i % 7)});
      Tree params = Tree::array();
      for (int p = 0; p < 3; ++p)
        params.push_back({{"$ref", "#/components/parameters/q" + std::to_string(p) + "_" + n}});
      op["parameters"] = std::move(params);
      op["responses"] = {{"200", {{"$ref", "#/components/responses/Ok" + n}}},
                         {"404", {{"$ref", "#/components/responses/NotFound" + n}}}};
      item[method] = std::move(op);
    }
    all["/pets/" + n + "/{id}"] = std::move(item);
  }
  doc["paths"] = std::move(all);
  doc["components"] = {{"schemas", std::move(schemas)}, {"parameters", std::move(parameters)},
                       {"responses", std::move(responses)}};
  return doc;
}

}  // namespace bench
