/*
 * Exercises copying and merging of type graphs built with the test Builder. `Clone` copies each
 * shared type once and so keeps the shape of the graph, while `DeepClone` gives every path its own
 * copy and needs a bound on their number. The `TerraformMerge` tests merge one type into another
 * in place and check which data type, fields, name and examples survive, and what the target looks
 * like after a failure. Copies are allocated in the builder's arena.
 */
#include <gtest/gtest.h>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/ast/typedef.h"

namespace generator::ast {
namespace {

using testing::Builder;

TEST(Clone, SharingCyclesAndAbsence) {
  Builder b;
  TypeDef* shared = b.Class("S", {b.Field("x", b.Type("string"))});
  TypeDef* holder = b.Class("H", {b.Field("a", shared), b.Field("b", shared)});
  TypeDef* c = holder->Clone(*b.arena);
  ASSERT_NE(c, holder);
  // Both fields pointed at `shared`, so in the graph-preserving copy they must point at one new
  // type, not at two and not at the original.
  EXPECT_EQ((*c->Fields)[0]->Type, (*c->Fields)[1]->Type);
  EXPECT_NE((*c->Fields)[0]->Type, shared);
  auto deep = holder->DeepClone(*b.arena);
  ASSERT_TRUE(deep);
  // The same holder copied by path: fields a and b each get a separate copy of S.
  EXPECT_NE((*(*deep)->Fields)[0]->Type, (*(*deep)->Fields)[1]->Type);

  TypeDef* node = b.Class("Node");
  // The field is added after construction because it needs the pointer to its own type. Both kinds
  // of copy must close the loop on the new node; `DeepClone` would otherwise never end.
  node->Fields->push_back(b.Field("next", node));
  TypeDef* nc = node->Clone(*b.arena);
  EXPECT_EQ((*nc->Fields)[0]->Type, nc);
  TypeDef* nd = node->DeepClone(*b.arena).value();
  EXPECT_EQ((*nd->Fields)[0]->Type, nd);

  // Absent and empty are different states: a null `Fields` or `ContextStack` stays null, and a
  // present but empty one is copied as present.
  TypeDef* bare = b.Type("string");
  EXPECT_EQ(bare->Clone(*b.arena)->ContextStack, nullptr);
  EXPECT_EQ(bare->Clone(*b.arena)->Fields, nullptr);
  TypeDef* empty = b.Class("E");
  EXPECT_NE(empty->Clone(*b.arena)->Fields, nullptr);
  EXPECT_NE(empty->Clone(*b.arena)->ContextStack, nullptr);
}

TEST(Clone, DiscriminatorsAndPreApplied) {
  Builder b;
  TypeDef* a = b.Class("A");
  TypeDef* u = b.Union("U", {a});
  u->DiscriminatorPreApplied = "kind";
  u->Discriminator = std::make_shared<Discriminator>();
  u->Discriminator->Mapping.push_back(std::make_shared<DiscriminatorMapping>(DiscriminatorMapping{"a", "", a}));
  TypeDef* c = u->Clone(*b.arena);
  // `DiscriminatorPreApplied` is the one value here that the copy drops instead of carrying over.
  EXPECT_TRUE(c->DiscriminatorPreApplied.empty());
  TypeDef* member = (*c->AssociatedTypes)[0];
  TypeDef* mapped = c->Discriminator->Mapping[0]->Type;
  EXPECT_NE(member, a);
  EXPECT_NE(mapped, a);
  // The union member and the mapping entry both named `a`, yet `Clone` gives them separate copies:
  // sharing is not kept between `AssociatedTypes` and the discriminator mapping.
  EXPECT_NE(member, mapped);
}

TEST(DeepClone, StackedDiamondsAreBounded) {
  Builder b;
  // Each level refers to the one below twice: 2^40 paths in a graph of 40 types.
  TypeDef* level = b.Class("L0", {b.Field("x", b.Type("string"))});
  for (int i = 1; i < 40; ++i) level = b.Class("L" + std::to_string(i), {b.Field("a", level), b.Field("b", level)});
  // The top type L39 doubles the paths at each step down, so the limit of 10000 copies is passed
  // long before the walk could finish, and the call returns an error instead of a partial copy.
  auto r = level->DeepClone(*b.arena, {.MaxCopies = 10000});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("too many paths"), std::string::npos);
  EXPECT_NE(level->Clone(*b.arena), nullptr);  // the graph-preserving copy stays linear
}

TEST(TerraformMerge, DataTypes) {
  Builder b;
  struct Case {
    const char* into;
    const char* from;
    const char* result;  // null: fails
  } cases[] = {{"float32", "integer", "integer"}, {"integer", "float32", "integer"}, {"bigint", "int32", "bigint"},
               {"class", "any", "class"},          {"any", "class", nullptr},         {"number", "integer", nullptr}};
  // The order matters: any merged into class gives class, but class merged into any fails. The
  // integer pair gives integer in both directions.
  for (const auto& c : cases) {
    TypeDef* a = b.Type(c.into);
    auto err = a->TerraformMerge(*b.arena, b.Type(c.from));
    if (c.result) {
      EXPECT_FALSE(err) << c.into << "<-" << c.from;
      EXPECT_EQ(a->Type.str(), c.result);
    } else {
      ASSERT_TRUE(err) << c.into << "<-" << c.from;
      EXPECT_TRUE(support::Is(err, ErrTypeMismatch));
    }
  }
  EXPECT_EQ(b.Type("any")->TerraformMergeDataType(b.Type("class")).error().Message(),
            "type mismatch: cannot reconcile between any and class");
  TypeDef* enumInts = b.Type("enum");
  enumInts->Enum = std::make_shared<Enum>();
  enumInts->Enum->Type = b.Type("integer");
  auto err = b.Type("string")->TerraformMerge(*b.arena, enumInts);
  // An enum takes part through its underlying type, so string meets integer here, and the message
  // gains the "unwrapping enum" prefix.
  EXPECT_EQ(err.Message(), "unwrapping enum: type mismatch: cannot reconcile between string and integer");
}

TEST(TerraformMerge, FieldsNamesExamples) {
  Builder b;
  TypeDef* a = b.Class("PetResponse", {b.Field("user_id", b.Type("integer")), b.Field("zeta", b.Type("string"))});
  TypeDef* o = b.Class("Pet", {b.Field("userId", b.Type("int32")), b.Field("alpha", b.Type("string"))});
  a->Examples = std::make_shared<Examples>(Examples{NewExample("b", "", nullptr), NewExample("c", "", nullptr)});
  o->Examples = std::make_shared<Examples>(Examples{NewExample("a", "", nullptr), NewExample("b", "x", nullptr)});
  ASSERT_FALSE(a->TerraformMerge(*b.arena, o));
  // user_id and userId count as one field and the target's spelling stays. The merged list is
  // ordered by name, which puts the added alpha first.
  EXPECT_EQ(testing::Names(*a->Fields), (std::vector<std::string>{"alpha", "user_id", "zeta"}));
  EXPECT_EQ(a->Name, "Pet");
  std::vector<std::string> ex;
  for (const auto& e : *a->Examples) ex.push_back(e->Name());
  // The target's examples come first in their own order, then those with new names. For the
  // duplicate b the target's version wins, so its description stays empty.
  EXPECT_EQ(ex, (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ((*a->Examples)[0]->Description, "");

  TypeDef* named = b.Class("Pet");
  ASSERT_FALSE(named->TerraformMerge(*b.arena, b.Class("")));
  // The merged name is the argument's, even when that is empty.
  EXPECT_EQ(named->Name, "");
}

TEST(TerraformMerge, FailureKeepsEarlierChanges) {
  Builder b;
  TypeDef* a = b.Class("A", {b.Field("a", b.Type("string")), b.Field("b", b.Type("string")),
                             b.Field("c", b.Type("number"))});
  TypeDef* o = b.Class("A", {b.Field("a", b.Type("string")), b.Field("b", b.Type("string")),
                             b.Field("c", b.Type("integer")), b.Field("d", b.Type("string"))});
  auto err = a->TerraformMerge(*b.arena, o);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "cannot merge field \"c\": type mismatch: cannot reconcile between number and integer");
  EXPECT_EQ(a->FieldList().size(), 3u);  // stopped before d
}

}  // namespace
}  // namespace generator::ast
