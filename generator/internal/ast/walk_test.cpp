/*
 * Checks the walk over a generator AST with small hand-built trees: visit order, ancestor paths,
 * early stop, errors and node type names. The visitors are lambdas that count or label what they
 * see; an empty error lets the walk go on, and a set one ends it. Two larger tests follow, one
 * with a very long path and one that compares Walk with WalkOnce on pseudo-random cyclic graphs.
 * EntityOperations, the tree's index of operations by ID, is checked here as well.
 */
#include "generator/internal/ast/walk.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "generator/internal/ast/test_helpers.h"

namespace generator::ast {
namespace {

using testing::Builder;

// Adds a name only for the three kinds that the tests must tell apart. Nodes of other kinds share
// one label, so two OperationExtensions entries look the same in a list.
std::string Label(const Node& n) {
  std::string kind(GetNodeType(n));
  if (n.Kind() == NodeKind::TypeDef) return kind + ":" + n.As<TypeDef>()->Name;
  if (n.Kind() == NodeKind::Operation) return kind + ":" + n.As<Operation>()->ID;
  if (n.Kind() == NodeKind::SDK) return kind + ":" + n.As<SDK>()->FieldName;
  return kind;
}

TEST(Walk, EmptyASTVisitsNothing) {
  auto tree = NewAST(std::make_shared<Arena>());
  // With the webhooks cleared and no SDK or components set, the visitor has nothing to be called
  // on, and the walk must still report success.
  tree->Webhooks = nullptr;
  int visits = 0;
  EXPECT_FALSE(Walk(*tree, [&](Node, const Ancestors&, AST&) {
    ++visits;
    return support::Error();
  }));
  EXPECT_EQ(visits, 0);
}

TEST(Walk, OwningSDKOrder) {
  Builder b;
  auto tree = NewAST(b.arena);
  auto sdk = std::make_shared<SDK>();
  sdk->FieldName = "S";
  Operation a, bop;
  a.ID = "A";
  bop.ID = "B";
  sdk->AddOperations({a, bop});
  sdk->AdditionalTypes.push_back(b.Type("string", "X"));
  sdk->Globals = b.Type("string", "G");
  for (auto& op : sdk->Operations) op.Extensions = std::make_shared<OperationExtensions>();
  tree->MainSDK = sdk;
  std::vector<std::string> order;
  std::vector<std::size_t> depth;
  ASSERT_FALSE(Walk(*tree, [&](Node n, const Ancestors& anc, AST&) {
    if (n.Kind() == NodeKind::Response) return support::Error();  // keep the list short
    order.push_back(Label(n));
    depth.push_back(anc.size());
    return support::Error();
  }));
  // Each operation leads back to S before the next one is visited, so B is found beneath A and not
  // beside it. The types and extensions follow only once both operations have been entered.
  std::vector<std::string> want = {"SDK:S",       "Operation:A", "SDK:S",         "Operation:B", "SDK:S",
                                   "TypeDef:X",   "TypeDef:G",   "OperationExtensions", "OperationExtensions"};
  EXPECT_EQ(order, want);
  EXPECT_EQ(depth[0], 0u);
  EXPECT_EQ(depth[5], 5u);  // X: ancestors S, A, S, B, S
}

TEST(Walk, SelfItemTypeAnnotationsAndComponents) {
  Builder b;
  auto tree = NewAST(b.arena);
  TypeDef* self = b.Type("array", "Self");
  // The type is its own item type, so a walk that kept following the link would not end.
  self->ItemType = self;
  FieldDef* withList = b.Field("f", self);
  withList->Annotations = std::make_shared<Annotations>();
  FieldDef* withoutList = b.Field("g", b.Type("string", "Str"));
  TypeDef* holder = b.Custom("class", "Holder");
  holder->Fields = std::make_shared<Fields>(Fields{withList, withoutList});
  // No field leads to this type, so its single visit shows that the walk also starts from the
  // component map.
  TypeDef* lonely = b.Custom("class", "Lonely");
  tree->Components = std::make_shared<ComponentsMap>();
  tree->Components->Set("holder", holder);
  tree->Components->Set("lonely", lonely);
  int selfVisits = 0, annotationVisits = 0, lonelyVisits = 0, stacks = 0;
  ASSERT_FALSE(Walk(*tree, [&](Node n, const Ancestors&, AST&) {
    if (n.Kind() == NodeKind::TypeDef && n.As<TypeDef>() == self) ++selfVisits;
    if (n.Kind() == NodeKind::TypeDef && n.As<TypeDef>() == lonely) ++lonelyVisits;
    if (n.Kind() == NodeKind::Annotations) ++annotationVisits;
    if (n.Kind() == NodeKind::ContextStack) ++stacks;
    return support::Error();
  }));
  // Two links lead to Self, the type of field f and its own ItemType, and the walk must stop after
  // them.
  EXPECT_EQ(selfVisits, 2);
  // Only field f was given a list; the null one of field g must not reach the visitor.
  EXPECT_EQ(annotationVisits, 1);
  EXPECT_EQ(lonelyVisits, 1);
  EXPECT_EQ(stacks, 2);
}

TEST(Walk, TerminationAndErrors) {
  Builder b;
  auto tree = NewAST(b.arena);
  tree->MainSDK = std::make_shared<SDK>();
  tree->MainSDK->Type = b.Class("Root", {b.Field("x", b.Type("string"))});
  int visits = 0;
  // The sentinel error is a way to stop, not a failure: Walk turns it into success after one
  // visit.
  auto stop = [&](Node, const Ancestors&, AST&) -> support::Error {
    ++visits;
    return ErrWalkTerminated;
  };
  EXPECT_FALSE(Walk(*tree, stop));
  EXPECT_EQ(visits, 1);
  VisitedSet visited;
  Ancestors anc;
  // WalkSDK, called directly with the caller's own path and visited set, hands the sentinel back
  // unchanged. A caller of this level has to recognize it.
  EXPECT_TRUE(support::Is(WalkSDK(*tree, tree->MainSDK.get(), anc, stop, visited), ErrWalkTerminated));

  std::vector<std::string> seen;
  support::Error err = Walk(*tree, [&](Node n, const Ancestors&, AST&) -> support::Error {
    seen.push_back(Label(n));
    if (n.Kind() == NodeKind::TypeDef) return support::New("boom");
    return {};
  });
  EXPECT_EQ(err.Message(), "boom");
  // Any other error ends the walk and reaches the caller with its message. Field x of Root is
  // therefore missing from the list, and the SDK label ends at the colon because no FieldName was
  // set.
  EXPECT_EQ(seen, (std::vector<std::string>{"SDK:", "TypeDef:Root"}));
}

TEST(Walk, NodeTypesAndMatch) {
  Annotations list;
  ContextStack stack;
  Examples examples;
  TypeDefExtensions ext;
  EXPECT_EQ(GetNodeType(Node(NodeKind::Annotations, &list)), "Annotations");
  EXPECT_EQ(GetNodeType(Node(NodeKind::ContextStack, &stack)), "ContextStack");
  EXPECT_EQ(GetNodeType(Node(NodeKind::Examples, &examples)), "Examples");
  EXPECT_EQ(GetNodeType(Node(NodeKind::TypeDefExtensions, &ext)), "TypeDefExtensions");
  // This lookup starts from the reflected C++ type, not from a NodeKind, so it can fail; a type
  // that is no node gives an error naming it.
  EXPECT_EQ(GetNodeTypeOf(support::reflect::AnyRef::Of(ext)).value(), "TypeDefExtensions");
  int unknown = 3;
  EXPECT_EQ(GetNodeTypeOf(support::reflect::AnyRef::Of(unknown)).error().Message(), "unknown node type: int");
  Matchers none;
  // A matcher set without a handler for the node's kind counts as success.
  EXPECT_FALSE(Node(NodeKind::TypeDefExtensions, &ext).Match(none));
}

TEST(EntityOperations, RepeatedIDsKeepFirstPlace) {
  Builder b;
  auto tree = NewAST(b.arena);
  tree->MainSDK = std::make_shared<SDK>();
  auto entityOp = [](std::string id, std::string path) {
    Operation op;
    op.ID = std::move(id);
    op.Path = std::move(path);
    op.Extensions = std::make_shared<OperationExtensions>();
    op.Extensions->EntityOperation = std::make_shared<EntityOperationV1>();
    return op;
  };
  Operation plain;
  plain.ID = "plain";
  // The ID "a" comes twice, with paths /1 and /3, and "plain" has no entity operation. The result
  // has two entries: "a" keeps its first place but holds the later path /3, and "plain" is left
  // out.
  tree->MainSDK->AddOperations({entityOp("a", "/1"), plain, entityOp("b", "/2"), entityOp("a", "/3")});
  auto [ops, err] = tree->EntityOperations();
  ASSERT_FALSE(err);
  ASSERT_EQ(ops->Len(), 2);
  EXPECT_EQ(ops->First()->Key, "a");
  EXPECT_EQ(ops->First()->Value.Path, "/3");
  auto [none, err2] = NewAST(b.arena)->EntityOperations();
  EXPECT_FALSE(err2);
  // A tree without an SDK gives an empty map and no error, so the result can be used without a
  // null check.
  EXPECT_EQ(none->Len(), 0);
}

}  // namespace
}  // namespace generator::ast

namespace generator::ast {
namespace {

// Each operation leads back to its SDK, so the walk's path grows with the operations.
TEST(Walk, ManyOperationsDoNotExhaustTheStack) {
  auto tree = NewAST(std::make_shared<Arena>());
  tree->MainSDK = std::make_shared<SDK>();
  std::vector<Operation> ops(50000);
  for (std::size_t i = 0; i < ops.size(); ++i) ops[i].ID = "op" + std::to_string(i);
  tree->MainSDK->AddOperations(ops);
  std::size_t operations = 0, deepest = 0;
  ASSERT_FALSE(Walk(*tree, [&](Node n, const Ancestors& anc, AST&) {
    if (n.Kind() == NodeKind::Operation) ++operations;
    deepest = std::max(deepest, anc.size());
    return support::Error();
  }));
  EXPECT_EQ(operations, ops.size());
  // In the order test, two operations already put five ancestors above X. Here 50,000 operations
  // must give a path longer than their own number, a depth that one call frame per step could not
  // be relied on to survive.
  EXPECT_GT(deepest, ops.size());
}

// WalkOnce calls the visitor once per node, and its visits are the first visits of Walk: the
// same nodes in the same order with the same ancestors, over shared types, cycles through
// fields, items, union members and an SDK's operations leading back to the SDK.
TEST(Walk, OnceVisitsAreTheFirstVisitsOfTheWalk) {
  for (unsigned seed : {1u, 7u, 42u, 1234u}) {
    SCOPED_TRACE(seed);
    Builder b;
    auto tree = NewAST(b.arena);
    unsigned state = seed;
    // A small linear congruential generator: the state wraps as unsigned, and the upper bits are
    // reduced to 0 to n-1, so n must not be zero. The same seed builds the same graph, which lets
    // a failure be repeated from the traced seed.
    auto next = [&](unsigned n) {
      state = state * 1103515245u + 12345u;
      return (state >> 16) % n;
    };
    std::vector<TypeDef*> types;
    for (int i = 0; i < 30; ++i) {
      TypeDef* t = next(5) == 0 ? b.Custom("union", "U" + std::to_string(i))
                                : b.Custom("class", "C" + std::to_string(i));
      if (t->Type == "union") t->AssociatedTypes = std::make_shared<TypeDefs>();
      else t->Fields = std::make_shared<Fields>();
      types.push_back(t);
    }
    // Links are drawn only after all the types exist, so they can point forwards, backwards or to
    // the type itself. This is what creates the cycles and shared types.
    for (TypeDef* t : types) {
      const unsigned links = 1 + next(4);
      for (unsigned k = 0; k < links; ++k) {
        TypeDef* to = types[next(static_cast<unsigned>(types.size()))];
        if (t->AssociatedTypes) {
          t->AssociatedTypes->push_back(to);
        } else if (next(3) == 0) {
          // Each list is a new node with the same name, so labels are not unique; nodes are told
          // apart by address below.
          TypeDef* list = b.Type("array", "List");
          list->ItemType = to;
          t->Fields->push_back(b.Field("l" + std::to_string(k), list));
        } else {
          t->Fields->push_back(b.Field("f" + std::to_string(k), to));
        }
      }
    }
    auto sdk = std::make_shared<SDK>();
    sdk->FieldName = "S";
    std::vector<Operation> ops(5);
    for (std::size_t i = 0; i < ops.size(); ++i) {
      ops[i].ID = "op" + std::to_string(i);
      ops[i].Response.Type = types[next(static_cast<unsigned>(types.size()))];
    }
    sdk->AddOperations(ops);
    tree->MainSDK = sdk;
    tree->Components = std::make_shared<ComponentsMap>();
    // Listing every type as a component makes each one reachable, even if no operation or link
    // leads to it.
    for (TypeDef* t : types) tree->Components->Set(t->Name, t);

    // Builds a visitor that writes one line per visit, the node followed by its ancestors. Given a
    // set, it skips objects whose address was seen before but still returns success, so the walk
    // itself runs unchanged. Both `out` and the set must outlive the visitor.
    auto record = [](std::vector<std::string>& out, std::set<const void*>* seen) {
      return [&out, seen](Node n, const Ancestors& anc, AST&) {
        if (seen && !seen->insert(n.Object()).second) return support::Error();
        std::string line = Label(n) + " <";
        for (const Node& a : anc) line += " " + Label(a);
        out.push_back(line);
        return support::Error();
      };
    };
    std::vector<std::string> first, once, all;
    std::set<const void*> seen;
    ASSERT_FALSE(Walk(*tree, record(first, &seen)));
    ASSERT_FALSE(Walk(*tree, record(all, nullptr)));
    ASSERT_FALSE(WalkOnce(*tree, record(once, nullptr)));
    EXPECT_EQ(once, first);
    EXPECT_EQ(once.size(), seen.size());
    // Guards the test itself: if the graph had no repeated visits, Walk and WalkOnce would agree
    // trivially.
    EXPECT_GT(all.size(), once.size());
  }
}

}  // namespace
}  // namespace generator::ast
