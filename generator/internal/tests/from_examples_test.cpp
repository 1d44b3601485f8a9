#include "generator/internal/tests/from_examples.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/tests/test_util.h"
#include "support/yaml/yaml.h"

namespace generator::tests {
namespace from_examples_test {

namespace lf = config::lockfile;
namespace seq = ::openapi::sequencedmap;

NodePtr Yaml(const std::string& text) {
  auto n = support::yaml::Parse(text);
  EXPECT_TRUE(n.has_value());
  return (*n)->Kind == support::yaml::Kind::Document ? (*n)->Content[0] : *n;
}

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
  EXPECT_EQ(bad.error().Message().rfind("failed to parse code abc: ", 0), 0u);
}

TEST(GenerateWorkflowID, Rules) {
  auto doc = testutil::LoadWorkflows(
      "  - workflowId: CreatePet\n    steps: [{stepId: s, operationId: x}]\n"
      "  - workflowId: CreatePet-1\n    steps: [{stepId: s, operationId: x}]\n"
      "  - workflowId: listPets-all\n    steps: [{stepId: s, operationId: x}]\n");
  ast::Operation create;
  create.ID = "createPet";
  ast::Operation list;
  list.ID = "listPets";
  std::set<std::string> made;
  EXPECT_EQ(generateWorkflowID(create, *doc, test{.Name = "test"}, made), (std::pair<std::string, std::int64_t>{"createPet-2", -1}));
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
  EXPECT_EQ(testutil::Text(*out), "a:\n  b: 1\nc:\n  b: 1\nd: \"123\"\n");
}

}  // namespace from_examples_test
}  // namespace generator::tests
