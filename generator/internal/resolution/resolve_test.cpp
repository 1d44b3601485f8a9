/*
 * Checks that each overload of `Resolve` gives back the right object or the right located error.
 * One YAML document holds an inline object, an alias and a dangling reference for each of seven
 * kinds, and a template helper puts each kind through the same steps. The helper's calls share one
 * loaded document, so outcomes cached by an earlier step are still there in a later one. Schemas
 * have a separate test, since their overload returns a raw pointer instead of a shared one.
 */
#include "generator/internal/resolution/resolve.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "generator/internal/openapi/test_util.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"

namespace generator::resolution {
namespace {

namespace oa = ::openapi::openapi;

constexpr const char* kDocument = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths: {}
components:
  responses:
    Ok: {description: fine}
    Alias: {$ref: '#/components/responses/Ok'}
    Dangling: {$ref: '#/components/responses/Nothing'}
  parameters:
    Limit: {name: limit, in: query, schema: {type: integer}}
    Alias: {$ref: '#/components/parameters/Limit'}
    Dangling: {$ref: '#/components/parameters/Nothing'}
  requestBodies:
    Body: {description: body, content: {application/json: {schema: {type: object}}}}
    Alias: {$ref: '#/components/requestBodies/Body'}
    Dangling: {$ref: '#/components/requestBodies/Nothing'}
  examples:
    One: {summary: one, value: 1}
    Alias: {$ref: '#/components/examples/One'}
    Dangling: {$ref: '#/components/examples/Nothing'}
  callbacks:
    Hook: {'{$request.body#/url}': {post: {responses: {'200': {description: ok}}}}}
    Alias: {$ref: '#/components/callbacks/Hook'}
    Dangling:
      $ref: '#/components/callbacks/Nothing'
  securitySchemes:
    Key: {type: apiKey, name: k, in: header}
    Alias: {$ref: '#/components/securitySchemes/Key'}
    Dangling: {$ref: '#/components/securitySchemes/Nothing'}
  pathItems:
    Pets: {get: {responses: {'200': {description: ok}}}}
    Alias: {$ref: '#/components/pathItems/Pets'}
    Dangling: {$ref: '#/components/pathItems/Nothing'}
)";

// The three shapes of one kind of reference: an inline object is its own object, an alias
// resolves to it, a dangling one fails located at its `$ref` line, and null gives null.
template <class Map>
void CheckKind(const document::DocumentInfo& info, const std::shared_ptr<Map>& map, const std::string& inlineName,
               int danglingLine) {
  // A failed ASSERT returns from this helper only; the calling test still goes on to the next
  // kind.
  ASSERT_TRUE(map);
  const support::Context ctx;
  auto inlined = map->GetOrZero(inlineName);
  auto own = Resolve(ctx, inlined.get(), &info);
  ASSERT_TRUE(own.has_value()) << own.error().Message();
  // Compares pointers, not contents, so a copy of the inline object would fail here.
  EXPECT_EQ(*own, inlined->GetResolvedObject());

  auto alias = Resolve(ctx, map->GetOrZero("Alias").get(), &info);
  ASSERT_TRUE(alias.has_value()) << alias.error().Message();
  EXPECT_EQ(*alias, inlined->GetResolvedObject()) << "the alias stands for the inline object";

  auto dangling = Resolve(ctx, map->GetOrZero("Dangling").get(), &info);
  ASSERT_FALSE(dangling.has_value());
  const auto* finding = support::As<errors::ValidationError>(dangling.error());
  // Must stay an ASSERT, as the lines below dereference the pointer.
  ASSERT_NE(finding, nullptr) << dangling.error().Message();
  EXPECT_EQ(finding->Message, "error resolving schema");
  EXPECT_EQ(finding->Severity, "error");
  // Only the presence of a cause is checked, because its text depends on how the resolution
  // failed.
  EXPECT_TRUE(finding->Cause);
  EXPECT_EQ(finding->GetLineNumber(), danglingLine);

  using Ref = typename Map::ValueType::element_type;
  // The cast picks the overload; a bare `nullptr` would be ambiguous among them. The result is
  // then checked on two levels: the call succeeds, and the value it carries is null.
  auto none = Resolve(ctx, static_cast<Ref*>(nullptr), &info);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, nullptr);

  // A reference with no document to resolve against fails instead of reaching nothing.
  auto orphan = Resolve(ctx, map->GetOrZero("Alias").get(), static_cast<const document::DocumentInfo*>(nullptr));
  // The same alias was resolved with a document above, so this also shows that an earlier success
  // does not hide the lack of one.
  EXPECT_FALSE(orphan.has_value());
}

TEST(ResolutionTest, EveryReferenceKind) {
  auto info = openapi::testutil::LoadDocument(kDocument, "/specs/doc.yaml");
  ASSERT_TRUE(info.Doc);
  const auto& c = *info.Doc->Components;
  // The number is the line in `kDocument` where the finding for this kind's dangling `$ref` is
  // expected.
  CheckKind(info, c.Responses, "Ok", 8);
  CheckKind(info, c.Parameters, "Limit", 12);
  CheckKind(info, c.RequestBodies, "Body", 16);
  CheckKind(info, c.Examples, "One", 20);
  CheckKind(info, c.Callbacks, "Hook", 25);
  CheckKind(info, c.SecuritySchemes, "Key", 29);
  CheckKind(info, c.PathItems, "Pets", 33);
}

TEST(ResolutionTest, SchemasGoThroughTheSchemaResolver) {
  auto info = openapi::testutil::LoadDocument(R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths: {}
components:
  schemas:
    Pet: {type: object}
    Alias: {$ref: '#/components/schemas/Pet'}
)");
  const support::Context ctx;
  auto pet = openapi::testutil::Component(info, "Pet");
  auto resolved = Resolve(ctx, openapi::testutil::Component(info, "Alias").get(), &info);
  ASSERT_TRUE(resolved.has_value()) << resolved.error().Message();
  EXPECT_EQ(*resolved, pet.get());
}

}  // namespace
}  // namespace generator::resolution
