#include "cli/internal/schemas/render.h"

#include <gtest/gtest.h>

#include "support/yaml/yaml.h"

namespace {

namespace schemas = cli::schemas;
namespace yaml = support::yaml;

yaml::NodePtr Tree(std::string_view text) {
  auto doc = yaml::Parse(text);
  EXPECT_TRUE(doc.has_value()) << doc.error().Message();
  return doc ? *doc : nullptr;
}

TEST(Render, ChoosesFormatsByFlagAndSourceByExtension) {
  constexpr std::string_view json = R"({"openapi": "3.1.0", "info": {"title": "T", "version": "1"}, "tags": ["a", "b"]})";
  struct Case {
    std::string_view input;
    std::string location;
    bool yamlOut;
    std::string want;
  } cases[] = {
      // JSON read as YAML: block style and bare keys; the quoted values stay quoted.
      {json, "api.json", true, "openapi: \"3.1.0\"\ninfo:\n  title: \"T\"\n  version: \"1\"\ntags:\n  - \"a\"\n  - \"b\"\n"},
      // The same tree from a ".yaml" location is written as it was read.
      {json, "dir/api.yaml", true, std::string(json)},
      // YAML to JSON: two spaces, key order kept, no final line feed.
      {"b: 1\na:\n  - x\n  - y: true\n", "api.yml", false,
       "{\n  \"b\": 1,\n  \"a\": [\n    \"x\",\n    {\n      \"y\": true\n    }\n  ]\n}"},
      // YAML to YAML keeps comments and flow collections.
      {"# head\nopenapi: 3.1.0 # version\ntags: [a, b]\n", "api.yaml", true,
       "# head\nopenapi: 3.1.0 # version\ntags: [a, b]\n"},
      // An extension is only a YAML one when it is exactly ".yaml" or ".yml".
      {"{\"a\": {\"b\": 1}}", "api.YAML", true, "a:\n  b: 1\n"},
  };
  for (const Case& c : cases) {
    auto out = schemas::Render(Tree(c.input), c.location, c.yamlOut);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    EXPECT_EQ(*out, c.want) << c.location << " " << c.input;
  }
}

TEST(RenderDocument, SourceFlagDecidesAndLocationDoesNot) {
  const std::string_view flow = "{\"k\": [1, 2]}";
  auto asYAML = schemas::RenderDocument(Tree(flow), "x.json", true, true);
  ASSERT_TRUE(asYAML.has_value());
  EXPECT_EQ(*asYAML, flow);  // unedited: as it was read
  auto reset = schemas::RenderDocument(Tree(flow), "x.yaml", false, true);
  ASSERT_TRUE(reset.has_value());
  EXPECT_EQ(*reset, "k:\n  - 1\n  - 2\n");
  auto json = schemas::RenderDocument(Tree("k: [1, 2]\n"), "", true, false);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(*json, "{\n  \"k\": [1, 2]\n}");
}

TEST(RenderDocument, Failures) {
  auto bad = std::make_shared<yaml::Node>();
  bad->Kind = yaml::Kind::Scalar;
  bad->Tag = "!!str";
  bad->Value = "\xff\xfe";
  auto y = schemas::RenderDocument(bad, "", true, true);
  ASSERT_FALSE(y.has_value());
  EXPECT_TRUE(y.error().Message().starts_with("failed to encode YAML: ")) << y.error().Message();

  // A cycle built in code is refused by the JSON writer instead of looping.
  auto seq = std::make_shared<yaml::Node>();
  seq->Kind = yaml::Kind::Sequence;
  seq->Content.push_back(seq);
  auto j = schemas::RenderDocument(seq, "", true, false);
  seq->Content.clear();
  ASSERT_FALSE(j.has_value());
  EXPECT_TRUE(j.error().Message().starts_with("failed to convert to JSON: ")) << j.error().Message();
}

TEST(ResetJSONStyle, KeysLoseQuotesValuesKeepThemAliasesAreLeft) {
  auto doc = Tree("{\"a\": &x {\"b\": \"v\"}, \"c\": *x, \"d\": [\"e\"]}");
  schemas::resetJSONStyle(doc, false);
  auto text = yaml::Emit(*doc);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "a: &x\n  b: \"v\"\nc: *x\nd:\n  - \"e\"\n");
  schemas::resetJSONStyle(nullptr, false);  // nothing to do, and no crash
}

}  // namespace
