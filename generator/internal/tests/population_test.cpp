/*
 * Runs PopulateTests over a small in-memory SDK and a set of embedded workflows, then checks the
 * groups, tests, steps and examples that result. Fixture holds the syntax tree, features and
 * config; its Run loads workflow text and passes everything on. PopulateTests both returns groups
 * and writes to the tree, so the tests read examples and the stored document back from the same
 * Fixture. Every test case starts from a new Fixture, because what a run leaves in the tree would
 * otherwise show up in the next one. Warnings arrive through the Capture whose context went into
 * the call.
 */
#include "generator/internal/tests/population.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "generator/internal/tests/test_util.h"

namespace generator::tests {
namespace population_test {

namespace rf = support::reflect;
using testutil::Capture;

// The two-space indent lets this text sit directly under a `workflows:` key, which the two-source
// document below relies on. `off` and `stillOn` differ only in how the switch is written: the
// quoted "false" keeps a workflow out of the groups, the bare False does not. In `buy`, the second
// step takes its id from the first step's output and the third uses the literal 1, so one
// operation receives both a reference and a plain value.
const std::string kWorkflows = R"(  - workflowId: buy
    x-vantorel-test-group: Payments
    steps:
      - stepId: create
        operationId: createPet
        requestBody:
          payload: {name: rex}
        successCriteria:
          - condition: $statusCode == 200
          - condition: $response.header.Content-Type == application/json
          - condition: $response.body#/name == "rex"
        outputs:
          id: $response.body#/id
      - stepId: get
        operationId: getPet
        parameters:
          - {name: id, in: path, value: $steps.create.outputs.id}
        x-vantorel-test-security:
          value: {apiKey: k}
        successCriteria:
          - condition: $statusCode == 200
      - stepId: again
        operationId: getPet
        parameters:
          - {name: id, in: path, value: 1}
        successCriteria:
          - condition: $statusCode == 200
  - workflowId: off
    x-vantorel-test: "false"
    steps:
      - stepId: s
        operationId: listPets
        successCriteria:
          - condition: $statusCode == 200
  - workflowId: stillOn
    x-vantorel-test: False
    steps:
      - stepId: s
        operationId: listPets
        successCriteria:
          - condition: $statusCode == 200
  - workflowId: pythonOnly
    x-vantorel-test-targets: [python]
    steps:
      - stepId: s
        operationId: listPets
        successCriteria:
          - condition: $statusCode == 200
  - workflowId: broken
    steps:
      - stepId: s
        operationId: nope
        successCriteria:
          - condition: $statusCode == 200
  - workflowId: calls
    steps:
      - stepId: s
        workflowId: off
  - workflowId: loop
    steps:
      - stepId: s
        workflowId: loop
)";

// Builds one SDK with the three operations the workflows call: createPet with a required JSON
// body, getPet with one path parameter, and listPets with no request at all. The workflow `broken`
// names an operation that is deliberately absent here.
struct Fixture {
  ast::testing::Builder b;
  // Initialised from b.arena, so b has to stay declared before tree; the same order destroys the
  // tree before the builder.
  std::shared_ptr<ast::AST> tree = ast::NewAST(b.arena);
  std::shared_ptr<subsystem::Subsystem> sub = std::make_shared<subsystem::Subsystem>();
  // Kept with its concrete type beside sub->Features, which points to the same object. The tests
  // use it to switch a feature off before a run and to see which features a run has used.
  std::shared_ptr<generate::testing::AllFeatures> features;

  Fixture(std::string target = "go") {
    auto* id = b.Field("id", b.Type("integer"));
    id->OriginalName = "id";
    auto* name = b.Field("name", b.Type("string"));
    name->OriginalName = "name";
    ast::TypeDef* pet = b.Class("Pet", {id, name});
    // Makes a new Response and a new body field at each call, while the Pet type behind them is
    // shared by all three operations. With a single content type per response, no step has a
    // response type to choose between.
    auto response = [&]() {
      ast::Response r;
      ast::SubResponse ok;
      ok.Code = {"200"};
      ast::ResponseBodyContent json;
      json.ContentType = "application/json";
      json.Content = b.Field("body", pet);
      ok.Content.push_back(json);
      r.Responses.push_back(ok);
      return r;
    };
    tree->MainSDK = std::make_shared<ast::SDK>();
    ast::Operation create;
    create.ID = create.OriginalID = "createPet";
    create.Request = std::make_shared<ast::Request>();
    create.Request->RequestBody = b.Field("Pet", pet);
    // A step calling this operation without a requestBody would come back incomplete; the `create`
    // step supplies one.
    create.Request->IsRequestBodyRequired = true;
    create.Request->MatchedContentTypes = {"application/json"};
    create.Response = response();
    ast::Operation get;
    get.ID = get.OriginalID = "getPet";
    get.Request = std::make_shared<ast::Request>();
    get.Request->Params = std::make_shared<ast::RequestParams>();
    ast::Param p;
    p.Field = b.Field("ID", b.Type("integer"));
    // The workflows write `name: id` while the field itself is called ID, so the document's
    // spelling has to be carried here.
    p.Field->OriginalName = "id";
    get.Request->Params->PathParams.push_back(p);
    get.Response = response();
    ast::Operation list;
    list.ID = list.OriginalID = "listPets";
    list.Response = response();
    // The operations are copied into the tree, so they must be complete by now: later changes to
    // the locals' own fields would not reach it. The tests index this list, with 0 as createPet
    // and 1 as getPet.
    tree->MainSDK->Operations = {create, get, list};
    sub->Config = std::make_shared<configuration::Config>();
    features = std::make_shared<generate::testing::AllFeatures>(types::Target{.Target = target, .Template = target, .Maturity = {}});
    sub->Features = features;
  }

  // The target here goes into the options, while the constructor's target went into the feature
  // set. Both default to go; a test for another target has to pass the same name to both.
  std::vector<std::shared_ptr<ast::TestGroup>> Run(const Capture& cap, const std::string& workflows = kWorkflows,
                                                   const std::string& target = "go") {
    auto info = std::make_shared<ArazzoDocumentInfo>();
    info->Location = "tests.arazzo.yaml";
    info->Doc = testutil::LoadWorkflows(workflows);
    return PopulateTests(cap.ctx, PopulateTestsOptions{.AST = tree,
                                                      .DocInfo = info,
                                                      .Subsystem = sub,
                                                      .Target = types::Target{.Target = target, .Template = target, .Maturity = {}},
                                                      .InternalTestGroupName = "",
                                                      .OutDir = "out"});
  }
};

// Searches the groups in order and returns the first test of that name, or null, which callers
// assert on before they dereference it.
std::shared_ptr<ast::Test> Find(const std::vector<std::shared_ptr<ast::TestGroup>>& groups, const std::string& name) {
  for (const auto& g : groups)
    for (const auto& t : g->Tests)
      if (t->Name == name) return t;
  return nullptr;
}

TEST(PopulateTests, GroupsAndSwitches) {
  Fixture f;
  Capture cap;
  auto groups = f.Run(cap);
  // Only `buy` names a group, and its "Payments" comes back in lower case. The other workflows
  // share the group called sdk.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]->Name, "payments");
  EXPECT_EQ(groups[1]->Name, "sdk");
  std::vector<std::string> sdk;
  for (const auto& t : groups[1]->Tests) sdk.push_back(t->Name);
  // Of seven workflows, `buy` is in the other group, `off` is disabled and `pythonOnly` excludes
  // the go target, which leaves four in document order. `broken` and `loop` stay listed although
  // they cannot be completed.
  EXPECT_EQ(sdk, (std::vector<std::string>{"stillOn", "broken", "calls", "loop"}));
  EXPECT_TRUE(f.features->Used().contains("tests"));
  ASSERT_FALSE(f.tree->Arazzo.Empty());

  // The disabled workflow still expands through a workflow step.
  auto calls = Find(groups, "calls");
  ASSERT_TRUE(calls);
  // The streamed element is evaluated only when the check fails, that is, when the list has a
  // first entry.
  EXPECT_TRUE(calls->Incomplete.empty()) << calls->Incomplete[0];
  // As returns a pointer to the stored shared_ptr, so both the pointer and the shared_ptr need
  // checking.
  const auto* step = calls->Workflow->Steps[0].As<std::shared_ptr<ast::ArazzoWorkflowStep>>();
  ASSERT_TRUE(step && *step && (*step)->Workflow);
  EXPECT_EQ((*step)->Workflow->Name, "off");

  auto broken = Find(groups, "broken");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->Incomplete,
            std::vector<std::string>{"workflow step broken.s referencing operation nope not found in document"});
  ASSERT_EQ(broken->Workflow->Steps.size(), 1u);  // the placeholder
  const auto* placeholder = broken->Workflow->Steps[0].As<std::shared_ptr<ast::ArazzoOperationStep>>();
  ASSERT_TRUE(placeholder && *placeholder);
  EXPECT_EQ((*placeholder)->UsageContext->ExampleName, "broken[0]");

  auto loop = Find(groups, "loop");
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->Incomplete, std::vector<std::string>{
                                  "workflow step loop.s referencing workflow loop leads back to a workflow being expanded"});

  // A mock-server run keeps the include-listed workflow; the default server applies.
  Fixture mock("mockserver");
  Capture cap2;
  auto mockGroups = mock.Run(cap2, kWorkflows, "mockserver");
  auto python = Find(mockGroups, "pythonOnly");
  ASSERT_TRUE(python);
  EXPECT_EQ(python->Workflow->Server, std::string(DefaultTestServer));
  EXPECT_TRUE(python->UsingMockServer);
}

TEST(PopulateTests, StepsContextsAndExamples) {
  Fixture f;
  Capture cap;
  auto groups = f.Run(cap);
  auto buy = Find(groups, "buy");
  ASSERT_TRUE(buy);
  EXPECT_TRUE(buy->Incomplete.empty()) << buy->Incomplete[0];
  ASSERT_EQ(buy->Workflow->Steps.size(), 3u);
  std::vector<std::string> contexts;
  for (const auto& s : buy->Workflow->Steps) {
    const auto& op = *s.As<std::shared_ptr<ast::ArazzoOperationStep>>();
    contexts.push_back(std::to_string(op->UsageContext->ContextIndex) +
                       (op->UsageContext->SkipSDKInstantiation ? " skip" : "") + " " + op->UsageContext->ExampleName);
  }
  // Each string joins the context index, the word skip when SkipSDKInstantiation is set, and the
  // example name. The first step and the one with its own security come out without the mark;
  // `again` carries it.
  EXPECT_EQ(contexts, (std::vector<std::string>{"0 buy[0]", "1 buy[1]", "2 skip buy[2]"}));
  const auto& second = *buy->Workflow->Steps[1].As<std::shared_ptr<ast::ArazzoOperationStep>>();
  ASSERT_TRUE(second->Security);
  // Security written on a step is named after workflow and step index, unlike workflow security,
  // which has no index.
  EXPECT_EQ(second->Security->Name(), "buy[1]");
  const auto& first = *buy->Workflow->Steps[0].As<std::shared_ptr<ast::ArazzoOperationStep>>();
  EXPECT_EQ(first->ResponseContentType, "application/json");
  // The step lists three criteria but keeps two assertions: the Content-Type criterion shows up as
  // ResponseContentType instead.
  EXPECT_EQ(first->UsageContext->Assertions.size(), 2u);
  // Examples named by workflow and step index on the shared operations.
  auto& ops = f.tree->MainSDK->Operations;
  ASSERT_TRUE(ops[0].Request->Examples);
  EXPECT_TRUE(ast::FindByName(*ops[0].Request->Examples, "buy[0]"));
  const auto& param = ops[1].Request->Params->PathParams[0];
  ASSERT_TRUE(param.Examples);
  auto ref = ast::FindByName(*param.Examples, "buy[1]");
  // `$steps.create.outputs.id` is followed to that output's own expression, `$response.body#/id`,
  // and so ends as a reference of type response.body. The literal 1 of the third step is stored as
  // a value under buy[2] on the same parameter.
  ASSERT_TRUE(ref && ref->Reference);
  EXPECT_EQ(ref->Reference->Type, "response.body");
  auto literal = ast::FindByName(*param.Examples, "buy[2]");
  ASSERT_TRUE(literal && literal->Value);
}

TEST(PopulateTests, NothingWithoutFeatureOrDocument) {
  Fixture f;
  Capture cap;
  // Without the feature, the run returns no groups and leaves the tree's document unset as well.
  f.features->Unsupport("tests");
  EXPECT_TRUE(f.Run(cap).empty());
  EXPECT_TRUE(f.tree->Arazzo.Empty());

  Fixture two;
  Capture cap2;
  // Run is not used here because this case needs its own header with two openapi sources, so the
  // whole document is spelled out.
  const std::string twoSources = "arazzo: 1.0.0\ninfo: {title: T, version: '1'}\nsourceDescriptions:\n"
                                 "  - {name: a, url: ./a.yaml, type: openapi}\n  - {name: b, url: ./b.yaml, type: openapi}\n"
                                 "workflows:\n" + kWorkflows;
  auto info = std::make_shared<ArazzoDocumentInfo>();
  info->Doc = testutil::LoadDocument(twoSources);
  auto groups = PopulateTests(cap2.ctx, PopulateTestsOptions{.AST = two.tree, .DocInfo = info, .Subsystem = two.sub,
                                                             .Target = {.Target = "go", .Template = "go", .Maturity = {}},
                                                             .InternalTestGroupName = "", .OutDir = ""});
  EXPECT_TRUE(groups.empty());
  EXPECT_TRUE(cap2.Logged("arazzo document contains unsupported features, skipping test generation"));
  // The exact comparison also shows that the run stops at the document: had the workflows been
  // processed, `broken` would have added a cause of its own.
  EXPECT_EQ(cap2.Causes(), std::vector<std::string>{"multiple openapi files not currently supported"});
}

}  // namespace population_test
}  // namespace generator::tests
