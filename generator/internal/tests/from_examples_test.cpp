/*
 * Checks how recorded operation examples become tests and how those tests become workflows. Small
 * builders supply YAML values, an operation and the lock file's examples, all tied together by the
 * operation id "createPet" and, where a body is wanted, the example name "ex". Each stage is
 * checked separately: choosing a response code, making an id, copying a node. One larger case then
 * drives workflowsFromTests over a small tree and inspects the document, the log and the lock file
 * together.
 */
#include "generator/internal/tests/from_examples.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/tests/test_util.h"
#include "generator/internal/configuration/configuration.h"
#include "support/yaml/yaml.h"

namespace generator::tests {
namespace from_examples_test {

namespace lf = config::lockfile;
namespace seq = ::openapi::sequencedmap;

// Strips the Document wrapper when the parser returns one, so that fixtures hold the value node
// itself, as a parameter or body would.
NodePtr Yaml(const std::string& text) {
  auto n = support::yaml::Parse(text);
  EXPECT_TRUE(n.has_value());
  return (*n)->Kind == support::yaml::Kind::Document ? (*n)->Content[0] : *n;
}

// Declares one response per code in the given order, each with a JSON body example named "ex". A
// recorded example of another name therefore finds no body here.
ast::Operation Op(std::vector<std::string> codes) {
  ast::Operation op;
  op.ID = op.OriginalID = "createPet";
  for (auto& c : codes) {
    ast::SubResponse s;
    s.Code = {c};
    ast::ResponseBodyContent json;
    json.ContentType = "application/json";
    json.Examples = std::make_shared<ast::Examples>(ast::Examples{ast::NewExample("ex", "", Yaml("{id: 1}"))});
    s.Content.push_back(json);
    op.Response.Responses.push_back(s);
  }
  return op;
}

// Nests operation id, then example name, then response code. The value maps stay empty, so any
// body seen in a resulting test must have come from the operation's own examples.
std::shared_ptr<lf::Examples> Recorded(const std::string& example, std::vector<std::string> codes) {
  auto entry = lf::OperationExamples{};
  entry.Responses = seq::New<std::string, std::shared_ptr<lf::ValueMap>>();
  for (auto& c : codes) entry.Responses->Set(c, seq::New<std::string, lf::YamlValue>());
  auto byName = seq::New<std::string, lf::OperationExamples>();
  byName->Set(example, entry);
  auto all = seq::New<std::string, std::shared_ptr<lf::ExampleMap>>();
  all->Set("createPet", byName);
  return all;
}

TEST(GetTestsFromOp, StatusCodeChoice) {
  struct Row {
    std::vector<std::string> declared, recorded;
    std::string want;  // the code kept, "-" for no test
  };
  // A success code is wanted even when an error code comes first: declared and recorded 400, 201
  // gives 201. With only 404 there is no test at all, while a recorded 500 that is not declared
  // still leaves the declared 200. A range keeps its spelling, so the lookup key is "2XX" and not
  // "200".
  const std::vector<Row> rows = {
      {{"200", "201"}, {"201", "200"}, "200"}, {{"400", "201"}, {"400", "201"}, "201"},
      {{"404"}, {"404"}, "-"},                 {{"200"}, {"500"}, "200"},
      {{"2XX"}, {"2XX"}, "2XX"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.want);
    auto op = Op(row.declared);
    auto tests = getTestsFromOp(op, Recorded("ex", row.recorded).get());
    ASSERT_TRUE(tests.has_value());
    // Having no usable code is a successful result with an empty list, not an error.
    if (row.want == "-") {
      EXPECT_TRUE(tests->empty());
      continue;
    }
    ASSERT_EQ(tests->size(), 1u);
    auto got = GetResponse((*tests)[0], row.want);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->found);
  }
  // A body example under the chosen code: a media type map; without one: true.
  auto op = Op({"200"});
  auto tests = getTestsFromOp(op, Recorded("ex", {"200"}).get());
  auto body = GetResponse((*tests)[0], "200");
  ASSERT_EQ(body->bodies.size(), 1u);
  EXPECT_EQ(testutil::Text(body->bodies.at("application/json")), "{id: 1}\n");
  auto other = getTestsFromOp(op, Recorded("other", {"200"}).get());
  EXPECT_TRUE(GetResponse((*other)[0], "200")->noBody);
}

TEST(GetResponseCodeAsInt, Codes) {
  EXPECT_EQ(*getResponseCodeAsInt("default"), 308);
  EXPECT_EQ(*getResponseCodeAsInt("2XX"), 200);
  EXPECT_EQ(*getResponseCodeAsInt("4xx"), 400);
  EXPECT_EQ(*getResponseCodeAsInt("201"), 201);
  auto bad = getResponseCodeAsInt("abc");
  ASSERT_FALSE(bad.has_value());
  // Only the prefix is compared, leaving the number parser's own wording free to vary.
  EXPECT_EQ(bad.error().Message().rfind("failed to parse code abc: ", 0), 0u);
}

TEST(GenerateWorkflowID, Rules) {
  // The first two ids differ from the operation's "createPet" only in case, which makes collisions
  // without an exact match; the third is an exact match at position 2.
  auto doc = testutil::LoadWorkflows(
      "  - workflowId: CreatePet\n    steps: [{stepId: s, operationId: x}]\n"
      "  - workflowId: CreatePet-1\n    steps: [{stepId: s, operationId: x}]\n"
      "  - workflowId: listPets-all\n    steps: [{stepId: s, operationId: x}]\n");
  ast::Operation create;
  create.ID = "createPet";
  ast::Operation list;
  list.ID = "listPets";
  std::set<std::string> made;
  // The name "test" adds no suffix. "createPet" clashes with CreatePet when case is ignored, and
  // "createPet-1" with CreatePet-1, so 2 is the first free number. The position is still -1,
  // because only an exact id marks a workflow to replace.
  EXPECT_EQ(generateWorkflowID(create, *doc, test{.Name = "test"}, made), (std::pair<std::string, std::int64_t>{"createPet-2", -1}));
  // An exact match keeps its id instead of being numbered, which is what lets a later run find and
  // rebuild the same workflow.
  EXPECT_EQ(generateWorkflowID(list, *doc, test{.Name = "all"}, made), (std::pair<std::string, std::int64_t>{"listPets-all", 2}));
  EXPECT_EQ(generateWorkflowID(list, *doc, test{.Name = "vantorel-default-x"}, made),
            (std::pair<std::string, std::int64_t>{"listPets", -1}));
  EXPECT_EQ(generateWorkflowID(list, *doc, test{.Name = "withTags"}, made),
            (std::pair<std::string, std::int64_t>{"listPets-withTags", -1}));
  // A case collision in this run does not hand the same id out twice.
  std::set<std::string> run;
  auto a = generateWorkflowID(list, *doc, test{.Name = "Tags"}, run);
  auto b = generateWorkflowID(list, *doc, test{.Name = "tags"}, run);
  EXPECT_EQ(a.first, "listPets-Tags");
  EXPECT_NE(b.first, a.first);
  // ... nor the exact same id (two tests of one name on operations sharing an ID).
  auto c = generateWorkflowID(list, *doc, test{.Name = "Tags"}, run);
  EXPECT_NE(c.first, a.first);
  EXPECT_NE(c.first, b.first);
}

TEST(RoundTripYamlNode, ValueOnly) {
  auto node = Yaml("# head\na: &x {b: 1} # line\nc: *x\nd: \"123\"\n");
  auto out = roundTripYamlNode(node);
  ASSERT_TRUE(out.has_value());
  // The alias is expanded into its own copy of the map, and comments and flow style are gone. The
  // quotes on "123" must stay, since without them the string would read back as a number.
  EXPECT_EQ(testutil::Text(*out), "a:\n  b: 1\nc:\n  b: 1\nd: \"123\"\n");
}

TEST(WorkflowsFromTests, ParametersBodiesAndReplacement) {
  ast::testing::Builder b;
  auto tree = ast::NewAST(b.arena);
  tree->MainSDK = std::make_shared<ast::SDK>();
  tree->MainSDK->Type = b.Class("Store");
  ast::Operation op;
  op.ID = op.OriginalID = "createPet";
  // A plain pointer to the SDK that the tree owns; it is set before the operation is copied into
  // the SDK's list below.
  op.OwningSDK = tree->MainSDK.get();
  op.Request = std::make_shared<ast::Request>();
  op.Request->MatchedContentTypes = {"application/json"};
  tree->MainSDK->Operations = {op};

  auto doc = testutil::LoadWorkflows(
      "  - workflowId: createPet-ex\n    summary: old\n    x-vantorel-test-rebuild: true\n"
      "    steps: [{stepId: s, operationId: x}]\n");
  RebuildFlags flags{{"createPet-ex", true}};
  // Keeps the entries in the order given and parses each value as YAML, so "true" becomes a
  // boolean, the mark for a response without a body example.
  auto map = [](std::vector<std::pair<std::string, std::string>> entries) {
    auto m = seq::New<std::string, NodePtr>();
    for (auto& [k, v] : entries) m->Set(k, Yaml(v));
    return m;
  };
  test withParams{.Name = "ex"};
  withParams.Parameters = std::make_shared<parameters>();
  // Query and path share the name "id" on purpose: both must survive, as a parameter is identified
  // by its location as well as its name.
  withParams.Parameters->Query = map({{"id", "q"}});
  withParams.Parameters->Path = map({{"id", "p"}});
  withParams.Parameters->Header = map({{"X-Trace", "h"}});
  withParams.RequestBody = map({{"application/json", "{a: 1} # gone"}});
  withParams.Responses = map({{"200", "true"}});
  test xml{.Name = "xml"};
  xml.RequestBody = map({{"application/xml", "<a/>"}});
  xml.Responses = map({{"200", "true"}});
  // Filed below under an operation id that the tree lacks, so it must produce no workflow and no
  // error.
  test unknown{.Name = "ex"};
  auto tests = NewTestsMap();
  AppendTests(*tests, "createPet", {withParams, xml});
  AppendTests(*tests, "gone", {unknown});
  AppendTests(*tests, "createPet", {withParams});  // the same operation met again in another SDK

  lf::LockFile lock;
  auto cfg = std::make_shared<configuration::Config>();
  testutil::Capture cap;
  ASSERT_FALSE(workflowsFromTests(cap.ctx, *tree, *tests, flags, *doc, lock, cfg.get()));
  // Replaced in place, not added a second time; the others skipped.
  ASSERT_EQ(doc->Workflows.size(), 1u);
  const auto& wf = *doc->Workflows[0];
  EXPECT_EQ(wf.WorkflowID, "createPet-ex");
  // The old summary is gone, which shows that the workflow is built anew rather than merged into
  // the existing one.
  EXPECT_FALSE(wf.Summary);
  ASSERT_EQ(wf.Steps.size(), 1u);
  std::vector<std::string> params;
  for (const auto& p : wf.Steps[0]->Parameters)
    params.push_back(p->Object->In->str() + " " + p->Object->Name + "=" + p->Object->Value->Value);
  // The order is path, query, header, although the fixture fills in query first.
  EXPECT_EQ(params, (std::vector<std::string>{"path id=p", "query id=q", "header X-Trace=h"}));
  ASSERT_TRUE(wf.Steps[0]->RequestBody);
  EXPECT_EQ(testutil::Text(wf.Steps[0]->RequestBody->Payload), "a: 1\n");
  ASSERT_EQ(wf.Steps[0]->SuccessCriteria.size(), 1u);
  EXPECT_EQ(wf.Steps[0]->SuccessCriteria[0]->Condition, "$statusCode == 200");
  std::vector<std::string> keys;
  wf.Extensions->Keys()([&](const std::string& k) {
    keys.push_back(k);
    return true;
  });
  // The rebuild flag is written back, so the workflow remains replaceable on the next run.
  EXPECT_EQ(keys, (std::vector<std::string>{"x-vantorel-test-group", "x-vantorel-test-rebuild"}));
  EXPECT_EQ(wf.Extensions->GetOrZero("x-vantorel-test-group")->Value, "Store");
  EXPECT_TRUE(cap.Logged("skipping test xml as no operation matches request body content type application/xml"));
  EXPECT_TRUE(lock.GeneratedTests && lock.GeneratedTests->Has("createPet-ex"));
  // Neither the skipped tests nor the repeated one leaves a record.
  EXPECT_EQ(lock.GeneratedTests->Len(), 1);
}

TEST(GetTestsFromOp, InternalIDsAndDisabledOperations) {
  auto op = Op({"200"});
  op.Extensions = std::make_shared<ast::OperationExtensions>();
  op.Extensions->All["x-vantorel-test-internal-id"] = support::reflect::AnyValue(std::string("abc"));
  auto two = Recorded("first", {"200"});
  // The inner map is shared, so this adds "second" to the examples held by `two`, reusing the
  // entry of "first".
  two->GetOrZero("createPet")->Set("second", two->GetOrZero("createPet")->GetOrZero("first"));
  auto tests = getTestsFromOp(op, two.get());
  ASSERT_TRUE(tests.has_value());
  ASSERT_EQ(tests->size(), 2u);
  // With several examples the name is appended to keep the internal ids distinct; a single
  // example, as below, uses the bare "abc".
  EXPECT_EQ((*tests)[0].InternalID, "abc-first");
  EXPECT_EQ((*tests)[1].InternalID, "abc-second");
  auto one = getTestsFromOp(op, Recorded("first", {"200"}).get());
  EXPECT_EQ((*one)[0].InternalID, "abc");

  lf::LockFile lock;
  lock.Examples = two;
  ast::SDK sdk;
  // Set before the operation is copied into the SDK. The lock file does hold examples for it, so
  // the empty result comes from this switch alone.
  op.TestExplicitlyDisabled = true;
  sdk.Operations = {op};
  auto none = getTestsFromSDK(sdk, nullptr, &lock);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ((*none)->Len(), 0);
}

}  // namespace from_examples_test
}  // namespace generator::tests
