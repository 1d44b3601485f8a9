/*
 * Checks the context stack operations, the Pascal-case conversion behind some identifiers, and the
 * scopes that a usage context collects. The push functions run from a table that states the exact
 * type, identifier and naming text of the resulting frame. The remaining tests cover edits on
 * empty stacks, the used flags, and a usage context populated twice.
 */
#include "generator/internal/ast/context_stack.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/naming.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/test_helpers.h"

namespace generator::ast {
namespace {

TEST(ContextStack, PrintsAndClones) {
  ContextStack s;
  EXPECT_EQ(String(s), "");
  AppendGroup(s, "users");
  AppendOperation(s, "getUser");
  EXPECT_EQ(String(s), "group:users operation:getUser");
  std::shared_ptr<ContextStack> absent;
  // A null stack clones to null, while an empty one clones to a stack that is present and empty.
  EXPECT_EQ(Clone(absent), nullptr);
  auto empty = Clone(std::make_shared<ContextStack>());
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->empty());
}

// In the naming column `nullopt` means that the frame has no naming text, and "" that it has an
// empty one. The two give different display names, so the table must keep them apart.
TEST(ContextStack, PushTable) {
  config::FixFlags off, on;
  on.NameResolutionFeb2025 = true;
  struct Case {
    std::function<void(ContextStack&)> push;
    std::string type, identifier;
    std::optional<std::string> naming;
  } cases[] = {
      {[](ContextStack& s) { AppendRefType(s, "Schemas"); }, "refType", "Schemas", ""},
      {[](ContextStack& s) { AppendRefType(s, "requestBodies"); }, "refType", "requestBodies", "requestBody"},
      {[](ContextStack& s) { AppendRefType(s, "Widgets"); }, "refType", "Widgets", "Widgets"},
      {[&](ContextStack& s) { AppendRequestMediaType(s, "application/json", off); }, "requestMediaType",
       "ApplicationJSON", std::nullopt},
      {[&](ContextStack& s) { AppendRequestMediaType(s, "*/*", off); }, "requestMediaType", "Wildcard", std::nullopt},
      {[&](ContextStack& s) { AppendRequestMediaType(s, "text/*", off); }, "requestMediaType", "TextWildcard",
       std::nullopt},
      {[&](ContextStack& s) { AppendResponseMediaType(s, "application/vnd.api+json", off); }, "responseMediaType",
       "ApplicationVndApi+json", std::nullopt},
      {[&](ContextStack& s) { AppendRequestMediaType(s, "Application/JSON", on); }, "requestMediaType",
       "application/json", ""},
      {[&](ContextStack& s) { AppendRequestMediaType(s, "application/xml", on); }, "requestMediaType",
       "application/xml", "XML"},
      {[&](ContextStack& s) { AppendResponseStatusCode(s, "200", off); }, "responseStatusCode", "200", ""},
      {[&](ContextStack& s) { AppendResponseStatusCode(s, "404", off); }, "responseStatusCode", "404", "NotFound"},
      {[&](ContextStack& s) { AppendResponseStatusCode(s, "4XX", off); }, "responseStatusCode", "4XX", "ClientError"},
      {[&](ContextStack& s) { AppendRequestBody(s, off); }, "requestBody", "requestBody", "RequestBody"},
      {[&](ContextStack& s) { AppendResponseBody(s, on); }, "responseBody", "responseBody", "ResponseBody"},
      {[](ContextStack& s) { AppendMainSDK(s, "Shop"); }, "mainSDK", "Shop", std::nullopt},
      {[](ContextStack& s) { AppendModelNamespace(s, "billing"); }, "modelNamespace", "billing", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each row starts from a fresh stack, so the size check proves that a push adds exactly one
    // frame.
    ContextStack s;
    c.push(s);
    ASSERT_EQ(s.size(), 1u) << c.identifier;
    EXPECT_EQ(s[0].Type.str(), c.type);
    EXPECT_EQ(s[0].Identifier, c.identifier);
    EXPECT_EQ(s[0].IdentifierForNaming, c.naming) << c.identifier;
  }
  ContextStack s;
  AppendModelNamespace(s, "");
  EXPECT_TRUE(s.empty());
  ContextStack ref;
  AppendRefType(ref, "Schemas");
  // The empty naming text wins over the identifier "Schemas"; a fallback to the identifier would
  // put the word into type names.
  EXPECT_EQ(ref[0].DisplayName(), "");
}

TEST(ContextStack, EditsAndUsedFlags) {
  ContextStack s;
  // Both edits must do nothing on an empty stack: there is no operation frame to update and no
  // frame to pop.
  UpdateOperation(s, "x");
  PopLastFrame(s);
  EXPECT_TRUE(s.empty());
  AppendGroup(s, "a");
  AppendGroup(s, "b");
  // Marks only b, the inner group. `IsUsed` reads the outer group a and therefore still answers
  // false, until `MarkUsed` sets both.
  FindLastFrameOfType(s, "group")->MarkUsed();
  EXPECT_FALSE(IsUsed(s, "group"));
  MarkUsed(s, "group");
  EXPECT_TRUE(s[0].Used && s[1].Used);
  AppendOperation(s, "old");
  UpdateOperation(s, "new-op");
  EXPECT_EQ(s.back().Identifier, "new-op");
  // The identifier keeps the dash of "new-op"; only the naming text is sanitized.
  EXPECT_EQ(*s.back().IdentifierForNaming, "new_op");
  EXPECT_EQ(GetGroups(s).size(), 2u);
}

// Known initialisms are written in capitals wherever a word boundary sets them apart, as in
// "xml_http_request". Outer blanks vanish, a dot between digits stays, and "Pet2Food" comes back
// unchanged.
TEST(Initialisms, PascalCase) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"user_id", "UserID"}, {"httpURL", "HTTPURL"}, {"api-key", "APIKey"}, {"  json  ", "JSON"},
               {"v1.2", "V1.2"},      {"utf8", "UTF8"},       {"xml_http_request", "XMLHTTPRequest"},
               {"", ""},              {"Pet2Food", "Pet2Food"}};
  for (const auto& c : cases) EXPECT_EQ(ToInitialismPascal(c.in), c.out) << c.in;
}

TEST(UsageContext, GlobalParameterScopes) {
  testing::Builder b;
  FieldDef* param = b.ParamField("limit", b.Type("integer"));
  Operation op;
  op.Request = std::make_shared<Request>();
  op.Request->Params = std::make_shared<RequestParams>();
  Param p;
  p.Field = param;
  // The requested example name is "", so the first entry matches by name.
  p.Examples = std::make_shared<Examples>(Examples{NewExample("", "", nullptr), NewExample("other", "", nullptr)});
  op.Request->Params->QueryParams.push_back(p);
  // The global shares both the name "limit" and the integer type with the query parameter; both
  // must agree for a scope to appear.
  op.Globals = b.Class("Globals", {b.Field("limit", b.Type("integer"))});
  SDK sdk;
  sdk.Servers = std::make_shared<Servers>();
  // Two servers are the minimum for a server selection scope.
  sdk.Servers->Servers = {std::make_shared<Server>(), std::make_shared<Server>()};
  UsageContext ctx;
  ctx.Operation = &op;
  ctx.SDK = &sdk;
  // The first call adds the parameter and the server selection, the second only the parameter
  // again, which gives three scopes in the order checked below.
  ctx.PopulateGlobalParameterScopes("", true);
  ctx.PopulateGlobalParameterScopes("", true);
  ASSERT_EQ(ctx.Scopes.size(), 3u);
  EXPECT_EQ(ctx.Scopes[0].Feature, "parameter");
  EXPECT_EQ(ctx.Scopes[1].Feature, "server_selection");
  EXPECT_EQ(ctx.Scopes[2].Feature, "parameter");
  EXPECT_TRUE(ctx.RenderFeature("server_selection", true));
  EXPECT_FALSE(ctx.RenderFeature("server_selection", false));
}

}  // namespace
}  // namespace generator::ast
