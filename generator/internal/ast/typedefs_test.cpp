/*
 * Checks the topological sort, the cyclic union test and the Terraform field helpers on small type
 * graphs made with a builder. The sort is compared by type names where the order matters and by
 * count where only completeness does.
 */
#include "generator/internal/ast/typedefs.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/test_helpers.h"

namespace generator::ast {
namespace {

using testing::Builder;

std::vector<std::string> NamesOf(const TypeDefs& list) {
  std::vector<std::string> out;
  for (const TypeDef* t : list) out.push_back(t->Name);
  return out;
}

TEST(TopologicalSort, Orders) {
  Builder b;
  TypeDef* B = b.Class("B");
  TypeDef* A = b.Class("A", {b.Field("b", B)});
  EXPECT_EQ(NamesOf(TopologicalSortTypeDefs({A, B}, false)), (std::vector<std::string>{"B", "A"}));
  // A type listed twice comes out once.
  EXPECT_EQ(NamesOf(TopologicalSortTypeDefs({A, B, A}, false)), (std::vector<std::string>{"B", "A"}));

  TypeDef* C = b.Class("C");
  C->Fields->push_back(b.Field("self", C));
  EXPECT_EQ(NamesOf(TopologicalSortTypeDefs({C}, false)), (std::vector<std::string>{"C"}));

  TypeDef* ua = b.Class("A");
  TypeDef* ub = b.Class("B");
  TypeDef* u = b.Union("U", {ua, ub});
  ua->Fields->push_back(b.Field("u", u));
  // From `ua` the walk enters `u`, finds `ua` still open and finishes `ub`, which gives B, U, A.
  // Hoisting starts at `u` instead, so both members finish before it: A, B, U.
  EXPECT_EQ(NamesOf(TopologicalSortTypeDefs({ua, u, ub}, false)), (std::vector<std::string>{"B", "U", "A"}));
  EXPECT_EQ(NamesOf(TopologicalSortTypeDefs({ua, u, ub}, true)), (std::vector<std::string>{"A", "B", "U"}));
  EXPECT_TRUE(IsCyclicUnion(u));
  EXPECT_FALSE(IsCyclicUnion(b.Union("V", {b.Class("X")})));
  // C reaches itself but is a class, not a union.
  EXPECT_FALSE(IsCyclicUnion(C));

  TypeDef* leaf = b.Class("Leaf");
  TypeDef* middle = b.Class("Middle", {b.Field("l", leaf)});
  TypeDef* top = b.Class("Top", {b.Field("m", middle)});
  // Middle is not listed, so it is left out, yet it still carries the dependency of Top on Leaf.
  EXPECT_EQ(NamesOf(TopologicalSortTypeDefs({top, leaf}, false)), (std::vector<std::string>{"Leaf", "Top"}));
  EXPECT_TRUE(TopologicalSortTypeDefs({}, true).empty());
}

TEST(TopologicalSort, EndsOnCyclesOfUnionsAndDeepChains) {
  Builder b;
  // Two unions that reach each other, both hoisted.
  TypeDef* u1 = b.Union("U1", {});
  TypeDef* u2 = b.Union("U2", {u1});
  u1->AssociatedTypes->push_back(u2);
  EXPECT_EQ(TopologicalSortTypeDefs({u1, u2}, true).size(), 2u);
  // A chain deep enough to exhaust a recursive walk's stack.
  TypeDef* t = b.Class("T0");
  TypeDefs all{t};
  for (int i = 1; i < 100000; ++i) {
    t = b.Class("T", {b.Field("n", t)});
    all.push_back(t);
  }
  // All types after the first share the name T, so the sort must tell them apart by identity to
  // keep all 100000.
  EXPECT_EQ(TopologicalSortTypeDefs(all, true).size(), all.size());
}

TEST(TypeDefsTerraform, CommonFields) {
  Builder b;
  TypeDef* one = b.Class("One", {b.Field("id", b.Type("string"))});
  // Compares pointers: a single type returns its own list, not a copy.
  EXPECT_EQ(TerraformCommonFields({one}), one->Fields);
  TypeDef* a = b.Class("A", {b.Field("id", b.Type("string")), b.Field("a", b.Type("string"))});
  TypeDef* c = b.Class("C", {b.Field("c", b.Type("string")), b.Field("id", b.Type("string"))});
  auto common = TerraformCommonFields({a, c});
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(testing::Names(*common), (std::vector<std::string>{"id"}));
  EXPECT_EQ(TerraformCommonFields({b.Type("string"), b.Type("class")}), nullptr);
  // With no types to contradict it, any field passes.
  EXPECT_TRUE(AllHaveTerraformEqualField({}, one->FieldList()[0]));
}

}  // namespace
}  // namespace generator::ast
