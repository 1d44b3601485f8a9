#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "openapi/marshaller/core_model.h"
#include "openapi/yml/nodes.h"
#include "support/yaml/yaml.h"

namespace location_tests {

namespace m = openapi::marshaller;
namespace y = support::yaml;
using y::NodePtr;

NodePtr Parse(std::string_view text) {
  auto doc = y::Parse(text);
  EXPECT_TRUE(doc.has_value());
  return doc ? *doc : nullptr;
}

// The node reached from `node` by mapping keys and sequence positions (aliases not followed
// at the last step).
NodePtr At(NodePtr node, const std::vector<std::string>& steps) {
  if (node && node->Kind == y::Kind::Document) node = node->Content[0];
  for (const std::string& step : steps) {
    node = openapi::yml::ResolveAlias(node);
    if (!node) return nullptr;
    if (node->Kind == y::Kind::Sequence) {
      node = node->Content.at(std::stoul(step));
    } else {
      node = openapi::yml::GetMapElementNodes(support::Context(), node, step).ValueNode;
    }
  }
  return node;
}

std::pair<std::string, std::string> Locate(const NodePtr& root_node, const NodePtr& document) {
  m::CoreModel model;
  model.RootNode = root_node;
  return {model.GetJSONPointer(document), model.GetJSONPath(document)};
}

constexpr std::string_view kDocument =
    "paths:\n"
    "  /pets:\n"
    "    get: {summary: s}\n"
    "servers:\n"
    "  - url: a\n"
    "  - url: b\n"
    "responses:\n"
    "  200: {description: ok}\n"
    "it's-here: {a: 1}\n"
    "it's: {b: 1}\n"
    "\"~/\": {c: 1}\n"
    "\"\": {hidden: {d: 1}}\n"
    "? [complex]\n"
    ": {e: {f: 1}}\n"
    "anchored: &anc {g: 1}\n"
    "later: *anc\n";

TEST(NodeLocations, PointerAndPathTable) {
  const NodePtr document = Parse(kDocument);
  const NodePtr top = document->Content[0];
  struct Case {
    std::vector<std::string> steps;
    std::string pointer, path;
  } cases[] = {
      {{"paths", "/pets", "get"}, "/paths/~1pets/get", "$.paths['/pets'].get"},
      {{"servers", "1"}, "/servers/1", "$.servers[1]"},
      {{"responses", "200"}, "/responses/200", "$.responses[200]"},
      {{"it's-here"}, "/it's-here", "$['it''s-here']"},
      {{"it's"}, "/it's", "$.it's"},
      {{"~/"}, "/~0~1", "$['~/']"},
      {{"", "hidden"}, "", ""},     // below an empty key
      {{"anchored"}, "/anchored", "$.anchored"},
      {{"later"}, "/anchored", "$.anchored"},  // an alias is located at its target's place
  };
  for (const Case& c : cases) {
    const NodePtr node = At(document, c.steps);
    ASSERT_NE(node, nullptr) << c.pointer;
    EXPECT_EQ(Locate(node, top), std::make_pair(c.pointer, c.path)) << c.pointer;
    EXPECT_EQ(Locate(node, document), std::make_pair(c.pointer, c.path)) << "from the document node";
  }
  // The root itself, given as it is or as its document node.
  EXPECT_EQ(Locate(top, top), std::make_pair(std::string("/"), std::string("$")));
  EXPECT_EQ(Locate(top, document), std::make_pair(std::string("/"), std::string("$")));
  // A mapping key is located where its value is.
  const NodePtr servers_key = top->Content[2];
  ASSERT_EQ(servers_key->Value, "servers");
  EXPECT_EQ(Locate(servers_key, top).first, "/servers");
  // Below a key that is not a scalar: not located.
  const NodePtr complex_value = top->Content[15];
  ASSERT_EQ(complex_value->Kind, y::Kind::Mapping);
  EXPECT_EQ(Locate(complex_value, top), std::make_pair(std::string(), std::string()));
  // Not below the node given, no root node, no document.
  auto stray = std::make_shared<y::Node>();
  EXPECT_EQ(Locate(stray, top).first, "");
  EXPECT_EQ(Locate(nullptr, top).first, "");
  EXPECT_EQ(Locate(top, nullptr).second, "");
}

TEST(NodeLocations, AliasCyclesAndExplosionsAreBounded) {
  // A mapping whose alias refers to the mapping itself (only code builds this).
  auto mapping = std::make_shared<y::Node>();
  mapping->Kind = y::Kind::Mapping;
  auto key = std::make_shared<y::Node>();
  key->Kind = y::Kind::Scalar;
  key->Value = "self";
  auto alias = std::make_shared<y::Node>();
  alias->Kind = y::Kind::Alias;
  alias->SetAlias(mapping);
  mapping->Content = {key, alias};
  EXPECT_EQ(Locate(std::make_shared<y::Node>(), mapping).first, "");
  mapping->Content.clear();  // break the cycle for the leak checker

  // Nested aliases that would expand to 9^9 nodes: a search that runs out of budget before
  // it reaches its target gives the empty text, and quickly.
  std::string bomb = "first: {t: 1}\na: &a [x, x, x, x, x, x, x, x, x]\n";
  std::string prev = "a";
  for (char c = 'b'; c <= 'i'; ++c) {
    bomb += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 9; ++i) bomb += (i ? ", *" : "*") + prev;
    bomb += "]\n";
    prev = std::string(1, c);
  }
  bomb += "last: {t: 2}\n";
  const NodePtr document = Parse(bomb);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Locate(At(document, {"first"}), document).first, "/first");
  EXPECT_EQ(Locate(At(document, {"last"}), document).first, "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace location_tests
