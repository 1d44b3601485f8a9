#include "openapi/swagger/upgrade.h"

#include <gtest/gtest.h>

#include <sstream>

#include "openapi/marshaller/writer.h"

namespace {

namespace sw = openapi::swagger;

TEST(UpgradeSmoke, Prints) {
  const char* text = R"(swagger: "2.0"
info: {title: T, version: "1"}
host: api.example.com
x-top: 1
paths:
  /pets:
    x-item: 2
    get:
      security: []
      parameters:
        - {name: limit, in: query, type: integer, maximum: 10, collectionFormat: csv}
        - {name: ids, in: path, required: true, type: array, items: {type: array, items: {type: integer}}, collectionFormat: csv}
      responses:
        "200":
          description: ok
          schema: {$ref: "#/definitions/Pet «x»"}
definitions:
  "Pet «x»":
    type: object
    discriminator: kind
    properties:
      kind: {type: string}
      f: {type: file}
)";
  std::istringstream in(text);
  auto loaded = sw::Unmarshal(support::Context(), in);
  ASSERT_TRUE(loaded);
  for (auto& f : loaded->second) std::cerr << "finding: " << f.Message() << "\n";
  auto up = sw::Upgrade(support::Context(), loaded->first.get());
  ASSERT_TRUE(up);
  std::ostringstream out;
  auto err = openapi::marshaller::Marshal(support::Context(), support::reflect::AnyRef::Of(**up), out);
  ASSERT_FALSE(err) << err.Message();
  std::cerr << out.str();
}

}  // namespace
