// Removing unused components and tags, and cutting operations out.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "openapi/marshaller/writer.h"
#include "openapi/openapi/clean.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/snip.h"
#include "openapi/openapi/tag.h"
#include "openapi/openapi/utils.h"

namespace openapi::openapi::clean_testing {
namespace {

// The fixed `openapi` and `info` header ends in a newline, so `body` has to start at a top-level
// key. A load failure is recorded as a non-fatal failure and gives null, so a caller must check
// the pointer before using it.
std::shared_ptr<OpenAPI> Load(const std::string& body) {
  auto loaded = UnmarshalBytes({}, "openapi: 3.1.0\ninfo: {title: t, version: '1'}\n" + body);
  // `error()` may be read only when no value is held, hence the conditional inside the message.
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().Message());
  return loaded ? loaded->first : nullptr;
}

// "kind/name" of every component entry, in field then entry order; "(none)" without components.
std::vector<std::string> ComponentNames(const OpenAPI& doc) {
  // A missing components object gives "(none)", while one that is present with nothing in it gives
  // an empty list. The tests rely on the difference to see that the object itself was dropped.
  if (!doc.Components) return {"(none)"};
  std::vector<std::string> out;
  // Generic over the map type, because the ten maps hold different value types and only the names
  // matter here.
  auto add = [&](std::string_view kind, const auto& map) {
    if (!map) return;
    map->All()([&](const std::string& name, const auto&) {
      out.push_back(std::string(kind) + "/" + name);
      // Returning true asks the iteration for the next entry; false would end it early and shorten
      // the list.
      return true;
    });
  };
  const Components& c = *doc.Components;
  // The order of these calls is part of the result: expected lists are compared element by
  // element, so responses must come before callbacks, and callbacks before path items.
  add("schemas", c.Schemas);
  add("responses", c.Responses);
  add("parameters", c.Parameters);
  add("examples", c.Examples);
  add("requestBodies", c.RequestBodies);
  add("headers", c.Headers);
  add("securitySchemes", c.SecuritySchemes);
  add("links", c.Links);
  add("callbacks", c.Callbacks);
  add("pathItems", c.PathItems);
  return out;
}

// Keeps the document's order, so comparing the result also checks that removing tags doesn't
// reorder the remaining ones.
std::vector<std::string> TagNames(const OpenAPI& doc) {
  std::vector<std::string> out;
  for (const auto& t : doc.Tags) out.push_back(t->GetName());
  return out;
}

// The written document reloads with every reference resolving.
void ExpectResolves(OpenAPI& doc) {
  // The check works on the written text and not on the object in memory, so it covers what a
  // reader of the cleaned file would get. The `ASSERT_` macros return from this helper only; the
  // calling test goes on after a failure here.
  std::ostringstream out;
  ASSERT_FALSE(marshaller::Marshal({}, support::reflect::AnyRef::Of(doc), out));
  auto again = UnmarshalBytes({}, out.str());
  ASSERT_TRUE(again.has_value()) << again.error().Message();
  // References are resolved on the reloaded copy, so the document under test isn't changed by the
  // resolution.
  auto resolved = again->first->ResolveAllReferences({}, {.OpenAPILocation = "api.yaml"});
  EXPECT_FALSE(resolved.Err) << resolved.Err.Message() << "\n" << out.str();
}

// A minimal operation in flow style, so it can follow `get: ` on the same line without regard to
// indentation.
constexpr const char* kOk = "{responses: {'200': {description: ok}}}";

// One document body and what must be left of it. `components` is compared with the result of
// `ComponentNames`, so {"(none)"} demands that the whole components object is gone, not merely
// emptied.
struct CleanCase {
  std::string name;
  std::string body;
  std::vector<std::string> components;
  std::vector<std::string> tags;
  bool resolves = true;  // every reference leads into the document
};

// Each row is loaded, cleaned, compared by name, optionally reloaded and resolved, and finally
// written out to look for leftover keys.
TEST(Clean, KeepsExactlyWhatTheRootsReach) {
  const std::string ok = kOk;
  // In the chain row the response names A, A names B and B names C, so three schemas stay; D and E
  // name only each other, and a loop without a way in from a root isn't kept. The mapping row
  // covers both spellings, a pointer for Dog and a bare name for Bird. In the tags row `parent` is
  // listed by no operation and stays only because `child` names it.
  const std::vector<CleanCase> cases = {
      {"no roots: every component and tag goes",
       "tags: [{name: a}]\ncomponents:\n  schemas: {A: {type: string}}\n  parameters: {P: {name: p, in: query}}\n"
       "  x-note: 1\n",
       {"(none)"},
       {}},
      {"a chain of schemas stays, an unreached loop goes",
       "paths:\n  /a:\n    get:\n      responses:\n        '200':\n          description: ok\n          content:\n"
       "            application/json: {schema: {$ref: '#/components/schemas/A'}}\n"
       "components:\n  schemas:\n    A: {properties: {b: {$ref: '#/components/schemas/B'}}}\n"
       "    B: {items: {$ref: '#/components/schemas/C'}}\n    C: {type: string}\n"
       "    D: {properties: {e: {$ref: '#/components/schemas/E'}}}\n    E: {properties: {d: {$ref: '#/components/schemas/D'}}}\n",
       {"schemas/A", "schemas/B", "schemas/C"},
       {}},
      {"reached through a callback component; webhooks are a root; unreached components refer to nothing",
       "paths:\n  /a:\n    post:\n      callbacks: {cb: {$ref: '#/components/callbacks/CB'}}\n      responses: {'200': {description: ok}}\n"
       "webhooks:\n  hook:\n    post:\n      responses: {'200': {$ref: '#/components/responses/FromHook'}}\n"
       "components:\n  responses:\n    FromCallback: {description: c}\n    FromHook: {description: h}\n"
       "    FromUnused: {description: u}\n"
       "  callbacks:\n    CB:\n      '{$request.body#/url}':\n        post:\n          responses: {'200': {$ref: '#/components/responses/FromCallback'}}\n"
       "    Unused:\n      '{$request.body#/url}':\n        post:\n          responses: {'200': {$ref: '#/components/responses/FromUnused'}}\n",
       {"responses/FromCallback", "responses/FromHook", "callbacks/CB"},
       {}},
      {"security schemes: named by operations and webhooks, or by $ref from a kept scheme",
       "paths:\n  /a:\n    get:\n      security: [{op: []}]\n" "      responses: {'200': {description: ok}}\n"
       "webhooks:\n  hook:\n    post:\n      security: [{hook: []}]\n      responses: {'200': {description: ok}}\n"
       "components:\n  securitySchemes:\n    op: {$ref: '#/components/securitySchemes/target'}\n"
       "    target: {type: http, scheme: basic}\n    hook: {type: http, scheme: basic}\n"
       "    nowhere: {type: http, scheme: basic}\n",
       {"securitySchemes/op", "securitySchemes/target", "securitySchemes/hook"},
       {}},
      {"top-level security; names with / and ~ are read through their escaped pointer",
       "security: [{'a/b~c': [read]}]\npaths: {}\n"
       "components:\n  securitySchemes:\n    'a/b~c': {$ref: '#/components/securitySchemes/next'}\n"
       "    next: {type: apiKey, name: k, in: header}\n    other: {type: apiKey, name: k, in: header}\n",
       {"securitySchemes/a/b~c", "securitySchemes/next"},
       {}},
      {"references into other files keep nothing; empty maps and an extensions-only object go",
       "paths:\n  /a:\n    get:\n      parameters: [{$ref: 'other.yaml#/components/parameters/P'}]\n"
       "      responses: {'200': {description: ok}}\n"
       "components:\n  parameters:\n    P: {name: p, in: query}\n  schemas: {}\n  x-kept: true\n",
       {"(none)"},
       {},
       false},
      {"pointers into a component, escaped names and other kinds' components keep the component",
       "paths:\n  /a:\n    get:\n      parameters:\n        - {name: q, in: query, schema: {$ref: '#/components/schemas/Pet/properties/id'}}\n"
       "        - {name: r, in: query, schema: {$ref: '#/components/schemas/a~1b'}}\n"
       "        - {name: s, in: query, schema: {$ref: '#/components/parameters/Limit/schema'}}\n"
       "      responses: {'200': {description: ok}}\n"
       "components:\n  schemas:\n    Pet: {properties: {id: {type: string}}}\n    a/b: {type: string}\n"
       "  parameters:\n    Limit: {name: limit, in: query, schema: {type: integer}}\n",
       {"schemas/Pet", "schemas/a/b", "parameters/Limit"},
       {}},
      {"a discriminator's mapping keeps the schemas it names",
       "paths:\n  /a:\n    get:\n      responses:\n        '200':\n          description: ok\n          content:\n"
       "            application/json:\n              schema:\n                oneOf: [{$ref: '#/components/schemas/Cat'}]\n"
       "                discriminator:\n                  propertyName: kind\n"
       "                  mapping: {dog: '#/components/schemas/Dog', bird: Bird}\n"
       "components:\n  schemas:\n    Cat: {type: object}\n    Dog: {type: object}\n    Bird: {type: object}\n"
       "    Fish: {type: object}\n",
       {"schemas/Cat", "schemas/Dog", "schemas/Bird"},
       {}},
      {"tags: used ones in their order, with their parents; webhook operations count",
       "tags: [{name: z}, {name: used}, {name: parent}, {name: child, parent: parent}, {name: hooked}, {name: lost}]\n"
       "paths:\n  /a:\n    get: {tags: [child, used], responses: {'200': {description: ok}}}\n"
       "webhooks:\n  hook:\n    post: {tags: [hooked], responses: {'200': {description: ok}}}\n",
       {"(none)"},
       {"used", "parent", "child", "hooked"}},
      {"no reached operation lists a tag: the list goes",
       "tags: [{name: a}]\npaths:\n  /a:\n    get: " + ok + "\n",
       {"(none)"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Load(c.body);
    // A fatal check, since the next lines dereference the document; it ends the whole test, so
    // later rows don't run.
    ASSERT_TRUE(doc);
    ASSERT_FALSE(Clean({}, doc.get()));
    EXPECT_EQ(ComponentNames(*doc), c.components);
    EXPECT_EQ(TagNames(*doc), c.tags);
    // Skipped for the row that refers to other.yaml, whose target lies outside the loaded
    // document.
    if (c.resolves) ExpectResolves(*doc);
    std::ostringstream written;
    ASSERT_FALSE(marshaller::Marshal({}, support::reflect::AnyRef::Of(*doc), written));
    // Looks at the text as well as the object, because an empty map could still be written as a
    // bare key.
    if (c.components == std::vector<std::string>{"(none)"}) {
      // The leading newline limits the search to a key at the start of a line. References such as
      // '#/components/...' don't match, and the key can't be on the first line, which `openapi`
      // takes.
      EXPECT_EQ(written.str().find("\ncomponents:"), std::string::npos) << written.str();
    }
    // Here too only an unindented key matches, so a `tags` list inside an operation wouldn't
    // count.
    if (c.tags.empty()) {
      EXPECT_EQ(written.str().find("\ntags:"), std::string::npos) << written.str();
    }
  }
  EXPECT_FALSE(Clean({}, nullptr));
}

TEST(Clean, AReachedComponentKeepsItsOwnComponentsAlongALongChain) {
  // A chain longer than any fixed number of passes, written in reverse order.
  std::string schemas;
  // With the reverse order below, a repeated scan in document order would gain a single link per
  // scan: S1 is last, and S2, which it names, has already been passed. Reaching S200 that way
  // would take about 200 scans.
  const int n = 200;
  // Counts down so that each schema refers to one written before it; S200 has nothing to refer to
  // and is a plain string.
  for (int i = n; i >= 1; --i)
    schemas += "    S" + std::to_string(i) + ": " +
               (i == n ? std::string("{type: string}") : "{items: {$ref: '#/components/schemas/S" + std::to_string(i + 1) + "'}}") +
               "\n";
  // `Orphan` points into the kept chain, but nothing points at it. It must go, because a reference
  // keeps its target and not its source.
  auto doc = Load(
      "paths:\n  /a:\n    get:\n      parameters: [{name: q, in: query, schema: {$ref: '#/components/schemas/S1'}}]\n"
      "      responses: {'200': {description: ok}}\n"
      "components:\n  schemas:\n    Orphan: {$ref: '#/components/schemas/S1'}\n" + schemas);
  ASSERT_TRUE(doc);
  ASSERT_FALSE(Clean({}, doc.get()));
  // Exactly S1 to S200 remain, so this fails both when the chain is cut short and when `Orphan`
  // survives.
  EXPECT_EQ(doc->Components->Schemas->Len(), n);
  EXPECT_FALSE(doc->Components->Schemas->Has("Orphan"));
}

TEST(Clean, PointerHelpers) {
  struct Row {
    std::string pointer;
    std::string kind, name;
    bool ok;
  };
  // The failing rows cover a pointer with no name token, an empty kind, an empty name, and a
  // pointer outside components. Their `kind` and `name` are placeholders that aren't compared.
  for (const Row& r : std::vector<Row>{{"/components/schemas/Pet", "schemas", "Pet", true},
                                       {"/components/schemas/Pet/properties/name", "schemas", "Pet", true},
                                       {"/components/securitySchemes/a~1b~0c", "securitySchemes", "a/b~c", true},
                                       {"/components/schemas", "", "", false},
                                       {"/components//Pet", "", "", false},
                                       {"/components/schemas/", "", "", false},
                                       {"/paths/~1a", "", "", false}}) {
    SCOPED_TRACE(r.pointer);
    // Takes a location pointer, which starts with "/"; `extractComponentName` below takes the text
    // of a `$ref`, which starts with "#/".
    ComponentLocation at = extractComponentTypeAndName(r.pointer);
    EXPECT_EQ(at.Ok, r.ok);
    if (r.ok) {
      EXPECT_EQ(at.Kind, r.kind);
      EXPECT_EQ(at.Name, r.name);
    }
  }
  // "~01" is "~1" unescaped, not "/".
  EXPECT_EQ(unescapeJSONPointerToken("~01"), "~1");
  // Traced: "~1" becomes "/" first, giving "a/b~0", then "~0" becomes "~". In the opposite order
  // the "~01" above would turn into "~1" and then wrongly into "/".
  EXPECT_EQ(unescapeJSONPointerToken("a~1b~0"), "a/b~");
  struct RefRow {
    std::string ref;
    int kind;
    std::string name;
  };
  // The numbers are positions in `kComponentKinds`: 0 is "schemas" and 2 is "parameters". "tags"
  // isn't among the ten kinds, so its row expects -1 although the text has the right shape.
  for (const RefRow& r : std::vector<RefRow>{{"#/components/schemas/Pet", 0, "Pet"},
                                             {"#/components/parameters/P/schema", 2, "P"},
                                             {"#/components/schemas/", -1, ""},
                                             {"#/components/tags/x", -1, ""},
                                             {"other.yaml#/components/schemas/Pet", -1, ""},
                                             {"#/paths/~1a", -1, ""}}) {
    SCOPED_TRACE(r.ref);
    auto [kind, name] = extractComponentName(r.ref);
    EXPECT_EQ(kind, r.kind);
    EXPECT_EQ(name, r.name);
  }
  EXPECT_TRUE(isReachabilityRoot("/security/0"));
  EXPECT_TRUE(isReachabilityRoot("/webhooks/hook"));
  // The bare "/paths" is no root, since a root pointer has to lie below that key.
  EXPECT_FALSE(isReachabilityRoot("/paths"));
  EXPECT_FALSE(isReachabilityRoot("/components/schemas/A"));
}

// Shared by the `Snip` tests. No reference leads to the schema `Unused`, so its presence
// afterwards tells whether cleaning ran. `List` and `Added` each have a single user, so removing
// that operation must remove the response too, and the tag `admin` has two users, so it outlives
// either one.
const char* kSnipDoc = R"(tags: [{name: pets}, {name: admin}]
paths:
  /pets:
    get: {operationId: listPets, tags: [pets], responses: {'200': {$ref: '#/components/responses/List'}}}
    post: {operationId: addPet, tags: [admin], responses: {'200': {$ref: '#/components/responses/Added'}}}
  /pets/{id}:
    delete: {operationId: deletePet, tags: [admin], responses: {'200': {description: ok}}}
    additionalOperations:
      PURGE: {operationId: purge, responses: {'200': {description: ok}}}
  /ref: {$ref: '#/components/pathItems/Shared'}
webhooks:
  hook:
    post: {operationId: hookOp, responses: {'200': {description: ok}}}
components:
  responses:
    List: {description: list}
    Added: {description: added}
  schemas:
    Unused: {type: string}
  pathItems:
    Shared:
      get: {operationId: sharedOp, responses: {'200': {description: ok}}}
)";

// Lists "path method" pairs in document order, for comparison with the expected rows.
std::vector<std::string> Operations(const OpenAPI& doc) {
  std::vector<std::string> out;
  if (!doc.Paths) return out;
  doc.Paths->All()([&](const std::string& path, const auto& ref) {
    // A path item given as a `$ref` has no inline object here, so it's listed by its path alone
    // and its operations aren't looked up.
    if (!ref->Object) {
      out.push_back(path + " $ref");
      return true;
    }
    // The PURGE entry under `additionalOperations` isn't part of this iteration, which is why no
    // expected list mentions it.
    ref->Object->All()([&](const HTTPMethod& m, const auto&) {
      out.push_back(path + " " + m.str());
      return true;
    });
    return true;
  });
  return out;
}

TEST(Snip, RemovesNamedOperationsThenCleans) {
  struct Row {
    std::string name;
    std::vector<OperationIdentifier> ids;
    int removed;
    std::vector<std::string> operations;
    std::vector<std::string> components;
    std::vector<std::string> tags;
  };
  // Every operation of the fixture as `Operations` lists it, expected unchanged when no identifier
  // matches.
  const std::vector<std::string> all{"/pets get", "/pets post", "/pets/{id} delete", "/ref $ref"};
  // In the first row the id names the post while path and method name the get; the post goes, so
  // the id wins, and `Added` goes with it. `admin` stays because deletePet still lists it. In the
  // last row a path without a method and a wholly empty identifier match nothing, yet `Unused` is
  // dropped, so cleaning runs even when the count is 0.
  const std::vector<Row> rows = {
      {"by id; the id alone decides",
       {{.OperationID = "addPet", .Path = "/pets", .Method = "get"}},
       1,
       {"/pets get", "/pets/{id} delete", "/ref $ref"},
       {"responses/List", "pathItems/Shared"},
       {"pets", "admin"}},
      {"by path and method in any case; a trailing / is another path",
       {{.Path = "/pets", .Method = "GET"}, {.Path = "/pets/", .Method = "post"}},
       1,
       {"/pets post", "/pets/{id} delete", "/ref $ref"},
       {"responses/Added", "pathItems/Shared"},
       {"admin"}},
      {"two identifiers of one operation count once; the last operation takes its path",
       {{.OperationID = "deletePet"}, {.Path = "/pets/{id}", .Method = "delete"}},
       1,
       {"/pets get", "/pets post", "/ref $ref"},
       {"responses/List", "responses/Added", "pathItems/Shared"},
       {"pets", "admin"}},
      {"nothing matches, not $ref path items, webhooks or additional operations; still cleaned",
       {{.OperationID = "sharedOp"}, {.OperationID = "hookOp"}, {.OperationID = "purge"}, {.Path = "/pets"}, {}},
       0,
       all,
       {"responses/List", "responses/Added", "pathItems/Shared"},
       {"pets", "admin"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Loaded afresh for each row, because `Snip` edits the document in place.
    auto doc = Load(kSnipDoc);
    ASSERT_TRUE(doc);
    SnipOutcome out = Snip({}, doc.get(), r.ids);
    ASSERT_FALSE(out.Err) << out.Err.Message();
    // Counts operations and not identifiers: the third row gives two identifiers for deletePet and
    // expects 1.
    EXPECT_EQ(out.Removed, r.removed);
    EXPECT_EQ(Operations(*doc), r.operations);
    EXPECT_EQ(ComponentNames(*doc), r.components);
    EXPECT_EQ(TagNames(*doc), r.tags);
  }
}

TEST(Snip, LeavesDocumentsWithoutPathsOrIdentifiersUntouched) {
  const OperationIdentifier one[] = {{.OperationID = "x"}};
  // Unlike `Clean`, which accepts a null document, `Snip` reports it as an error.
  EXPECT_EQ(Snip({}, nullptr, one).Err.Message(), "document cannot be nil");
  // One body has no `paths` key and the other has an empty one; both must return before cleaning.
  for (const std::string& body : {std::string("components: {schemas: {A: {type: string}}}\n"),
                                  std::string("paths: {}\ncomponents: {schemas: {A: {type: string}}}\n")}) {
    auto doc = Load(body);
    SnipOutcome out = Snip({}, doc.get(), one);
    EXPECT_FALSE(out.Err);
    EXPECT_EQ(out.Removed, 0);
    // Nothing refers to A, so a call to `Clean` would have removed it; its survival shows that
    // cleaning was skipped.
    EXPECT_EQ(ComponentNames(*doc), std::vector<std::string>{"schemas/A"});
  }
  auto doc = Load(kSnipDoc);
  SnipOutcome out = Snip({}, doc.get(), {});
  EXPECT_EQ(out.Removed, 0);
  // With no identifiers given, the unreferenced schema has to survive.
  EXPECT_TRUE(doc->Components->Schemas->Has("Unused"));
}

}  // namespace
}  // namespace openapi::openapi::clean_testing
