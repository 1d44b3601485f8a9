/*
 * Exercises property nodes from three sides: how they locate a key, value, list element or map
 * entry in a YAML tree, how they expose their value, and how generic code reaches them through
 * reflection. Most tests parse a short text, build a node over one entry with a helper, then
 * compare the node pointers that come back. Expected results follow a fallback order: the exact
 * entry, else the property's own value node, else the root the caller passed. The last test checks
 * that validation findings land on the same nodes.
 */
#include "openapi/marshaller/node.h"

#include <gtest/gtest.h>

#include "openapi/validation/validation.h"
#include "support/yaml/top_test.h"
#include "support/yaml/yaml.h"

namespace {

namespace m = openapi::marshaller;
namespace r = support::reflect;
namespace y = support::yaml;
using y::NodePtr;

using support::yaml::testing::Top;

// A property node read from the entry `key` of a mapping text.
template <class T = NodePtr>
m::Node<T> Property(const NodePtr& mapping, std::string_view key, bool present = true) {
  // Mapping content alternates key and value, so the scan steps by two and stops before a key that
  // lacks a value. There is no early exit: with duplicate keys the last entry wins. A key that is
  // not found leaves Key and both nodes empty, yet Present is still set as asked. Value is never
  // filled in here.
  m::Node<T> n;
  for (std::size_t i = 0; i + 1 < mapping->Content.size(); i += 2) {
    if (mapping->Content[i]->Value != key) continue;
    n.Key = std::string(key);
    n.KeyNode = mapping->Content[i];
    n.ValueNode = mapping->Content[i + 1];
  }
  n.Present = present;
  return n;
}

// A property node with the given value, value node and presence (key and key node empty).
template <class T>
m::Node<T> With(T value, NodePtr value_node = nullptr, bool present = false) {
  // Present defaults to false, so a test that wants lookups to use value_node has to pass true;
  // otherwise they answer with the root.
  m::Node<T> n;
  n.Value = std::move(value);
  n.ValueNode = std::move(value_node);
  n.Present = present;
  return n;
}

// The only thing the finding constructors get from this model is its root node.
// Default-constructed, the root is null, and a finding then has no node even when the property
// passed along is present and has nodes of its own.
struct FakeCore {
  NodePtr root;
  NodePtr GetRootNode() const { return root; }
};

TEST(NodeLocating, AbsentPropertyFallsBackToRoot) {
  NodePtr root = Top("a: 1\nb: 2\n");
  m::Node<std::string> absent;
  EXPECT_EQ(absent.GetKeyNodeOrRoot(root), root);
  EXPECT_EQ(absent.GetValueNodeOrRoot(root), root);
  // The root mapping begins at its first key, so its line is 1.
  EXPECT_EQ(absent.GetValueNodeOrRootLine(root), 1);
  EXPECT_EQ(absent.GetKeyNodeOrRootLine(root), 1);
  EXPECT_EQ(absent.GetSliceValueNodeOrRoot(0, root), root);
  EXPECT_EQ(absent.GetMapValueNodeOrRoot("a", root), root);
  EXPECT_EQ(absent.GetMapKeyNodeOrRootLine("a", root), 1);
  // No root either: no node, line -1.
  EXPECT_EQ(absent.GetValueNodeOrRoot(nullptr), nullptr);
  EXPECT_EQ(absent.GetValueNodeOrRootLine(nullptr), -1);
  EXPECT_EQ(absent.GetKeyNodeOrRootLine(nullptr), -1);
  EXPECT_EQ(absent.GetMapKeyNodeOrRootLine("a", nullptr), -1);
}

TEST(NodeLocating, NotPresentKeepsRecordedNodesButLocatesAtRoot) {
  // A sequence where an object was expected: the reader records the nodes, Present stays false.
  NodePtr root = Top("info:\n  - x\n  - y\n");
  auto info = Property(root, "info", /*present=*/false);
  ASSERT_EQ(info.GetValueNode()->Kind, y::Kind::Sequence);
  EXPECT_EQ(info.GetKeyNode(), root->Content[0]);
  EXPECT_EQ(info.GetValueNodeOrRoot(root), root);
  EXPECT_EQ(info.GetKeyNodeOrRoot(root), root);
  EXPECT_EQ(info.GetSliceValueNodeOrRoot(1, root), root);
  EXPECT_EQ(info.GetMapKeyNodeOrRoot("x", root), root);

  info.SetPresent(true);
  EXPECT_EQ(info.GetValueNodeOrRoot(root), info.ValueNode);
  EXPECT_EQ(info.GetKeyNodeOrRoot(root), info.KeyNode);
  EXPECT_EQ(info.GetValueNodeOrRootLine(root), 2);
  EXPECT_EQ(info.GetKeyNodeOrRootLine(root), 1);
}

TEST(NodeLocating, MapEntries) {
  NodePtr root = Top("paths:\n  a: 1\n  b:\n    x: 2\n");
  auto paths = Property(root, "paths");
  NodePtr mapping = paths.ValueNode;
  // The content of the mapping is a, 1, b, {x: 2}, so entry b has its key at index 2 and its value
  // at index 3.
  EXPECT_EQ(paths.GetMapValueNodeOrRoot("b", root), mapping->Content[3]);
  EXPECT_EQ(paths.GetMapKeyNodeOrRoot("b", root), mapping->Content[2]);
  EXPECT_EQ(paths.GetMapKeyNodeOrRootLine("b", root), 3);
  EXPECT_EQ(paths.GetMapValueNodeOrRoot("a", root), mapping->Content[1]);
  // Missing key, and a text that is only a value: the mapping itself.
  EXPECT_EQ(paths.GetMapValueNodeOrRoot("c", root), mapping);
  EXPECT_EQ(paths.GetMapKeyNodeOrRoot("c", root), mapping);
  EXPECT_EQ(paths.GetMapKeyNodeOrRootLine("c", root), 2);
  EXPECT_EQ(paths.GetMapValueNodeOrRoot("1", root), mapping);
}

TEST(NodeLocating, MapEntriesThroughAlias) {
  NodePtr root = Top("base: &m\n  a: 1\n  b: 2\nuse: *m\n");
  auto use = Property(root, "use");
  ASSERT_EQ(use.ValueNode->Kind, y::Kind::Alias);
  // The root holds base, the anchored mapping, use and the alias, so index 1 is what the alias
  // points to. Entries must come back as the target's own nodes, not copies.
  NodePtr target = root->Content[1];
  EXPECT_EQ(use.GetMapValueNodeOrRoot("b", root), target->Content[3]);
  EXPECT_EQ(use.GetMapKeyNodeOrRoot("a", root), target->Content[0]);
  // Not found: the alias node as held, not its target.
  EXPECT_EQ(use.GetMapValueNodeOrRoot("c", root), use.ValueNode);
  EXPECT_EQ(use.GetSliceValueNodeOrRoot(9, root), use.ValueNode);

  // An alias without a target resolves to nothing: root.
  auto broken = std::make_shared<y::Node>();
  // The alias target stays unset. This differs from a failed search in a good alias: with nothing
  // to search, even a present property gives the root rather than its value node.
  broken->Kind = y::Kind::Alias;
  auto p = With<NodePtr>(nullptr, broken, true);
  EXPECT_EQ(p.GetMapValueNodeOrRoot("a", root), root);
  EXPECT_EQ(p.GetSliceValueNodeOrRoot(0, root), root);
}

TEST(NodeLocating, KeysAreComparedAsTheyStand) {
  // An alias key is not resolved, so its anchor's text does not match.
  NodePtr root = Top("k: &name a\nmap:\n  *name : 1\n  a2: 2\n");
  auto map = Property(root, "map");
  EXPECT_EQ(map.GetMapValueNodeOrRoot("a", root), map.ValueNode);
  // The alias key still takes up a pair: the content is *name, 1, a2, 2, which puts the value of
  // a2 at index 3.
  EXPECT_EQ(map.GetMapValueNodeOrRoot("a2", root), map.ValueNode->Content[3]);
}

TEST(NodeLocating, OddContentNeverReadsPastTheEnd) {
  // Built by hand: a null where a key would be, and a last key with no value entry after it.
  auto mapping = std::make_shared<y::Node>();
  mapping->Kind = y::Kind::Mapping;
  mapping->Content.push_back(nullptr);
  for (const char* text : {"x", "a", "1", "b"}) {
    auto n = std::make_shared<y::Node>();
    n->Kind = y::Kind::Scalar;
    n->Value = text;
    mapping->Content.push_back(n);
  }
  // The content is now null, x, a, 1, b. Keys sit at 0, 2 and 4, so the null key must be skipped
  // without being read, and b is found as a key though index 5 does not exist. Asking for its
  // value therefore gives the mapping.
  auto p = With<NodePtr>(nullptr, mapping, true);
  EXPECT_EQ(p.GetMapValueNodeOrRoot("b", nullptr), mapping);
  EXPECT_EQ(p.GetMapKeyNodeOrRoot("b", nullptr), mapping->Content[4]);
  EXPECT_EQ(p.GetMapValueNodeOrRoot("a", nullptr), mapping->Content[3]);
  EXPECT_EQ(p.GetMapValueNodeOrRoot("x", nullptr), mapping);  // a value entry, never a key
}

TEST(NodeLocating, SliceElements) {
  NodePtr root = Top("tags: [x, y, z]\n");
  auto tags = Property(root, "tags");
  NodePtr seq = tags.ValueNode;
  // Valid indexes are 0 to 2. The 64-bit extremes would expose an index that is narrowed or
  // wrapped before its range check.
  struct Case {
    std::int64_t index;
    NodePtr want;
  } cases[] = {{0, seq->Content[0]}, {2, seq->Content[2]}, {-1, seq}, {3, seq}, {INT64_MAX, seq}, {INT64_MIN, seq}};
  for (const auto& c : cases) EXPECT_EQ(tags.GetSliceValueNodeOrRoot(c.index, root), c.want) << c.index;
}

TEST(NodeValue, GetValueKeepsTheDeclaredType) {
  m::Node<std::shared_ptr<std::string>> empty;
  r::AnyValue v = empty.GetValue();
  // Two kinds of nothing are kept apart: the AnyValue is not empty, since it holds a shared_ptr of
  // the declared type, but that pointer is null.
  ASSERT_FALSE(v.Empty());
  EXPECT_EQ(v.Type(), &r::TypeOf<std::shared_ptr<std::string>>());
  EXPECT_TRUE(v.IsNil());
  EXPECT_EQ(&empty.GetValueType(), &r::TypeOf<std::shared_ptr<std::string>>());
  EXPECT_EQ(empty.GetValueType().Kind(), r::Kind::Optional);

  auto text = std::make_shared<std::string>("x");
  auto held = With(text);
  // Comparing shared pointers compares addresses, so an equal string in a new allocation would
  // fail.
  EXPECT_EQ(*held.GetValue().As<std::shared_ptr<std::string>>(), text);  // the same reference

  auto count = With<std::int64_t>(7);
  EXPECT_EQ(*count.GetValue().As<std::int64_t>(), 7);
}

TEST(NodeValue, NavigableNodeIsTheValueItself) {
  auto list = With(std::vector<std::string>{"a", "b"});
  auto next = list.GetNavigableNode();
  ASSERT_TRUE(next.has_value());
  // The address must match, so navigation works on the node's own storage; the result is usable
  // only while list lives.
  ASSERT_EQ(next->As<std::vector<std::string>>(), &list.Value);
  EXPECT_EQ(next->Len(), 2u);
}

TEST(NodeType, DescriptionHasTheFiveFieldsAndCapabilities) {
  const r::TypeInfo& t = r::TypeOf<m::Node<std::vector<std::string>>>();
  EXPECT_EQ(t.Name(), "marshaller.Node[[]string]");
  EXPECT_EQ(t.Kind(), r::Kind::Record);
  std::vector<std::string> names;
  for (const auto& f : t.Fields()) names.push_back(f.Name());
  // The vector comparison fixes the order of the fields as well as their names.
  EXPECT_EQ(names, (std::vector<std::string>{"Key", "KeyNode", "Value", "ValueNode", "Present"}));
  EXPECT_EQ(&t.FieldByName("Value")->Type(), &r::TypeOf<std::vector<std::string>>());
  EXPECT_EQ(support::Sprintf("%T", m::Node<bool>{}), "marshaller.Node[bool]");

  // Generic code reaches the operations through the description alone.
  auto n = With(std::vector<std::string>{"a"}, Top("[a]"), true);
  r::AnyRef ref = r::AnyRef::Of(n);
  const auto* acc = ref.Ops<m::NodeAccessor>();
  ASSERT_NE(acc, nullptr);
  EXPECT_EQ(*acc->GetValue(ref.Address()).As<std::vector<std::string>>(), n.Value);
  // Type descriptions are compared by address, which relies on there being one TypeInfo object per
  // type.
  EXPECT_EQ(&acc->GetValueType(ref.Address()), &r::TypeOf<std::vector<std::string>>());
  const auto* vna = ref.Ops<m::ValueNodeAccessor>();
  ASSERT_NE(vna, nullptr);
  EXPECT_EQ(vna->GetValueNode(ref.Address()), n.ValueNode);
  EXPECT_TRUE(openapi::interfaces::ImplementsInterface<openapi::interfaces::NavigableNoder>(t));
  EXPECT_TRUE(t.Offers<m::NodeAccessor>());

  // A reference to a property node offers them through its element.
  EXPECT_NE((r::TypeOf<std::shared_ptr<m::Node<std::string>>>().Ops<m::NodeAccessor>()), nullptr);
  // The field values read back through the description.
  EXPECT_TRUE(ref.FieldByName("Present").Bool());
}

TEST(NodeType, MapsOfPropertyNodesWork) {
  auto map = openapi::sequencedmap::New<std::string, m::Node<std::string>>();
  map->Set("a", With<std::string>("1", nullptr, true));
  auto [got, ok] = map->GetAny(r::AnyValue(std::string("a")));
  ASSERT_TRUE(ok);
  // The untyped lookup must yield the whole property node, not the string inside it.
  EXPECT_EQ(got.As<m::Node<std::string>>()->Value, "1");
  using CoreMap = openapi::sequencedmap::Map<std::string, m::Node<y::NodePtr>>;
  EXPECT_EQ(r::TypeOf<std::shared_ptr<CoreMap>>().Name(), "*sequencedmap.Map[string, marshaller.Node[*yaml.Node]]");
}

TEST(NodeFindings, ConstructorsPlaceFindingsThroughTheProperty) {
  namespace v = openapi::validation;
  NodePtr root = Top("servers:\n  - url: a\n  - url: b\nvars:\n  x: 1\n");
  auto servers = Property(root, "servers");
  auto vars = Property(root, "vars");
  m::Node<std::string> missing;
  FakeCore core{root};
  // Gives the node a finding points at, or null if the error is not a validation error.
  auto at = [](const support::Error& err) {
    const auto* f = support::As<v::Error>(err);
    return f ? f->Node : nullptr;
  };
  // The missing property has no nodes, so the finding falls back to the root held by core.
  EXPECT_EQ(at(v::NewValueError(v::SeverityError, "r", support::New("c"), core, missing)), root);
  EXPECT_EQ(at(v::NewSliceError(v::SeverityError, "r", support::New("c"), core, servers, 1)),
            servers.ValueNode->Content[1]);
  EXPECT_EQ(at(v::NewMapKeyError(v::SeverityError, "r", support::New("c"), core, vars, "x")),
            vars.ValueNode->Content[0]);
  EXPECT_EQ(at(v::NewMapValueError(v::SeverityError, "r", support::New("c"), core, vars, "x")),
            vars.ValueNode->Content[1]);
  // A core model with no root node: no node at all.
  EXPECT_EQ(at(v::NewValueError(v::SeverityError, "r", support::New("c"), FakeCore{}, servers)), nullptr);
}

}  // namespace
