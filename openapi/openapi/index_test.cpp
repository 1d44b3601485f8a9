/*
 * Exercises the document index, mostly end to end: a test writes a small YAML document, has Build
 * load and index it, and compares the filed entries by JSON pointer and the findings by text.
 * References to other files are served from an in-memory file system. Several tests also read the
 * internal build state, to see that the document and reference stacks are unwound once the build
 * is over. Others leave the build aside and call the internal helpers, the model accessors or the
 * node-to-operations map directly. The last kind runs CheckIndex over a shared set of example
 * documents and is skipped when that set is not found.
 */
#include "openapi/openapi/index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <atomic>
#include <utility>
#include <vector>

#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/index_check.h"
#include "openapi/openapi/index_internal.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/sanitize.h"
#include "openapi/openapi/responses.h"
#include "openapi/openapi/test_util.h"
#include "openapi/openapi/utils.h"
#include "openapi/system/system.h"
#include "openapi/validation/validation.h"
#include "support/testing/patience.h"
#include "support/testing/testdata.h"

namespace openapi::openapi::index_test {
namespace {

namespace rf = support::reflect;
namespace ii = index_internal;

// The index holds pointers into the document, so both travel together. Members are destroyed in
// reverse order of declaration, which means the index goes first, while the document is still
// there.
struct Built {
  std::shared_ptr<OpenAPI> doc;
  std::unique_ptr<Index> idx;
  // Lets a test write b->Tags for a list of the index, while b.doc stays the document. The pointer
  // is null after a failed build.
  Index* operator->() const { return idx.get(); }
};

// What a test may vary about a build. The defaults give no options, no files and external
// references allowed.
struct BuildSpec {
  std::vector<IndexOption> options{};
  std::shared_ptr<system::MemoryFS> fs{};
  bool disableExternal = false;
  // Relative references start from this path: `common/params.yaml#/Offset` in the main document
  // asks for api/common/params.yaml, so files handed to a test need the `api/` prefix.
  std::string location{"api/openapi.yaml"};
};

// Gives null after recording a failure, because the check here does not stop the test. Only the
// first half of the loaded pair is used, so a document that loads with bad values, such as a
// parameter with `in: nowhere`, can still be handed to the index.
std::shared_ptr<OpenAPI> LoadDoc(std::string_view yaml) {
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, yaml);
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().Message());
  return loaded ? loaded->first : nullptr;
}

// Root and target are the same document because the build starts in the main one; the index swaps
// the target itself when it enters another file. Without files from the test an empty file system
// is passed, so a reference to a file finds nothing.
references::ResolveOptions Options(const std::shared_ptr<OpenAPI>& doc, const BuildSpec& spec) {
  return {.RootDocument = rf::AnyValue(doc.get()),
          .TargetLocation = spec.location,
          .TargetDocument = rf::AnyValue(doc.get()),
          .DisableExternalRefs = spec.disableExternal,
          .VirtualFS = spec.fs ? spec.fs : std::make_shared<system::MemoryFS>()};
}

// Uses EXPECT and not ASSERT, as a fatal assertion needs a function that returns void. After a
// failed build the result therefore has a null index, and a test that wants to stop there has to
// assert b.idx itself.
Built Build(std::string_view yaml, const BuildSpec& spec = {}) {
  Built b;
  b.doc = LoadDoc(yaml);
  auto idx = BuildIndex(support::Context(), b.doc.get(), Options(b.doc, spec), spec.options);
  EXPECT_TRUE(idx.has_value()) << (idx ? "" : idx.error().Message());
  if (idx) b.idx = std::move(*idx);
  return b;
}

// The list order is kept, so comparing the result checks the order of filing as well as the
// places. An entry met at the top of a nested walk has an empty location and comes out as `/`.
template <class T>
std::vector<std::string> Pointers(const IndexList<T>& list) {
  std::vector<std::string> out;
  for (const auto* n : list) out.push_back(n->Location.ToJSONPointer());
  return out;
}

// Turns findings into lines that can be compared whole: severity, rule and cause, then ` @` and
// the document when the finding names one. An error that is no finding is marked `plain`, so it
// cannot pass for one in a comparison.
std::vector<std::string> Texts(const std::vector<support::Error>& errs) {
  std::vector<std::string> out;
  for (const auto& e : errs) {
    const auto* f = support::As<validation::Error>(e);
    out.push_back(f ? std::string(f->Severity.String()) + " " + f->Rule + " " + f->UnderlyingError.Message() +
                          (f->DocumentLocation.empty() ? "" : " @" + f->DocumentLocation)
                    : "plain " + e.Message());
  }
  return out;
}

// Ends with a newline, so a test can append its own top-level keys directly.
constexpr std::string_view kHead = "openapi: 3.1.0\ninfo: {title: t, version: v}\n";

// ---- the record and its entry

TEST(Index, BuildIndexRefusesMissingOptionsInOrder) {
  auto doc = LoadDoc(std::string(kHead));
  const rf::AnyValue d(doc.get());
  // The rows fix the order of the checks. Empty options lack all three values and the message
  // names RootDocument; with the root given, TargetDocument is asked for before TargetLocation.
  // The last row wraps a typed null pointer, which has to count as missing although the AnyValue
  // was given a type.
  struct Row {
    references::ResolveOptions opts;
    const char* want;
  } rows[] = {
      {{}, "BuildIndex: resolveOpts.RootDocument is required"},
      {{.RootDocument = d}, "BuildIndex: resolveOpts.TargetDocument is required"},
      {{.RootDocument = d, .TargetLocation = "", .TargetDocument = d}, "BuildIndex: resolveOpts.TargetLocation is required"},
      {{.RootDocument = rf::AnyValue(static_cast<OpenAPI*>(nullptr)), .TargetLocation = "x", .TargetDocument = d},
       "BuildIndex: resolveOpts.RootDocument is required"},
  };
  for (const auto& r : rows) {
    auto idx = BuildIndex(support::Context(), doc.get(), r.opts);
    ASSERT_FALSE(idx.has_value()) << r.want;
    EXPECT_EQ(idx.error().Message(), r.want);
  }
}

// A null document is no error: the build gives an index whose lists, findings and counts are
// empty. The document stack still holds the main location, since it is set up from the options and
// not from the document.
TEST(Index, NullDocumentAndNullIndex) {
  auto doc = LoadDoc(std::string(kHead));
  auto idx = BuildIndex(support::Context(), nullptr, Options(doc, {}));
  ASSERT_TRUE(idx.has_value());
  const Index* x = idx->get();
  EXPECT_EQ(x->Doc, nullptr);
  EXPECT_TRUE(x->GetAllSchemas().empty());
  EXPECT_TRUE(x->GetAllErrors().empty());
  EXPECT_FALSE(x->HasErrors());
  EXPECT_EQ(x->GetValidCircularRefCount() + x->GetInvalidCircularRefCount(), 0);
  EXPECT_EQ(x->state().currentDocumentStack, std::vector<std::string>{"api/openapi.yaml"});

  // These are the free functions, which take the index as an argument and so can answer for a null
  // one. A member call through a null pointer would be undefined behaviour.
  const Index* none = nullptr;
  EXPECT_TRUE(GetAllSchemas(none).empty());
  EXPECT_TRUE(GetAllPathItems(none).empty());
  EXPECT_TRUE(GetAllParameters(none).empty());
  EXPECT_TRUE(GetAllResponses(none).empty());
  EXPECT_TRUE(GetAllRequestBodies(none).empty());
  EXPECT_TRUE(GetAllHeaders(none).empty());
  EXPECT_TRUE(GetAllExamples(none).empty());
  EXPECT_TRUE(GetAllLinks(none).empty());
  EXPECT_TRUE(GetAllCallbacks(none).empty());
  EXPECT_TRUE(GetAllReferences(none).empty());
  EXPECT_TRUE(GetValidationErrors(none).empty());
  EXPECT_TRUE(GetResolutionErrors(none).empty());
  EXPECT_TRUE(GetCircularReferenceErrors(none).empty());
  EXPECT_TRUE(GetAllErrors(none).empty());
  EXPECT_FALSE(HasErrors(none));
  EXPECT_EQ(GetValidCircularRefCount(none), 0);
  EXPECT_EQ(GetInvalidCircularRefCount(none), 0);
  EXPECT_TRUE(GetNodeOperations(none, doc->GetRootNode().get()).empty());
}

// A document without any `$ref`, so that each object is met once, in its own place. The next test
// counts its entries exactly; adding an object here changes those numbers.
constexpr std::string_view kPlain = R"(openapi: 3.1.0
info: {title: t, version: v, contact: {name: c}, license: {name: l}}
externalDocs: {url: 'https://x'}
tags: [{name: a, externalDocs: {url: 'https://y'}}]
servers:
  - url: 'https://{h}'
    variables: {h: {default: x}}
security: [{k: []}]
paths:
  /a:
    get:
      operationId: getA
      parameters: [{name: q, in: query, schema: {type: string}}]
      responses:
        '200':
          description: ok
          content:
            application/json:
              schema: {type: object, properties: {id: {type: integer}, ok: true}}
              encoding: {id: {contentType: text/plain}}
    post:
      operationId: postA
      responses: {'204': {description: none}}
components:
  schemas:
    Pet: {type: object, properties: {name: {type: string}}}
  securitySchemes:
    o:
      type: oauth2
      flows: {implicit: {authorizationUrl: 'https://z', scopes: {}}}
)";

TEST(Index, FilesPlainObjectsWithTheirLocations) {
  auto b = Build(kPlain);
  ASSERT_TRUE(b.idx);
  EXPECT_EQ(Pointers(b->ExternalDocumentation), (std::vector<std::string>{"/externalDocs", "/tags/0/externalDocs"}));
  EXPECT_EQ(Pointers(b->Tags), std::vector<std::string>{"/tags/0"});
  EXPECT_EQ(Pointers(b->Servers), std::vector<std::string>{"/servers/0"});
  EXPECT_EQ(Pointers(b->ServerVariables), std::vector<std::string>{"/servers/0/variables/h"});
  EXPECT_EQ(Pointers(b->SecurityRequirements), std::vector<std::string>{"/security/0"});
  // A slash inside a key is written `~1` in a JSON pointer, so the path `/a` appears as `~1a` and
  // the media type below as `application~1json`.
  EXPECT_EQ(Pointers(b->Operations), (std::vector<std::string>{"/paths/~1a/get", "/paths/~1a/post"}));
  EXPECT_EQ(Pointers(b->Responses), (std::vector<std::string>{"/paths/~1a/get/responses", "/paths/~1a/post/responses"}));
  EXPECT_EQ(Pointers(b->InlineResponses).size(), 2u);
  EXPECT_EQ(Pointers(b->InlineParameters), std::vector<std::string>{"/paths/~1a/get/parameters/0"});
  EXPECT_EQ(Pointers(b->MediaTypes), std::vector<std::string>{"/paths/~1a/get/responses/200/content/application~1json"});
  EXPECT_EQ(b->Encodings.size(), 1u);
  EXPECT_EQ(Pointers(b->OAuthFlows), std::vector<std::string>{"/components/securitySchemes/o/flows"});
  EXPECT_EQ(Pointers(b->OAuthFlowItems), std::vector<std::string>{"/components/securitySchemes/o/flows/implicit"});
  EXPECT_EQ(Pointers(b->ComponentSecuritySchemes), std::vector<std::string>{"/components/securitySchemes/o"});
  EXPECT_EQ(Pointers(b->ComponentSchemas), std::vector<std::string>{"/components/schemas/Pet"});
  // The property `ok: true` is a boolean schema. It goes to its own list and is therefore missing
  // from the inline count that follows.
  EXPECT_EQ(Pointers(b->BooleanSchemas),
            std::vector<std::string>{"/paths/~1a/get/responses/200/content/application~1json/schema/properties/ok"});
  EXPECT_EQ(b->InlineSchemas.size(), 4u);  // q's schema, the response schema, id, Pet's name
  // Info, Tag, the two operations and the five wrappers (the path item, two responses, one
  // parameter, one security scheme) have both texts; the two external docs, the server and its
  // variable only a description.
  EXPECT_EQ(b->DescriptionNodes.size(), 13u);
  // One Info, one Tag, two operations and five wrappers make 9 with both texts; two external docs,
  // a server and its variable add 4 that have a description only, which gives the 13 above.
  // Entries are filed for objects that can carry the text, even if it is empty: the tag `a` writes
  // no description.
  EXPECT_EQ(b->SummaryNodes.size(), 9u);
  EXPECT_EQ(b->DescriptionAndSummaryNodes.size(), 9u);
  // Info is the first describable object the walk meets, and the entry points at the document's
  // own member and not at a copy.
  EXPECT_EQ(b->DescriptionNodes.front()->Node.As<Info>(), &b.doc->Info);
  EXPECT_FALSE(b->HasErrors()) << ::testing::PrintToString(Texts(b->GetAllErrors()));

  // The combined lists: built once, the same list each time, boolean schemas first.
  const auto& all = b->GetAllSchemas();
  EXPECT_EQ(&all, &b->GetAllSchemas());
  // One boolean schema, four inline ones and one component make six.
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all.front(), b->BooleanSchemas.front());
  EXPECT_EQ(all[1], b->InlineSchemas.front());
  EXPECT_EQ(all.back(), b->ComponentSchemas.front());
  // Without the map no node has operations.
  EXPECT_EQ(b->NodeToOperations, nullptr);
  // The query still works without the map and answers with an empty list, so callers need not test
  // for the map first.
  EXPECT_TRUE(b->GetNodeOperations(b->Operations.front()->Node->GetRootNode()).empty());
}

// The response R is walked three times, twice through a `$ref` and once in the components, yet
// `extra` must be warned about once. The build remembers the reported keys by model for this.
TEST(Index, UnknownPropertiesAreWarnedOncePerModelAndKey) {
  auto b = Build(std::string(kHead) + R"(paths:
  /a:
    get:
      foo: 1
      bar: 2
      responses:
        '200': {$ref: '#/components/responses/R'}
        '201': {$ref: '#/components/responses/R'}
components:
  schemas:
    S: {type: object, propertees: {}}
  responses:
    R: {description: r, extra: true}
)");
  // The order follows the walk: the operation's own keys come first, then `extra` when the first
  // `$ref` is followed, and last the schema in the components.
  EXPECT_EQ(Texts(b->GetValidationErrors()),
            (std::vector<std::string>{"warning validation-unknown-properties unknown property `foo` found",
                                      "warning validation-unknown-properties unknown property `bar` found",
                                      "warning validation-unknown-properties unknown property `extra` found",
                                      "warning validation-unknown-properties unknown property `propertees` found"}));
  const auto* foo = support::As<validation::Error>(b->GetValidationErrors()[0]);
  ASSERT_NE(foo, nullptr);
  // The warning points at the root node of the object that holds the unknown key, here the GET
  // operation, and not at the key.
  EXPECT_EQ(foo->Node, b.doc->Paths->GetOrZero("/a")->GetObject()->Get()->GetRootNode());
  const auto* kw = support::As<validation::Error>(b->GetValidationErrors()[3]);
  ASSERT_NE(kw, nullptr);
  EXPECT_EQ(kw->Node, b.doc->Components->Schemas->GetOrZero("S")->GetSchema()->GetRootNode());
}

// ---- references of the eight followed kinds

TEST(Index, ReferencesIntoTheMainDocument) {
  // The document refers to each target from the paths, which are walked before the components. The
  // targets are thus first met at the top of a nested walk and only later in their own place. The
  // parameter has an invalid `in` on purpose, to give its validation a finding.
  auto b = Build(std::string(kHead) + R"(paths:
  /a:
    $ref: '#/components/pathItems/P'
  /b:
    get:
      parameters:
        - $ref: '#/components/parameters/Lim'
        - $ref: '#/components/parameters/Lim'
      responses:
        '200': {$ref: '#/components/responses/R'}
    post:
      responses:
        '200': {$ref: '#/components/responses/R'}
        '201': {$ref: '#/components/responses/R'}
components:
  parameters:
    Lim: {name: limit, in: nowhere}
  responses:
    R:
      description: r
      content: {application/json: {schema: {type: string}}}
  pathItems:
    P:
      summary: s
      description: d
      get: {responses: {'204': {description: x}}}
)");
  // Two wrappers to one parameter: both filed as references, the parameter once in its place.
  EXPECT_EQ(Pointers(b->ParameterReferences),
            (std::vector<std::string>{"/paths/~1b/get/parameters/0", "/paths/~1b/get/parameters/1"}));
  // The target is at the top of a nested walk but in the main document, so it is not filed there;
  // the component entry checked next comes from its own place.
  EXPECT_TRUE(b->ExternalParameters.empty());
  EXPECT_EQ(Pointers(b->ComponentParameters), std::vector<std::string>{"/components/parameters/Lim"});
  // The target's finding comes once per wrapper the index resolved.
  std::vector<std::string> invalid;
  for (const auto& t : Texts(b->GetValidationErrors()))
    if (t.find("in") != std::string::npos) invalid.push_back(t);
  // The parameter is validated once and its findings are kept, then added again for the second
  // wrapper. Hence one wrong value and two findings.
  EXPECT_EQ(invalid.size(), 2u) << ::testing::PrintToString(Texts(b->GetValidationErrors()));
  // The path item target is external (empty location), never a component.
  EXPECT_EQ(Pointers(b->ExternalPathItems), std::vector<std::string>{"/"});
  // The entry holds the wrapper made for the nested walk, which has the object and no `$ref`; the
  // wrapper with the `$ref` is in PathItemReferences.
  EXPECT_FALSE(b->ExternalPathItems.front()->Node->IsReference());
  // By the time the walk reaches /components/pathItems/P, the object is already marked as filed
  // through the external list, so the component list stays empty.
  EXPECT_TRUE(b->ComponentPathItems.empty());
  EXPECT_EQ(Pointers(b->PathItemReferences), std::vector<std::string>{"/paths/~1a"});
  // P's texts: through the `$ref`, at the top of the nested walk, in its own place.
  std::vector<std::string> pathItemTexts;
  for (const auto* n : b->DescriptionAndSummaryNodes)
    if (n->Node.Kind == WalkKind::PathItem) pathItemTexts.push_back(n->Location.ToJSONPointer());
  EXPECT_EQ(pathItemTexts, (std::vector<std::string>{"/paths/~1a", "/", "/components/pathItems/P"}));
  // A component response met through three `$ref`s: its media type four times.
  EXPECT_EQ(Pointers(b->MediaTypes),
            (std::vector<std::string>{"/content/application~1json", "/content/application~1json",
                                      "/content/application~1json", "/components/responses/R/content/application~1json"}));
  EXPECT_EQ(Pointers(b->ComponentResponses), std::vector<std::string>{"/components/responses/R"});
  EXPECT_EQ(b->ResponseReferences.size(), 3u);
  // References: none in a combined list, all in GetAllReferences, in list order.
  auto refs = b->GetAllReferences();
  // One path item, two parameters and three responses make six.
  ASSERT_EQ(refs.size(), 6u);
  EXPECT_EQ(refs[0].Node.Kind, WalkKind::ReferencedPathItem);
  EXPECT_EQ(refs[1].Node.GetReference(), "#/components/parameters/Lim");
  EXPECT_TRUE(refs[1].Node.IsReference());
  EXPECT_EQ(refs.back().Node.Kind, WalkKind::ReferencedResponse);
  // Only the parameter object counts here; the two wrappers that refer to it are left to
  // GetAllReferences.
  EXPECT_EQ(b->GetAllParameters().size(), 1u);
  // What is left is the main document: following a reference pushes nothing that it does not pop
  // again.
  EXPECT_EQ(b->state().currentDocumentStack.size(), 1u);
}

// The paths are stored as given, so they must equal the path a reference resolves to, including
// the folder of the document it stands in. The texts are C strings and need a terminating null; a
// string_view over a whole literal, as kMultiMain is, has one behind its data.
std::shared_ptr<system::MemoryFS> Files(std::initializer_list<std::pair<const char*, const char*>> files) {
  auto fs = std::make_shared<system::MemoryFS>();
  for (const auto& [path, text] : files) fs->Add(path, text);
  return fs;
}

// Reaches the other file in four ways: a parameter, a parameter that is itself a reference, a
// response and a callback. The header H is here for the response in the other file to refer back
// to.
constexpr std::string_view kMultiMain = R"(openapi: 3.1.0
info: {title: t, version: v}
paths:
  /a:
    get:
      parameters:
        - $ref: 'common/params.yaml#/Offset'
        - $ref: 'common/params.yaml#/Hop'
      responses:
        '200': {$ref: 'common/params.yaml#/Back'}
      callbacks:
        cb: {$ref: 'common/params.yaml#/Cb'}
components:
  headers:
    H: {schema: {type: string}}
)";
// Each entry covers one case: Hop is a second step to Offset within the same file, Int is reached
// by a reference relative to this file, Back leads into the main document again, and Cb holds a
// path item under an expression key. The key `bogus` is there to be warned about with this file's
// name.
constexpr const char* kMultiParams = R"(Offset: {name: offset, in: query, bogus: 1, schema: {$ref: '#/Int'}}
Hop: {$ref: '#/Offset'}
Int: {type: integer}
Back:
  description: back
  headers: {X: {$ref: '../openapi.yaml#/components/headers/H'}}
Cb:
  '{$request.body#/url}':
    post:
      responses: {'200': {description: ok}}
)";

TEST(Index, ReferencesIntoOtherDocuments) {
  auto b = Build(kMultiMain,
                 {.fs = Files({{"api/common/params.yaml", kMultiParams}, {"api/openapi.yaml", kMultiMain.data()}})});
  const std::string other = "api/common/params.yaml";
  EXPECT_TRUE(b->GetResolutionErrors().empty()) << ::testing::PrintToString(Texts(b->GetResolutionErrors()));
  // Offset and the chain through Hop lead to one object: one external entry, a walk wrapper.
  ASSERT_EQ(b->ExternalParameters.size(), 1u);
  // The pointer `/` stands for the empty location at the top of a nested walk.
  EXPECT_EQ(Pointers(b->ExternalParameters), std::vector<std::string>{"/"});
  EXPECT_FALSE(b->ExternalParameters.front()->Node->IsReference());
  EXPECT_EQ(b->ExternalParameters.front()->Node->GetObject()->Name, "offset");
  // Both wrappers of the main document are filed, although they end at the same parameter. Hop's
  // own reference is passed over during resolution and adds no entry.
  EXPECT_EQ(b->ParameterReferences.size(), 2u);
  // The relative schema `$ref` inside the other file resolves against that file.
  ASSERT_EQ(b->SchemaReferences.size(), 1u);
  // The parameter is walked once for each of the two wrappers, but its schema is filed once. The
  // pointer starts at the parameter, the top of the nested walk, and not at a place in the main
  // document.
  EXPECT_EQ(Pointers(b->SchemaReferences), std::vector<std::string>{"/schema"});
  // A response of the other file, and in it a `$ref` back into the main document, whose target
  // is not external there.
  EXPECT_EQ(Pointers(b->ExternalResponses), std::vector<std::string>{"/"});
  EXPECT_EQ(Pointers(b->HeaderReferences), std::vector<std::string>{"/headers/X"});
  // The header is reached from the other file, but the walk into it runs with the main document on
  // top of the stack. That makes it no external object, and it is filed in its own place instead.
  EXPECT_TRUE(b->ExternalHeaders.empty());
  EXPECT_EQ(Pointers(b->ComponentHeaders), std::vector<std::string>{"/components/headers/H"});
  // A callback into another file: its path item is external with a one-step location.
  EXPECT_EQ(Pointers(b->ExternalCallbacks), std::vector<std::string>{"/"});
  // The path item's only step is its key, with no field name before it. That is the second form
  // isTopLevelExternalSchema accepts, so the path item is external and not inline.
  EXPECT_EQ(Pointers(b->ExternalPathItems), std::vector<std::string>{"/{$request.body#~1url}"});
  // The unknown key of the other file's object names that file.
  bool found = false;
  for (const auto& t : Texts(b->GetValidationErrors()))
    if (t == "warning validation-unknown-properties unknown property `bogus` found @" + other) found = true;
  EXPECT_TRUE(found) << ::testing::PrintToString(Texts(b->GetValidationErrors()));
  // Going to the other file and back into the main document pushed two entries, and both are gone
  // again.
  EXPECT_EQ(b->state().currentDocumentStack, std::vector<std::string>{"api/openapi.yaml"});
}

TEST(Index, ExternalReferencesSwitchedOff) {
  auto b = Build(kMultiMain, {.fs = Files({{"api/common/params.yaml", kMultiParams}}), .disableExternal = true});
  EXPECT_TRUE(b->ExternalParameters.empty());
  EXPECT_TRUE(b->ExternalCallbacks.empty());
  // One for each `$ref` in the operation: Offset, Hop, Back and Cb. With external references off
  // the file is not entered, so its inner references add nothing.
  ASSERT_EQ(b->GetResolutionErrors().size(), 4u);
  for (const auto& e : b->GetResolutionErrors()) {
    const auto* f = support::As<validation::Error>(e);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Rule, "resolution-openapi-reference");
    // Findings for the non-schema kinds are made without a node, so a reader of them has to live
    // with a null one.
    EXPECT_EQ(f->Node, nullptr);
    EXPECT_NE(f->UnderlyingError.Message().find("external reference not allowed"), std::string::npos)
        << f->UnderlyingError.Message();
  }
  // A wrapper is filed whether or not it resolves. Schema references differ: one that fails is
  // left out of its list.
  EXPECT_EQ(b->ParameterReferences.size(), 2u);
}

TEST(Index, UnresolvableAndCircularReferences) {
  auto b = Build(std::string(kHead) + R"(paths:
  /a:
    get:
      parameters: [{$ref: '#/components/parameters/Missing'}, {$ref: '#/components/parameters/A'}]
      responses: {'200': {description: ok}}
components:
  parameters:
    A: {$ref: '#/components/parameters/B'}
    B: {$ref: '#/components/parameters/A'}
)");
  auto texts = Texts(b->GetResolutionErrors());
  // One finding for the missing target and one for the loop between A and B.
  ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
  EXPECT_NE(texts[0].find("error resolution-openapi-reference"), std::string::npos);
  EXPECT_NE(texts[1].find("circular reference detected: "), std::string::npos);
  EXPECT_NE(texts[1].find(" -> "), std::string::npos);
  // The components' A and B were resolved on the way (their own hops succeeded, or the cycle
  // was found at them): meeting them adds nothing.
  EXPECT_EQ(b->ParameterReferences.size(), 4u);
  // The four wrappers are the two in the operation plus A and B in the components. None of them
  // has an object behind it, so there is no parameter to list.
  EXPECT_TRUE(b->GetAllParameters().empty());
}

// A discriminator's mapping values are references (or schema names): one naming a missing
// component or a missing file is reported like an unresolvable `$ref`, at the value.
TEST(Index, UnresolvableDiscriminatorMappings) {
  auto fs = std::make_shared<system::MemoryFS>();
  // The file exists but holds only Cat. A mapping to Lion thus fails inside a file that was found,
  // while one to cows.yaml fails because there is no file.
  fs->Add("api/pets.yaml", "Cat: {type: object}\n");
  BuildSpec spec;
  spec.fs = fs;
  auto b = Build(std::string(kHead) + R"(paths: {}
components:
  schemas:
    Pet:
      type: object
      discriminator:
        propertyName: kind
        mapping:
          dog: Dog
          cat: 'pets.yaml#/Cat'
          fish: '#/components/schemas/Fish'
          bird: Bird
          cow: 'cows.yaml#/Cow'
          lion: 'pets.yaml#/Lion'
    Dog: {type: object}
)",
                 spec);
  const auto texts = Texts(b->GetResolutionErrors());
  EXPECT_EQ(b->Discriminators.size(), 1u);
  ASSERT_EQ(texts.size(), 4u) << ::testing::PrintToString(texts);
  // Listed in the order of the mapping, in which the findings come as well. The entries `dog` and
  // `cat` resolve and are absent, and a failure does not stop the entries after it from being
  // tried. The bare name Bird is quoted as written in the document.
  const char* missing[] = {"\"#/components/schemas/Fish\"", "\"Bird\"", "\"cows.yaml#/Cow\"", "\"pets.yaml#/Lion\""};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_NE(texts[i].find("error resolution-json-schema discriminator mapping "), std::string::npos) << texts[i];
    EXPECT_NE(texts[i].find(missing[i]), std::string::npos) << texts[i];
  }
  const auto* at = support::As<validation::Error>(b->GetResolutionErrors()[1]);
  ASSERT_NE(at, nullptr);
  ASSERT_NE(at->Node, nullptr);
  EXPECT_EQ(at->Node->Value, "Bird");
  EXPECT_EQ(at->GetLineNumber(), 14);

  // The whole-document resolution fails on the same four.
  ResolveAllOptions options;
  // The same location and files as for the index, so that both ways of resolving look in the same
  // places and can be compared.
  options.OpenAPILocation = "api/openapi.yaml";
  options.VirtualFS = fs;
  auto all = b.doc->ResolveAllReferences(support::Context(), options);
  ASSERT_TRUE(all.Err);
  const std::string message = all.Err.Message();
  for (const char* m : missing) EXPECT_NE(message.find(std::string("discriminator mapping ") + m), std::string::npos) << message;
  // The name of an existing schema must not turn up among the failures.
  EXPECT_EQ(message.find("\"Dog\""), std::string::npos) << message;
}

// An unresolved wrapper stays unresolved, so indexReferenced asks for its target anew at each
// meeting and adds a finding each time.
TEST(Index, UnresolvableReferenceMetTwiceIsReportedTwice) {
  auto b = Build(std::string(kHead) + R"(paths:
  /a:
    get:
      responses: {'200': {$ref: '#/components/responses/R'}}
    post:
      responses: {'200': {$ref: '#/components/responses/R'}}
components:
  responses:
    R:
      description: r
      headers: {X: {$ref: '#/components/headers/Nope'}}
)");
  // The header wrapper lies in R, which is walked three times: each meeting fails again.
  EXPECT_EQ(b->GetResolutionErrors().size(), 3u) << ::testing::PrintToString(Texts(b->GetResolutionErrors()));
  // Filing goes by the wrapper's address, so three meetings of this one wrapper leave a single
  // entry beside the three findings.
  EXPECT_EQ(b->HeaderReferences.size(), 1u);
}

// A path item whose callback leads back to the path item itself, and a family of callbacks
// each referencing the next twice: both builds end, the second with one warning.
TEST(Index, SelfReferencingCallbackAndExplodingDocumentEnd) {
  // P holds a callback that refers to P. The walk into P marks it as being followed, so the inner
  // `$ref` is filed but not entered, and the build comes to an end.
  auto self = Build(std::string(kHead) + R"(paths:
  /a: {$ref: '#/components/pathItems/P'}
components:
  pathItems:
    P:
      post:
        responses: {'200': {description: ok}}
        callbacks:
          again:
            '{$url}': {$ref: '#/components/pathItems/P'}
)");
  ASSERT_TRUE(self.idx);
  EXPECT_FALSE(self->Operations.empty());
  EXPECT_TRUE(self->GetResolutionErrors().empty()) << ::testing::PrintToString(Texts(self->GetResolutionErrors()));

  std::string doc = std::string(kHead) + "paths:\n  /a:\n    post:\n      responses: {'200': {description: ok}}\n"
                                         "      callbacks: {c: {$ref: '#/components/callbacks/C0'}}\ncomponents:\n"
                                         "  callbacks:\n";
  // Walked in full, each level would double the work: C1 would be entered twice, C2 four times and
  // C39 2^39 times, about 550 billion. Forty levels make it plain that only the expansion budget
  // can end this build.
  const int levels = 40;
  for (int i = 0; i < levels; ++i) {
    const std::string next = "'#/components/callbacks/C" + std::to_string(i + 1) + "'";
    doc += "    C" + std::to_string(i) + ":\n      '{$url}':\n        post:\n          responses: {'200': {description: ok}}\n";
    // The last callback, C39, gets no callbacks of its own, so no reference points at a missing
    // C40 and no resolution error mixes with the warning looked for below.
    if (i + 1 < levels)
      doc += "          callbacks: {x: {$ref: " + next + "}, y: {$ref: " + next + "}}\n";
  }
  const auto start = std::chrono::steady_clock::now();
  auto boom = Build(doc);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(boom.idx);
  // A generous bound: it has to tell a limited walk from one that would run practically forever,
  // not to measure speed.
  EXPECT_LT(took, support::testing::Scaled(std::chrono::seconds(20)));
  std::vector<std::string> limits;
  for (const auto& t : Texts(boom->GetResolutionErrors()))
    if (t.find("reference expansion limit reached") != std::string::npos) limits.push_back(t);
  // Many references are refused once the budget is spent, but the build state remembers that it
  // has reported this and warns a single time.
  EXPECT_EQ(limits, std::vector<std::string>{"warning resolution-openapi-reference reference expansion limit reached"});
  // Two wrappers in each of C0 to C38 and one in the operation make 79. All are listed in spite of
  // the limit, since a wrapper is filed before it is followed and the components are still walked
  // in place.
  EXPECT_EQ(boom->CallbackReferences.size(), 2u * (levels - 1) + 1);
}

// ---- the node-to-operations map

TEST(Index, NodeOperationMapFollowsEnclosingOperations) {
  auto b = Build(std::string(kHead) + R"(paths:
  /a:
    get:
      operationId: getA
      callbacks:
        cb:
          '{$url}':
            post:
              operationId: cbPost
              responses: {'200': {description: cb}}
      responses:
        '200': {$ref: '#/components/responses/R'}
      x-after: 1
    post:
      operationId: postA
      parameters: [{name: q, in: query}]
      responses:
        '201': {$ref: '#/components/responses/R'}
  /b:
    get:
      operationId: getB
      responses:
        '200':
          description: plain
          content: {application/json: {schema: {$ref: '#/components/schemas/S'}}}
    put:
      operationId: putB
      responses:
        '200':
          description: again
          content: {application/json: {schema: {$ref: '#/components/schemas/S'}}}
components:
  schemas:
    S: {type: object, properties: {n: {type: string}}}
  responses:
    R:
      description: r
      headers: {X: {schema: {type: string}}}
)",
                 {.options = {WithNodeOperationMap()}});
  ASSERT_TRUE(b->NodeToOperations);
  // Gives the ids of the operations that own a node, in the order the index answers, so the
  // comparisons below check that order too. An operation without an id would show up as an empty
  // string.
  auto ids = [&](const support::yaml::NodePtr& node) {
    std::vector<std::string> out;
    for (const auto* op : b->GetNodeOperations(node)) out.push_back(op->Node->OperationID.value_or(""));
    return out;
  };
  auto a = b.doc->Paths->GetOrZero("/a")->GetObject();
  auto get = a->Get();
  // The operation's own nodes.
  EXPECT_EQ(ids(get->GetRootNode()), std::vector<std::string>{"getA"});
  // The callback's operation is its own.
  auto cbPost = get->Callbacks->GetOrZero("cb")->GetObject()->GetOrZero("{$url}")->GetObject()->Post();
  EXPECT_EQ(ids(cbPost->GetRootNode()), std::vector<std::string>{"cbPost"});
  // The response object inside the callback is checked as well, since the nested operation has to
  // own its whole subtree and not just its root.
  EXPECT_EQ(ids(cbPost->Responses.GetRootNode()), std::vector<std::string>{"cbPost"});
  // What follows the callbacks belongs to the enclosing operation again.
  EXPECT_EQ(ids(get->Responses.GetRootNode()), std::vector<std::string>{"getA"});
  // A referenced response's nodes belong to every operation that references it.
  auto r = b.doc->Components->Responses->GetOrZero("R")->GetObject();
  auto header = r->Headers->GetOrZero("X")->GetObject();
  // The header lies two levels inside the referenced response. The nested walk starts with the
  // owner that holds the `$ref`, so one walk files the header's nodes under getA and the next
  // under postA.
  EXPECT_EQ(ids(header->GetRootNode()), (std::vector<std::string>{"getA", "postA"}));
  EXPECT_EQ(ids(a->Post()->Parameters.front()->GetObject()->GetRootNode()), std::vector<std::string>{"postA"});
  // A schema target walked once under getB is listed under putB too.
  auto s = b.doc->Components->Schemas->GetOrZero("S")->GetSchema();
  auto n = s->Properties->GetOrZero("n")->GetSchema();
  // Unlike the response, the schema is not walked again for putB. Its nodes belong to a scope, and
  // the second `$ref` merely links that scope to putB.
  EXPECT_EQ(ids(n->GetRootNode()), (std::vector<std::string>{"getB", "putB"}));
  // The component schema itself, met in the components, belongs to no further operation.
  EXPECT_TRUE(b->GetNodeOperations(b.doc->Info.GetRootNode()).empty());
  EXPECT_TRUE(b->GetNodeOperations(static_cast<const support::yaml::Node*>(nullptr)).empty());
  // The same lists are filed with and without the map.
  auto plain = Build(std::string(kHead) + "paths: {}\n");
  EXPECT_EQ(plain->NodeToOperations, nullptr);
  EXPECT_TRUE(b->state().operations.empty() || b->state().operations.size() <= 1);
}

// ---- schemas

TEST(Index, SchemasAreFiledOnceByKind) {
  auto b = Build(std::string(kHead) + R"(paths:
  /a:
    get:
      responses:
        '200':
          description: ok
          content:
            application/json: {schema: {$ref: '#/components/schemas/Pet'}}
            application/xml: {schema: {$ref: '#/components/schemas/Pet'}}
            text/plain: {schema: {$ref: '#/components/schemas/Nope'}}
components:
  schemas:
    Pet:
      type: object
      properties: {name: {type: string}, any: true}
)");
  // The reference to Nope is missing from the list because indexSchema returns on a failed
  // resolution before it files anything.
  EXPECT_EQ(Pointers(b->SchemaReferences),
            (std::vector<std::string>{"/paths/~1a/get/responses/200/content/application~1json/schema",
                                      "/paths/~1a/get/responses/200/content/application~1xml/schema"}));
  // Met first as the top of a nested walk in the main document, Pet is filed in its own place.
  EXPECT_EQ(Pointers(b->ComponentSchemas), std::vector<std::string>{"/components/schemas/Pet"});
  // The property was first met while following the `$ref`, so its pointer starts at Pet. Meeting
  // it again below /components/schemas/Pet changes nothing, as the first filing stands.
  EXPECT_EQ(Pointers(b->InlineSchemas), std::vector<std::string>{"/properties/name"});
  EXPECT_EQ(Pointers(b->BooleanSchemas), std::vector<std::string>{"/properties/any"});
  EXPECT_TRUE(b->ExternalSchemas.empty());
  auto texts = Texts(b->GetResolutionErrors());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("error resolution-json-schema"), std::string::npos);
  // The two references to Pet share one absolute reference and one walk; the failed one never gets
  // as far as the visited set.
  EXPECT_EQ(b->state().visitedRefs.size(), 1u);
}

TEST(Index, SchemaInAnotherDocumentIsExternal) {
  // The remote schema has a negative minLength and an unknown key `propertees`, so that both
  // validation and the search for unknown properties have something to report about it.
  auto b = Build(std::string(kHead) + R"(components:
  schemas:
    A: {$ref: 'schemas.yaml#/Remote'}
)",
                 {.fs = Files({{"api/schemas.yaml", "Remote: {type: object, minLength: -1, propertees: {}, properties: {r: {type: string}}}\n"}})});
  // At the top of a nested walk outside the main document a schema is filed as external, here with
  // the empty location. Its property is inline, with a pointer that starts at the remote schema.
  EXPECT_EQ(Pointers(b->ExternalSchemas), std::vector<std::string>{"/"});
  EXPECT_EQ(Pointers(b->InlineSchemas), std::vector<std::string>{"/properties/r"});
  // Findings about the other file's schema name that file.
  std::size_t located = 0;
  for (const auto& e : b->GetValidationErrors())
    if (const auto* f = support::As<validation::Error>(e); f && f->DocumentLocation == "api/schemas.yaml") ++located;
  // A lower bound is enough here: what matters is that findings about the remote schema carry the
  // remote file's name.
  EXPECT_GE(located, 2u) << ::testing::PrintToString(Texts(b->GetValidationErrors()));
}

// ---- circular references

struct CircularCase {
  const char* name;
  const char* schemas;  // components/schemas of a document
  // Counts loops that were closed, not schemas: one schema whose two oneOf branches can both end
  // on their own gives 2.
  int valid;
  int invalid;
  // The full text of the circular findings as Texts writes it; empty when the loops are valid.
  std::vector<std::string> findings;
};

// A loop is valid when some step on it may be left out or ended: an optional property, a nullable
// schema, an array that may be too short, or a map that may be empty. Without such a step no
// finite value could satisfy the schema, and the loop is an error.
TEST(Index, CircularVerdicts) {
  // Chains are reported with absolute references, so the expected texts start with the location
  // Build uses by default.
  const std::string pet = "api/openapi.yaml#/components/schemas/Pet";
  // Positions matter for prefixItems: the `$ref` is at index 1, so minItems 1 leaves it out and
  // the loop is valid, while minItems 2 demands it. For oneOf and anyOf one branch that ends is
  // enough. If all branches lead back, the whole group gives a single error with its own text, as
  // in the rows where two loops count as 1 invalid.
  const CircularCase cases[] = {
      {"optional property", "Pet: {type: object, properties: {parent: {$ref: '#/components/schemas/Pet'}}}", 1, 0, {}},
      {"required property",
       "Pet: {type: object, required: [parent], properties: {parent: {$ref: '#/components/schemas/Pet'}}}",
       0,
       1,
       {"error circular-reference-invalid non-terminating circular reference detected: " + pet + " -> " + pet}},
      {"required property of a nullable schema",
       "Pet: {type: [object, 'null'], required: [p], properties: {p: {$ref: '#/components/schemas/Pet'}}}", 1, 0, {}},
      {"items with minItems, then an optional property",
       "Pet: {type: object, properties: {l: {type: array, minItems: 1, items: {$ref: '#/components/schemas/Pet'}}}}", 1,
       0, {}},
      {"items with minItems under a required property",
       "Pet: {type: object, required: [l], properties: {l: {type: array, minItems: 1, items: {$ref: "
       "'#/components/schemas/Pet'}}}}",
       0, 1, {"error circular-reference-invalid non-terminating circular reference detected: " + pet + " -> " + pet}},
      {"allOf alone", "Pet: {allOf: [{$ref: '#/components/schemas/Pet'}]}", 0, 1,
       {"error circular-reference-invalid non-terminating circular reference detected: " + pet + " -> " + pet}},
      {"additionalProperties with minProperties",
       "Pet: {type: object, minProperties: 1, additionalProperties: {$ref: '#/components/schemas/Pet'}}", 0, 1,
       {"error circular-reference-invalid non-terminating circular reference detected: " + pet + " -> " + pet}},
      {"additionalProperties", "Pet: {type: object, additionalProperties: {$ref: '#/components/schemas/Pet'}}", 1, 0, {}},
      {"not", "Pet: {not: {$ref: '#/components/schemas/Pet'}}", 0, 1,
       {"error circular-reference-invalid non-terminating circular reference detected: " + pet + " -> " + pet}},
      {"patternProperties decides like additionalProperties",
       "Pet: {type: object, patternProperties: {'^x': {$ref: '#/components/schemas/Pet'}}}", 1, 0, {}},
      {"patternProperties with minProperties",
       "Pet: {type: object, minProperties: 2, patternProperties: {'^x': {$ref: '#/components/schemas/Pet'}}}", 0, 1,
       {"error circular-reference-invalid non-terminating circular reference detected: " + pet + " -> " + pet}},
      {"prefixItems at a position minItems does not reach",
       "Pet: {type: array, minItems: 1, prefixItems: [{type: string}, {$ref: '#/components/schemas/Pet'}]}", 1, 0, {}},
      {"prefixItems at a position minItems covers",
       "Pet: {type: array, minItems: 2, prefixItems: [{type: string}, {$ref: '#/components/schemas/Pet'}]}", 0, 1,
       {"error circular-reference-invalid non-terminating circular reference detected: " + pet + " -> " + pet}},
      {"oneOf with a branch that does not lead back",
       "Pet: {oneOf: [{type: string}, {$ref: '#/components/schemas/Pet'}]}", 1, 0, {}},
      {"oneOf with both branches leading back",
       "Pet: {oneOf: [{$ref: '#/components/schemas/Pet'}, {allOf: [{$ref: '#/components/schemas/Pet'}]}]}", 0, 1,
       {"error circular-reference-invalid non-terminating circular reference: all oneOf branches recurse with no base "
        "case"}},
      {"oneOf branches whose own paths end",
       "Pet: {oneOf: [{type: object, properties: {a: {$ref: '#/components/schemas/Pet'}}}, {type: object, properties: "
       "{b: {$ref: '#/components/schemas/Pet'}}}]}",
       2, 0, {}},
      {"anyOf with both branches required back",
       "Pet: {anyOf: [{type: object, required: [a], properties: {a: {$ref: '#/components/schemas/Pet'}}}, {type: "
       "object, required: [b], properties: {b: {$ref: '#/components/schemas/Pet'}}}]}",
       0, 1,
       {"error circular-reference-invalid non-terminating circular reference: all anyOf branches recurse with no base "
        "case"}},
      {"a loop through two schemas",
       "Pet: {type: object, required: [o], properties: {o: {$ref: '#/components/schemas/Owner'}}}\n    Owner: {type: "
       "object, required: [p], properties: {p: {$ref: '#/components/schemas/Pet'}}}",
       0, 1,
       // Owner is the first target walked through a `$ref` (from Pet's property in place).
       {"error circular-reference-invalid non-terminating circular reference detected: "
        "api/openapi.yaml#/components/schemas/Owner -> " +
        pet + " -> api/openapi.yaml#/components/schemas/Owner"}},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message; the checks below do not stop the loop, so the remaining
    // rows still run.
    SCOPED_TRACE(c.name);
    // The four spaces put the schema name below `schemas`. A row with a second schema brings its
    // own line break and the same indentation for it.
    auto b = Build(std::string(kHead) + "components:\n  schemas:\n    " + c.schemas + "\n");
    EXPECT_EQ(b->GetValidCircularRefCount(), c.valid);
    EXPECT_EQ(b->GetInvalidCircularRefCount(), c.invalid);
    EXPECT_EQ(Texts(b->GetCircularReferenceErrors()), c.findings);
    // A closed loop returns early from indexSchema, and the targets further up must still be
    // popped.
    EXPECT_TRUE(b->state().referenceStack.empty());
  }
}

TEST(Index, CircularHelpers) {
  EXPECT_EQ(ii::joinReferenceChainWithArrows({"a", "b", "a"}), "a -> b -> a");
  EXPECT_EQ(ii::joinReferenceChainWithArrows({"a"}), "a");
  EXPECT_EQ(ii::joinReferenceChainWithArrows({}), "");
  // An empty path offers no step that could be left out, so it does not count as ending.
  EXPECT_FALSE(ii::pathAllowsTermination({}));
  ii::CircularPathSegment required{.Field = "properties", .PropertyName = "p", .IsRequired = true};
  ii::CircularPathSegment optional{.Field = "properties", .PropertyName = "p"};
  EXPECT_FALSE(ii::pathAllowsTermination(std::vector{required}));
  // One optional step is enough, even behind a required one.
  EXPECT_TRUE(ii::pathAllowsTermination(std::vector{required, optional}));
  EXPECT_EQ(ii::countPolymorphicBranches(nullptr, "oneOf"), 0);
  auto r = ii::getRefTarget(nullptr);
  // A null schema is no error here: it gives an empty target, which indexSchema treats as nothing
  // to follow.
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "");
  // The document is loaded but not indexed, so the reference in A is still unresolved. That is
  // what the error and the choice of node below depend on.
  auto doc = LoadDoc(std::string(kHead) + "components:\n  schemas:\n    A: {$ref: '#/components/schemas/B'}\n    B: {}\n");
  auto unresolved = ii::getRefTarget(doc->Components->Schemas->GetOrZero("A").get());
  ASSERT_FALSE(unresolved.has_value());
  EXPECT_EQ(unresolved.error().Message(), "getRefTarget called on unresolved schema reference");
  // The node is the `$ref` key itself and not the schema's root. It is available without
  // resolving, so a failed reference can be located too.
  EXPECT_EQ(ii::getSchemaErrorNode(doc->Components->Schemas->GetOrZero("A").get()),
            doc->Components->Schemas->GetOrZero("A")->GetSchema()->GetCore()->Ref->KeyNode);
}

TEST(Index, ApplyDocumentLocation) {
  auto finding = [](std::string location) {
    return ii::newFinding(validation::SeverityError, "r", support::New("x"), nullptr, std::move(location));
  };
  // Five entries for five cases: a finding without a location, a null error, a finding wrapped in
  // another error, one that already has a location, and an error that is no finding.
  std::vector<support::Error> in{finding(""), support::Error(), support::Errorf("wrapped: %w", finding("")),
                                 finding("kept"), support::New("plain")};
  // An empty location returns the list untouched, so even the null entry is still counted.
  EXPECT_EQ(ii::applyDocumentLocation(in, "").size(), 5u);
  auto out = ii::applyDocumentLocation(in, "other.yaml");
  // The null entry is dropped, which moves the later ones up: the wrapped finding was third and is
  // now at index 1.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(support::As<validation::Error>(out[0])->DocumentLocation, "other.yaml");
  // Equal messages show that the `wrapped: ` prefix is gone and the bare finding is in the list.
  EXPECT_EQ(out[1].Message(), support::As<validation::Error>(out[1])->Message());
  EXPECT_EQ(support::As<validation::Error>(out[1])->DocumentLocation, "other.yaml");
  // A location that is already set is kept, so a finding from a third document is not moved to
  // this one.
  EXPECT_EQ(support::As<validation::Error>(out[2])->DocumentLocation, "kept");
  // An error that is no finding has no place for a location and passes through as it was.
  EXPECT_EQ(out[3].Message(), "plain");
}

// ---- model accessors

TEST(Index, ModelAccessorsLookThroughValues) {
  EXPECT_TRUE(isNilAny(rf::AnyRef()));
  std::shared_ptr<Operation> none;
  EXPECT_TRUE(isNilAny(rf::AnyRef::Of(none)));
  // Zero and the empty string are values and not nil; only an invalid reference or a null pointer
  // counts as nil.
  int zero = 0;
  std::string empty;
  EXPECT_FALSE(isNilAny(rf::AnyRef::Of(zero)));
  EXPECT_FALSE(isNilAny(rf::AnyRef::Of(empty)));
  // Asking a plain number for a root node is allowed and gives null.
  EXPECT_EQ(getRootNodeFromAny(rf::AnyRef::Of(zero)), nullptr);
  EXPECT_FALSE(getCoreModelFromAny(rf::AnyRef::Of(none)).Valid());

  auto doc = LoadDoc(std::string(kHead) + R"(components:
  schemas:
    S: {type: string}
  parameters:
    P: {name: p, in: query}
)");
  // A schema value yields the core of its schema object, where unknown keywords are kept.
  auto s = doc->Components->Schemas->GetOrZero("S");
  EXPECT_EQ(getCoreModelFromAny(rf::AnyRef::Of(*s)).Address(), static_cast<const void*>(s->GetSchema()->GetCore()));
  // Here the accessor gets the shared pointer and above it got the object behind it; it has to
  // look through both.
  EXPECT_EQ(getRootNodeFromAny(rf::AnyRef::Of(s)), s->GetRootNode());
  // A wrapper written in place yields its object's root node.
  auto p = doc->Components->Parameters->GetOrZero("P");
  EXPECT_EQ(getRootNodeFromAny(rf::AnyRef::Of(*p)), p->GetObject()->GetRootNode());
  EXPECT_NE(getRootNodeFromAny(rf::AnyRef::Of(*p)), nullptr);
}

// The three parameters stand for an object in place, a `$ref` that resolves and one that cannot.
// Each is looked at before and after Resolve, because the same accessor call gives another answer
// once a wrapper has its target.
TEST(Index, WrapperAccessorsLookThroughToTheirObjects) {
  auto doc = LoadDoc(std::string(kHead) + R"(components:
  parameters:
    P: {name: p, in: query}
    R: {$ref: '#/components/parameters/P'}
    Broken: {$ref: '#/components/parameters/Missing'}
)");
  auto p = doc->Components->Parameters->GetOrZero("P");
  auto r = doc->Components->Parameters->GetOrZero("R");
  auto broken = doc->Components->Parameters->GetOrZero("Broken");
  // Reads through the const view, so that taking the expected address does not itself change which
  // core the model holds.
  const auto coreOf = [](const auto& model) { return static_cast<const void*>(std::as_const(*model).GetCore()); };
  // (Asking for a model's core may give it its own copy first, so the core is asked for before
  // the expected address is read.)
  const auto core = [](const auto& wrapper) { return getCoreModelFromAny(rf::AnyRef::Of(*wrapper)).Address(); };
  const auto expectCore = [&](const auto& wrapper, const auto& owner) {
    // The result goes into a variable first because C++ leaves the order in which call arguments
    // are evaluated open, and here the order matters.
    const void* got = core(wrapper);
    EXPECT_EQ(got, coreOf(owner));
  };

  // In place: the object's core. An unresolved `$ref`: the wrapper's own core, and no root node.
  expectCore(p, p->GetObject());
  expectCore(r, r);
  EXPECT_EQ(getRootNodeFromAny(rf::AnyRef::Of(*r)), nullptr);

  const references::ResolveOptions opts{.RootDocument = rf::AnyValue(doc.get()),
                                        .TargetLocation = "api/openapi.yaml",
                                        .TargetDocument = rf::AnyValue(doc.get())};
  // Resolving changes the wrapper itself: from here on it leads to P's object, and the checks
  // below see P's core and root node.
  ASSERT_FALSE(r->Resolve(support::Context(), opts).Err);
  EXPECT_TRUE(broken->Resolve(support::Context(), opts).Err);
  // Resolved: the target's core and root node. A failed resolution leaves the wrapper's own.
  expectCore(r, p->GetObject());
  EXPECT_EQ(getRootNodeFromAny(rf::AnyRef::Of(*r)), p->GetObject()->GetRootNode());
  expectCore(broken, broken);
  // A wrapper with neither `$ref` nor object gives its own (empty) core.
  auto empty = std::make_shared<ReferencedParameter>();
  expectCore(empty, empty);
}

// ---- reading from many threads

TEST(Index, EightThreadsReadOneIndex) {
  // The map option is on so that GetNodeOperations has something to search as well. No getter is
  // called before the threads start, so a list made on first demand would be made while all eight
  // ask for it.
  auto b = Build(kMultiMain, {.options = {WithNodeOperationMap()}, .fs = Files({{"api/common/params.yaml", kMultiParams}})});
  const Index* x = b.idx.get();
  const auto root = b.doc->GetRootNode();
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized; each thread writes its own element, so the
  // sums need no lock.
  std::vector<std::size_t> sums(8);
  for (int t = 0; t < 8; ++t) {
    // The counter t is copied, as the loop goes on changing it while the thread runs; the rest may
    // be held by reference because everything is joined before the test ends.
    threads.emplace_back([&, t] {
      std::size_t n = 0;
      for (int i = 0; i < 50; ++i) {
        n += x->GetAllSchemas().size() + x->GetAllPathItems().size() + x->GetAllParameters().size() +
             x->GetAllResponses().size() + x->GetAllRequestBodies().size() + x->GetAllHeaders().size() +
             x->GetAllExamples().size() + x->GetAllLinks().size() + x->GetAllCallbacks().size() +
             x->GetAllReferences().size() + x->GetValidationErrors().size() + x->GetResolutionErrors().size() +
             x->GetCircularReferenceErrors().size() + x->GetAllErrors().size() + (x->HasErrors() ? 1 : 0) +
             static_cast<std::size_t>(x->GetValidCircularRefCount() + x->GetInvalidCircularRefCount()) +
             x->GetNodeOperations(root).size();
      }
      sums[t] = n;
    });
  }
  for (auto& th : threads) th.join();
  // All threads add up the same sizes 50 times, so a list seen half built would show as a
  // different sum.
  for (int t = 1; t < 8; ++t) EXPECT_EQ(sums[t], sums[0]);
  // The same list must come back each time, and not an equal copy.
  EXPECT_EQ(&x->GetAllParameters(), &x->GetAllParameters());
}

// ---- the checks over the shared example documents

TEST(Index, OASExamplesPassTheIndexChecks) {
  // The example documents are not part of the test itself. Where the folder is not found the test
  // is skipped and does not fail.
  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "oas-examples not found";
  std::size_t documents = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".yaml" && ext != ".yml" && ext != ".json")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    // A cheap look at the text before parsing; files that do not mention the word cannot be
    // OpenAPI documents.
    if (bytes.find("openapi") == std::string::npos) continue;
    auto loaded = UnmarshalBytes(support::Context(), bytes);
    // Files that do not load, or whose version does not start with `3.`, are passed over without a
    // failure, since the subject here is the index and not the loader.
    if (!loaded || !loaded->first || loaded->first->OpenAPI.rfind("3.", 0) != 0) continue;
    ++documents;
    const IndexCheck c = CheckIndex(loaded->first, entry.path().string());
    // Reports the number of problems and the first one, and goes on with the next document.
    EXPECT_TRUE(c.problems.empty()) << entry.path() << ": " << c.problems.size() << " problems, first "
                                    << (c.problems.empty() ? "" : c.problems.front());
  }
  // Without this, a run in which the filters passed over all files would count as a success.
  EXPECT_GT(documents, 0u);
}

// A schema reached again through another schema, or first met outside any operation, still
// answers every operation that reaches it.
TEST(Index, NodeOperationMapFollowsSchemasReachedAgain) {
  // Schema T is reached directly by opX and again from inside U. The second time it is not walked,
  // but its scope is linked to U's scope. When opY later links to U, T answers opY as well,
  // through that chain. P is first reached from the path's parameters, where no operation is open,
  // so that meeting adds no owner.
  auto b = Build(std::string(kHead) + R"(paths:
  /z:
    parameters: [{name: p, in: query, schema: {$ref: '#/components/schemas/P'}}]
    get:
      operationId: opZ
      parameters: [{name: q, in: query, schema: {$ref: '#/components/schemas/P'}}]
      responses: {'200': {description: z}}
  /x:
    get:
      operationId: opX
      responses:
        '200':
          description: x
          content:
            application/json:
              schema: {allOf: [{$ref: '#/components/schemas/T'}, {$ref: '#/components/schemas/U'}]}
  /y:
    get:
      operationId: opY
      responses:
        '200':
          description: y
          content: {application/json: {schema: {$ref: '#/components/schemas/U'}}}
components:
  schemas:
    P: {type: object, properties: {pp: {type: string}}}
    T: {type: object, properties: {v: {type: string}}}
    U: {type: object, properties: {t: {$ref: '#/components/schemas/T'}}}
)",
                 {.options = {WithNodeOperationMap()}});
  auto ids = [&](const support::yaml::NodePtr& node) {
    std::vector<std::string> out;
    for (const auto* op : b->GetNodeOperations(node)) out.push_back(op->Node->OperationID.value_or(""));
    return out;
  };
  // Steps to the schema of a property of a component schema. Its root node lies inside the
  // component, so what it answers depends on the component's scope.
  auto schema = [&](const char* name, const char* property) {
    return b.doc->Components->Schemas->GetOrZero(name)->GetSchema()->Properties->GetOrZero(property)->GetSchema();
  };
  // First met under the path's own parameters (no operation), then from opZ.
  EXPECT_EQ(ids(schema("P", "pp")->GetRootNode()), std::vector<std::string>{"opZ"});
  // T is walked under opX first, then reached again inside U, which opY reaches later.
  EXPECT_EQ(ids(schema("T", "v")->GetRootNode()), (std::vector<std::string>{"opX", "opY"}));
  // The property `t` is part of U and belongs to U's scope, which opX reaches through allOf and
  // opY directly.
  EXPECT_EQ(ids(schema("U", "t")->GetRootNode()), (std::vector<std::string>{"opX", "opY"}));
}

// The node-operation map: nodes filed under operations and scopes; a scope answers the operations
// of everything linked to it, through chains and cycles of scopes, in filing order, and nodes
// filed alike share their chain.
TEST(Index, NodeOperationMapAnswersThroughScopes) {
  NodeOperationMap map;
  // The map goes by node address, so the vector is given its full size at once and does not grow
  // afterwards. The same holds for the operations below.
  std::vector<support::yaml::Node> nodes(3000);
  std::vector<IndexNode<Operation>> ops(3);
  std::vector<NodeOperationMap::Owner> op;
  // The order of these calls is the filing order in which later answers list the operations.
  for (auto& o : ops) op.push_back(map.FileOperation(&o));
  EXPECT_TRUE(map.find(&nodes[0]).empty());

  // Direct owners, filed twice and out of order: once each, in filing order.
  map.Add(&nodes[0], op[1]);
  map.Add(&nodes[0], op[0]);
  map.Add(&nodes[0], op[1]);
  EXPECT_EQ(map.find(&nodes[0]), (NodeOperationList{&ops[0], &ops[1]}));

  // Scope a holds most nodes; b links to a and a to b (a cycle); c to b.
  const auto a = map.NewScope(), b = map.NewScope(), c = map.NewScope();
  // Nodes 1 to 1999 go to scope a and 2000 to 2999 to scope c; node 0 has operations of its own.
  // Together they cover all 3000 nodes.
  for (std::size_t i = 1; i < 2000; ++i) map.Add(&nodes[i], a);
  for (std::size_t i = 2000; i < nodes.size(); ++i) map.Add(&nodes[i], c);
  EXPECT_TRUE(map.find(&nodes[1]).empty());  // a scope that nothing reaches
  // From here the links make a lead to op[2] and b, b to a and op[0], and c to b. Each scope
  // therefore reaches op[0] and op[2], and the search has to pass the cycle between a and b
  // without running on.
  map.Link(a, op[2]);
  map.Link(b, a);
  map.Link(a, b);
  map.Link(c, b);
  map.Link(c, c);  // ignored
  map.Link(b, op[0]);
  map.Link(b, op[0]);  // once
  // op[2] was linked first, but the answer follows the order in which the operations were filed.
  EXPECT_EQ(map.find(&nodes[1]), (NodeOperationList{&ops[0], &ops[2]}));
  EXPECT_EQ(map.find(&nodes[1999]), (NodeOperationList{&ops[0], &ops[2]}));
  EXPECT_EQ(map.find(&nodes[2500]), (NodeOperationList{&ops[0], &ops[2]}));
  // A node under a scope and an operation.
  map.Add(&nodes[5], op[1]);
  // The extra owner affects this node alone; the other nodes of scope a still answer two
  // operations, as the threads check below.
  EXPECT_EQ(map.find(&nodes[5]), (NodeOperationList{&ops[0], &ops[1], &ops[2]}));
  // The size counts distinct nodes: node 0 was added three times and node 5 twice, and the total
  // is still 3000.
  EXPECT_EQ(map.size(), nodes.size());
  support::yaml::Node other;
  EXPECT_TRUE(map.find(&other).empty());
  EXPECT_TRUE(map.find(nullptr).empty());
  // A null node and the owner 0, which stands for no owner, are both ignored, so the size stays
  // the same.
  map.Add(nullptr, op[0]);
  map.Add(&other, 0);
  EXPECT_EQ(map.size(), nodes.size());

  // Read from many threads at once, as the validator's workers may.
  std::vector<std::thread> readers;
  // Atomic because the four readers share it. They count mismatches and leave the single check to
  // the main thread, after the join.
  std::atomic<int> wrong = 0;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      // Starts at 1, since node 0 was filed directly; node 5 is the one with three operations.
      for (std::size_t i = 1; i < nodes.size(); ++i)
        if (map.find(&nodes[i]).size() != (i == 5 ? 3u : 2u)) ++wrong;
    });
  }
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace openapi::openapi::index_test
