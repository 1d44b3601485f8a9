/*
 * Builds whole ASTs by hand, dumps them to YAML and compares the text with golden files or an
 * inline string. Components are written in full once, under their registration ID, and referred to
 * by that ID elsewhere, so the trees share type pointers on purpose. The later tests check that a
 * dump clears old reference marks, even when it fails, and that `Resolve` turns references back
 * into the component types. The Petstore tree serves both a golden test and the resolve test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/ast/walk.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace generator::ast {
namespace {

using testing::Builder;

// Registers a component under its registration ID.
TypeDef* Component(AST& tree, TypeDef* t) {
  // The ID is computed here from the type as it stands, so name, scope and frames must be set
  // before. Changing them afterwards leaves the type filed under a key that no longer matches,
  // which makes the dump fail.
  t->IsComponent = true;
  tree.Components->Set(t->GetRegistrationID().value(), t);
  return t;
}

// The AST of the petstore example's pet operations, as the builder shapes it.
std::shared_ptr<AST> Petstore(Builder& b) {
  auto tree = NewAST(b.arena);
  tree->Components = std::make_shared<ComponentsMap>();
  // These two frames become part of the registration ID: Pet is filed as "scope:shared
  // refType:schemas refName:Pet originalName:Pet".
  auto refFrames = [](std::string name) {
    return std::vector<std::pair<std::string, std::string>>{{"refType", "schemas"}, {"refName", std::move(name)}};
  };
  TypeDef* category = Component(*tree, b.Custom("class", "Category", "shared", refFrames("Category")));
  category->Fields = std::make_shared<Fields>(Fields{b.Field("id", b.Type("integer"), true),
                                                     b.Field("name", b.Type("string"), true)});
  TypeDef* tag = Component(*tree, b.Custom("class", "Tag", "shared", refFrames("Tag")));
  tag->Fields = std::make_shared<Fields>(Fields{b.Field("id", b.Type("integer"), true),
                                                b.Field("name", b.Type("string"), true)});
  // Carries the refName frame of Pet, not Status. The two IDs still differ, because the original
  // name is part of them.
  TypeDef* status = Component(*tree, b.Custom("enum", "Status", "shared", refFrames("Pet")));
  status->Enum = std::make_shared<Enum>();
  status->Enum->Type = b.Type("string");
  status->Enum->Values = {"available", "pending", "sold"};
  TypeDef* pet = Component(*tree, b.Custom("class", "Pet", "shared", refFrames("Pet")));
  pet->Comments = std::make_shared<Comment>();
  pet->Comments->Summary = "A pet for sale in the pet store";
  pet->Fields = std::make_shared<Fields>(Fields{
      b.Field("category", category, true), b.Field("id", b.Type("integer"), true), b.Field("name", b.Type("string")),
      b.Field("photoUrls", b.Array(b.Type("string"))), b.Field("status", status, true),
      b.Field("tags", b.Array(tag), true)});
  for (FieldDef* f : *pet->Fields) {
    // Each field gets its own annotation list, with its name as the JSON name.
    f->Annotations = std::make_shared<Annotations>();
    f->Annotations->push_back(MakeAnnotation(JSONAnnotation{.FieldName = f->Name}));
  }

  auto sdk = std::make_shared<SDK>();
  sdk->Type = b.Custom("class", "SwaggerPetstore", "sdk");
  sdk->Servers = std::make_shared<Servers>();
  auto server = std::make_shared<Server>();
  server->URL = "http://petstore.swagger.io/v2";
  sdk->Servers->Servers.push_back(server);
  auto petSDK = std::make_shared<SDK>();
  petSDK->FieldName = "pet";
  petSDK->Group = "pet";
  // Also named Pet, but in the sdk scope and not registered, so it does not collide with the Pet
  // component.
  petSDK->Type = b.Custom("class", "Pet", "sdk");
  *petSDK->Type->ContextStack = sdk->ChildContextStack();
  petSDK->Comments = std::make_shared<Comment>();
  petSDK->Comments->Description = "Everything about your Pets";
  sdk->SubSDKs.push_back(petSDK);

  Operation find;
  find.ID = "findPetsByStatus";
  find.OriginalID = "findPetsByStatus";
  find.Path = "/pet/findByStatus";
  find.Method = "get";
  find.Tags = {"pet"};
  find.Extensions = std::make_shared<OperationExtensions>();
  find.Comments = std::make_shared<Comment>();
  find.Comments->Summary = "Finds Pets by status";
  // This one field object is used both in the request class and in the query parameter list, so a
  // change made through either is seen in both.
  FieldDef* statusParam = b.ParamField("status", b.Array(b.Type("string")));
  statusParam->Comments = std::make_shared<Comment>();
  statusParam->Comments->Description = "Status values that need to be considered for filter";
  TypeDef* request = b.Custom("class", "FindPetsByStatusRequest", "operations", {{"operation", "findPetsByStatus"}});
  request->Fields = std::make_shared<Fields>(Fields{statusParam});
  find.Request = std::make_shared<Request>();
  find.Request->Field = b.Field("request", request);
  find.Request->Params = std::make_shared<RequestParams>();
  find.Request->Params->QueryParams.push_back(Param{statusParam, nullptr, false, false});
  // Shared in the same way between the field list of the response class and the content of the 200
  // response. Its array items are the Pet component.
  FieldDef* body = b.Field("responseBody", b.Array(pet), true);
  find.Response.Type = b.Custom("class", "FindPetsByStatusResponse", "operations", {{"operation", "findPetsByStatus"}});
  find.Response.Type->Fields = std::make_shared<Fields>(Fields{body});
  find.Response.Responses.push_back(SubResponse{{"200"}, false, {ResponseBodyContent{"json", "application/json", body}}, false});
  // A response without any content: the list of bodies is empty.
  find.Response.Responses.push_back(SubResponse{{"400"}, false, {}, true});

  Operation get;
  get.ID = "getPetById";
  get.OriginalID = "getPetById";
  get.Path = "/pet/{petId}";
  get.Method = "get";
  get.Extensions = std::make_shared<OperationExtensions>();
  // Points straight at the component. The resolve test replaces this pointer with a reference and
  // expects to get the same one back.
  get.Response.Type = pet;
  get.Response.Responses.push_back(SubResponse{{"200"}, false, {ResponseBodyContent{"json", "application/json", b.Field("pet", pet)}}, false});
  // The braces copy both operations, so they must be complete by now; later changes to the locals
  // would not reach the tree. The order counts too, since the resolve test takes getPetById from
  // index 1.
  petSDK->AddOperations({find, get});
  tree->MainSDK = sdk;
  return tree;
}

std::string Dump(const AST& tree) {
  auto node = tree.MarshalYAML();
  // `EXPECT_TRUE` is used because an `ASSERT` needs a function returning void. After a failed dump
  // the empty string is returned, so the caller's comparison still runs.
  EXPECT_TRUE(node) << (node ? "" : node.error().Message());
  if (!node) return "";
  return support::yaml::Emit(**node).value();
}

void ExpectGolden(const std::string& got, const std::string& name) {
  const auto path = support::testing::SourcePath("generator/internal/ast/testdata/" + name);
  // Only the presence of the variable counts, not its value. When it is set, the file is
  // overwritten and nothing is compared, so the test passes whatever the dump holds.
  if (std::getenv("VANTOREL_UPDATE_GOLDEN")) {
    std::ofstream(path) << got;
    return;
  }
  std::ifstream in(path);
  // Returns from this helper only; the calling test goes on with its next statement.
  ASSERT_TRUE(in) << path;
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(got, want.str());
}

TEST(Dump, PetstoreGolden) {
  Builder b;
  auto tree = Petstore(b);
  // Replaces the default version, which the inline expectation further down shows as 0.3.0, so the
  // golden file holds the tree's own value.
  tree->ASTVersion = "9.9.9";
  ExpectGolden(Dump(*tree), "petstore.dump.yaml");
}

// The AST of the callbacks example: a query parameter with an example, a callback type, and a
// webhook filed under its name; with validations, extensions and a discriminated union.
std::shared_ptr<AST> Callbacks(Builder& b) {
  auto tree = NewAST(b.arena);
  tree->Components = std::make_shared<ComponentsMap>();
  auto sdk = std::make_shared<SDK>();
  sdk->Type = b.Custom("class", "CallbackExample", "sdk");
  tree->MainSDK = sdk;

  Operation op;
  op.ID = "postStreams";
  op.OriginalID = "postStreams";
  op.Path = "/streams";
  op.Method = "post";
  op.Extensions = std::make_shared<OperationExtensions>();
  // An extension entry under an arbitrary key, stored in the operation's `All` map.
  op.Extensions->All["x-other-tool"] = support::reflect::AnyValue(std::string("kept"));
  op.Comments = std::make_shared<Comment>();
  op.Comments->Description = "subscribes a client to receive out-of-band data";
  TypeDef* uri = b.Type("string");
  uri->Format = "uri";
  uri->Validations = std::make_shared<Validations>();
  uri->Validations->MaxLength = 2048;
  // The same field object serves the request class and the query parameter below, which adds an
  // example to it.
  FieldDef* callbackURL = b.ParamField("callbackUrl", uri);
  TypeDef* request = b.Custom("class", "PostStreamsRequest", "operations", {{"operation", "postStreams"}});
  request->Fields = std::make_shared<Fields>(Fields{callbackURL});
  op.Request = std::make_shared<Request>();
  op.Request->Field = b.Field("request", request);
  op.Request->Params = std::make_shared<RequestParams>();
  // The parser returns a document node; its first child is the value itself, here a plain string.
  auto example = NewExample("", "", support::yaml::Parse("https://tonys-server.com\n").value()->Content[0]);
  op.Request->Params->QueryParams.push_back(Param{callbackURL, std::make_shared<Examples>(Examples{example}), false, false});
  TypeDef* subscription = b.Custom("class", "PostStreamsResponseBody", "operations",
                                   {{"operation", "postStreams"}, {"responseStatusCode", "201"}});
  subscription->Fields = std::make_shared<Fields>(Fields{b.Field("subscriptionId", b.Type("string"))});
  subscription->Extensions = std::make_shared<TypeDefExtensions>();
  // `All` is optional on a type definition, so it must be given a map before the next line
  // dereferences it.
  subscription->Extensions->All.emplace();
  (*subscription->Extensions->All)["x-internal"] = support::reflect::AnyValue(true);
  FieldDef* body = b.Field("object", subscription, true);
  op.Response.Type = b.Custom("class", "PostStreamsResponse", "operations", {{"operation", "postStreams"}});
  op.Response.Type->Fields = std::make_shared<Fields>(Fields{body});
  op.Response.Responses.push_back(SubResponse{{"201"}, false, {ResponseBodyContent{"json", "application/json", body}}, false});

  // Email and User are not registered as components, unlike the union built from them.
  TypeDef* email = b.Class("Email", {b.Field("email", b.Type("string"), true)});
  TypeDef* user = b.Class("User", {b.Field("email", b.Type("string"), true), b.Field("name", b.Type("string"), true)});
  TypeDef* onData = Component(*tree, b.Union("OnDataResponse", {user, email}));
  onData->Discriminator = std::make_shared<Discriminator>();
  onData->Discriminator->TypePropertyName = "kind";
  // The mapping points at the same User object that is a member of the union.
  onData->Discriminator->Mapping.push_back(std::make_shared<DiscriminatorMapping>(DiscriminatorMapping{"user", "", user}));
  onData->Examples = std::make_shared<Examples>(
      Examples{NewExample("user", "", support::yaml::Parse("user: {email: test@example.com, name: Test user name}\n")
                                           .value()
                                           ->Content[0])});
  // The union is reached from the callback list here and again as the webhook's response type
  // below, besides its entry in the components.
  op.Callbacks.push_back(onData);
  sdk->AddOperations({op});

  Operation hook;
  hook.ID = "newPet";
  hook.Path = "newPet";
  hook.Method = "post";
  hook.Extensions = std::make_shared<OperationExtensions>();
  hook.Webhook = std::make_shared<Webhook>();
  hook.Webhook->Key = "newPet";
  hook.Response.Type = onData;
  // Relies on `NewAST` having created the webhook map. The entry is a list, so one name can hold
  // several operations.
  tree->Webhooks->Set("newPet", {hook});
  return tree;
}

TEST(Dump, CallbacksGolden) {
  Builder b;
  ExpectGolden(Dump(*Callbacks(b)), "callbacks.dump.yaml");
}

// The AST of the USPTO example: a templated server with an enum variable, two tagged sub-SDKs,
// a form body with defaults, and the method arguments of the search.
std::shared_ptr<AST> USPTO(Builder& b) {
  auto tree = NewAST(b.arena);
  tree->Components = std::make_shared<ComponentsMap>();
  auto sdk = std::make_shared<SDK>();
  sdk->Type = b.Custom("class", "USPTODataSetAPI", "sdk");
  tree->MainSDK = sdk;
  // Its frame names the server by index, not a schema, and becomes part of the registration ID
  // under which the enum is filed below.
  TypeDef* scheme = b.Custom("enum", "ServerScheme", "shared", {{"server", "0"}});
  scheme->Enum = std::make_shared<Enum>();
  scheme->Enum->Type = b.Type("string");
  scheme->Enum->Values = {"https", "http"};
  Component(*tree, scheme);
  auto server = std::make_shared<Server>();
  server->URL = "{scheme}://developer.uspto.gov/ds-api";
  // The variable's name matches the placeholder in the URL, its type is the component registered
  // above, and its default is one of the enum's values.
  server->Variables.push_back(std::make_shared<ServerVariable>(ServerVariable{"scheme", scheme, "https"}));
  // A comment that is present but has no text, in contrast to the absent comments elsewhere in
  // this tree.
  server->Comments = std::make_shared<Comment>();
  sdk->Servers = std::make_shared<Servers>();
  sdk->Servers->Servers.push_back(server);

  // Has the same frames as DataSetList below but is not registered, so the tree reaches it only
  // through the items of the apis array.
  TypeDef* api = b.Custom("class", "Api", "shared", {{"refType", "schemas"}, {"refName", "dataSetList"}});
  api->Fields = std::make_shared<Fields>(Fields{b.Field("apiKey", b.Type("string"), true)});
  (*api->Fields)[0]->Comments = std::make_shared<Comment>();
  (*api->Fields)[0]->Comments->Description = "To be used as a dataset parameter value";
  TypeDef* list = Component(*tree, b.Custom("class", "DataSetList", "shared", {{"refType", "schemas"}, {"refName", "dataSetList"}}));
  list->Fields = std::make_shared<Fields>(Fields{b.Field("apis", b.Array(api), true), b.Field("total", b.Type("integer"), true)});

  // Adds the new SDK to the parent before returning it, so the returned pointer and the parent's
  // entry are one object, and operations added later show up in the tree. The order of calls fixes
  // the index: metadata is 0, search is 1.
  auto sub = [&](std::string name) {
    auto s = std::make_shared<SDK>();
    s->FieldName = name;
    s->Group = name;
    s->Type = b.Custom("class", name, "sdk");
    *s->Type->ContextStack = sdk->ChildContextStack();
    sdk->SubSDKs.push_back(s);
    return s;
  };
  Operation listOp;
  listOp.ID = "list-data-sets";
  listOp.OriginalID = "list-data-sets";
  listOp.Path = "/";
  listOp.Method = "get";
  listOp.Tags = {"metadata"};
  listOp.Extensions = std::make_shared<OperationExtensions>();
  FieldDef* listBody = b.Field("dataSetList", list, true);
  auto example = NewExampleFromJSON("", "", R"({"total": 2, "apis": [{"apiKey": "oa_citations"}]})").value();
  listOp.Response.Type = list;
  listOp.Response.Responses.push_back(SubResponse{
      {"200"}, false, {ResponseBodyContent{"json", "application/json", listBody, true, std::make_shared<Examples>(Examples{example})}},
      false});
  // Built last because it takes the operation as input, but still before `AddOperations`, which
  // receives a copy.
  listOp.Arguments = NewArguments(listOp, nullptr, false, 4, true, std::nullopt).value();
  sub("metadata")->AddOperations({listOp});

  Operation search;
  search.ID = "perform-search";
  search.OriginalID = "perform-search";
  search.Path = "/{dataset}/{version}/records";
  search.Method = "post";
  search.Tags = {"search"};
  search.Extensions = std::make_shared<OperationExtensions>();
  search.BaseOperation::SerializationMethod = SerializationMethod("form");
  auto formField = [&](std::string name, TypeDef* t, support::reflect::AnyValue def, bool optional) {
    FieldDef* f = b.Field(std::move(name), t, optional);
    f->Default = std::make_shared<AnyValue>(AnyValue{std::move(def)});
    f->Annotations = std::make_shared<Annotations>();
    // Reads the name back from the field, because `name` was moved from when the field was built.
    f->Annotations->push_back(MakeAnnotation(FormAnnotation{.Name = f->Name, .FieldType = t}));
    return f;
  };
  TypeDef* form = b.Custom("class", "PerformSearchRequestBody", "operations", {{"operation", "perform-search"}});
  // The integer defaults are cast to `std::int64_t` so that the stored value has that exact type.
  // The default of start is 0 and is still set, which is not the same as having no default.
  form->Fields = std::make_shared<Fields>(Fields{
      formField("criteria", b.Type("string"), support::reflect::AnyValue(std::string("*:*")), false),
      formField("rows", b.Type("integer"), support::reflect::AnyValue(static_cast<std::int64_t>(100)), true),
      formField("start", b.Type("integer"), support::reflect::AnyValue(static_cast<std::int64_t>(0)), true)});
  // One field object with two roles: the third field of the request class and the operation's
  // request body. Its media type is the one listed in `MatchedContentTypes`.
  FieldDef* body = b.Field("requestBody", form, true);
  body->SerializationMethod = SerializationMethod("form");
  body->Annotations = std::make_shared<Annotations>();
  body->Annotations->push_back(MakeAnnotation(RequestAnnotation{.MediaType = "application/x-www-form-urlencoded"}));
  FieldDef* dataset = b.ParamField("dataset", b.Type("string"), "pathParam");
  FieldDef* version = b.ParamField("version", b.Type("string"), "pathParam");
  TypeDef* request = b.Custom("class", "PerformSearchRequest", "operations", {{"operation", "perform-search"}});
  request->Fields = std::make_shared<Fields>(Fields{dataset, version, body});
  search.Request = std::make_shared<Request>();
  search.Request->Field = b.Field("request", request);
  search.Request->RequestBody = body;
  search.Request->MatchedContentTypes = {"application/x-www-form-urlencoded"};
  search.Request->Params = std::make_shared<RequestParams>();
  // In the order of the path template, dataset before version, and with the same field objects as
  // in the request class.
  search.Request->Params->PathParams = {Param{dataset, nullptr, false, false}, Param{version, nullptr, false, false}};
  // Describes an array of maps with values of any type: the array's item type is the map, whose
  // own item type is set on the next line.
  TypeDef* records = b.Array(b.Type("map"));
  records->ItemType->ItemType = b.Type("any");
  search.Response.Type = records;
  search.Response.Responses.push_back(SubResponse{{"200"}, false, {ResponseBodyContent{"json", "application/json", b.Field("records", records)}}, false});
  search.Response.Responses.push_back(SubResponse{{"404"}, false, {}, true});
  // Must follow the request setup, since it works from the path parameters and the body filled in
  // above. The test below expects the flattening "all" for it.
  search.Arguments = NewArguments(search, nullptr, true, 4, true, std::nullopt).value();
  sub("search")->AddOperations({search});
  return tree;
}

TEST(Dump, USPTOGolden) {
  Builder b;
  auto tree = USPTO(b);
  // Index 1 is the search SDK, the second one added, and perform-search is its only operation.
  EXPECT_EQ(tree->MainSDK->SubSDKs[1]->Operations[0].Arguments->Flattening, "all");
  ExpectGolden(Dump(*tree), "uspto.dump.yaml");
}

TEST(Dump, ComponentsOnceReferencesElsewhere) {
  Builder b;
  auto tree = NewAST(b.arena);
  // With no webhook map the dump has no webhooks key at all, whereas the missing main SDK is
  // written as null.
  tree->Webhooks = nullptr;
  tree->Components = std::make_shared<ComponentsMap>();
  TypeDef* node = b.Custom("class", "Node");
  // A type that refers to itself. The dump ends because the inner use is written as a reference to
  // the component ID and not expanded again.
  node->Fields = std::make_shared<Fields>(Fields{b.Field("next", node, true)});
  TypeDef* zeta = b.Custom("class", "Zeta");
  // Zeta is registered before Node but must come second in the output, so the expected order is
  // that of the keys, not of insertion.
  Component(*tree, zeta);
  Component(*tree, node);
  // A leftover mark from before the dump. Node must still be written in full under its key.
  node->Reference = "stale";
  std::string out = Dump(*tree);
  EXPECT_EQ(out,
            "astversion: 0.3.0\n"
            "mainsdk: null\n"
            "components:\n"
            "  scope:shared originalName:Node:\n"
            "    name: Node\n"
            "    originalname: Node\n"
            "    originalnamefrozen: true\n"
            "    contextstack: []\n"
            "    type: class\n"
            "    fields:\n"
            "      - name: next\n"
            "        type:\n"
            "          reference: scope:shared originalName:Node\n"
            "        optional: true\n"
            "    scope: shared\n"
            "    iscomponent: true\n"
            "  scope:shared originalName:Zeta:\n"
            "    name: Zeta\n"
            "    originalname: Zeta\n"
            "    originalnamefrozen: true\n"
            "    contextstack: []\n"
            "    type: class\n"
            "    scope: shared\n"
            "    iscomponent: true\n"
            "usedfeatures: {}\n");
  EXPECT_TRUE(node->Reference.empty());  // a stale mark is cleared
}

// The key in the map has to equal the registration ID that the type computes for itself. Here
// "wrong" stands against "scope:shared originalName:A", and the error names both.
TEST(Dump, MismatchedKeyFailsAndLeavesNoMarks) {
  Builder b;
  auto tree = NewAST(b.arena);
  tree->Components = std::make_shared<ComponentsMap>();
  TypeDef* t = b.Custom("class", "A");
  t->Reference = "old";
  tree->Components->Set("wrong", t);
  auto node = tree->MarshalYAML();
  ASSERT_FALSE(node);
  EXPECT_EQ(node.error().Message(),
            "type \"wrong\" has a different registration id than the one in the AST: \"scope:shared originalName:A\"");
  // The old mark is gone although the dump failed, so an error does not leave the tree half
  // marked.
  EXPECT_TRUE(t->Reference.empty());
}

TEST(Resolve, ReferencesAndOwners) {
  Builder b;
  auto tree = Petstore(b);
  // A copy of a dumped tree: its types are references to components.
  TypeDef* ref = b.Type("");
  // The exact ID under which the Petstore tree filed Pet; the lookup goes by this text alone.
  ref->Reference = "scope:shared refType:schemas refName:Pet originalName:Pet";
  SDK* petSDK = tree->MainSDK->SubSDKs[0].get();
  // A reference into the operation list, so the change below reaches the tree. It holds as long as
  // no operation is added or removed.
  Operation& get = petSDK->Operations[1];
  TypeDef* pet = get.Response.Type;
  get.Response.Type = ref;
  // Cleared to show that `Resolve` restores the owners as well as the types.
  for (auto& op : petSDK->Operations) op.OwningSDK = nullptr;
  ASSERT_FALSE(tree->Resolve());
  // Compares pointers: the response must use the component object itself, not an equal copy.
  EXPECT_EQ(get.Response.Type, pet);
  EXPECT_EQ(petSDK->Operations[0].OwningSDK, petSDK);

  TypeDef* missing = b.Type("");
  missing->Reference = "nope";
  get.Response.Type = missing;
  // An unknown ID fails the whole resolve, and the message names it.
  EXPECT_EQ(tree->Resolve().Message(), "failed to resolve type \"nope\"");
  // Without a component map the lookup cannot start, which gives a message of its own.
  // `ResolveTypeDef` is called directly to reach it for a single type.
  tree->Components = nullptr;
  EXPECT_EQ(tree->ResolveTypeDef(missing).error().Message(), "failed to resolve type \"nope\": components not set");
}

}  // namespace
}  // namespace generator::ast
