/*
 * Exercises the example factory end to end: nested maps are built, default names are derived and
 * recognised, YAML text is parsed and nodes are copied. The checks cover the results and also what
 * must stay untouched, such as a node after a failed parse or an example after its source node
 * changed.
 */
#include "generator/internal/examples/examples.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/yaml/node.h"
#include "support/yaml/yaml.h"

namespace ex = generator::examples;
namespace y = support::yaml;

namespace {

TEST(ExampleMaps, NewMapsAreEmptyOrderedAndOfTheirKinds) {
  ex::Examples e;
  auto all = e.NewExamplesMap();
  ASSERT_TRUE(all);
  EXPECT_EQ(all->Len(), 0U);
  auto byName = e.NewOperationExamplesMap();
  ASSERT_TRUE(byName);

  // The structures nest as the lock file records them, keeping entry order.
  auto params = e.NewParameterExamples();
  ASSERT_TRUE(params);
  EXPECT_FALSE(params->Path);
  EXPECT_FALSE(params->Query);
  EXPECT_FALSE(params->Header);
  // The record comes without maps, so Query must be given one before Set can be called through it.
  params->Query = e.NewYamlNodeMap();
  params->Query->Set("limit", std::make_shared<y::Node>());
  auto responses = e.NewResponsesExamplesMap();
  auto json = e.NewYamlNodeMap();
  json->Set("application/json", std::make_shared<y::Node>());
  responses->Set("200", json);
  responses->Set("404", e.NewYamlNodeMap());
  config::lockfile::OperationExamples op;
  op.Parameters = params;
  op.Responses = responses;
  // "zeta" goes in before "alpha" on purpose of the order check below: a map sorted by key would
  // give "alpha zeta " instead.
  byName->Set("zeta", op);
  byName->Set("alpha", op);
  all->Set("listPets", byName);

  std::string keys;
  // Keys() gives an iteration function, and the callback returns true to go on to the next key.
  all->Get("listPets").first->Keys()([&](const std::string& k) {
    keys += k + " ";
    return true;
  });
  EXPECT_EQ(keys, "zeta alpha ");
  EXPECT_EQ(responses->Len(), 2U);
  EXPECT_EQ(e.NewYamlNodeMap()->Len(), 0U);  // every call makes a new map
}

TEST(ExampleMaps, DefaultExampleNames) {
  ex::Examples e;
  struct Case {
    const char* name;
    bool isDefault;
  } cases[] = {
      {"vantorel-default-list-pets", true},
      {"vantorel-default-", true},
      {"default-list-pets", false},
      {"", false},
      {"Vantorel-default-x", false},
  };
  // The match is case-sensitive and tied to the start of the name, so "Vantorel-default-x" and
  // "default-list-pets" are both refused, while the bare prefix counts.
  for (const auto& c : cases) EXPECT_EQ(e.IsDefaultExample(c.name), c.isDefault) << c.name;

  struct NameCase {
    const char* id;
    const char* want;
  } names[] = {
      {"listPets", "vantorel-default-list-pets"},
      {"get_user-by ID", "vantorel-default-get-user-by-ID"},
      {"", "vantorel-default-"},
  };
  // Each built name is fed back to IsDefaultExample. In "get_user-by ID" the underscore and the
  // space become hyphens, but "ID" keeps its capitals.
  for (const auto& c : names) {
    generator::ast::Operation op;
    op.ID = c.id;
    const std::string name = e.GetDefaultExampleName(op);
    EXPECT_EQ(name, c.want) << c.id;
    EXPECT_TRUE(e.IsDefaultExample(name)) << c.id;
  }
}

TEST(ExampleMaps, YamlNodeFromStringFillsTheTopNode) {
  ex::Examples e;
  struct Case {
    const char* text;
    y::Kind kind;
    // A mapping holds keys and values as separate children, so the single pair of "a: 1" counts 2,
    // just like the two items of "[1, 2]".
    std::size_t content;
  } cases[] = {
      {"a: 1", y::Kind::Mapping, 2},
      {"[1, 2]", y::Kind::Sequence, 2},
      {"hello", y::Kind::Scalar, 0},
      {"# only a comment\n", y::Kind::None, 0},
      {"", y::Kind::None, 0},
  };
  for (const auto& c : cases) {
    y::Node node;
    // The node starts with old content, so text without any YAML content must actively reset it to
    // an empty node.
    node.Kind = y::Kind::Scalar;
    node.Value = "old";
    ASSERT_FALSE(e.YamlNodeFromString(c.text, node)) << c.text;
    EXPECT_EQ(node.Kind, c.kind) << c.text;
    EXPECT_EQ(node.Content.size(), c.content) << c.text;
    if (c.kind != y::Kind::Scalar) {
      EXPECT_NE(node.Value, "old") << c.text;
    }
  }

  y::Node kept;
  kept.Kind = y::Kind::Scalar;
  kept.Value = "old";
  // The sequence is left open, so the parse fails and the old scalar has to survive.
  support::Error err = e.YamlNodeFromString("a: [1, 2", kept);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("yaml:"), std::string::npos) << err.Message();
  EXPECT_EQ(kept.Kind, y::Kind::Scalar);
  EXPECT_EQ(kept.Value, "old");
}

TEST(ExampleMaps, NewExampleCopiesTheNode) {
  ex::Examples e;
  auto node = std::make_shared<y::Node>();
  ASSERT_FALSE(e.YamlNodeFromString("pet", *node));
  auto example = e.NewExample("first", node);
  ASSERT_TRUE(example && example->Value);
  EXPECT_EQ(example->Name(), "first");
  EXPECT_TRUE(example->Description.empty());
  EXPECT_FALSE(example->Reference);

  // Parsing again overwrites the very object the example was made from; the example still shows
  // "pet" because it holds its own copy.
  ASSERT_FALSE(e.YamlNodeFromString("a: 1", *node));
  EXPECT_EQ(example->Value->Kind, y::Kind::Scalar);
  EXPECT_EQ(example->Value->Value, "pet");
  EXPECT_FALSE(e.NewExample("none", nullptr)->Value);
}

}  // namespace
