/*
 * Checks what BuildPublicExports makes of the aliases and namespaces set on types of a small
 * hand-built AST. Each fixture test registers types in the tree, marks them with Export or
 * Namespace, builds, and compares the result as text lines from Describe, so one comparison covers
 * groups, targets, marks, children and order. The marks have to be in place before the build,
 * which reads the tree as it stands then. Warnings go to a string that a test can search. The last
 * test checks singular forms and their cache limit without a tree.
 */
#include "generator/internal/ast/public_exports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/pkg/logging/logging.h"

namespace generator::ast {
namespace {

struct ExportsTest : ::testing::Test {
  testing::Builder b;
  // Uses b.arena, so b has to stay declared above it: members are initialised in declaration
  // order.
  std::shared_ptr<AST> tree = NewAST(b.arena);
  std::string logText;
  // The writer captures this and appends to logText, which is declared above ctx so that it is
  // built first and destroyed later.
  support::Context ctx = logging::WithLogger(
      support::Context(),
      logging::NewWriterLogger(logging::Level::Warn, [this](std::string_view l) { logText += l; }, {}));

  ExportsTest() {
    tree->MainSDK = std::make_shared<SDK>();
    tree->Components = std::make_shared<ComponentsMap>();
    tree->BucketedTypes = std::make_shared<BucketedTypesMap>();
    // Rendered looks this bucket up and uses it without checking ok, so it must exist before a
    // test body runs.
    tree->BucketedTypes->Set("shared", std::make_shared<TypeDefsMap>());
  }
  // A rendered type: in the components and in a bucket of its own name.
  TypeDef* Rendered(TypeDef* t) {
    // The current size makes the key unique: two types both named Pet can go in as Pet2 and Pet3
    // instead of the second replacing the first.
    tree->Components->Set(t->Name + std::to_string(tree->Components->Len()), t);
    auto [bucket, ok] = tree->BucketedTypes->Get("shared");
    auto [list, has] = bucket->Get(t->Name);
    list.push_back(t);
    // Stores the grown list under the name, so a second type of the same name joins the first one.
    bucket->Set(t->Name, list);
    return t;
  }
  // Also puts the type among the components, which is how a type that never went through Rendered,
  // such as a bare array, reaches the builder. The same type can thus stand there under several
  // keys, Pet0 and holderPet1 in the first test, and must still give a single export.
  void Export(TypeDef* t, std::string group, std::string name, std::string representation = "") {
    t->EnsureExtensions();
    t->Extensions->PublicExports.push_back(PublicExport{std::move(group), std::move(name), std::move(representation)});
    if (!tree->Components->Has("holder" + t->Name)) tree->Components->Set("holder" + t->Name + std::to_string(tree->Components->Len()), t);
  }
  void Namespace(TypeDef* t, std::string ns) {
    t->EnsureExtensions();
    t->Extensions->ModelNamespace = std::move(ns);
  }
  std::shared_ptr<PublicExports> Build() { return BuildPublicExports(ctx, tree.get()); }
};

// "group: Name->Target[ input][ implicit] ... | children" per group.
std::vector<std::string> Describe(const PublicExports* p) {
  std::vector<std::string> out;
  // A null result becomes an empty list, so a comparison fails with a readable difference instead
  // of a crash.
  if (!p) return out;
  for (const auto& g : p->Groups) {
    std::string line = g->Group + ":";
    for (const auto& e : g->Exports) {
      line += " " + e->Name + "->" + (e->Target ? e->Target->Name : std::string("?"));
      if (e->Input) line += " input";
      if (e->Implicit) line += " implicit";
    }
    if (!g->Children.empty()) {
      line += " |";
      for (const auto& c : g->Children) line += " " + c->Group;
    }
    out.push_back(line);
  }
  return out;
}

TEST_F(ExportsTest, IntermediateGroupsAndRootChildren) {
  TypeDef* pet = Rendered(b.Class("Pet", {b.Field("name", b.Type("string"))}));
  Export(pet, " a . b ", "pet");
  auto got = Build();
  ASSERT_TRUE(got);
  // The path is split at its dots and each part trimmed, giving a.b. Group a has no export of its
  // own but is created so that a.b has a parent, hence the line with nothing before the bar.
  EXPECT_EQ(Describe(got.get()), (std::vector<std::string>{"a: | a.b", "a.b: pet->Pet"}));
  ASSERT_EQ(got->RootChildren.size(), 1u);
  EXPECT_EQ(got->RootChildren[0]->Name, "a");
  EXPECT_TRUE(got->HasExplicitExports());
}

TEST_F(ExportsTest, BlankEntriesAndNoBucketsGiveNothing) {
  TypeDef* pet = Rendered(b.Class("Pet", {b.Field("name", b.Type("string"))}));
  // This group has only blank parts, and the next entry has a good group but a blank name. Both
  // are skipped, and with nothing left the build returns null.
  Export(pet, " . . ", "Pet");
  Export(pet, "pets", "  ");
  EXPECT_FALSE(Build());
  tree->BucketedTypes = nullptr;
  Export(pet, "pets", "Pet");
  EXPECT_FALSE(Build());
  EXPECT_FALSE(BuildPublicExports(ctx, nullptr));
}

TEST_F(ExportsTest, PreferencesBetweenTypesOfOneAlias) {
  // The same type twice, once as input: one export marked input.
  TypeDef* pet = Rendered(b.Class("Pet", {b.Field("name", b.Type("string"))}));
  Export(pet, "pets", "thing");
  Export(pet, "pets", "thing", "input");
  // Two types where only the second is used in requests, registered as input: the second wins.
  TypeDef* out = Rendered(b.Custom("class", "Out", "shared", {{"refName", "Out"}}));
  out->Fields = std::make_shared<Fields>(Fields{b.Field("a", b.Type("string"))});
  TypeDef* in = Rendered(b.Custom("class", "In", "shared", {{"refName", "In"}}));
  in->Fields = std::make_shared<Fields>(Fields{b.Field("a", b.Type("string"))});
  // In is used in requests and registered as input, Out is neither, so In wins although Out was
  // registered first.
  in->UsedInRequest = true;
  Export(out, "io", "body");
  Export(in, "io", "body", "input");
  // The name decides when the alias names one of them.
  TypeDef* cat = Rendered(b.Class("Cat", {b.Field("a", b.Type("string"))}));
  TypeDef* dog = Rendered(b.Class("Dog", {b.Field("a", b.Type("string"))}));
  // Cat registers first, yet the alias goes to Dog: dog matches that type's name in spite of the
  // different case.
  Export(cat, "named", "dog");
  Export(dog, "named", "dog");
  auto got = Build();
  EXPECT_EQ(Describe(got.get()),
            (std::vector<std::string>{"io: body->In input", "named: dog->Dog", "pets: thing->Pet input"}));
}

TEST_F(ExportsTest, UnresolvedConflictsDropTheAliasForGood) {
  TypeDef* a = Rendered(b.Class("A", {b.Field("x", b.Type("string"))}));
  TypeDef* c = Rendered(b.Class("C", {b.Field("x", b.Type("string"))}));
  TypeDef* d = Rendered(b.Class("D", {b.Field("x", b.Type("string"))}));
  TypeDef* keep = Rendered(b.Class("Keep", {b.Field("x", b.Type("string"))}));
  Export(a, "g", "thing");
  Export(c, "g", "thing");
  // A and C have already cancelled each other out. If the alias were forgotten at that point
  // instead of being marked as dropped, D would take it and the outcome would depend on how many
  // types registered.
  Export(d, "g", "thing");
  Export(keep, "g", "keep");
  auto got = Build();
  EXPECT_EQ(Describe(got.get()), (std::vector<std::string>{"g: keep->Keep"}));
  EXPECT_NE(logText.find("x-vantorel-exports: conflicting types registered for the same alias; the export is dropped"),
            std::string::npos)
      << logText;
  // One warning: the third registration is ignored silently.
  EXPECT_EQ(logText.find("conflicting types", logText.find("conflicting types") + 1), std::string::npos) << logText;
}

TEST_F(ExportsTest, TargetsOfTypesThatAreNotRendered) {
  TypeDef* pet = Rendered(b.Class("Pet", {b.Field("name", b.Type("string"))}));
  TypeDef* owner = Rendered(b.Class("Owner", {b.Field("name", b.Type("string"))}));
  // Not passed through Rendered, so the array cannot be the target itself; the builder has to look
  // through it to its item type.
  TypeDef* pets = b.Array(pet);
  Export(pets, "one", "Pets");
  TypeDef* both = b.Type("array");
  both->ItemType = b.Union("Mixed", {pet, owner});
  Export(both, "two", "Both");
  auto got = Build();
  // The array names one rendered type (Pet): exported; the other names two: ignored.
  EXPECT_EQ(Describe(got.get()), (std::vector<std::string>{"one: Pets->Pet"}));
}

TEST_F(ExportsTest, ImplicitExportsFromModelNamespaces) {
  TypeDef* pet = Rendered(b.Class("Pet", {b.Field("name", b.Type("string"))}));
  Namespace(pet, "zoo");
  // Has Pet's namespace and a place in the shared bucket, but is created with utils where other
  // types have shared. The expected line has no Util, so such a type gets no implicit export.
  TypeDef* util = Rendered(b.Custom("class", "Util", "utils"));
  util->Fields = std::make_shared<Fields>(Fields{b.Field("a", b.Type("string"))});
  Namespace(util, "zoo");
  TypeDef* cage = Rendered(b.Class("Cage", {b.Field("a", b.Type("string"))}));
  Namespace(cage, "zoo");
  Export(cage, "zoo", "Cage");  // explicit beats implicit
  auto got = Build();
  EXPECT_EQ(Describe(got.get()), (std::vector<std::string>{"zoo: Cage->Cage Pet->Pet implicit"}));
  EXPECT_TRUE(got->HasExplicitExports());
}

TEST_F(ExportsTest, AmbientExportsFollowFieldsAndUnions) {
  TypeDef* status = Rendered(b.Custom("enum", "Status"));
  TypeDef* empty = Rendered(b.Class("Empty"));
  TypeDef* old = Rendered(b.Class("Old", {b.Field("a", b.Type("string"))}));
  old->Comments = std::make_shared<Comment>();
  old->Comments->Deprecated = true;
  TypeDef* pet = Rendered(b.Class("Pet", {b.Field("name", b.Type("string"))}));
  TypeDef* item = Rendered(b.Class("Item", {b.Field("name", b.Type("string"))}));
  TypeDef* catPart = Rendered(b.Class("CatAgent", {b.Field("meow", b.Type("string"))}));
  TypeDef* dogPart = Rendered(b.Class("DogAgent", {b.Field("bark", b.Type("string"))}));
  TypeDef* animal = Rendered(b.Union("Animal", {catPart, dogPart}));
  TypeDef* agent = Rendered(b.Class("ZooAgent", {}));
  // Set after creation because the self field needs the pointer to agent, which does not exist yet
  // while its own field list is being built.
  agent->Fields = std::make_shared<Fields>(Fields{
      b.Field("status", status), b.Field("empty", empty), b.Field("old", old), b.Field("pets", b.Array(pet)),
      b.Field("data", b.Array(item)), b.Field("animal", animal), b.Field("self", agent)});
  Export(agent, "agents", "Agent");
  // A lower-case alias exports but roots nothing.
  TypeDef* other = Rendered(b.Class("Other", {b.Field("pet", pet)}));
  Export(other, "others", "other");
  auto got = Build();
  // The union's members are exported under their names less the owner's ending ("Agent"), the
  // list of pets under the singular, "data" as it is; the enum, the empty and the deprecated
  // classes are not; the self reference ends.
  EXPECT_EQ(Describe(got.get()), (std::vector<std::string>{"agents: Agent->ZooAgent | agents.Agent",
                                                           "agents.Agent: Cat->CatAgent Data->Item Dog->DogAgent Pet->Pet",
                                                           "others: other->Other"}));
}

TEST_F(ExportsTest, NamespacesLimitAndSuppress) {
  // Pet's namespace "elsewhere" is outside agents.Agent: not exported there. Toy has no
  // namespace: exported. Agent's own namespace "agents" received ambient exports, so Extra,
  // which only has that namespace, gets no implicit export; Other in "misc" does.
  TypeDef* pet = Rendered(b.Class("Pet", {b.Field("name", b.Type("string"))}));
  Namespace(pet, "elsewhere");
  TypeDef* toy = Rendered(b.Class("Toy", {b.Field("name", b.Type("string"))}));
  TypeDef* agent = Rendered(b.Class("Agent", {b.Field("pet", pet), b.Field("toy", toy)}));
  Namespace(agent, "agents");
  Export(agent, "agents", "Agent");
  TypeDef* extra = Rendered(b.Class("Extra", {b.Field("name", b.Type("string"))}));
  Namespace(extra, "agents");
  TypeDef* other = Rendered(b.Class("Other", {b.Field("name", b.Type("string"))}));
  Namespace(other, "misc");
  auto got = Build();
  // Pet is turned away from agents.Agent but keeps the implicit export of its own namespace, since
  // elsewhere received no ambient exports that would suppress it.
  EXPECT_EQ(Describe(got.get()), (std::vector<std::string>{"agents: Agent->Agent | agents.Agent", "agents.Agent: Toy->Toy",
                                                           "elsewhere: Pet->Pet implicit", "misc: Other->Other implicit"}));
}

TEST_F(ExportsTest, InputRootsExportOnlyRootMembersReachedDirectly) {
  // The input root's union members: Cat is itself a root under its own name, Dog is not.
  TypeDef* cat = Rendered(b.Class("Cat", {b.Field("meow", b.Type("string"))}));
  TypeDef* dog = Rendered(b.Class("Dog", {b.Field("bark", b.Type("string"))}));
  TypeDef* pet = Rendered(b.Union("PetInput", {cat, dog}));
  Export(pet, "pets", "PetInput", "input");
  Export(cat, "cats", "Cat");
  auto got = Build();
  // The input mark stays on the root's own entry; Cat is listed in the child group without it.
  EXPECT_EQ(Describe(got.get()), (std::vector<std::string>{"cats: Cat->Cat", "pets: PetInput->PetInput input | pets.PetInput",
                                                           "pets.PetInput: Cat->Cat"}));
}

// An explicit alias that normalises like a type's name ("pet" for Pet) keeps the type's
// implicit export out of the group, whichever of several such types comes first.
TEST_F(ExportsTest, AnExplicitAliasSpelledOtherwiseKeepsImplicitExportsOut) {
  TypeDef* x = Rendered(b.Class("X", {b.Field("a", b.Type("string"))}));
  Export(x, "zoo", "pet");
  // Has the same Name as shallow but one more refName frame, so the two share a bucket list and
  // differ in depth. The deeper one is registered first to cover that order.
  TypeDef* deep = Rendered(b.Custom("class", "Pet", "shared", {{"refName", "Outer"}, {"refName", "Pet"}}));
  deep->Fields = std::make_shared<Fields>(Fields{b.Field("a", b.Type("string"))});
  Namespace(deep, "zoo");
  TypeDef* shallow = Rendered(b.Custom("class", "Pet", "shared", {{"refName", "Pet"}}));
  shallow->Fields = std::make_shared<Fields>(Fields{b.Field("a", b.Type("string"))});
  Namespace(shallow, "zoo");
  auto got = Build();
  EXPECT_EQ(Describe(got.get()), (std::vector<std::string>{"zoo: pet->X"}));
}

TEST_F(ExportsTest, OutputIsSortedByteWise) {
  TypeDef* a = Rendered(b.Class("A", {b.Field("x", b.Type("string"))}));
  TypeDef* z = Rendered(b.Class("Z", {b.Field("x", b.Type("string"))}));
  Export(a, "beta", "apple");
  Export(z, "beta", "Zebra");
  Export(a, "Alpha", "A");
  auto got = Build();
  // Upper-case letters come before lower-case ones: Z is 90 and a is 97, so Zebra precedes apple,
  // just as Alpha precedes beta.
  EXPECT_EQ(Describe(got.get()), (std::vector<std::string>{"Alpha: A->A", "beta: Zebra->Z apple->A"}));
  ASSERT_EQ(got->RootChildren.size(), 2u);
  EXPECT_EQ(got->RootChildren[0]->Group, "Alpha");
}

TEST(SingularForms, CachedAndBounded) {
  EXPECT_EQ(publicExportAmbientCachedSingularize("pets"), "pet");
  EXPECT_EQ(publicExportAmbientCachedSingularize("categories"), "category");
  // With no room in the cache the answer must still be right. The word people is new to this test,
  // so the calls above cannot have stored it.
  SetPublicExportSingularCacheLimit(0);
  EXPECT_EQ(publicExportAmbientCachedSingularize("people"), "person");
  // The limit outlives this test, so a large value is set again for tests that run later in the
  // same process.
  SetPublicExportSingularCacheLimit(65536);
}

}  // namespace
}  // namespace generator::ast
