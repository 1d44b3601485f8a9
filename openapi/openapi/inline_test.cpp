// Inlining the references of a document: the nine kinds, schemas and hoisted definitions,
// loops, failures, the removal of components and the folder reads stay in.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/inline.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/responses.h"
#include "openapi/openapi/utils.h"
#include "openapi/system/system.h"
#include "support/fs/fs.h"

namespace openapi::openapi::inline_testing {
namespace {

namespace oas3 = jsonschema::oas3;

// Starts each document, so the bodies passed to `Load` begin with a top-level key such as `paths:`
// or `components:`.
constexpr const char* kHead = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\n";

// Null after a failed load, which is already recorded as a test failure; callers assert on the
// result before using it.
std::shared_ptr<OpenAPI> Load(const std::string& body) {
  auto loaded = UnmarshalBytes({}, kHead + body);
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().Message());
  return loaded ? loaded->first : nullptr;
}

std::string Write(OpenAPI& doc) {
  std::ostringstream out;
  EXPECT_FALSE(marshaller::Marshal({}, support::reflect::AnyRef::Of(doc), out));
  return out.str();
}

// Inlines `doc`, read from "specs/api.yaml" of `fs`.
support::Error InlineIn(OpenAPI& doc, std::shared_ptr<system::VirtualFS> fs, bool remove = false, std::string root = "") {
  // "specs/api.yaml" need not exist in the file system: it only sets what relative references
  // start from and, while `root` is empty, the folder reads are kept to.
  InlineOptions o;
  o.ResolveOptions.TargetLocation = "specs/api.yaml";
  o.ResolveOptions.VirtualFS = std::move(fs);
  o.RemoveUnusedComponents = remove;
  o.ReadRoot = std::move(root);
  return Inline({}, &doc, o);
}

// The written document has no `$ref` but those listed, and reloads with every one resolving.
void ExpectOnlyRefs(OpenAPI& doc, const std::vector<std::string>& refs) {
  // Works on the written text rather than the object tree, so it also sees references in places
  // that a test does not visit itself.
  const std::string text = Write(doc);
  std::vector<std::string> found;
  for (std::size_t at = text.find("$ref: "); at != std::string::npos; at = text.find("$ref: ", at + 1)) {
    // Six is the length of "$ref: ", so `from` stands on the first character of the value.
    std::size_t from = at + 6;
    std::size_t end;
    // A quoted value ends at the same quote character; a plain one ends at the comma or brace of a
    // flow mapping or at the end of the line. For `{$ref: '#/components/schemas/Tag'}` this yields
    // "#/components/schemas/Tag".
    if (text[from] == '\'' || text[from] == '"') {
      end = text.find(text[from], from + 1);
      ++from;
    } else {
      end = text.find_first_of(",}\n", from);
    }
    found.push_back(text.substr(from, end - from));
  }
  // Compares order and repetition as well: a reference written twice must be listed twice, in the
  // order of the text.
  EXPECT_EQ(found, refs) << text;
  // Reloading catches a reference that was kept or rewritten but whose target is no longer in the
  // document.
  auto again = UnmarshalBytes({}, text);
  ASSERT_TRUE(again.has_value());
  auto resolved = again->first->ResolveAllReferences({}, {.OpenAPILocation = "api.yaml"});
  EXPECT_FALSE(resolved.Err) << resolved.Err.Message() << "\n" << text;
}

// The path must exist and its path item must hold an object, either written in place or inlined
// before; nothing on the way is checked.
std::shared_ptr<Operation> Op(OpenAPI& doc, const std::string& path, const char* method) {
  return doc.Paths->GetOrZero(path)->GetObject()->GetOperation(HTTPMethod(method));
}

// Expects the response "200" with JSON content. The schema is returned as it stands, so it may
// itself still be a reference.
oas3::JSONSchemaRef ResponseSchema(OpenAPI& doc, const std::string& path) {
  auto response = Op(doc, path, "get")->Responses.GetOrZero("200");
  return response->GetObject()->Content->GetOrZero("application/json")->Schema;
}

TEST(Inline, ReferencesOfTheNineKindsBecomeTheirObjects) {
  // Several references are reached only through the target of another: `Ok` brings a header
  // reference, and that header an example reference. `/b` is a reference as a whole, with a
  // parameter and a request body to inline inside its target. Callback references have their own
  // test below.
  auto doc = Load(R"(paths:
  /a:
    get:
      parameters: [{$ref: '#/components/parameters/Limit', description: dropped}]
      responses: {'200': {$ref: '#/components/responses/Ok'}}
  /b:
    $ref: '#/components/pathItems/B'
components:
  parameters:
    Limit: {name: limit, in: query, description: own, schema: {type: integer}}
  responses:
    Ok: {description: ok, headers: {X-Rate: {$ref: '#/components/headers/Rate'}}, links: {next: {$ref: '#/components/links/Next'}}}
  headers:
    Rate: {schema: {type: integer}, examples: {one: {$ref: '#/components/examples/One'}}}
  examples:
    One: {value: 1}
  links:
    Next: {operationId: b}
  pathItems:
    B:
      post:
        operationId: b
        parameters: [{$ref: '#/components/parameters/Limit'}]
        requestBody: {$ref: '#/components/requestBodies/Body'}
        responses: {'200': {description: ok}}
  requestBodies:
    Body: {content: {application/json: {schema: {type: string}}}}
)");
  ASSERT_TRUE(doc);
  ASSERT_FALSE(InlineIn(*doc, std::make_shared<system::MemoryFS>()));
  auto a = Op(*doc, "/a", "get");
  auto param = a->Parameters[0];
  EXPECT_FALSE(param->IsReference());
  // The description beside the `$ref` is dropped with the reference; the parameter shows only its
  // own.
  EXPECT_FALSE(param->Description.has_value());
  EXPECT_EQ(param->GetObject()->Name, "limit");
  EXPECT_EQ(param->GetObject()->GetDescription(), "own");
  // Every reference to one target holds the one object.
  auto b = Op(*doc, "/b", "post");
  // Compares addresses, not contents. Changing the object through one place of use therefore
  // changes it in the others as well.
  EXPECT_EQ(b->Parameters[0]->GetObject().get(), param->GetObject().get());
  ExpectOnlyRefs(*doc, {});
}

TEST(Inline, SchemasOutsideTheComponentSchemasAreInlined) {
  // `Tag` is used from three kinds of place: through `Pet` under a path, inside the component
  // schema `Pet`, and in a component parameter. Only the one among the component schemas keeps its
  // reference.
  auto doc = Load(R"(paths:
  /a:
    get:
      responses:
        '200':
          description: ok
          content: {application/json: {schema: {$ref: '#/components/schemas/Pet'}}}
components:
  schemas:
    Pet: {properties: {tag: {$ref: '#/components/schemas/Tag'}}}
    Tag: {type: string}
  parameters:
    Limit: {name: limit, in: query, schema: {$ref: '#/components/schemas/Tag'}}
)");
  ASSERT_TRUE(doc);
  ASSERT_FALSE(InlineIn(*doc, std::make_shared<system::MemoryFS>()));
  auto schema = ResponseSchema(*doc, "/a");
  ASSERT_TRUE(schema->GetSchema());
  EXPECT_FALSE(schema->IsReference());
  EXPECT_EQ(schema->GetSchema()->Properties->GetOrZero("tag")->GetSchema()->GetType()[0], "string");
  // The component schemas are not inlined; a schema deeper in another component is.
  EXPECT_EQ(doc->Components->Schemas->GetOrZero("Pet")->GetSchema()->Properties->GetOrZero("tag")->GetRef(),
            "#/components/schemas/Tag");
  EXPECT_FALSE(doc->Components->Parameters->GetOrZero("Limit")->GetObject()->Schema->IsReference());
  // The single reference left is the one in the component `Pet`.
  ExpectOnlyRefs(*doc, {"#/components/schemas/Tag"});
}

// The files made from this differ only in the type of `value`. Their definitions share the key
// `Node` and the same reference text, so only a comparison of contents can tell them apart.
constexpr const char* kNodeFile = R"(components:
  schemas:
    Node: {type: object, properties: {value: {type: %s}, next: {$ref: '#/components/schemas/Node'}}}
)";

// Replaces the two characters of "%s" by hand; the text is never used as a format string.
std::string NodeFile(const std::string& type) {
  std::string out = kNodeFile;
  out.replace(out.find("%s"), 2, type);
  return out;
}

TEST(Inline, CircularDefinitionsAreHoistedUnderUniqueNames) {
  auto fs = std::make_shared<system::MemoryFS>();
  fs->Add("specs/a.yaml", NodeFile("string"));
  fs->Add("specs/b.yaml", NodeFile("integer"));
  fs->Add("specs/c.yaml", NodeFile("boolean"));
  fs->Add("specs/d.yaml", NodeFile("integer"));
  std::string paths = "paths:\n";
  for (const char* f : {"a", "a", "b", "c", "d"}) {
    // The length of the text so far makes each key unique, since file "a" is used twice and would
    // repeat a key: the first path becomes "/a7", as "paths:\n" has seven characters.
    paths += std::string("  /") + f + std::to_string(paths.size()) + ":\n    get:\n      responses:\n        '200':\n"
             "          description: ok\n          content: {application/json: {schema: {$ref: '" + f +
             ".yaml#/components/schemas/Node'}}}\n";
  }
  // `Node_1` occupies the first suffixed name before any definition is hoisted, and `Kept` is a
  // schema that no reference names.
  auto doc = Load(paths + "components:\n  schemas:\n    Node_1: {type: 'null'}\n    Kept: {type: string}\n");
  ASSERT_TRUE(doc);
  ASSERT_FALSE(InlineIn(*doc, fs));
  std::vector<std::string> names;
  doc->Components->Schemas->All()([&](const std::string& n, const auto&) {
    names.push_back(n);
    return true;
  });
  // Node_1 of the document is replaced in its place; the fourth file equals the second.
  EXPECT_EQ(names, (std::vector<std::string>{"Node_1", "Kept", "Node", "Node_2"}));
  std::vector<std::string> targets;
  doc->Paths->All()([&](const std::string& path, const auto&) {
    auto s = ResponseSchema(*doc, path);
    targets.push_back(s->GetRef());
    return true;
  });

  // In the order a, a, b, c, d: both uses of the first file share `Node`, b and c differ from it
  // and get suffixes, and d, whose definition equals b's, reuses `Node_1` instead of adding a
  // name.
  EXPECT_EQ(targets, (std::vector<std::string>{"#/components/schemas/Node", "#/components/schemas/Node",
                                               "#/components/schemas/Node_1", "#/components/schemas/Node_2",
                                               "#/components/schemas/Node_1"}));
  // The reference inside a renamed definition has to move with it; left at `Node` it would
  // describe a list whose later elements have a string value.
  EXPECT_EQ(doc->Components->Schemas->GetOrZero("Node_1")->GetSchema()->Properties->GetOrZero("next")->GetRef(),
            "#/components/schemas/Node_1");
}

// A top-level schema under the paths that refers back to its own place: the loop is seen at the
// top, whether the schema's place comes from the walk (a tree without aliases) or from a search
// of the tree (one alias elsewhere in it); both documents come out alike.
TEST(Inline, ASchemaReferringToItsOwnPlaceIsALoopAtTheTop) {
  // In the JSON Pointer of the reference, "~1" stands for a slash within a key: "/tree" is written
  // "~1tree" and "application/json" is written "application~1json".
  const std::string body =
      "paths:\n"
      "  /tree:\n"
      "    get:\n"
      "      responses:\n"
      "        '200':\n"
      "          description: ok\n"
      "          content:\n"
      "            application/json:\n"
      "              schema:\n"
      "                type: object\n"
      "                properties:\n"
      "                  children:\n"
      "                    type: array\n"
      "                    items: {$ref: '#/paths/~1tree/get/responses/200/content/application~1json/schema'}\n";
  auto plain = Load(body);
  // The anchor and alias sit in extensions, away from the schema, so they can affect how its place
  // is found but not what it contains.
  auto aliased = Load(body + "x-note: &note {a: 1}\nx-again: *note\n");
  ASSERT_TRUE(plain && aliased);
  auto fs = std::make_shared<system::MemoryFS>();
  ASSERT_FALSE(InlineIn(*plain, fs));
  ASSERT_FALSE(InlineIn(*aliased, fs));
  const std::string text = Write(*plain);
  std::string other = Write(*aliased);
  const std::string extensions = "x-note: &note {a: 1}\nx-again: *note\n";
  ASSERT_NE(other.find(extensions), std::string::npos) << other;
  // With the extension lines cut out, the two texts have to match to the character, including the
  // name chosen for the hoisted definition.
  other.erase(other.find(extensions), extensions.size());
  EXPECT_EQ(other, text);
  // The name of the definition is not fixed here. What counts is that the response schema refers
  // to an existing component, and that the `items` inside that component refer to the same one.
  const auto top = ResponseSchema(*plain, "/tree");
  ASSERT_TRUE(top && top->IsReference()) << text;
  const std::string prefix = "#/components/schemas/";
  ASSERT_TRUE(top->GetRef().starts_with(prefix)) << text;
  const auto hoisted = plain->Components->Schemas->GetOrZero(top->GetRef().substr(prefix.size()));
  ASSERT_TRUE(hoisted) << text;
  EXPECT_EQ(hoisted->GetSchema()->Properties->GetOrZero("children")->GetSchema()->Items->GetRef(), top->GetRef()) << text;
}

TEST(Inline, RewriteRefsWithMappingTakesDefinitionKeysOnly) {
  auto doc = Load(R"(components:
  schemas:
    S:
      properties:
        a: {$ref: '#/$defs/Node'}
        b: {$ref: '#/Node'}
        c: {$ref: '#/$defs/Node/properties/next'}
        d: {$ref: 'other.yaml#/$defs/Node'}
        e: {$ref: '#/$defs/Other'}
)");
  ASSERT_TRUE(doc);
  auto s = doc->Components->Schemas->GetOrZero("S");
  // Only `a` and `b` are a mapped key exactly. `c` goes on below the key, `d` belongs to another
  // document, and `Other` is not in the map, so these three stay as written.
  rewriteRefsWithMapping(s.get(), {{"Node", "Node_1"}});
  std::vector<std::string> refs;
  for (const char* p : {"a", "b", "c", "d", "e"}) refs.push_back(s->GetSchema()->Properties->GetOrZero(p)->GetRef());
  EXPECT_EQ(refs, (std::vector<std::string>{"#/components/schemas/Node_1", "#/components/schemas/Node_1",
                                            "#/$defs/Node/properties/next", "other.yaml#/$defs/Node", "#/$defs/Other"}));
}

TEST(Inline, FailuresNameTheReferenceAtEachLevel) {
  auto fs = std::make_shared<system::MemoryFS>();
  // `P` itself resolves; the failure lies one level down, in its example. That makes the message
  // carry both the outer reference and the inner one.
  fs->Add("specs/other.yaml", "P: {name: p, in: query, examples: {e: {$ref: '#/Missing'}}}\n");
  // `message` is only the beginning of the expected text: what follows the last colon comes from
  // the resolver and is not fixed by this test.
  struct Row {
    std::string ref;
    std::string message;
  };
  for (const Row& r : std::vector<Row>{
           {"#/components/parameters/Nope",
            "failed to inline references: failed to resolve reference #/components/parameters/Nope: "},
           {"other.yaml#/P",
            "failed to inline references: failed to inline nested references in other.yaml#/P: failed to inline "
            "references: failed to resolve reference #/Missing: "}}) {
    SCOPED_TRACE(r.ref);
    // The good reference stands before the failing one, so it has already been replaced when the
    // run stops.
    auto doc = Load("paths:\n  /a:\n    get:\n      parameters: [{$ref: '#/components/parameters/Ok'}, {$ref: '" + r.ref +
                    "'}]\n      responses: {'200': {description: ok}}\ncomponents:\n  parameters:\n    Ok: {name: ok, in: query}\n");
    ASSERT_TRUE(doc);
    // Removal is switched on so that the check on the component parameters below means something:
    // a run that fails must not reach the removal step.
    support::Error err = InlineIn(*doc, fs, true);
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.Message().starts_with(r.message)) << err.Message();
    // What was replaced before stays replaced; nothing is removed.
    EXPECT_FALSE(Op(*doc, "/a", "get")->Parameters[0]->IsReference());
    EXPECT_TRUE(doc->Components->Parameters);
  }
}

TEST(Inline, RemovalKeepsWhatTheInlinedDocumentStillNeeds) {
  // Each component has its own reason to stay or go. `Cat` is used once, by a reference that
  // becomes a copy. `Dog` is named only by the discriminator mapping, which is text and not a
  // `$ref`, and it brings `Owner` along. `Node` is circular and gets hoisted. `Unused`, the scheme
  // `unused` and the parameter `P` are named nowhere.
  auto doc = Load(R"(security: [{top: []}]
paths:
  /a:
    get:
      security: [{op: []}]
      responses:
        '200':
          description: ok
          content:
            application/json:
              schema:
                oneOf: [{$ref: '#/components/schemas/Cat'}]
                discriminator: {propertyName: kind, mapping: {dog: '#/components/schemas/Dog'}}
  /b:
    get:
      responses:
        '200':
          description: ok
          content: {application/json: {schema: {$ref: '#/components/schemas/Node'}}}
webhooks:
  hook:
    post:
      security: [{hooked: []}]
      responses: {'200': {description: ok}}
components:
  schemas:
    Cat: {type: object}
    Dog: {type: object, properties: {owner: {$ref: '#/components/schemas/Owner'}}}
    Owner: {type: string}
    Node: {type: object, properties: {next: {$ref: '#/components/schemas/Node'}}}
    Unused: {type: string}
  securitySchemes:
    unused: {type: http, scheme: basic}
    op: {type: http, scheme: basic}
    hooked: {type: http, scheme: basic}
    top: {type: http, scheme: basic}
  parameters:
    P: {name: p, in: query}
  x-dropped: true
)");
  ASSERT_TRUE(doc);
  ASSERT_FALSE(InlineIn(*doc, std::make_shared<system::MemoryFS>(), true));
  std::vector<std::string> names;
  doc->Components->Schemas->All()([&](const std::string& n, const auto&) {
    names.push_back(n);
    return true;
  });
  // The hoisted definition comes first, then the schema that the mapping names, then what that
  // schema refers to in turn.
  EXPECT_EQ(names, (std::vector<std::string>{"Node", "Dog", "Owner"}));
  std::vector<std::string> schemes;
  doc->Components->SecuritySchemes->All()([&](const std::string& n, const auto&) {
    schemes.push_back(n);
    return true;
  });
  // The order in which the requirements are met (document, path operation, webhook operation), not
  // the order of the source, where `op` comes first among these three.
  EXPECT_EQ(schemes, (std::vector<std::string>{"top", "op", "hooked"}));
  EXPECT_FALSE(doc->Components->Parameters);
  // Extensions of the components object go as well, since nothing in the document refers to them.
  EXPECT_EQ(doc->Components->GetExtensions()->Len(), 0);
  // Written, the surviving entries keep the places they had in the source.
  ExpectOnlyRefs(*doc, {"#/components/schemas/Node", "#/components/schemas/Owner", "#/components/schemas/Node"});
  EXPECT_EQ(Write(*doc).find("x-dropped"), std::string::npos);

  // Here nothing needs a component any more: the response was inlined and `S` is unused. The whole
  // components object is dropped instead of being left empty.
  auto bare = Load("paths:\n  /a:\n    get: {responses: {'200': {$ref: '#/components/responses/R'}}}\n"
                   "components:\n  responses: {R: {description: r}}\n  schemas: {S: {type: string}}\n");
  ASSERT_FALSE(InlineIn(*bare, std::make_shared<system::MemoryFS>(), true));
  EXPECT_FALSE(bare->Components);
  EXPECT_FALSE(Inline({}, nullptr, {.RemoveUnusedComponents = true}));
}

TEST(Inline, LoopsAmongCallbacksEndWithTheClosingReferenceKept) {
  // The path's callback leads to `Event`, whose operation has a callback that leads to `Event`
  // again. Inlining that second reference would put the object inside itself without end.
  auto doc = Load(R"(paths:
  /subscribe:
    post:
      callbacks: {onEvent: {$ref: '#/components/callbacks/Event'}}
      responses: {'200': {description: ok}}
components:
  callbacks:
    Event:
      '{$request.body#/url}':
        post:
          callbacks: {again: {$ref: '#/components/callbacks/Event'}}
          responses: {'200': {description: ok}}
)");
  ASSERT_TRUE(doc);
  ASSERT_FALSE(InlineIn(*doc, std::make_shared<system::MemoryFS>(), true));
  auto outer = Op(*doc, "/subscribe", "post")->Callbacks->GetOrZero("onEvent");
  ASSERT_FALSE(outer->IsReference());
  auto item = outer->GetObject()->GetOrZero("{$request.body#/url}");
  auto inner = item->GetObject()->GetOperation(HTTPMethod("post"))->Callbacks->GetOrZero("again");
  // The outer reference was replaced, while the inner one still has its original text.
  EXPECT_EQ(inner->GetReference(), "#/components/callbacks/Event");
  // The closing reference still leads somewhere: its component stays.
  ASSERT_TRUE(doc->Components && doc->Components->Callbacks);
  EXPECT_TRUE(doc->Components->Callbacks->Has("Event"));
  // The kept reference is written twice: once below `/subscribe`, where `Event` was inlined, and
  // once in the component `Event` itself.
  ExpectOnlyRefs(*doc, {"#/components/callbacks/Event", "#/components/callbacks/Event"});
}

TEST(Inline, ReadsStayInTheDocumentsFolderUnlessWidened) {
  auto fs = std::make_shared<system::MemoryFS>();
  // `P` is in turn a reference, relative to its own file: "deeper.yaml" means
  // "specs/sub/deeper.yaml", not "specs/deeper.yaml".
  fs->Add("specs/sub/params.yaml", "P: {$ref: 'deeper.yaml#/Q'}\n");
  fs->Add("specs/sub/deeper.yaml", "Q: {name: q, in: query}\n");
  fs->Add("shared/params.yaml", "P: {name: shared, in: query}\n");
  const std::string inside = "paths:\n  /a:\n    get:\n      parameters: [{$ref: 'sub/params.yaml#/P'}]\n"
                             "      responses: {'200': {description: ok}}\n";
  // "../shared" resolved from "specs/" gives "shared/params.yaml". That file exists in the file
  // system, so the failure below comes from the confinement and not from a missing file.
  const std::string outside = "paths:\n  /a:\n    get:\n      parameters: [{$ref: '../shared/params.yaml#/P'}]\n"
                              "      responses: {'200': {description: ok}}\n";
  // Files below the folder are read through the caller's file system, also one level down.
  auto doc = Load(inside);
  ASSERT_FALSE(InlineIn(*doc, fs));
  EXPECT_EQ(Op(*doc, "/a", "get")->Parameters[0]->GetObject()->Name, "q");

  doc = Load(outside);
  support::Error err = InlineIn(*doc, fs);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(),
            "failed to inline references: failed to resolve reference ../shared/params.yaml#/P: open "
            "shared/params.yaml: leads outside the folder specs");
  // Loaded afresh, since a failed run may leave a document partly inlined.
  doc = Load(outside);
  // The root "." holds both `specs` and `shared`. Relative references still start from "specs/";
  // only the limit on reads is wider.
  ASSERT_FALSE(InlineIn(*doc, fs, false, "."));
  EXPECT_EQ(Op(*doc, "/a", "get")->Parameters[0]->GetObject()->Name, "shared");
}

TEST(Inline, OnDiskLinksOutOfTheFolderAreNotFollowed) {
  // Needs the real disk: the in-memory file system gets only the lexical check, which a link
  // inside the folder would pass.
  auto& os = support::fs::OS();
  auto dir = os.MkdirTemp("", "inline-*");
  ASSERT_TRUE(dir.has_value());
  ASSERT_FALSE(os.MkdirAll(*dir + "/specs", 0755));
  ASSERT_FALSE(os.WriteFile(*dir + "/secret.yaml", "P: {name: secret, in: query}\n"));
  ASSERT_FALSE(os.WriteFile(*dir + "/specs/own.yaml", "P: {name: own, in: query}\n"));
  // The link's own path lies within `specs`, but its target is one folder up, beside it.
  ASSERT_FALSE(os.Symlink(*dir + "/secret.yaml", *dir + "/specs/link.yaml"));
  for (const std::string& file : {std::string("own.yaml"), std::string("link.yaml")}) {
    SCOPED_TRACE(file);
    auto doc = Load("paths:\n  /a:\n    get:\n      parameters: [{$ref: '" + file + "#/P'}]\n"
                    "      responses: {'200': {description: ok}}\n");
    // No file system is set, so the files are read from disk, with the absolute folder of the
    // target location as the limit.
    InlineOptions o;
    o.ResolveOptions.TargetLocation = *dir + "/specs/api.yaml";
    support::Error err = Inline({}, doc.get(), o);
    // The regular file shows that reading from this folder works at all; without it, the refusal
    // of the link could have some other cause.
    if (file == "own.yaml") {
      EXPECT_FALSE(err) << err.Message();
    } else {
      ASSERT_TRUE(err);
      // The refusal of a link reads like that of a path leading out by "..", and names the folder
      // in the same way.
      EXPECT_NE(err.Message().find("leads outside the folder " + *dir + "/specs"), std::string::npos) << err.Message();
    }
  }
  ASSERT_FALSE(os.RemoveAll(*dir));
}

}  // namespace
}  // namespace openapi::openapi::inline_testing
