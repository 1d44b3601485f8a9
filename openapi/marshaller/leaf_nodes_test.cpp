/*
 * Checks leaf-node collection end to end: a YAML document is parsed, a core model is wired by hand
 * to the parsed nodes, and the collected list is compared with one picked straight from the same
 * tree. No unmarshalling runs, so the model's `Value` members mostly stay empty; the collection
 * decides by field types and node references alone. Both entry points run on the same model, then
 * on edge inputs. The pair numbers passed while wiring must follow the key order of the YAML text.
 */
#include "openapi/marshaller/leaf_nodes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/testdata/models.h"
#include "support/yaml/yaml.h"

namespace leaf_tests {

namespace m = openapi::marshaller;
namespace tm = openapi::marshaller::testmodels;
namespace y = support::yaml;
using y::NodePtr;

// A core model with one property of each shape the collection tells apart.
struct Leafy : m::CoreModel {
  m::Node<std::string> Text;
  // Its value type is plain data, so only a false `Present` keeps its nodes out.
  m::Node<std::shared_ptr<std::string>> Absent;
  m::Node<std::vector<m::Node<std::string>>> Texts;
  m::Node<std::shared_ptr<openapi::sequencedmap::Map<std::string, std::shared_ptr<tm::core::SchemaOrRef>>>> Models;
  // Counts as plain data at every depth, yet only direct children are collected: `[[a, b], [c]]`
  // adds two inner lists, not a, b and c.
  m::Node<std::vector<m::Node<std::vector<m::Node<std::string>>>>> Matrix;
  m::Node<tm::core::Info> Nested;
  m::Node<std::vector<std::shared_ptr<tm::core::Info>>> List;
  // Written as a list in the document, but its type is a model, so the list's items are not
  // collected.
  m::Node<std::shared_ptr<tm::core::TypeUnion>> Union;
  std::shared_ptr<m::Node<std::map<std::string, std::string>>> Labels;  // held by reference
  std::shared_ptr<openapi::extensions::CoreMap> Extensions;
};
// The collection sees `Leafy` only through this description, so a property left out here would
// never be collected.
VANTOREL_RECORD(Leafy, "leaf_tests.Leafy", VANTOREL_BASE(m::CoreModel, "model:leafy"), VANTOREL_FIELD(Text, "key:text"),
                VANTOREL_FIELD(Absent, "key:absent"), VANTOREL_FIELD(Texts, "key:texts"),
                VANTOREL_FIELD(Models, "key:models"), VANTOREL_FIELD(Matrix, "key:matrix"),
                VANTOREL_FIELD(Nested, "key:nested"), VANTOREL_FIELD(List, "key:list"),
                VANTOREL_FIELD(Union, "key:union"), VANTOREL_FIELD(Labels, "key:labels"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

template <class P>
void Place(P& property, const NodePtr& mapping, std::size_t pair, bool present = true) {
  // A mapping's `Content` alternates keys and values: pair 3 is entries 6 and 7. There is no
  // bounds check, so `pair` must exist in the mapping.
  property.KeyNode = mapping->Content[2 * pair];
  property.ValueNode = mapping->Content[2 * pair + 1];
  property.Present = present;
}

TEST(LeafNodes, TableOfPropertyShapes) {
  tm::Register();
  auto doc = y::Parse(
      "text: t\nabsent: a\ntexts: [a, b]\nmodels: {one: {title: x}, two: {title: y}}\nmatrix: [[a, b], [c]]\n"
      "nested: {title: n}\nlist: [{title: l}]\nunion: [string, 'null']\nlabels: {k: v}\nx-ext: 1\n");
  // Stops the test here on a parse failure, since the next line dereferences the result.
  ASSERT_TRUE(doc.has_value());
  const NodePtr top = (*doc)->Content[0];
  Leafy model;
  model.RootNode = top;
  Place(model.Text, top, 0);
  Place(model.Absent, top, 1, false);  // nodes recorded, but not present
  Place(model.Texts, top, 2);
  Place(model.Models, top, 3);
  Place(model.Matrix, top, 4);
  Place(model.Nested, top, 5);
  Place(model.List, top, 6);
  Place(model.Union, top, 7);
  model.Labels = std::make_shared<m::Node<std::map<std::string, std::string>>>();
  Place(*model.Labels, top, 8);
  model.Extensions = std::make_shared<openapi::extensions::CoreMap>();
  model.Extensions->Init();
  // Real, present nodes are stored here, so their absence from `expected` shows that extensions
  // are skipped.
  model.Extensions->Set("x-ext", m::Node<NodePtr>{.Key = "x-ext", .KeyNode = top->Content[18],
                                                  .Value = top->Content[19], .ValueNode = top->Content[19],
                                                  .Present = true});

  // Item `i` of a pair's value; for a mapping, keys and values both count, so `child(3, 2)` is the
  // key `two`.
  auto child = [&](std::size_t pair, std::size_t i) { return top->Content[2 * pair + 1]->Content[i]; };
  const std::vector<NodePtr> expected = {
      top->Content[0], top->Content[1],                                           // text
      top->Content[4], top->Content[5], child(2, 0), child(2, 1),                 // texts and their items
      top->Content[6], top->Content[7], child(3, 0), child(3, 1), child(3, 2), child(3, 3),  // ordered map
      top->Content[8], top->Content[9], child(4, 0), child(4, 1),                 // lists, not their items
      top->Content[10], top->Content[11],                                         // a nested model
      top->Content[12], top->Content[13],                                         // a list of models
      top->Content[14], top->Content[15],                                         // a union model
      top->Content[16], top->Content[17], child(8, 0), child(8, 1),               // a plain map
  };
  const std::vector<NodePtr> got = m::CollectLeafNodes(support::reflect::AnyRef::Of(model));
  // Handles compare by address, so an equal text elsewhere, such as another `a`, would not match.
  EXPECT_EQ(got, expected);
  // By address: the same nodes in the same order, appended after what the list held.
  std::vector<const support::yaml::Node*> addresses{nullptr};
  m::AppendLeafNodeAddresses(support::reflect::AnyRef::Of(model), addresses);
  std::vector<const support::yaml::Node*> expectedAddresses{nullptr};
  for (const NodePtr& n : expected) expectedAddresses.push_back(n.get());
  EXPECT_EQ(addresses, expectedAddresses);
  // Through a reference, the same; a property missing its value node gives its key only.
  auto shared = std::make_shared<Leafy>(model);
  EXPECT_EQ(m::CollectLeafNodes(support::reflect::AnyRef::Of(shared)), expected);
  // The text value is a scalar without children, so exactly one entry is lost. `shared` is a
  // separate copy and keeps its node.
  model.Text.ValueNode = nullptr;
  EXPECT_EQ(m::CollectLeafNodes(support::reflect::AnyRef::Of(model)).size(), expected.size() - 1);
  // No value, an empty reference or a text: nothing.
  EXPECT_TRUE(m::CollectLeafNodes({}).empty());
  addresses.clear();
  m::AppendLeafNodeAddresses({}, addresses);
  EXPECT_TRUE(addresses.empty());
  std::shared_ptr<Leafy> none;
  EXPECT_TRUE(m::CollectLeafNodes(support::reflect::AnyRef::Of(none)).empty());
  std::string text = "t";
  EXPECT_TRUE(m::CollectLeafNodes(support::reflect::AnyRef::Of(text)).empty());
}

}  // namespace leaf_tests
