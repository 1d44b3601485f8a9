/*
 * Builds small API models in an arena, feeds their operations to a provider and checks what comes
 * out: resource lists, schema marks, error texts, symbols and the YAML dump. The flow is the one
 * callers must follow, with operations added first, schemas assembled next and symbols annotated
 * last; tests about routing errors stop after the first step. The symbol tests skip the provider
 * and drive a symbol manager directly. The last test compares repeated dumps with each other and
 * then with a golden file, which an environment variable can rewrite.
 */
#include "generator/internal/ast/terraform_provider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/telemetry/telemetry.h"
#include "generator/internal/ast/terraform_symbols.h"
#include "generator/internal/ast/terraform_test_helpers.h"
#include "platform-client/pkg/models/shared/cli_event.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace generator::ast {
namespace {

using testing::Builder;
using testing::TfField;
using testing::MakeOperation;
using testing::OperationSpec;
using testing::TfHas;
using testing::TfIs;

// The pet store of the tests: create, read, update and delete of one entity.
struct PetStore {
  // Its arena also goes to the provider in Build, so types made during assembly live in the same
  // arena as those of the operations.
  Builder b;
  std::vector<std::shared_ptr<Operation>> ops;

  TypeDef* Str() { return b.Type("string"); }
  // Builds the class anew on each call, so the create, read and update responses hold separate
  // type objects with the same name and fields. Assembly therefore has to match them by name and
  // shape, not by pointer.
  TypeDef* Pet() {
    return b.Class("Pet", {b.Field("id", Str()), b.Field("name", Str()), b.Field("tag", Str(), true)});
  }
  // Passing false leaves create, read and delete, the case in which a changed attribute cannot be
  // sent to the API.
  explicit PetStore(bool withUpdate = true) {
    TypeDef* input = b.Class("PetInput", {b.Field("name", Str()), b.Field("tag", Str(), true)});
    // The body has no id, which comes back in the response alone. The two codes exercise the split
    // between success and conflict: 201 is to be listed as a success, 409 is to set a flag.
    ops.push_back(MakeOperation(b, {.ID = "createPet", .Configs = {"Pet#create"}, .RequestBody = input,
                                    .ResponseBody = Pet(), .Codes = {"201", "409"}}));
    ops.push_back(MakeOperation(b, {.ID = "getPet", .Configs = {"Pet#read"},
                                    .PathParams = {b.ParamField("id", Str(), "pathParam")}, .ResponseBody = Pet()}));
    if (withUpdate) {
      // Again without an id: the update takes it as a path parameter.
      TypeDef* update = b.Class("PetUpdate", {b.Field("name", Str(), true), b.Field("tag", Str(), true)});
      ops.push_back(MakeOperation(b, {.ID = "updatePet", .Configs = {"Pet#update"}, .RequestBody = update,
                                      .PathParams = {b.ParamField("id", Str(), "pathParam")}, .ResponseBody = Pet()}));
    }
    // A 204 without a response body leaves delete nothing to refresh the data model from.
    ops.push_back(MakeOperation(b, {.ID = "deletePet", .Configs = {"Pet#delete"},
                                    .PathParams = {b.ParamField("id", Str(), "pathParam")}, .Codes = {"204"}}));
  }

  // Runs the whole flow and returns the first error. The operations are handed over as shared
  // pointers, so the provider works on these very objects and not on copies; a test that needs an
  // untouched start makes a new store.
  support::Result<std::shared_ptr<TerraformProvider>> Build(const TerraformSettings& settings = {}) {
    auto p = NewTerraformProvider(b.arena);
    p->TerraformTypeName = "petstore";
    for (auto& op : ops)
      if (auto err = p->AddOperation(settings, op)) return std::unexpected(err);
    if (auto err = p->AssembleSchemas(support::Background(), false)) return std::unexpected(err);
    if (auto err = p->AnnotateTerraformSymbols(support::Background(), false)) return std::unexpected(err);
    return p;
  }
};

TEST(TerraformProvider, ManagedResourceRoles) {
  PetStore store;
  auto p = store.Build();
  // Fatal, because the following lines dereference the result.
  ASSERT_TRUE(p) << p.error().Message();
  ASSERT_EQ((*p)->ManagedResources.size(), 1u);
  // The read configuration in the string form also names a data source.
  ASSERT_EQ((*p)->DataResources.size(), 1u);
  const auto& pet = *(*p)->ManagedResources[0];
  // The name is the provider's type name from Build, an underscore and the entity name in lower
  // case: petstore and Pet give petstore_pet.
  EXPECT_EQ(pet.TerraformTypeName, "petstore_pet");
  EXPECT_EQ(pet.GoTypeName, "PetResource");
  EXPECT_EQ(pet.GoDataModelTypeName, "PetResourceModel");
  EXPECT_EQ(pet.GoPrivateDataModelTypeName, "PetResourcePrivateDataModel");
  EXPECT_EQ(pet.SchemaDescription(), "Pet Resource");
  // Calling front() on an empty list is no problem here, since gtest evaluates the streamed
  // message after a failure, when there is at least one warning.
  EXPECT_TRUE(pet.SchemaWarnings.empty()) << pet.SchemaWarnings.front();
  ASSERT_NE(pet.SchemaTypeDef, nullptr);
  EXPECT_EQ(testing::Names(pet.SchemaTypeDef->FieldList()), (std::vector<std::string>{"id", "name", "tag"}));

  // Only in the create response: computed and read-only.
  const TypeDef* id = TfField(pet.SchemaTypeDef, "id")->Type;
  EXPECT_TRUE(TfIs(id, "x-vantorel-param-computed", true));
  EXPECT_TRUE(TfIs(id, "x-vantorel-param-readonly", true));
  // The id is the path parameter of getPet, hence part of the read request.
  EXPECT_TRUE(TfIs(id, "x-vantorel-in-get-request", true));
  // In the create request and response, and sent by update: computed, settable, no replacement.
  const TypeDef* name = TfField(pet.SchemaTypeDef, "name")->Type;
  EXPECT_TRUE(TfIs(name, "x-vantorel-param-computed", true));
  EXPECT_TRUE(TfIs(name, "x-vantorel-param-readonly", false));
  EXPECT_FALSE(TfHas(name, "x-vantorel-param-force-new"));
  EXPECT_TRUE(TfIs(pet.SchemaTypeDef, "x-vantorel-root", true));

  // Status codes, missing codes and the import type.
  const auto& create = pet.Operations->Create.front();
  // The conflict code 409 must not appear among the successes.
  EXPECT_EQ(create->SuccessCodes, (std::vector<std::string>{"201"}));
  EXPECT_TRUE(create->Has409ConflictCode);
  // The read operation above names no status codes, yet 404 is expected as the code for a missing
  // entity, on the resource and on the read operation alike.
  EXPECT_EQ(pet.MissingCodes, (std::vector<std::int64_t>{404}));
  EXPECT_EQ(pet.Operations->Read.front()->EntityMissingCodes, (std::vector<std::int64_t>{404}));
  ASSERT_NE(pet.ImportStateTypeDef, nullptr);
  // Import needs what the read request needs: getPet takes the id alone, so name and tag are not
  // asked for.
  EXPECT_EQ(testing::Names(pet.ImportStateTypeDef->FieldList()), (std::vector<std::string>{"id"}));
  // The delete operation does not refresh the data model.
  EXPECT_EQ(pet.Operations->Delete.front()->ResponseBodyFieldDef, nullptr);
  EXPECT_FALSE(pet.SDKRequestMethods.empty());
  EXPECT_FALSE(pet.SDKResponseMethods.empty());
}

// With no update operation, a new value for name or tag can reach the API by creating the entity
// again. The id is not in the create request, so it must carry no such mark.
TEST(TerraformProvider, WithoutUpdateEveryCreateAttributeForcesReplacement) {
  PetStore store(/*withUpdate=*/false);
  auto p = store.Build();
  ASSERT_TRUE(p) << p.error().Message();
  const TypeDef* schema = (*p)->ManagedResources.at(0)->SchemaTypeDef;
  EXPECT_TRUE(TfIs(TfField(schema, "name")->Type, "x-vantorel-param-force-new", true));
  EXPECT_TRUE(TfIs(TfField(schema, "tag")->Type, "x-vantorel-param-force-new", true));
  EXPECT_FALSE(TfHas(TfField(schema, "id")->Type, "x-vantorel-param-force-new"));
}

// Tries each name twice: straight through AddOrGetAction for the bare message, then through
// AddOperation, which puts the action's name in front of the same message.
TEST(TerraformProvider, ResourceNames) {
  struct Case {
    std::string name;
    bool ok;
  };
  // Refused are a single letter, a leading digit and an exclamation mark; a space, a hyphen, an
  // underscore and a digit further on are accepted.
  for (const auto& c : std::vector<Case>{{"A", false}, {"1Thing", false}, {"Thing!", false}, {"My Thing", true},
                                         {"my-thing_2", true}}) {
    // A null arena is enough here, as registering an action by name makes no types.
    auto p = NewTerraformProvider(nullptr);
    auto a = p->AddOrGetAction(c.name);
    EXPECT_EQ(a.has_value(), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(a.error().Message(), "invalid action name: " + c.name);
    }
    PetStore store;
    // Replaces the pet operations; just the store's builder is of use here.
    store.ops = {MakeOperation(store.b, {.ID = "act", .Configs = {c.name + "#invoke"}})};
    p = NewTerraformProvider(store.b.arena);
    auto err = p->AddOperation({}, store.ops[0]);
    if (c.ok) {
      EXPECT_FALSE(err) << err.Message();
    } else {
      EXPECT_EQ(err.Message(), "failed to add Terraform action \"" + c.name + "\": invalid action name: " + c.name);
    }
  }
}

// Byte order puts capitals before small letters, so Other, Zeta, alpha is the expected order,
// although a dictionary would start with alpha. The operations are added in another order, so the
// sorting is really exercised.
TEST(TerraformProvider, ListsSortedByNameBytesAndKindsIndependent) {
  Builder b;
  auto body = [&](const char* n) { return b.Class(n, {b.Field("id", b.Type("string"))}); };
  std::vector<std::shared_ptr<Operation>> ops{
      MakeOperation(b, {.ID = "a", .Configs = {"alpha#create"}, .RequestBody = body("alpha")}),
      MakeOperation(b, {.ID = "z", .Configs = {"Zeta#create"}, .RequestBody = body("Zeta")}),
      MakeOperation(b, {.ID = "i", .Configs = {"Zeta#invoke"}, .RequestBody = body("ZetaAction")}),
      // Read only: a data source, and a managed record that is not listed.
      MakeOperation(b, {.ID = "r", .Configs = {"Thing#read"}, .ResponseBody = body("Thing")}),
      // The mapping form restricts the configuration to managed resources.
  };
  // One configuration string gives the same operation two roles, create and read, which is why it
  // gets both a request and a response body below. Being in the managed list, it must not produce
  // a data source as the string form does.
  auto explicitOnly = std::make_shared<extensions::EntityOperationV1>();
  explicitOnly->TerraformManagedResources.push_back(*extensions::ParseEntityOperationV1ConfigString("Other#create,read"));
  ops.push_back(MakeOperation(b, {.ID = "o", .RequestBody = body("Other"), .ResponseBody = body("Other"),
                                  .Explicit = explicitOnly}));
  auto p = NewTerraformProvider(b.arena);
  for (auto& op : ops) ASSERT_FALSE(p->AddOperation({}, op));
  // Minus one tells a count that was never recorded from a recorded zero.
  std::int64_t count = -1;
  auto err = core::telemetry::Run(support::Background(), platform_client::shared::InteractionType("CLI_EXEC"),
                                  [&](const support::Context& ctx, core::telemetry::CliEvent& e) {
                                    // The context must be the one given to the callback, since the
                                    // count is written to that context's event; it can be read
                                    // once assembly has returned.
                                    auto err = p->AssembleSchemas(ctx, false);
                                    count = e.GenerateNumberOfTerraformResources.value_or(-1);
                                    return err;
                                  });
  ASSERT_FALSE(err) << err.Message();
  // Four managed records exist, but Thing has no create operation, so three are listed.
  ASSERT_EQ(p->ManagedResources.size(), 3u);
  EXPECT_EQ(p->ManagedResources[0]->Name, "Other");
  EXPECT_EQ(p->ManagedResources[1]->Name, "Zeta");
  EXPECT_EQ(p->ManagedResources[2]->Name, "alpha");
  ASSERT_EQ(p->DataResources.size(), 1u);
  EXPECT_EQ(p->DataResources[0]->Name, "Thing");
  EXPECT_EQ(p->DataResources[0]->GoTypeName, "ThingDataSource");
  EXPECT_EQ(p->DataResources[0]->SchemaDescription(), "Thing DataSource");
  // The map keeps the record from its first mention, even though assembly left it out of the
  // public list.
  EXPECT_TRUE(p->managedResources.contains("Thing"));
  // Zeta is a managed resource and an action at once; the kinds have separate maps, so neither
  // displaces the other. The total below is three managed resources plus this action, 4; counting
  // the data source would give 5.
  ASSERT_EQ(p->Actions.size(), 1u);
  EXPECT_NE(p->Actions[0].get(), nullptr);
  EXPECT_EQ(p->Actions[0]->SchemaDescription(), "Zeta Action");
  // Actions, ephemeral and managed resources count; data sources do not.
  EXPECT_EQ(count, 4);
}

// Two reads without an order number clash, while numbered ones queue up. The error names the data
// resource because Pet#read in the string form also feeds a data source; it lists the later
// operation before the earlier one.
TEST(TerraformProvider, DuplicateRoleAndOrder) {
  Builder b;
  auto pet = [&] { return b.Class("Pet", {b.Field("id", b.Type("string"))}); };
  auto p = NewTerraformProvider(b.arena);
  ASSERT_FALSE(p->AddOperation({}, MakeOperation(b, {.ID = "get1", .Configs = {"Pet#read"}, .ResponseBody = pet()})));
  auto err = p->AddOperation({}, MakeOperation(b, {.ID = "get2", .Configs = {"Pet#read"}, .ResponseBody = pet()}));
  EXPECT_EQ(err.Message(),
            "failed to add Terraform data resource \"Pet\" operation \"get2\": duplicate entity operation Pet#read in "
            "get2 and get1");

  // The reads arrive as 2, 1 and unnumbered, and must come out as unnumbered, 1, 2: position
  // follows the number in the configuration, not the order of the calls.
  auto q = NewTerraformProvider(b.arena);
  ASSERT_FALSE(q->AddOperation({}, MakeOperation(b, {.ID = "c", .Configs = {"Pet#create"}, .RequestBody = pet()})));
  ASSERT_FALSE(q->AddOperation({}, MakeOperation(b, {.ID = "r2", .Configs = {"Pet#read#2"}, .ResponseBody = pet()})));
  ASSERT_FALSE(q->AddOperation({}, MakeOperation(b, {.ID = "r1", .Configs = {"Pet#read#1"}, .ResponseBody = pet()})));
  ASSERT_FALSE(q->AddOperation({}, MakeOperation(b, {.ID = "r0", .Configs = {"Pet#read"}, .ResponseBody = pet()})));
  ASSERT_FALSE(q->AssembleSchemas(support::Background(), false));
  const auto& read = q->ManagedResources.at(0)->Operations->Read;
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0]->APIOperation->ID, "r0");
  EXPECT_EQ(read[1]->APIOperation->ID, "r1");
  EXPECT_EQ(read[2]->APIOperation->ID, "r2");
}

// An array cannot be an entity by itself. The first half expects the refusal with the type's kind
// in the message, the second half shows that marking the item type makes the same array body
// acceptable.
TEST(TerraformProvider, EntityTypeMustBeObjectOrUnion) {
  Builder b;
  TypeDef* list = b.Array(b.Class("Item", {b.Field("id", b.Type("string"))}));
  auto p = NewTerraformProvider(b.arena);
  auto err = p->AddOperation({}, MakeOperation(b, {.ID = "c", .Configs = {"Item#create"}, .RequestBody = list}));
  EXPECT_EQ(err.Message(),
            "failed to add Terraform managed resource \"Item\" operation \"c\": x-vantorel-entity extension is only "
            "supported on object or union types, got array type for entity operation Item#create");
  // With the item type marked, the item is the entity.
  Builder c;
  TypeDef* item = c.Class("Item", {c.Field("id", c.Type("string"))});
  testing::MarkEntity(item, "Item");
  auto q = NewTerraformProvider(c.arena);
  EXPECT_FALSE(q->AddOperation({}, MakeOperation(c, {.ID = "c", .Configs = {"Item#create"}, .RequestBody = c.Array(item)})));
}

// Covers naming within one walk. Symbols are handed out in field order, so the order of root's
// fields decides who gets the plain name and who gets a number.
TEST(TerraformProvider, Symbols) {
  Builder b;
  std::map<std::string, TypeDef*> reserved;
  // Reserved words are entered in their Go form with no type behind them, so no type can share
  // such an entry. The class named type finds Type taken and becomes Type1.
  for (const auto& w : TerraformReservedWords()) reserved[TerraformGoTypeName(w)] = nullptr;
  TerraformSymbolManager m(reserved, false);
  auto cls = [&](std::string name, std::vector<FieldDef*> fields) { return b.Class(std::move(name), std::move(fields)); };
  TypeDef* typeType = cls("type", {b.Field("a", b.Type("string"))});
  TypeDef* pet1 = cls("Pet", {b.Field("a", b.Type("string"))});
  // Same name as pet1 but another field, so it needs a number; pet3 repeats this shape and shares
  // Pet1 instead of getting a symbol of its own.
  TypeDef* pet2 = cls("Pet", {b.Field("b", b.Type("string"))});
  TypeDef* pet3 = cls("Pet", {b.Field("b", b.Type("string"))});
  TypeDef* input = cls("PetInput", {b.Field("c", b.Type("string"))});
  // With the flag set, the suffix is dropped and the candidate is Pet. Pet and Pet1 already belong
  // to other shapes, which leaves Pet2. The next type has the same name without the flag and keeps
  // PetInput.
  input->Input = true;
  TypeDef* notInput = cls("PetInput", {b.Field("d", b.Type("string"))});
  // Dropping the suffix here leaves an empty name, so the field that holds the type, owner,
  // supplies it.
  TypeDef* bare = cls("Input", {b.Field("e", b.Type("string"))});
  bare->Input = true;
  TypeDef* root = cls("Root", {b.Field("t", typeType), b.Field("p1", pet1), b.Field("p2", pet2), b.Field("p3", pet3),
                               b.Field("in", input), b.Field("notIn", notInput), b.Field("owner", bare),
                               b.Field("tags", b.Array(b.Type("string"))),
                               b.Field("items", b.Array(cls("", {b.Field("x", b.Type("string"))})))});
  ASSERT_FALSE(AnnotateTerraformSymbols(root, m));
  auto sym = [](const TypeDef* t) { return testing::TfText(t, "Symbol"); };
  // The root is walked but gets no symbol.
  EXPECT_EQ(sym(root), "");
  EXPECT_EQ(sym(typeType), "Type1");
  EXPECT_EQ(sym(pet1), "Pet");
  EXPECT_EQ(sym(pet2), "Pet1");
  EXPECT_EQ(sym(pet3), "Pet1");
  EXPECT_EQ(sym(input), "Pet2");
  EXPECT_EQ(sym(notInput), "PetInput");
  EXPECT_EQ(sym(bare), "Owner");
  // An array of strings holds no object or union, so nothing is named; the unnamed class below
  // takes its symbol from the field items.
  EXPECT_EQ(sym(TfField(root, "tags")->Type), "");
  EXPECT_EQ(sym(TfField(root, "items")->Type->ItemType), "Items");

  // Deduplication across candidate names.
  Builder d;
  // Equal fields under different names: with deduplication the second type reuses the first one's
  // symbol, without it each keeps its own.
  TypeDef* animal = d.Class("Animal", {d.Field("a", d.Type("string"))});
  TypeDef* dog = d.Class("Dog", {d.Field("a", d.Type("string"))});
  for (bool dedupe : {true, false}) {
    // Both rounds use the same two types, so the records carrying the first round's symbols are
    // dropped before the second.
    animal->Extensions.reset();
    dog->Extensions.reset();
    TerraformSymbolManager s({}, dedupe);
    ASSERT_FALSE(AnnotateTerraformSymbols(d.Class("R", {d.Field("x", animal), d.Field("y", dog)}), s));
    EXPECT_EQ(sym(dog), dedupe ? "Animal" : "Dog");
  }
}

// Fills every candidate: the plain name plus Pet1 to Pet999 make 1 + 999 = 1000. The entries have
// no type, so none can be shared, and the walk must fail with an error instead of searching on.
TEST(TerraformProvider, SymbolCandidatesExhausted) {
  Builder b;
  std::map<std::string, TypeDef*> taken;
  taken["Pet"] = nullptr;
  for (int i = 1; i < 1000; ++i) taken["Pet" + std::to_string(i)] = nullptr;
  TerraformSymbolManager m(taken, false);
  auto err = AnnotateTerraformSymbols(b.Class("R", {b.Field("p", b.Class("Pet", {b.Field("a", b.Type("string"))}))}), m);
  EXPECT_EQ(err.Message(), "failed to assign symbol for type \"Pet\": exhausted 1000 name candidates");
}

// The scope goes between prefix and type name, and the underscore disappears: RefreshFrom_, shared
// and Thing give RefreshFromSharedThing. For an array, scope and name come from the item type.
TEST(TerraformProvider, SDKMethodNames) {
  Builder b;
  TypeDef* shared = b.Class("Thing");
  shared->Scope = Scope("shared");
  TypeDef* request = b.Class("CreateThingRequest");
  request->Scope = Scope("operations");
  EXPECT_EQ(TerraformSDKMethodName("RefreshFrom_", shared), "RefreshFromSharedThing");
  EXPECT_EQ(TerraformSDKMethodName("To_", request), "ToOperationsCreateThingRequest");
  EXPECT_EQ(TerraformSDKMethodName("RefreshFromArrayOf_", b.Array(shared)), "RefreshFromArrayOfSharedThing");
  // Compares two results with each other, so it fixes that the dollar segments make no difference,
  // not what the name looks like.
  EXPECT_EQ(SanitizePaginationOutputName("$.links.$.next"), SanitizePaginationOutputName("links.next"));
}

// The "terraformprovider" part of the AST dump, with the keys templates and dumps use.
std::string ProviderDump(const std::shared_ptr<Arena>& arena, const std::shared_ptr<TerraformProvider>& p) {
  auto tree = NewAST(arena);
  tree->MainSDK = std::make_shared<SDK>();
  tree->TerraformProvider = support::reflect::AnyValue(p);
  auto node = tree->MarshalYAML();
  // ASSERT needs a function that returns void, so this one records the failure and then returns an
  // empty string.
  EXPECT_TRUE(node) << (node ? "" : node.error().Message());
  if (!node) return "";
  std::string text = support::yaml::Emit(**node).value();
  // Cuts from the key to the end of the text, so whatever the dump emits after the provider is
  // part of the result too. A missing key gives an empty string.
  auto at = text.find("terraformprovider:");
  return at == std::string::npos ? "" : text.substr(at);
}

// With the variable set, even to an empty value, the file is rewritten and nothing is compared.
// Otherwise a missing file ends this helper, not the calling test.
void ExpectTerraformGolden(const std::string& got, const std::string& name) {
  const auto path = support::testing::SourcePath("generator/internal/ast/testdata/terraform/" + name);
  if (std::getenv("VANTOREL_UPDATE_GOLDEN")) {
    std::ofstream(path) << got;
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(got, want.str());
}

// Every run builds a new store, so type addresses differ and the assembly tasks may finish in
// another order; neither may show in the dump. The golden comparison follows once, on the first
// dump.
TEST(TerraformProvider, DumpGoldenAndDeterministic) {
  std::string first;
  for (int run = 0; run < 3; ++run) {
    PetStore store;
    auto p = store.Build({{"enableOperationSecurity", support::reflect::AnyValue(true)}});
    ASSERT_TRUE(p) << p.error().Message();
    const std::string dump = ProviderDump(store.b.arena, *p);
    if (run == 0) first = dump;
    EXPECT_EQ(dump, first);
  }
  ExpectTerraformGolden(first, "petstore.provider.yaml");
}

}  // namespace
}  // namespace generator::ast
