/*
 * Checks how security becomes an example and which scopes a step's usage context ends up with. The
 * scope test is a table whose rows each build a workflow model and a step by hand, apply them to
 * an empty context and compare a compact text form of the scopes. The security tests load small
 * workflows, read the extension from them and pass it to handleSecurity, covering absent, invalid,
 * unresolved, literal and referenced values.
 */
#include "generator/internal/tests/security.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/tests/extensions.h"
#include "generator/internal/tests/test_util.h"

namespace generator::tests {
namespace security_test {

namespace rf = support::reflect;
using testutil::Capture;

std::vector<std::string> Features(const ast::UsageContext& u) {
  std::vector<std::string> out;
  // Writes a scope as its feature, a plus sign when it is global and its filter after a colon, so
  // a global security scope reads `security+:security`. Scope values are left out and need checks
  // of their own.
  for (const auto& s : u.Scopes) out.push_back(s.Feature + (s.IsGlobal ? "+" : "") + (s.OpFilter.empty() ? "" : ":" + s.OpFilter));
  return out;
}

// Builds an operation with one 200 response offering the given content types in order. The order
// matters, since a content_type scope depends on which accepted type comes first.
std::shared_ptr<ast::Operation> Op(std::vector<std::string> contentTypes) {
  auto op = std::make_shared<ast::Operation>();
  ast::SubResponse ok;
  ok.Code = {"200"};
  for (auto& ct : contentTypes) {
    ast::ResponseBodyContent c;
    c.ContentType = ct;
    ok.Content.push_back(c);
  }
  op->Response.Responses.push_back(ok);
  return op;
}

TEST(ApplyTestContext, Scopes) {
  // `want` is compared as an exact ordered list, so each row also fixes the position of
  // http_client at the end.
  struct Row {
    std::vector<std::string> contentTypes;
    std::string expects;
    std::string server;
    bool stepSecurity, workflowSecurity;
    std::vector<std::string> want;
  };
  // The first row expects XML from an operation that offers only JSON and still gets no
  // content_type scope, since one content leaves nothing to select. With JSON and XML on offer,
  // expecting XML adds the scope, while expecting JSON does not because it already comes first.
  const std::vector<Row> rows = {
      {{"application/json"}, "application/xml", "", false, false, {"http_client+"}},
      {{"application/json", "application/xml"}, "application/xml", "", false, false,
       {"content_type:application/xml", "http_client+"}},
      {{"application/json", "application/xml"}, "application/json", "", false, false, {"http_client+"}},
      {{"application/json"}, "", "x-env: TEST_SERVER_URL; http://localhost:18080", false, false,
       {"server_url+", "http_client+"}},
      {{"application/json"}, "", "", true, true, {"security+:security", "http_client+"}},
      {{"application/json"}, "", "", false, true, {"security+:security", "http_client+"}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& row = rows[i];
    auto model = std::make_shared<ast::ArazzoWorkflow>();
    model->Name = "w";
    model->Server = row.server;
    // The example has no value because only its identity matters here: the scope must carry this
    // very object.
    if (row.workflowSecurity) model->Security = ast::NewExample("w", "", nullptr);
    ast::ArazzoOperationStep step;
    step.StepIdx = 2;
    step.StepID = "s";
    step.Operation = Op(row.contentTypes);
    step.ResponseContentType = row.expects;
    if (row.stepSecurity) step.Security = ast::NewExample("w[2]", "", nullptr);
    ast::UsageContext usage;
    applyTestContextToUsageContext(usage, model, step, true);
    EXPECT_EQ(Features(usage), row.want);
    EXPECT_EQ(usage.ExampleName, "w[2]");
    EXPECT_TRUE(usage.UsingMockServer);
    EXPECT_EQ(usage.StepID, "s");
    if (row.stepSecurity) {
      // In this row the workflow has security too, and both would print as the same text.
      // Comparing the pointers is what shows that the step's example wins. It sits at index 0
      // because the row has neither a content type nor a server.
      EXPECT_EQ(*usage.Scopes[0].Value.As<std::shared_ptr<ast::Example>>(), step.Security);
    }
    const auto* client = usage.Scopes.back().Value.As<std::map<std::string, rf::AnyValue>>();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(*client->at("testName").As<std::string>(), "w");
  }
}

TEST(HandleSecurity, Values) {
  auto doc = testutil::LoadWorkflows(R"(  - workflowId: w
    x-vantorel-test-security:
      value: token
    steps:
      - stepId: login
        operationId: login
        outputs:
          token: $steps.x.outputs.y
  - workflowId: v
    x-vantorel-test-security:
      value:
        bearer: $steps.login.outputs.token
        apiKey: k
    steps:
      - stepId: s
        operationId: login
)");
  ASSERT_TRUE(doc);
  Capture cap;
  // No steps have been built yet, so nothing that refers to an earlier step can be resolved from
  // here.
  std::vector<rf::AnyValue> none;
  // No security: nothing at all.
  auto absent = handleSecurity(cap.ctx, doc.get(), *doc->Workflows[0], nullptr, none, "workflow w", "w");
  EXPECT_FALSE(absent.example);
  EXPECT_TRUE(absent.messages.empty());

  auto plain = getWorkflowTestSecurity(cap.ctx, doc.get(), *doc->Workflows[0]);
  // The extension is read successfully even though its value is a bare scalar; the rejection comes
  // later, from handleSecurity.
  ASSERT_NE(plain, nullptr);
  auto bad = handleSecurity(cap.ctx, doc.get(), *doc->Workflows[0], plain.get(), none, "workflow w", "w");
  EXPECT_FALSE(bad.example);
  EXPECT_EQ(bad.messages, std::vector<std::string>{"workflow w referencing x-vantorel-test-security has invalid value"});
  EXPECT_EQ(cap.Causes().back(), "invalid x-vantorel-test-security value");

  // An expression inside the mapping naming a step this workflow lacks: its message, no example.
  auto withExpr = getWorkflowTestSecurity(cap.ctx, doc.get(), *doc->Workflows[1]);
  ASSERT_NE(withExpr, nullptr);
  auto unresolved = handleSecurity(cap.ctx, doc.get(), *doc->Workflows[1], withExpr.get(), none, "workflow v", "v");
  EXPECT_FALSE(unresolved.example);
  // The step `login` exists only in workflow w, and lookups stay within v. The walk's message is
  // passed on unchanged and the invalid-value message is not added to it.
  EXPECT_EQ(unresolved.messages, std::vector<std::string>{
                                     "workflow v with expression in requestBody referencing non-existent step login"});

  // A literal mapping is the example itself, with no replacements.
  auto literal = testutil::LoadWorkflows(R"(  - workflowId: u
    x-vantorel-test-security:
      value: {apiKey: k}
    steps:
      - stepId: s
        operationId: login
)");
  auto lit = getWorkflowTestSecurity(cap.ctx, literal.get(), *literal->Workflows[0]);
  auto ok = handleSecurity(cap.ctx, literal.get(), *literal->Workflows[0], lit.get(), none, "workflow u", "u");
  ASSERT_TRUE(ok.example);
  EXPECT_EQ(ok.example->Name(), "u");
  // The flow style of the source survives, and the text ends in a newline.
  EXPECT_EQ(testutil::Text(ok.example->Value), "{apiKey: k}\n");
  EXPECT_TRUE(ok.example->Replacements.empty());
}

TEST(HandleSecurity, BearerFromAnEarlierStep) {
  auto doc = testutil::LoadWorkflows(R"(  - workflowId: v
    x-vantorel-test-security:
      value:
        bearer: $steps.login.outputs.token
        apiKey: k
    steps:
      - stepId: login
        operationId: login
        outputs:
          token: $response.body#/token
)");
  ASSERT_TRUE(doc);
  ast::testing::Builder b;
  auto* token = b.Field("token", b.Type("string"));
  // The output's pointer `#/token` uses the document's spelling, so the field has to carry it.
  token->OriginalName = "token";
  auto step = testutil::ResponseBodyStep(b.Field("body", b.Class("Session", {token})));
  // The built login step sits at index 0, its position in the workflow.
  std::vector<rf::AnyValue> steps{rf::AnyValue(step)};
  Capture cap;
  auto sec = getWorkflowTestSecurity(cap.ctx, doc.get(), *doc->Workflows[0]);
  auto got = handleSecurity(cap.ctx, doc.get(), *doc->Workflows[0], sec.get(), steps, "workflow v", "v");
  ASSERT_TRUE(got.example) << (got.messages.empty() ? "" : got.messages[0]);
  ASSERT_EQ(got.example->Replacements.size(), 1u);
  // The expression is followed from the step's output `token` to `$response.body#/token`, giving a
  // response.body reference. The path says where in the security value the result belongs.
  EXPECT_EQ(got.example->Replacements[0]->Path, "/bearer");
  ASSERT_TRUE(got.example->Replacements[0]->Value->Reference);
  EXPECT_EQ(got.example->Replacements[0]->Value->Reference->Type, "response.body");
  // The bearer key is gone from the example's value, since it now exists only as the replacement.
  EXPECT_EQ(testutil::Text(got.example->Value), "apiKey: k\n");
}

}  // namespace security_test
}  // namespace generator::tests
