#include "generator/internal/ast/operation.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/naming.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/test_helpers.h"

namespace generator::ast {
namespace {

using testing::Builder;

Operation WithContents(std::vector<std::pair<std::vector<std::string>, bool>> groups) {
  Operation op;
  for (auto& [types, error] : groups) {
    SubResponse s;
    s.Code = {error ? "400" : "200"};
    s.Error = error;
    for (auto& t : types) s.Content.push_back(ResponseBodyContent{"json", t, nullptr});
    op.Response.Responses.push_back(s);
  }
  return op;
}

TEST(Operation, AcceptTypes) {
  EXPECT_EQ(WithContents({}).GetAcceptTypes(), (std::vector<std::string>{"*/*"}));
  EXPECT_EQ(WithContents({{{"application/xml"}, false}}).GetAcceptTypes(), (std::vector<std::string>{"application/xml"}));
  EXPECT_EQ(WithContents({{{"application/xml", "application/json"}, false}}).GetAcceptTypes(),
            (std::vector<std::string>{"application/json;q=1", "application/xml;q=0"}));
  EXPECT_EQ(WithContents({{{"text/plain"}, true}}).GetAcceptTypes(), (std::vector<std::string>{"text/plain"}));
  EXPECT_EQ(WithContents({{{"a/json"}, false}, {{"a/json"}, false}}).GetAcceptTypes().size(), 1u);
  EXPECT_EQ(WithContents({{{"*/*", "text/csv", "application/json", "application/yaml"}, false}}).GetAcceptTypes(),
            (std::vector<std::string>{"application/json;q=1", "application/yaml;q=0.8", "text/csv;q=0.5", "*/*;q=0"}));
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("application/x" + std::to_string(i));
  auto weights = WithContents({{ten, false}}).GetAcceptTypes();
  EXPECT_EQ(weights[1], "application/x1;q=0.90");
  EXPECT_EQ(weights[9], "application/x9;q=0");
}

TEST(AcceptTypes, Sorting) {
  std::vector<std::string> types = {"text/plain", "application/x-ndjson", "application/problem+json",
                                    "image/*", "application/octet-stream", "application/json;charset=utf-8"};
  SortAcceptTypes(types);
  EXPECT_EQ(types, (std::vector<std::string>{"application/json;charset=utf-8", "application/problem+json", "text/plain",
                                             "application/octet-stream", "application/x-ndjson", "image/*"}));
}

TEST(Operation, IDsSeedsAndCodes) {
  Operation op;
  op.ID = "listPets";
  op.OriginalID = "listPets";
  op.Extensions = std::make_shared<OperationExtensions>();
  EXPECT_EQ(op.GetID(), "listPets");
  op.Extensions->MethodNameOverride = "listAll";
  op.SerializationMethodSuffix = "_json";
  EXPECT_EQ(op.GetID(), "listAll_json");
  Operation variant = op;
  variant.ID = "listPets_form";
  variant.exampleSeed = 0;
  EXPECT_EQ(op.GetExampleSeed(), variant.GetExampleSeed());
  EXPECT_EQ(op.GetExampleSeed(), op.GetExampleSeed());
  Operation empty;
  EXPECT_EQ(empty.GetExampleSeed(), 2166136261u);

  Response r;
  r.Responses.push_back(SubResponse{{"500", "4XX", "400"}, false, {}, true});
  r.Responses.push_back(SubResponse{{"default", "201"}, false, {}, false});
  r.Responses.push_back(SubResponse{{"default"}, false, {}, true});
  EXPECT_EQ(r.GetErrorStatusCodes(), (std::vector<std::string>{"400", "4XX", "500", "default"}));
  EXPECT_EQ(r.FirstSuccessCodeSubResponse(), &r.Responses[1]);
  EXPECT_EQ(FindByCode(r.Responses, "4XX"), &r.Responses[0]);

  SubResponse withHeaders{{"200"}, true, {}, false};
  SubResponse without{{"201"}, false, {}, false};
  EXPECT_FALSE(SubResponse::IsEqualExceptExactCode(&withHeaders, &without));
  withHeaders.Headers = false;
  EXPECT_TRUE(SubResponse::IsEqualExceptExactCode(&withHeaders, &without));
  SubResponse notFound{{"404"}, false, {}, false};
  EXPECT_FALSE(SubResponse::IsEqualExceptExactCode(&without, &notFound));
}

TEST(Operation, ParamsAndBodyFields) {
  Builder b;
  RequestParams p;
  EXPECT_TRUE(IsEmpty(&p));
  EXPECT_TRUE(IsEmpty(static_cast<const RequestParams*>(nullptr)));
  p.QueryParams.push_back(Param{b.Field("a", nullptr), nullptr, true, false});
  EXPECT_FALSE(HasVisibleParams(&p));
  p.HeaderParams.push_back(Param{b.Field("b", nullptr), nullptr, false, false});
  EXPECT_TRUE(HasVisibleParams(&p));

  Response r;
  FieldDef* raw = b.Field("raw", nullptr);
  FieldDef* json = b.Field("json", nullptr);
  r.Responses.push_back(SubResponse{{"200"}, false,
                                    {ResponseBodyContent{"raw", "text/plain", raw}, ResponseBodyContent{"json", "application/json", json}},
                                    false});
  EXPECT_EQ(r.TerraformBodyFieldDef("Pet"), json);
}

TEST(Servers, DefaultURLAndVariables) {
  Builder b;
  auto server = [&](std::string id, std::string url, bool relative, std::vector<std::pair<std::string, std::string>> vars) {
    auto s = std::make_shared<Server>();
    s->ID = std::move(id);
    s->URL = std::move(url);
    s->IsRelative = relative;
    for (auto& [n, d] : vars) s->Variables.push_back(std::make_shared<ServerVariable>(ServerVariable{n, nullptr, d}));
    return s;
  };
  Servers s;
  s.Servers = {server("", "https://{env}.one", false, {{"env", "prod"}, {"a", "x"}}),
               server("", "https://{env}.two", false, {{"env", "dev"}, {"c", "y"}})};
  EXPECT_EQ(s.GetDefaultURL(true), "https://dev.two");
  EXPECT_EQ(s.GetDefaultURL(false), "https://{env}.two");
  auto vars = s.GetVariables();
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(vars[0]->Name, "env");
  EXPECT_EQ(vars[0]->ServerIndex, 1);
  EXPECT_EQ(vars[1]->Name, "a");
  EXPECT_EQ(vars[2]->Name, "c");
  EXPECT_EQ(s.Servers[0]->Variables[0]->ServerIndex, 0);  // the servers' own records are unchanged

  Servers relative;
  relative.Servers = {server("main", "/api", true, {})};
  relative.Default = "main";
  EXPECT_EQ(relative.GetDefaultURL(true), "");
  EXPECT_FALSE(relative.HasAbsoluteURL());
}

TEST(Security, Equivalence) {
  using R = std::vector<SecurityRequirement>;
  SecurityRequirement A{SecurityScheme("A")}, B{SecurityScheme("B")}, AB{SecurityScheme("A"), SecurityScheme("B")},
      BA{SecurityScheme("B"), SecurityScheme("A")}, AA{SecurityScheme("A"), SecurityScheme("A")}, none{};
  EXPECT_TRUE(AreEquivalentRequirements(R{none, none, A}, R{none, A}));
  EXPECT_TRUE(AreEquivalentRequirements(R{AB}, R{BA}));
  EXPECT_FALSE(AreEquivalentRequirements(R{A}, R{AA}));
  EXPECT_FALSE(AreEquivalentRequirements(R{A, B}, R{B, A}));
  SecurityConfig c;
  c.HoistedSecurityConfig = std::make_shared<HoistedSecurityConfig>();
  EXPECT_FALSE(c.IsSubsetOfGlobalSecurity());
}

TEST(SDKTree, IDsTagsAndCounts) {
  Builder b;
  SDK main;
  main.Type = b.Custom("class", "shop", "sdk");
  EXPECT_EQ(main.ID(false).value(), "scope:sdk originalName:Shop");
  auto child = main.ChildContextStack();
  ASSERT_EQ(child.size(), 1u);
  EXPECT_EQ(child[0].Type.str(), "mainSDK");
  SDK sub;
  sub.Type = b.Custom("class", "pets", "sdk", {{"mainSDK", "Shop"}});
  EXPECT_EQ(sub.ID(false).value(), "scope:sdk mainSDK:Shop originalName:Pets");
  EXPECT_EQ(sub.ChildContextStack().back().Type.str(), "group");
  SDK grouped;
  grouped.Type = b.Custom("class", "x", "sdk", {{"group", "my-pets"}, {"operation", "op-x"}});
  EXPECT_EQ(grouped.ID(false).value(), "scope:sdk group:my-pets operation:op-x originalName:X");
  EXPECT_EQ(grouped.ID(true).value(), "scope:sdk group:MyPets operation:op-x originalName:X");
  SDK noStack;
  noStack.Type = b.Type("class", "lost", "sdk");
  EXPECT_EQ(noStack.ID(true).error().Message(), "type lost has no context stack");

  SDK root;
  for (const char* n : {"a", "c", "b"}) {
    auto s = std::make_shared<SDK>();
    s->FieldName = n;
    root.SubSDKs.push_back(s);
  }
  root.SortSubSDKsByTags({Tag{"b"}, Tag{"zzz"}, Tag{"a"}});
  std::vector<std::string> order;
  for (auto& s : root.SubSDKs) order.push_back(s->FieldName);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "c"}));

  Operation json, form;
  json.ID = "createPet_json";
  json.OriginalID = "createPet";
  form.ID = "createPet_form";
  form.OriginalID = "createPet";
  auto grandchild = std::make_shared<SDK>();
  grandchild->AddOperations({json, form});
  root.SubSDKs[2]->SubSDKs.push_back(grandchild);
  EXPECT_TRUE(root.HasOperations());
  EXPECT_EQ(root.CountUniqueOperations(), 1u);
  EXPECT_EQ(root.FindOperation("createPet_form")->OwningSDK, grandchild.get());
  EXPECT_FALSE(root.HasAnyOperationServers());
  grandchild->Operations[0].Servers = std::make_shared<Servers>();
  EXPECT_FALSE(root.HasAnyOperationServers());
  DeleteByFieldName(root.SubSDKs, "a");
  EXPECT_EQ(GetByFieldName(root.SubSDKs, "a"), nullptr);
  EXPECT_EQ(root.SubSDKs.size(), 2u);
}

}  // namespace
}  // namespace generator::ast
