/*
 * Checks the marking passes and the include propagation on small hand-built type graphs. Each test
 * creates types through the fixture, hangs them on operations, webhooks or security fields, runs
 * the passes and compares the flags or extensions left on the types. The cases cover the root
 * kinds, the kinds of edge a walk follows, cycles and very long chains, and the values that count
 * as an include.
 */
#include "generator/internal/ast_post_processing/usage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast_post_processing/test_fixture.h"

namespace generator::ast_post_processing {
namespace {

// The expected values below are written by position, so the order req, resp, hook, cb, sec must
// match both `Of` and the table.
struct Flags {
  bool req, resp, hook, cb, sec;
  bool operator==(const Flags&) const = default;
};
Flags Of(const ast::TypeDef* t) {
  return {t->UsedInRequest, t->UsedInResponse, t->UsedInWebhook, t->UsedInCallback, t->UsedInSecurity};
}
// GoogleTest finds this operator when a comparison fails and prints named flags with it instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Flags& f) {
  return os << "{req " << f.req << " resp " << f.resp << " hook " << f.hook << " cb " << f.cb << " sec " << f.sec
            << "}";
}

void MarkAll(ast::AST& tree) {
  MarkUsedInRequest(tree);
  MarkUsedInResponse(tree);
  MarkUsedInWebhook(tree);
  MarkUsedInCallback(tree);
  MarkUsedInSecurity(tree);
}

// Takes in the builder helpers, so tests call `b`, `tree` and `Op` directly. Plain `testing` here
// means the fixture's nested namespace, which is why GoogleTest's own needs the leading colons.
struct UsageTest : ::testing::Test, testing::Fixture {};

TEST_F(UsageTest, EachRootKindMarksItsOwnFlag) {
  // Held by `body`, `out` and `unused`. It should collect the request and the response flag from
  // the first two and nothing from the third.
  ast::TypeDef* shared = b.Class("Shared");
  ast::TypeDef* body = b.Class("Body", {b.Field("shared", shared)});
  ast::TypeDef* arg = b.Class("Arg");
  ast::TypeDef* query = b.Class("Query");
  ast::TypeDef* path = b.Class("Path");
  ast::TypeDef* header = b.Class("Header");
  ast::TypeDef* out = b.Class("Out", {b.Field("shared", shared)});
  ast::TypeDef* wrapper = b.Class("ResponseWrapper");
  ast::TypeDef* hookOnly = b.Class("HookOnly");
  ast::TypeDef* hookBody = b.Class("HookBody");
  ast::TypeDef* cb = b.Class("Callback");
  ast::TypeDef* sdkSec = b.Class("SdkSecurity");
  ast::TypeDef* opSec = b.Class("OpSecurity");
  ast::TypeDef* globalSec = b.Class("GlobalSecurity");
  // Refers to a marked type, but nothing refers to it: marks go from parent to child and not back
  // up.
  ast::TypeDef* unused = b.Class("Unused", {b.Field("shared", shared)});
  ast::TypeDef* noRequestArg = b.Class("NoRequestArg");

  ast::Operation op = Op("create", b.Class("CreateRequest"), out);
  op.Request->RequestBody = b.Field("body", body);
  op.Arguments->Sorted = {b.Field("arg", arg)};
  op.Request->Params = std::make_shared<ast::RequestParams>();
  // The second parameter has no field and must be skipped without ending the list.
  op.Request->Params->QueryParams = {ast::Param{.Field = b.Field("q", query)}, ast::Param{}};
  op.Request->Params->PathParams = {ast::Param{.Field = b.Field("p", path)}};
  op.Request->Params->HeaderParams = {ast::Param{.Field = b.Field("h", header)}};
  op.Response.Type = wrapper;
  op.Callbacks = {cb};
  op.Security = b.Field("security", opSec);
  op.GlobalSecurity = b.Field("global", globalSec);
  // Stores a copy, so every change to `op` has to be made before this call.
  Add(op);

  // No request: its arguments contribute nothing.
  ast::Operation bare = Op("bare", nullptr, nullptr);
  // `Op` makes no arguments when there is no request type, so they are added by hand to show that
  // they are ignored.
  bare.Arguments = std::make_shared<ast::Arguments>();
  bare.Arguments->Sorted = {b.Field("arg", noRequestArg)};
  Add(bare);

  tree->MainSDK->Security = b.Field("security", sdkSec);
  // The webhook's request and response types should both carry the webhook flag alone, since the
  // request and response passes do not read this map.
  tree->Webhooks->Set("petAdded", {Op("hook", hookBody, hookOnly)});

  MarkAll(*tree);
  struct Case {
    ast::TypeDef* t;
    Flags want;
  } cases[] = {
      {body, {true, false, false, false, false}},      {arg, {true, false, false, false, false}},
      {query, {true, false, false, false, false}},     {path, {true, false, false, false, false}},
      {header, {true, false, false, false, false}},    {shared, {true, true, false, false, false}},
      {out, {false, true, false, false, false}},       {wrapper, {false, true, false, false, false}},
      {hookOnly, {false, false, true, false, false}},  {hookBody, {false, false, true, false, false}},
      {cb, {false, false, false, true, false}},        {sdkSec, {false, false, false, false, true}},
      {opSec, {false, false, false, false, true}},     {globalSec, {false, false, false, false, true}},
      {unused, {false, false, false, false, false}},   {noRequestArg, {false, false, false, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(Of(c.t), c.want) << c.t->Name;

  // A second run changes nothing.
  MarkAll(*tree);
  for (const auto& c : cases) EXPECT_EQ(Of(c.t), c.want) << c.t->Name;
}

TEST_F(UsageTest, ReachesItemsMembersEnumBaseAndSubSDKs) {
  ast::TypeDef* item = b.Class("Item");
  ast::TypeDef* memberA = b.Class("A");
  ast::TypeDef* memberB = b.Class("B");
  ast::TypeDef* u = b.Union("AorB", {memberA, memberB});
  // Reaching the enum must also mark the string type that `Enum` gives it as its base.
  ast::TypeDef* e = Enum("Status", {"a", "b"});
  ast::TypeDef* base = e->Enum->Type;
  // Leads to the others through an array, a union and an enum; the field with a null type must not
  // stop the walk.
  ast::TypeDef* root = b.Class("Root", {b.Field("items", b.Array(item)), b.Field("u", u), b.Field("status", e),
                                        b.Field("untyped", nullptr)});
  auto sub = std::make_shared<ast::SDK>();
  // The operation sits in a sub-SDK alone, so the marks show that the walk over operations goes
  // below the main SDK.
  sub->Operations.push_back(Op("nested", nullptr, root));
  tree->MainSDK->SubSDKs.push_back(sub);

  MarkUsedInResponse(*tree);
  for (ast::TypeDef* t : {root, item, u, memberA, memberB, e, base}) EXPECT_TRUE(t->UsedInResponse) << t->Name;
  EXPECT_FALSE(root->UsedInRequest);
}

TEST_F(UsageTest, CyclesAndDeepChainsEnd) {
  ast::TypeDef* self = b.Class("Self");
  // A class cannot appear in its own field list before it exists, so the loops are closed by
  // adding fields afterwards.
  self->Fields->push_back(b.Field("self", self));
  ast::TypeDef* ping = b.Class("Ping");
  ast::TypeDef* pong = b.Class("Pong", {b.Field("ping", ping)});
  ping->Fields->push_back(b.Field("pong", pong));

  // A chain of 100,000 nested classes whose last one points back at the first.
  constexpr int kDepth = 100000;
  std::vector<ast::TypeDef*> chain;
  for (int i = 0; i < kDepth; ++i) chain.push_back(b.Class("C" + std::to_string(i)));
  // Stops one short of the end: 99,999 links for 100,000 classes, and the next line closes the
  // ring. A walk that recursed once per level would need as many nested calls.
  for (int i = 0; i + 1 < kDepth; ++i) chain[i]->Fields->push_back(b.Field("next", chain[i + 1]));
  chain.back()->Fields->push_back(b.Field("first", chain.front()));

  Add(Op("op", b.Class("Req", {b.Field("self", self), b.Field("ping", ping), b.Field("chain", chain.front())}),
         nullptr));
  MarkUsedInRequest(*tree);
  for (ast::TypeDef* t : {self, ping, pong, chain.front(), chain[kDepth / 2], chain.back()})
    EXPECT_TRUE(t->UsedInRequest) << t->Name;

  Fixture::SetExtension(chain.front(), std::string(kIncludeExtension), support::reflect::AnyValue(true));
  // Starts at the first class, so the include has to pass 99,999 links before it reaches the last
  // one.
  PropagateIncludeExtension({chain.front()});
  EXPECT_TRUE(chain.back()->Extensions && chain.back()->Extensions->Has(kIncludeExtension));
}

TEST_F(UsageTest, IncludePropagatesOnlyTheBooleanTrue) {
  ast::TypeDef* item = b.Class("Item");
  ast::TypeDef* member = b.Class("Member");
  ast::TypeDef* nested = b.Class("Nested", {b.Field("items", b.Array(item))});
  ast::TypeDef* u = b.Union("U", {member, b.Class("Other")});
  ast::TypeDef* included = b.Class("Included", {b.Field("nested", nested), b.Field("u", u)});
  Fixture::SetExtension(included, std::string(kIncludeExtension), support::reflect::AnyValue(true));
  // A nested type with other extensions keeps them.
  Fixture::SetExtension(member, "x-other", support::reflect::AnyValue(std::string("kept")));

  ast::TypeDef* textChild = b.Class("TextChild");
  ast::TypeDef* text = b.Class("Text", {b.Field("child", textChild)});
  // The text "true" is not the boolean, so the child must stay without an include.
  Fixture::SetExtension(text, std::string(kIncludeExtension), support::reflect::AnyValue(std::string("true")));
  ast::TypeDef* falseChild = b.Class("FalseChild");
  ast::TypeDef* off = b.Class("Off", {b.Field("child", falseChild)});
  Fixture::SetExtension(off, std::string(kIncludeExtension), support::reflect::AnyValue(false));
  ast::TypeDef* plain = b.Class("Plain");

  // One call covers the values to ignore, the one to follow, a type without extensions and a null
  // entry.
  PropagateIncludeExtension({text, off, included, plain, nullptr});

  for (ast::TypeDef* t : {included, nested, item, u, member}) {
    // An assertion rather than an expectation, because the next line reads through both pointers.
    ASSERT_TRUE(t->Extensions && t->Extensions->All) << t->Name;
    const bool* v = t->Extensions->All->at(std::string(kIncludeExtension)).As<bool>();
    ASSERT_NE(v, nullptr) << t->Name;
    EXPECT_TRUE(*v) << t->Name;
  }
  EXPECT_EQ(item->Extensions->All->size(), 1u);  // a new record holds the include alone
  EXPECT_TRUE(member->Extensions->Has("x-other"));
  // Types that no included type reaches must not even gain an empty extension record.
  for (ast::TypeDef* t : {textChild, falseChild, plain}) EXPECT_FALSE(t->Extensions) << t->Name;
  // The source types keep their own values: the text is still text, and false is still false.
  EXPECT_NE(text->Extensions->All->at(std::string(kIncludeExtension)).As<std::string>(), nullptr);
  EXPECT_FALSE(*off->Extensions->All->at(std::string(kIncludeExtension)).As<bool>());
}

}  // namespace
}  // namespace generator::ast_post_processing
