/*
 * Checks the flowchart text and the edges for small hand-built type graphs. A helper builds the
 * types and their fields, and another formats the expected line for an edge from the real
 * addresses, so whole charts can be compared although addresses change from run to run. The cases
 * cover order, cycles, repeated edges, filters, quoting and very deep graphs.
 */
#include "generator/internal/mermaid/mermaid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "support/format.h"

namespace generator::mermaid {
namespace {

// Builds type definitions in an arena it owns. It has to outlive the chart in each test, because
// rendering reads the names through the recorded pointers.
class Graph {
 public:
  ast::TypeDef* Type(const std::string& name, const std::string& dataType = "class") {
    ast::TypeDef* t = arena_.New<ast::TypeDef>();
    t->Name = name;
    t->Type = ast::DataType(dataType);
    return t;
  }
  void Field(ast::TypeDef* owner, const std::string& name, ast::TypeDef* type) {
    // The field list is created with the first field, so a type without fields keeps a null list.
    if (!owner->Fields) owner->Fields = std::make_shared<ast::Fields>();
    ast::FieldDef* f = arena_.New<ast::FieldDef>();
    f->Name = name;
    f->Type = type;
    owner->Fields->push_back(f);
  }

 private:
  ast::Arena arena_;
};

// The expected text of one edge, built from the same addresses that `Render` prints.
std::string Line(const ast::TypeDef* from, const std::string& fromLabel, const ast::TypeDef* to, const std::string& toLabel) {
  return support::Sprintf("0x%x[%q] --> 0x%x[%q]\n", reinterpret_cast<std::uintptr_t>(from), fromLabel,
                          reinterpret_cast<std::uintptr_t>(to), toLabel);
}

TEST(Mermaid, EmptyChart) { EXPECT_EQ(NewMermaidAST().Render(), "flowchart LR\n"); }

// The smallest cycle: the edge back to A must appear although A is already visited, and the walk
// must still end.
TEST(Mermaid, TwoTypesReferringToEachOther) {
  Graph g;
  ast::TypeDef* a = g.Type("A");
  ast::TypeDef* b = g.Type("B");
  g.Field(a, "b", b);
  g.Field(b, "a", a);
  MermaidAST chart = NewMermaidAST();
  chart.Visit(a);
  EXPECT_EQ(chart.Render(), "flowchart LR\n" + Line(a, "A", b, "B") + Line(b, "B", a, "A"));
}

// A cycle of three types: every edge once, the closing one included, depth first.
TEST(Mermaid, CycleOfThree) {
  Graph g;
  ast::TypeDef* pet = g.Type("Pet");
  ast::TypeDef* owner = g.Type("Owner");
  ast::TypeDef* home = g.Type("Home");
  ast::TypeDef* name = g.Type("", "string");
  g.Field(pet, "owner", owner);
  g.Field(pet, "name", name);
  g.Field(owner, "home", home);
  g.Field(home, "pets", pet);
  MermaidAST chart = NewMermaidAST();
  chart.Visit(pet);
  chart.Visit(owner);  // visited already: nothing more
  // Depth first, the branch through Owner and Home is finished before Pet's second field, so the
  // edge to the unnamed string type comes last, labelled with its data type.
  const std::string all = "flowchart LR\n" + Line(pet, "Pet", owner, "Owner") + Line(owner, "Owner", home, "Home") +
                          Line(home, "Home", pet, "Pet") + Line(pet, "Pet", name, "string");
  EXPECT_EQ(chart.Render(), all);
  const std::vector<const ast::TypeDef*> cycle = {pet, owner, home};
  auto inCycle = [&](const ast::TypeDef* t) { return std::find(cycle.begin(), cycle.end(), t) != cycle.end(); };
  // The string type is outside the cycle, so only its edge disappears.
  EXPECT_EQ(chart.Render({[&](const ast::TypeDef* f, const ast::TypeDef* t) { return inCycle(f) && inCycle(t); }}),
            "flowchart LR\n" + Line(pet, "Pet", owner, "Owner") + Line(owner, "Owner", home, "Home") +
                Line(home, "Home", pet, "Pet"));
  // Only the first filter counts.
  EXPECT_EQ(chart.Render({[](const ast::TypeDef*, const ast::TypeDef*) { return false; },
                          [](const ast::TypeDef*, const ast::TypeDef*) { return true; }}),
            "flowchart LR\n");
}

// Covers the three sources of children used here (fields, item type, associated types), two fields
// of one type giving two equal edges, and a name with quotes in it.
TEST(Mermaid, ChildrenInOrderAndRepeatedEdges) {
  Graph g;
  ast::TypeDef* a = g.Type("A \"quoted\"");
  ast::TypeDef* b = g.Type("B");
  ast::TypeDef* list = g.Type("", "array");
  ast::TypeDef* item = g.Type("Item");
  ast::TypeDef* member = g.Type("Member");
  g.Field(a, "x", b);
  g.Field(a, "y", b);
  g.Field(a, "broken", nullptr);  // a field without a type has no child
  g.Field(a, "list", list);
  list->ItemType = item;
  item->AssociatedTypes = std::make_shared<ast::TypeDefs>(ast::TypeDefs{member});
  MermaidAST chart = NewMermaidAST();
  chart.Visit(a);
  EXPECT_EQ(chart.Render(), "flowchart LR\n" + Line(a, "A \"quoted\"", b, "B") + Line(a, "A \"quoted\"", b, "B") +
                                Line(a, "A \"quoted\"", list, "array") + Line(list, "array", item, "Item") +
                                Line(item, "Item", member, "Member"));
  // Spells the escaped label out literally: the expected lines above use the same `%q` formatting
  // as the code under test and would not notice a change in it.
  EXPECT_NE(chart.Render().find(R"(["A \"quoted\""])"), std::string::npos);
}

// A chain of 200000 types, each the child of the one before, has 199999 edges; a walk that
// recursed per type would risk exhausting the call stack here.
TEST(Mermaid, DeepChainDoesNotOverflow) {
  Graph g;
  ast::TypeDef* root = g.Type("T0");
  ast::TypeDef* at = root;
  for (int i = 1; i < 200000; ++i) {
    ast::TypeDef* next = g.Type("T" + std::to_string(i));
    g.Field(at, "next", next);
    at = next;
  }
  MermaidAST chart = NewMermaidAST();
  chart.Visit(root);
  EXPECT_EQ(chart.Edges().size(), 199999u);
}

}  // namespace
}  // namespace generator::mermaid
