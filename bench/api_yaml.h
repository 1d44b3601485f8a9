// The YAML document the parsing and loading benchmarks share: an OpenAPI-like description of
// `paths` paths (about 900 bytes each) with operations, parameters, responses and schemas, with
// comments, quoted and block scalars, flow collections, anchors and aliases.
#pragma once

#include <string>

namespace bench {

inline std::string ApiYaml(int paths) {
  std::string s = "# Generated API description\nopenapi: 3.1.0\ninfo:\n  title: Bench API\n  version: \"1.0.0\"\n";
  s += "components:\n  schemas:\n    Error: &error\n      type: object\n      properties:\n";
  s += "        code: {type: integer, format: int32}\n        message: {type: string}\npaths:\n";
  for (int i = 0; i < paths; ++i) {
    const std::string n = std::to_string(i);
    s += "  /items/" + n + "/{id}:\n";
    s += "    get:\n";
    s += "      operationId: getItem" + n + " # the operation\n";
    s += "      summary: 'Get item " + n + "'\n";
    s += "      description: |\n        Returns the item with the given id.\n        Second line of text.\n";
    s += "      tags: [items, \"group" + std::to_string(i % 17) + "\"]\n";
    s += "      parameters:\n";
    s += "        - name: id\n          in: path\n          required: true\n";
    s += "          schema:\n            type: string\n            pattern: \"^[a-z0-9-]+$\"\n";
    s += "        - name: limit\n          in: query\n          schema: {type: integer, minimum: 1, maximum: 100}\n";
    s += "      responses:\n";
    s += "        \"200\":\n          description: OK\n          content:\n            application/json:\n";
    s += "              schema:\n                type: object\n                properties:\n";
    s += "                  id: {type: string}\n                  price: {type: number, example: 12.5}\n";
    s += "        default:\n          description: Error\n          content:\n            application/json:\n";
    s += "              schema: *error\n";
  }
  return s;
}

// The ~10 MB document of the model benchmarks (loading, writing, hashing): the description above, scaled.
inline const std::string& ModelDocument() {
  static const std::string doc = ApiYaml(11000);
  return doc;
}

}  // namespace bench
