/*
 * Exercises DiffASTs, buildMethodMap and IsOperationMCPEnabled on small ASTs assembled in memory,
 * with no schema parsing or generator involved. Each case builds an old and a new tree through two
 * Side helpers, runs the comparison with null subsystems, and checks the entries as an ordered
 * list of "type key" strings before looking at single fields. The trees hold raw pointers into
 * their Side's arena, so the Side objects are declared first and outlive everything compared.
 */
#include "generator/pkg/changes/changes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/arguments.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/extensions/globals_mcp.h"

namespace generator::changes {
namespace {

namespace dt = ast::datatypes;

// Hand-built ASTs: each side has an arena of its own, as two builds would.
class Side {
 public:
  // Without args, Arguments stays null instead of becoming an empty list; the "gone" case below
  // relies on that difference. The returned operation is a value, but its fields and types live in
  // this Side's arena, so it must not outlast the Side.
  ast::Operation Op(std::string id, std::initializer_list<std::pair<const char*, bool>> args = {}, bool deprecated = false) {
    ast::Operation op;
    op.ID = std::move(id);
    if (args.size()) {
      op.Arguments = std::make_shared<ast::Arguments>();
      for (auto [name, optional] : args) {
        auto* f = arena_.New<ast::FieldDef>();
        f->Name = name;
        f->Optional = optional;
        f->Type = arena_.New<ast::TypeDef>();
        f->Type->Type = dt::String;
        op.Arguments->Sorted.push_back(f);
      }
    }
    if (deprecated) {
      op.Comments = std::make_shared<ast::Comment>();
      op.Comments->Deprecated = true;
    }
    // Every operation gets the same single "200" response, so responses compare equal unless a
    // test edits the code list.
    ast::SubResponse ok;
    ok.Code = {"200"};
    op.Response.Responses.push_back(ok);
    return op;
  }
  std::shared_ptr<ast::SDK> SDK(std::string field, std::vector<ast::Operation> ops,
                                std::vector<std::shared_ptr<ast::SDK>> subs = {}) {
    auto sdk = std::make_shared<ast::SDK>();
    sdk->FieldName = std::move(field);
    sdk->Operations = std::move(ops);
    sdk->SubSDKs = std::move(subs);
    return sdk;
  }
  std::shared_ptr<const ast::AST> AST(std::shared_ptr<ast::SDK> main) {
    auto a = std::make_shared<ast::AST>();
    a->MainSDK = std::move(main);
    return a;
  }

 private:
  ast::Arena arena_;
};

// Comparing these strings as a vector checks the order of the entries as well as their content.
std::vector<std::string> Summary(const DiffResult& r) {
  std::vector<std::string> out;
  for (const auto& d : r.Diffs) out.push_back(d.Type + " " + d.MethodKey);
  return out;
}

TEST(DiffASTs, IdenticalSidesGiveNothing) {
  Side o, n;
  auto a = o.AST(o.SDK("", {o.Op("list", {{"limit", true}})}, {o.SDK("pets", {o.Op("get", {{"id", false}})})}));
  auto b = n.AST(n.SDK("", {n.Op("list", {{"limit", true}})}, {n.SDK("pets", {n.Op("get", {{"id", false}})})}));
  EXPECT_TRUE(DiffASTs(a, b, nullptr, nullptr).Diffs.empty());
  // A null AST on one side gives an empty result, not a list of additions.
  EXPECT_TRUE(DiffASTs(nullptr, b, nullptr, nullptr).Diffs.empty());
}

TEST(DiffASTs, AddedDeletedMovedAndRenamed) {
  Side o, n;
  auto a = o.AST(o.SDK("", {o.Op("list"), o.Op("old")}, {o.SDK("pets", {o.Op("get"), o.Op("move")})}));
  auto b = n.AST(n.SDK("", {n.Op("list"), n.Op("new")},
                      {n.SDK("pets", {n.Op("get")}), n.SDK("owners", {n.Op("move")}, {n.SDK("cats", {n.Op("a.b")})})}));
  auto r = DiffASTs(a, b, nullptr, nullptr);
  // Entries that exist in the new tree come first, an SDK's own operations before those of its
  // sub-SDKs; deletions follow in the old tree's order. The move from "pets" to "owners" therefore
  // shows up twice, once in each group.
  EXPECT_EQ(Summary(r), (std::vector<std::string>{"method_added new", "method_added owners.move", "method_added owners.cats.a.b",
                                                  "method_deleted old", "method_deleted pets.move"}));
  // The key is split at each dot, so an operation ID that itself contains one, "a.b", gives two
  // parts.
  EXPECT_EQ(r.Diffs[2].MethodParts, (std::vector<std::string>{"owners", "cats", "a", "b"}));
  EXPECT_EQ(r.Diffs[3].Operation, &a->MainSDK->Operations[1]);  // a deletion points at the old operation
  EXPECT_FALSE(r.Diffs[0].ArgumentsDiff.Equal);                 // zero values for additions
}

TEST(DiffASTs, DeprecationAndChanges) {
  Side o, n;
  auto a = o.AST(o.SDK("", {o.Op("dep", {{"id", false}}), o.Op("args", {{"id", false}}), o.Op("gone", {{"id", false}})}));
  auto b = n.AST(n.SDK("", {n.Op("dep", {{"id", false}, {"force", false}}, true), n.Op("args", {{"id", true}}), n.Op("gone")}));
  auto r = DiffASTs(a, b, nullptr, nullptr);
  // One method can give two entries: "dep" is both deprecated and changed, and the deprecation is
  // listed first.
  EXPECT_EQ(Summary(r), (std::vector<std::string>{"method_deprecated dep", "arguments_changed dep", "arguments_changed args",
                                                  "arguments_changed gone"}));
  EXPECT_TRUE(r.Diffs[1].ArgumentsDiff.IsBreaking);  // a required argument was added
  EXPECT_FALSE(r.Diffs[2].ArgumentsDiff.IsBreaking);  // a request field that becomes optional
  // The new "gone" has no Arguments object at all, so the difference is reported on the whole
  // ("kind") and not as one removed field.
  EXPECT_EQ(r.Diffs[3].ArgumentsDiff.Reason, "kind");
  EXPECT_TRUE(r.Diffs[3].ArgumentsDiff.IsBreaking);
}

TEST(DiffASTs, ResponseChangesClassifyTheEntry) {
  Side o, n;
  auto op = o.Op("r", {{"id", false}});
  auto changed = n.Op("r", {{"id", false}});
  // Only the status codes differ, which must leave the arguments diff equal and give the plain
  // response type. The "b" operation below also gains an argument and gets the combined type.
  changed.Response.Responses[0].Code.push_back("201");
  auto both = n.Op("b", {{"id", false}, {"x", false}});
  both.Response.Responses[0].Code.push_back("201");
  auto a = o.AST(o.SDK("", {op, o.Op("b", {{"id", false}})}));
  auto b = n.AST(n.SDK("", {changed, both}));
  auto r = DiffASTs(a, b, nullptr, nullptr);
  EXPECT_EQ(Summary(r), (std::vector<std::string>{"response_changed r", "arguments_and_response_changed b"}));
  EXPECT_TRUE(r.Diffs[0].ArgumentsDiff.Equal);
  EXPECT_EQ(r.Diffs[0].SuccessResponseDiff.Reason, "field_added");
  EXPECT_TRUE(r.Diffs[0].ErrorResponseDiff.Equal);
}

TEST(DiffASTs, EmptyIDsCollapseIntoUnknown) {
  Side o;
  auto first = o.Op("");
  auto second = o.Op("");
  // Both root operations have an empty ID, so this mark is what tells which of them the map kept.
  second.OriginalID = "second";
  auto sdk = o.SDK("", {first, o.Op("x"), second}, {o.SDK("", {o.Op("")})});
  auto map = buildMethodMap(sdk.get(), "");
  // Four operations give three keys: the second empty ID overwrites the value under "unknown" but
  // stays at position 0, before "x". The nested SDK has an empty field name as well, so both
  // halves of its key become "unknown".
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[0].first, "unknown");
  EXPECT_EQ(map[0].second.Operation->OriginalID, "second");
  EXPECT_EQ(map[2].first, "unknown.unknown");
}

TEST(DiffASTs, MCPFilter) {
  Side o;
  auto op = o.Op("x");
  MethodDiff d;
  // A missing operation, and one without extensions, both count as enabled; only an explicit
  // Disabled turns the answer to false.
  EXPECT_TRUE(IsOperationMCPEnabled(d));
  d.Operation = &op;
  EXPECT_TRUE(IsOperationMCPEnabled(d));
  op.Extensions = std::make_shared<ast::OperationExtensions>();
  op.Extensions->MCP = std::make_shared<ast::MCP>();
  extensions::MCP off;
  off.Disabled = true;
  op.Extensions->MCP->Value = support::reflect::AnyValue(off);
  EXPECT_FALSE(IsOperationMCPEnabled(d));
  op.Extensions->MCP->Value = support::reflect::AnyValue(extensions::MCP{});
  EXPECT_TRUE(IsOperationMCPEnabled(d));
}

}  // namespace
}  // namespace generator::changes
