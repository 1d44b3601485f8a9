/*
 * Builds small API operations in memory, feeds them to the Terraform resource kinds and checks the
 * schema attributes, role marks, warnings and error texts that result. The resource tests call
 * AddOperation for the operations of one entity and, where the schema matters,
 * AssembleSchemaTypeDef after that; the provider tests put operations into an AST and run the step
 * over the whole tree. Types, operations and resources of a case draw on the arena of one Store.
 * An Error tests true when it holds a failure and a Result when it holds a value, so ASSERT_FALSE
 * around AddOperation and ASSERT_TRUE around Assemble both mean success.
 */
#include "generator/internal/ast/terraform_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/terraform_provider.h"
#include "generator/internal/ast/terraform_test_helpers.h"

namespace generator::ast {
namespace {

using testing::Builder;
using testing::MakeOperation;
using testing::TfField;
using testing::TfHas;
using testing::TfIs;
using Value = support::reflect::AnyValue;

// Fixtures for the Pet entity. The reconciliation cases each start with a new Store, so marks
// written on types and operations in one case cannot show up in the next.
struct Store {
  Builder b;
  TypeDef* Str() { return b.Type("string"); }
  // The id and name fields come first and the extras after them. With id in this class, an
  // operation that returns a Pet can supply the id path parameter of the others.
  TypeDef* Pet(std::vector<FieldDef*> extra = {}) {
    std::vector<FieldDef*> fields{b.Field("id", Str()), b.Field("name", Str())};
    fields.insert(fields.end(), extra.begin(), extra.end());
    return b.Class("Pet", fields);
  }
  // The request takes just a name while the response also returns id. Extras go into the response
  // alone, which is how a test gets an attribute that create returns but cannot set.
  std::shared_ptr<Operation> Create(std::vector<FieldDef*> extra = {}) {
    return MakeOperation(b, {.ID = "createPet", .Configs = {"Pet#create"},
                             .RequestBody = b.Class("PetInput", {b.Field("name", Str())}), .ResponseBody = Pet(extra)});
  }
  FieldDef* Path(const char* n) { return b.ParamField(n, Str(), "pathParam"); }
  // The optional flag decides the outcome for a parameter that create does not know: true leads to
  // a dropped parameter and a warning, false to an error.
  FieldDef* Query(const char* n, bool optional) {
    FieldDef* f = b.ParamField(n, Str(), "queryParam");
    f->Optional = optional;
    return f;
  }
  // Runs the managed resource path: every managed configuration of every operation goes through
  // AddOperation, then the schema is assembled once. A failure of either stage comes back the same
  // way, so callers cannot tell from the Result which one refused. The vector keeps the operations
  // alive while the resource works with the raw pointers taken from them.
  support::Result<std::shared_ptr<TerraformManagedResource>> Assemble(std::vector<std::shared_ptr<Operation>> ops) {
    auto r = NewTerraformManagedResource("Pet");
    for (auto& op : ops) {
      // The extension is dereferenced unchecked, so each operation passed in needs a Configs
      // entry.
      const auto* eo = op->Extensions->EntityOperation->Value.As<extensions::EntityOperationV1>();
      for (const auto& c : eo->TerraformManagedResources)
        if (auto err = r->AddOperation(*b.arena, {}, c.Entity, c.OperationTypes, c.Order, c.Options, op.get()))
          return std::unexpected(err);
    }
    // Assembly has to wait until all operations are added, because read and update requests are
    // compared with what create offers.
    if (auto err = r->AssembleSchemaTypeDef(*b.arena, false)) return std::unexpected(err);
    return r;
  }
};

// A read must be callable from what create takes and returns. Each block keeps the id parameter
// resolvable, and all but the first add further parameters to see how those are treated.
TEST(TerraformReconciliation, ReadRequest) {
  {  // The identifier comes from the create response: nothing to say.
    Store s;
    // The create request holds just name, so id can be resolved from the create response alone.
    auto r = s.Assemble({s.Create(), MakeOperation(s.b, {.ID = "get", .Configs = {"Pet#read"}, .PathParams = {s.Path("id")},
                                                         .ResponseBody = s.Pet()})});
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_TRUE((*r)->SchemaWarnings.empty());
  }
  {  // An optional parameter unknown to create is dropped with a warning.
    Store s;
    auto r = s.Assemble({s.Create(), MakeOperation(s.b, {.ID = "get", .Configs = {"Pet#read"}, .PathParams = {s.Path("id")},
                                                         .QueryParams = {s.Query("view", true)}, .ResponseBody = s.Pet()})});
    ASSERT_TRUE(r) << r.error().Message();
    // Comparing the whole list also shows that id, resolved as before, adds no warning of its own.
    EXPECT_EQ((*r)->SchemaWarnings,
              (std::vector<std::string>{"Pet#read.request.view ignored as it is not in the create operation, and is optional"}));
  }
  {  // Two required parameters unknown to create: one error listing both.
    Store s;
    // With a and b both unresolvable, the check has to collect its findings before it fails;
    // stopping at the first would report a alone.
    auto r = s.Assemble({s.Create(), MakeOperation(s.b, {.ID = "get", .Configs = {"Pet#read"}, .PathParams = {s.Path("id")},
                                                         .QueryParams = {s.Query("a", false), s.Query("b", false)},
                                                         .ResponseBody = s.Pet()})});
    ASSERT_FALSE(r);
    // The full text is compared here, so the order of the parameters and the period right after
    // the last one are fixed by this test.
    EXPECT_EQ(r.error().Message(),
              "found parameters in Pet#read request that are required, but not defined in create operation: \n"
              "  Pet#read.request.a\n  Pet#read.request.b.\n\nConsider using x-vantorel-match, x-vantorel-name-override, "
              "x-vantorel-ignore extensions to align the create and get operations such that the GET can be invoked "
              "from the create request/response");
  }
  {  // A nullable path parameter that the operation requires is still required: an error, not a
     // warning that drops it (the read could not be called without it).
    Store s;
    FieldDef* key = s.Path("key");
    key->Nullable = true;
    // The required mark is set on the parameter's annotation, apart from the type and the nullable
    // flag, and it has to win over the nullable flag.
    GetParam(*key->Annotations)->RequiredForOperation = true;
    auto r = s.Assemble({s.Create(), MakeOperation(s.b, {.ID = "get", .Configs = {"Pet#read"},
                                                         .PathParams = {s.Path("id"), key}, .ResponseBody = s.Pet()})});
    ASSERT_FALSE(r);
    // Comparing the start is enough, as the advice that follows the list is covered by the case
    // with two parameters.
    EXPECT_TRUE(r.error().Message().starts_with("found parameters in Pet#read request that are required, but not "
                                                "defined in create operation: \n  Pet#read.request.key.\n"))
        << r.error().Message();
  }
  {  // A required parameter with a match configuration is resolved through it.
    Store s;
    // No create field is called owner, so without the match configuration this parameter would
    // fail just as a and b do above.
    FieldDef* owner = s.Query("owner", false);
    owner->Type->EnsureExtensions();
    // The path names an attribute that create does know, so owner takes its value from name and
    // needs no field of its own.
    owner->Type->Extensions->MatchConfig = std::make_shared<MatchConfig>(MatchConfig{.Path = "name"});
    auto r = s.Assemble({s.Create(), MakeOperation(s.b, {.ID = "get", .Configs = {"Pet#read"}, .PathParams = {s.Path("id")},
                                                         .QueryParams = {owner}, .ResponseBody = s.Pet()})});
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_TRUE((*r)->SchemaWarnings.empty());
  }
}

// Attributes of the update body are compared with create and read. The outcome depends on whether
// the attribute is required and on where else it occurs.
TEST(TerraformReconciliation, UpdateRequest) {
  // The id path parameter is found in the create response, so the body passed in is what separates
  // the cases.
  auto update = [](Store& s, std::vector<FieldDef*> body) {
    return MakeOperation(s.b, {.ID = "update", .Configs = {"Pet#update"}, .RequestBody = s.b.Class("PetUpdate", body),
                               .PathParams = {s.Path("id")}, .ResponseBody = s.Pet()});
  };
  auto read = [](Store& s) {
    return MakeOperation(s.b, {.ID = "get", .Configs = {"Pet#read"}, .PathParams = {s.Path("id")}, .ResponseBody = s.Pet()});
  };
  {  // An optional attribute nobody else knows is ignored, in the schema and in what update sends.
    Store s;
    // The third argument of Field makes color optional; name is known from the create request and
    // serves as the attribute that must survive.
    auto op = update(s, {s.b.Field("name", s.Str()), s.b.Field("color", s.Str(), true)});
    auto r = s.Assemble({s.Create(), read(s), op});
    ASSERT_TRUE(r) << r.error().Message();
    ASSERT_FALSE((*r)->SchemaWarnings.empty());
    // Only the first warning is pinned, so this case leaves room for others after it.
    EXPECT_EQ((*r)->SchemaWarnings.front(),
              "Unexpected attribute Pet#update.request.color: marking as ignored as this isn't available in the create/get "
              "requests");
    EXPECT_EQ(TfField((*r)->SchemaTypeDef, "color"), nullptr);
    // Dropping color from the schema alone would not do: the request shard is checked too, since
    // update would otherwise send a value that no attribute can hold.
    EXPECT_EQ(TfField((*r)->Operations->Update.front()->RequestShard, "color"), nullptr);
    // The rest of the shard must stay, which shows that a single field is removed and not the
    // whole request.
    EXPECT_NE(TfField((*r)->Operations->Update.front()->RequestShard, "name"), nullptr);
  }
  {  // A required one is an error.
    Store s;
    // Without the optional flag color counts as required, so it cannot be dropped and assembly
    // stops.
    auto r = s.Assemble({s.Create(), read(s), update(s, {s.b.Field("color", s.Str())})});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Message().starts_with(
        "found parameters in Pet#update request that are not defined in create or get operations:\n  "
        "Pet#update.request.color\n\n"))
        << r.error().Message();
  }
  {  // An attribute the create response returns but only update can set: one advisory warning.
    Store s;
    // Here nickname is in the create response and the update request but not in the create
    // request. Being known from the response it is not ignored as color was; the concern is that a
    // value given at creation would need an update call to take effect.
    auto r = s.Assemble({s.Create({s.b.Field("nickname", s.Str())}), read(s),
                         update(s, {s.b.Field("nickname", s.Str(), true), s.b.Field("name", s.Str(), true)})});
    ASSERT_TRUE(r) << r.error().Message();
    ASSERT_EQ((*r)->SchemaWarnings.size(), 1u);
    // The attribute is listed as Pet.Nickname, in capitalised form, and not under its API name
    // nickname.
    EXPECT_EQ((*r)->SchemaWarnings[0],
              "Pet#update may want to invoke update request additionally due to these attributes being available in the "
              "update request, but not the create request:\n  Pet.Nickname\nMark the object as:\n"
              "x-vantorel-entity-operation:\n  - Pet#create#2\n  - Pet#update\n if these attributes are mutable\n"
              "Else mark the types with \"x-vantorel-param-readonly: true\" to make this message go away\n");
  }
  {  // The author's read-only mark silences it.
    Store s;
    TypeDef* nick = s.Str();
    nick->EnsureExtensions();
    // The mark sits on the type used in the create response; the nickname of the update body
    // carries none, and the warning still has to stay away.
    nick->Extensions->Set("x-vantorel-param-readonly", Value(true));
    auto r = s.Assemble({s.Create({s.b.Field("nickname", nick)}), read(s),
                         update(s, {s.b.Field("nickname", s.Str(), true), s.b.Field("name", s.Str(), true)})});
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_TRUE((*r)->SchemaWarnings.empty());
  }
}

// Checks what AddOperation records and what it writes into the API operation itself; nothing is
// assembled here, so the results can be read right after each call.
TEST(TerraformManagedResource, MissingCodesAndVersion) {
  Store s;
  auto r = NewTerraformManagedResource("Pet");
  auto read = MakeOperation(s.b, {.ID = "get", .Configs = {"Pet#read"}, .ResponseBody = s.Pet(), .Codes = {"200", "404"}});
  // The 404 response is set to an error first, so that the cleared flag below can only come from
  // AddOperation.
  read->Response.Responses[1].Error = true;
  ASSERT_FALSE(r->AddOperation(*s.b.arena, {}, "Pet", {"read"}, std::nullopt, std::nullopt, read.get()));
  EXPECT_FALSE(read->Response.Responses[1].Error);
  // The operation already lists 404, so its response is changed in place and no second one is
  // appended.
  EXPECT_EQ(read->Response.Responses.size(), 2u);

  // Delete declares just 204, so the missing code has no response to change and one is added: the
  // count goes from one to two, with 404 last.
  auto del = MakeOperation(s.b, {.ID = "del", .Configs = {"Pet#delete"}, .Codes = {"204"}});
  ASSERT_FALSE(r->AddOperation(*s.b.arena, {}, "Pet", {"delete"}, std::nullopt, std::nullopt, del.get()));
  ASSERT_EQ(del->Response.Responses.size(), 2u);
  EXPECT_EQ(del->Response.Responses[1].Code, (std::vector<std::string>{"404"}));

  // An empty list empties the codes; an update-only operation changes nothing.
  auto empty = MakeOperation(s.b, {.ID = "get2", .Configs = {"Pet#read#2"}, .ResponseBody = s.Pet()});
  // The raw key is present and holds an empty list, which must be told apart from an operation
  // that has no such key.
  empty->Extensions->All["x-vantorel-entity-missing-codes"] = Value(std::vector<Value>{});
  ASSERT_FALSE(r->AddOperation(*s.b.arena, {}, "Pet", {"read"}, 2, std::nullopt, empty.get()));
  EXPECT_TRUE(r->MissingCodes.empty());
  auto upd = MakeOperation(s.b, {.ID = "upd", .Configs = {"Pet#update"}, .ResponseBody = s.Pet()});
  upd->Extensions->All["x-vantorel-entity-missing-codes"] = Value(std::vector<Value>{});
  // Both the raw list and the parsed code 410 are set, so a resource that took codes from an
  // update would show it either in MissingCodes or as a second response.
  upd->Extensions->EntityMissingCodes = {410};
  ASSERT_FALSE(r->AddOperation(*s.b.arena, {}, "Pet", {"update"}, std::nullopt, std::nullopt, upd.get()));
  EXPECT_TRUE(r->MissingCodes.empty());
  EXPECT_EQ(upd->Response.Responses.size(), 1u);

  // Case-different entity names are not this resource's.
  EXPECT_FALSE(r->AddOperation(*s.b.arena, {}, "pet", {"create"}, std::nullopt, std::nullopt, s.Create().get()));
  EXPECT_TRUE(r->Operations->create.empty());

  // Versions: the first non-zero one decides; a negative one is an error.
  auto versioned = [&](std::int64_t v, const char* id) {
    TypeDef* body = s.b.Class("PetInput", {s.b.Field("name", s.Str())});
    body->EnsureExtensions();
    body->Extensions->EntityVersion = std::make_shared<EntityVersion>(EntityVersion{.TerraformManagedResource = v});
    return MakeOperation(s.b, {.ID = id, .Configs = {"Pet#create"}, .RequestBody = body});
  };
  auto q = NewTerraformManagedResource("Pet");
  auto bad = versioned(-1, "c0");
  // The failure of SetVersion must come out of AddOperation unchanged. The same resource is used
  // further on, and the refused version must not count as the first one.
  EXPECT_EQ(q->AddOperation(*s.b.arena, {}, "Pet", {"create"}, 1, std::nullopt, bad.get()).Message(),
            "invalid schema version: -1");
  auto two = versioned(2, "c1");
  auto five = versioned(5, "c2");
  ASSERT_FALSE(q->AddOperation(*s.b.arena, {}, "Pet", {"create"}, 2, std::nullopt, two.get()));
  ASSERT_FALSE(q->AddOperation(*s.b.arena, {}, "Pet", {"create"}, 3, std::nullopt, five.get()));
  // SetVersion on its own keeps the larger number, so 5 arriving after 2 would give 5. The result
  // stays 2 because a later operation's version is not applied once one has been set.
  EXPECT_EQ(q->SchemaVersion(), 2);
}

// Operation security and servers are taken over when their setting is on, while the pagination
// fields are recorded either way.
TEST(TerraformManagedResource, IntakeSettings) {
  Store s;
  auto op = s.Create();
  op->Security = s.b.Field("security", s.Str());
  op->Servers = std::make_shared<Servers>();
  op->Servers->Servers.push_back(std::make_shared<Server>());
  op->Servers->Servers[0]->URL = "https://a.example";
  op->Extensions->Pagination = std::make_shared<Pagination>();
  op->Extensions->Pagination->Outputs.NextURL = "$.links.next";
  // Both passes use the same operation with a new resource, so the settings are the only input
  // that changes.
  for (bool on : {false, true}) {
    // In the first pass security gets the string "true" and not a boolean. It must count as off,
    // so a setting is not switched on by text that merely looks like it.
    TerraformSettings settings{{"enableOperationSecurity", on ? Value(true) : Value(std::string("true"))},
                               {"enableOperationServers", Value(on)}};
    auto r = NewTerraformManagedResource("Pet");
    ASSERT_FALSE(r->AddOperation(*s.b.arena, settings, "Pet", {"create"}, std::nullopt, std::nullopt, op.get()));
    EXPECT_EQ(r->OperationSecurity != nullptr, on);
    EXPECT_EQ(r->Server != nullptr, on);
    EXPECT_EQ(r->Operations->create.at(0)->IncludeOperationSecurity, on);
    EXPECT_EQ(r->Operations->create.at(0)->ServerAttributeName, on ? "server_url" : "");
    ASSERT_TRUE(r->PaginationOutputFields);
    // The leading "$." of the output path is dropped and the rest sanitised, so the set is keyed
    // by field name: "$.links.next" is looked up as the sanitised form of "links.next".
    EXPECT_TRUE(r->PaginationOutputFields->contains(SanitizedFieldName("links.next")));
  }
}

// A data resource has no create operation to compare with, so the roles of its attributes follow
// from the read request and response alone.
TEST(TerraformDataResource, Assembly) {
  Store s;
  TypeDef* deleted = s.b.Type("boolean");
  deleted->EnsureExtensions();
  deleted->Extensions->Set("x-vantorel-soft-delete-property", Value(true));
  TypeDef* filter = s.Str();
  filter->EnsureExtensions();
  // The read-only mark goes on a query parameter called name, which is also a field of the
  // response; the two end up as one attribute of the schema.
  filter->Extensions->Set("x-vantorel-param-readonly", Value(true));
  auto op = MakeOperation(s.b, {.ID = "get", .Configs = {"Pet#read"},
                                .QueryParams = {s.b.ParamField("name", filter, "queryParam")},
                                .ResponseBody = s.Pet({s.b.Field("deleted", deleted)})});
  auto r = NewTerraformDataResource("Pet");
  ASSERT_FALSE(r->AddOperation(*s.b.arena, {}, "Pet", {"read"}, std::nullopt, std::nullopt, op.get()));
  ASSERT_FALSE(r->AssembleSchemaTypeDef(*s.b.arena, false));
  ASSERT_NE(r->SchemaTypeDef, nullptr);
  // The request does not mention id, so it can only be filled from the response and is both
  // read-only and computed.
  const TypeDef* id = TfField(r->SchemaTypeDef, "id")->Type;
  EXPECT_TRUE(TfIs(id, "x-vantorel-param-readonly", true));
  EXPECT_TRUE(TfIs(id, "x-vantorel-param-computed", true));
  // A request parameter is settable whatever its author said.
  EXPECT_FALSE(TfIs(TfField(r->SchemaTypeDef, "name")->Type, "x-vantorel-param-readonly", true));
  // The key itself must be absent, which is stricter than a value of false; the property stays as
  // an ordinary attribute.
  EXPECT_FALSE(TfHas(TfField(r->SchemaTypeDef, "deleted")->Type, "x-vantorel-soft-delete-property"));
  EXPECT_FALSE(r->SDKResponseMethods.empty());
}

// Covers the two kinds whose schemas differ most from a resource: values that are only produced by
// open, and an action whose response is not part of its schema.
TEST(TerraformEphemeralAndAction, Assembly) {
  Store s;
  auto open = MakeOperation(s.b, {.ID = "open", .Configs = {"Pet#open"}, .ResponseBody = s.Pet()});
  // Close needs the id that open returned, and it has no response body of its own.
  auto close = MakeOperation(s.b, {.ID = "close", .Configs = {"Pet#close"}, .PathParams = {s.Path("id")}});
  auto e = NewTerraformEphemeralResource("Pet");
  EXPECT_EQ(e->GoTypeName, "PetEphemeralResource");
  EXPECT_EQ(e->SchemaDescription(), "Pet Ephemeral Resource");
  ASSERT_FALSE(e->AddOperation(*s.b.arena, {}, "Pet", {"open"}, std::nullopt, std::nullopt, open.get()));
  ASSERT_FALSE(e->AddOperation(*s.b.arena, {}, "Pet", {"close"}, std::nullopt, std::nullopt, close.get()));
  ASSERT_FALSE(e->AssembleSchemaTypeDef(*s.b.arena, false));
  EXPECT_TRUE(e->HasCloseOperations());
  // With this flag set, SetSDKMethodData drops the response body field and its method, so closing
  // does not write back to the data model.
  EXPECT_TRUE(e->Operations->Close.front()->skipDataModelRefresh);
  // All attributes come from the open response. That includes id: being a parameter of close does
  // not make it settable.
  for (const FieldDef* f : e->SchemaTypeDef->FieldList()) {
    EXPECT_TRUE(TfIs(f->Type, "x-vantorel-param-readonly", true)) << f->Name;
    EXPECT_TRUE(TfIs(f->Type, "x-vantorel-param-computed", true)) << f->Name;
  }
  EXPECT_FALSE(e->IncludeSDKMethodOptions);

  // The response shares food with the request and adds at, giving one attribute of each sort to
  // compare.
  auto invoke = MakeOperation(s.b, {.ID = "feed", .Configs = {"Pet#invoke"},
                                    .RequestBody = s.b.Class("Feed", {s.b.Field("food", s.Str())}),
                                    .ResponseBody = s.b.Class("Fed", {s.b.Field("food", s.Str()), s.b.Field("at", s.Str())})});
  auto a = NewTerraformAction("Pet");
  ASSERT_FALSE(a->AddOperation(*s.b.arena, {}, "Pet", {"invoke"}, std::nullopt, std::nullopt, invoke.get()));
  ASSERT_FALSE(a->AssembleSchemaTypeDef(*s.b.arena, false));
  const FieldDef* at = TfField(a->SchemaTypeDef, "at");
  ASSERT_NE(at, nullptr);
  // An attribute known only from the response is marked and not removed, so it can still be found
  // here: Schema is true to leave it out of the schema, DataModel is false to keep it in the data
  // model.
  ASSERT_TRUE(at->Type->Extensions->TerraformIgnore);
  EXPECT_FALSE(at->Type->Extensions->TerraformIgnore->DataModel);
  EXPECT_TRUE(at->Type->Extensions->TerraformIgnore->Schema);
  EXPECT_FALSE(TfField(a->SchemaTypeDef, "food")->Type->Extensions->TerraformIgnore);

  // An action without any request still assembles without error, but its schema type stays null
  // although the response is a full Pet. Users of the schema type have to expect that null.
  auto noRequest = NewTerraformAction("Pet");
  auto bare = MakeOperation(s.b, {.ID = "ping", .Configs = {"Pet#invoke"}, .ResponseBody = s.Pet()});
  ASSERT_FALSE(noRequest->AddOperation(*s.b.arena, {}, "Pet", {"invoke"}, std::nullopt, std::nullopt, bare.get()));
  ASSERT_FALSE(noRequest->AssembleSchemaTypeDef(*s.b.arena, false));
  EXPECT_EQ(noRequest->SchemaTypeDef, nullptr);
  EXPECT_TRUE(noRequest->SDKRequestMethods.empty());
}

// The step over a whole AST: circular data and hostile nesting are refused before anything
// is routed, and no provider is returned.
TEST(TerraformProviderStep, RefusesCircularAndDeepData) {
  Store s;
  auto tree = NewAST(s.b.arena);
  tree->MainSDK = std::make_shared<SDK>();
  auto cyclic = s.Create();
  cyclic->ID = "cyclic";
  // The response type is a wrapper whose Pet field holds the body. Setting Truncated on that type
  // stands for a cycle that was already cut.
  TfField(cyclic->Response.Type, "Pet")->Type->Truncated = true;
  // The list stores operations by value, so the ID and the other fields must be set before this
  // copy; the types are shared through pointers.
  tree->MainSDK->Operations.push_back(*cyclic);
  auto built = BuildTerraformProvider(support::Background(), *tree, {});
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().Message(),
            "operation cyclic data contains circular reference, which is not supported in Terraform schemas");

  // A type that contains itself without being cut short is circular too, not "too deep".
  Store c;
  auto loopTree = NewAST(c.b.arena);
  loopTree->MainSDK = std::make_shared<SDK>();
  TypeDef* node = c.b.Class("Node", {c.b.Field("name", c.Str())});
  // The field is added after the class exists because it has to point back to it. Node then
  // contains Node, and Truncated is not set.
  node->Fields->push_back(c.b.Field("parent", node));
  auto loop = MakeOperation(c.b, {.ID = "loop", .Configs = {"Pet#create"}, .RequestBody = node});
  loopTree->MainSDK->Operations.push_back(*loop);
  auto looped = BuildTerraformProvider(support::Background(), *loopTree, {});
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().Message(),
            "operation loop data contains circular reference, which is not supported in Terraform schemas");

  Store d;
  auto deepTree = NewAST(d.b.arena);
  deepTree->MainSDK = std::make_shared<SDK>();
  TypeDef* leaf = d.Str();
  // Each round wraps the previous type in a new class, from L0 around the string to L9999 outside.
  // That is far beyond 2000 levels without any cycle, so depth is what must be refused.
  for (int i = 0; i < 10000; ++i) leaf = d.b.Class("L" + std::to_string(i), {d.b.Field("next", leaf)});
  auto deep = MakeOperation(d.b, {.ID = "deep", .Configs = {"Pet#create"}, .RequestBody = leaf});
  deepTree->MainSDK->Operations.push_back(*deep);
  auto refused = BuildTerraformProvider(support::Background(), *deepTree, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(),
            "operation deep data nests types deeper than 2000 levels, which is not supported in Terraform schemas");
}

// The entity operations come in the order of the AST walk, repeated IDs at their first place.
TEST(TerraformProviderStep, EntityOperationsInWalkOrder) {
  Store s;
  auto tree = NewAST(s.b.arena);
  tree->MainSDK = std::make_shared<SDK>();
  auto sub = std::make_shared<SDK>();
  auto subsub = std::make_shared<SDK>();
  // Gives each operation an entity configuration and takes it away again on request, so the plain
  // one differs from the rest in nothing but that extension and its ID.
  auto op = [&](const char* id, bool entity) {
    auto o = MakeOperation(s.b, {.ID = id, .Configs = {"Pet#read"}});
    if (!entity) o->Extensions->EntityOperation.reset();
    return *o;
  };
  // The ID dup appears here and again in the nested SDK, where the second one must not be counted.
  tree->MainSDK->Operations = {op("main1", true), op("plain", false), op("dup", true)};
  sub->Operations = {op("sub1", true), op("dup", true)};
  subsub->Operations = {op("deep", true)};
  sub->SubSDKs = {subsub};
  tree->MainSDK->SubSDKs = {sub};
  tree->Webhooks->Set("hook", std::vector<Operation>{op("hook1", true)});
  std::vector<std::string> walked;
  auto [ops, err] = tree->EntityOperations();
  ASSERT_FALSE(err);
  // Returning true keeps the iteration going to the end, so the walk of the AST itself becomes the
  // expected order.
  ops->All()([&](const std::string& id, const Operation&) {
    walked.push_back(id);
    return true;
  });
  std::vector<std::string> ours;
  for (const auto& o : TerraformEntityOperations(*tree)) ours.push_back(o->ID);
  EXPECT_EQ(ours, walked);
  // The five are main1, dup, sub1, deep and hook1. The count keeps the comparison above from
  // passing on two lists that are equally incomplete.
  EXPECT_EQ(ours.size(), 5u);
}

// Many resources share one API operation and are assembled at once: the shared types are only
// read by the tasks (run under the sanitizers), and the result does not depend on scheduling.
TEST(TerraformProviderStep, ManyResourcesShareOneOperation) {
  std::string first;
  for (int run = 0; run < 2; ++run) {
    Store s;
    std::vector<std::string> configs;
    // One configuration with both create and read gives a managed resource and a data resource for
    // the same entity, hence 40 of each below.
    for (int i = 0; i < 40; ++i) configs.push_back("Pet" + std::to_string(i) + "#create,read");
    TypeDef* body = s.b.Class("Shared", {s.b.Field("name", s.Str()), s.b.Field("tags", s.b.Array(s.Str()))});
    auto op = MakeOperation(s.b, {.ID = "shared", .Configs = configs, .RequestBody = body, .ResponseBody = s.Pet()});
    auto tree = NewAST(s.b.arena);
    tree->MainSDK = std::make_shared<SDK>();
    tree->MainSDK->Operations.push_back(*op);
    auto built = BuildTerraformProvider(support::Background(), *tree, {});
    ASSERT_TRUE(built) << built.error().Message();
    ASSERT_EQ((*built)->ManagedResources.size(), 40u);
    ASSERT_EQ((*built)->DataResources.size(), 40u);
    // Resource order, field order and the Symbol text of each field go into one string, so a
    // difference in any of them between the runs shows up.
    std::string summary;
    for (const auto& r : (*built)->ManagedResources) {
      summary += r->Name + ":";
      for (const FieldDef* f : r->SchemaTypeDef->FieldList()) summary += f->Name + "=" + testing::TfText(f->Type, "Symbol") + ",";
    }
    // The first run supplies the reference, so the comparison that follows only tells something in
    // the second run.
    if (run == 0) first = summary;
    EXPECT_EQ(summary, first);
  }
}

}  // namespace
}  // namespace generator::ast
