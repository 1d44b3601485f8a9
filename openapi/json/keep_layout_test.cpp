/*
 * Parses small JSON documents, edits their node trees in place and checks that the written text
 * equals the source except around the edit. Each table row pairs a source text with an edit of its
 * top object, whose Content alternates keys and values: even positions are keys, odd ones their
 * values. The checks after the table cover documents the writer declines.
 */
#include "openapi/json/keep_layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support/yaml/yaml.h"

namespace {

namespace y = support::yaml;

// Sets only kind, tag and text, so the node carries no place in a source and the writer has to
// format it afresh.
y::NodePtr Number(std::string v) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Tag = "!!int";
  n->Value = std::move(v);
  return n;
}

y::NodePtr Text(std::string v) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Tag = "!!str";
  n->Value = std::move(v);
  return n;
}

// Edits on JSON documents keep the source's layout around them: compact stays compact,
// indented stays indented, removed members take their separators with them.
TEST(KeepLayout, EditsKeepTheSourcesLayout) {
  struct Case {
    const char* what;
    std::string text;
    std::function<void(y::Node& top)> edit;
    std::string want;
  };
  const std::string indented = "{\n    \"a\": 1,\n    \"b\": {\n        \"c\": [1, 2]\n    },\n    \"d\": \"x\"\n}\n";
  const Case cases[] = {
      {"a value, compact", "{\"a\":1,\"b\":[true,{\"c\":\"d\"}]}", [](y::Node& t) { t.Content[1] = Number("2"); },
       "{\"a\":2,\"b\":[true,{\"c\":\"d\"}]}"},
      {"a value, indented", indented, [](y::Node& t) { t.Content[3]->Content[1]->Content[0]->Value = "7"; },
       "{\n    \"a\": 1,\n    \"b\": {\n        \"c\": [7, 2]\n    },\n    \"d\": \"x\"\n}\n"},
      {"the first member removed", indented, [](y::Node& t) { t.Content.erase(t.Content.begin(), t.Content.begin() + 2); },
       "{\n    \"b\": {\n        \"c\": [1, 2]\n    },\n    \"d\": \"x\"\n}\n"},
      {"a middle member removed", indented, [](y::Node& t) { t.Content.erase(t.Content.begin() + 2, t.Content.begin() + 4); },
       "{\n    \"a\": 1,\n    \"d\": \"x\"\n}\n"},
      {"the last member removed", indented, [](y::Node& t) { t.Content.resize(4); },
       "{\n    \"a\": 1,\n    \"b\": {\n        \"c\": [1, 2]\n    }\n}\n"},
      {"a member added", indented, [](y::Node& t) { t.Content.insert(t.Content.end(), {Text("e"), Text("new")}); },
       "{\n    \"a\": 1,\n    \"b\": {\n        \"c\": [1, 2]\n    },\n    \"d\": \"x\",\n    \"e\": \"new\"\n}\n"},
      {"an object added, laid out like its siblings", indented,
       [](y::Node& t) {
         // The new mapping holds its key and value as one flat pair and goes in at position 2,
         // between the pairs of "a" and "b"; an odd position would split a pair.
         auto m = std::make_shared<y::Node>();
         m->Kind = y::Kind::Mapping;
         m->Content = {Text("k"), Number("1")};
         t.Content.insert(t.Content.begin() + 2, {Text("new"), m});
       },
       "{\n    \"a\": 1,\n    \"new\": {\n        \"k\": 1\n    },\n    \"b\": {\n        \"c\": [1, 2]\n    },\n    \"d\": \"x\"\n}\n"},
      {"an element added to a one-line array", indented, [](y::Node& t) { t.Content[3]->Content[1]->Content.push_back(Number("3")); },
       "{\n    \"a\": 1,\n    \"b\": {\n        \"c\": [1, 2, 3]\n    },\n    \"d\": \"x\"\n}\n"},
  };
  for (const Case& c : cases) {
    auto doc = y::Parse(c.text);
    ASSERT_TRUE(doc.has_value()) << c.what;
    // The edit works on the nodes the document itself holds, so it has to run before the writer is
    // called.
    c.edit(*(*doc)->Content[0]);
    std::string out;
    support::Error err;
    ASSERT_TRUE(openapi::json::WriteKeepingLayout(**doc, out, err)) << c.what;
    EXPECT_FALSE(err) << c.what;
    EXPECT_EQ(out, c.want) << c.what;
  }
  // Not applicable: a YAML source, and a replaced top value.
  auto yaml = y::Parse("a: 1\n");
  // One buffer serves both refusals, so the emptiness check at the end shows that neither call
  // appended anything.
  std::string out;
  support::Error err;
  EXPECT_FALSE(openapi::json::WriteKeepingLayout(**yaml, out, err));
  // This source is JSON, but its top value is then swapped for a scalar built in code, which
  // leaves no brackets or separators to keep.
  auto json = y::Parse("{\"a\": 1}");
  (*json)->Content[0] = Text("x");
  EXPECT_FALSE(openapi::json::WriteKeepingLayout(**json, out, err));
  EXPECT_TRUE(out.empty());
}

}  // namespace
