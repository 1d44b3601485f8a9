#include "support/yaml/compact_node.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/reflect/yaml_node.h"
#include "support/yaml/node.h"
#include "support/yaml/yaml.h"

namespace y = support::yaml;
namespace rf = support::reflect;

namespace {

// A JSON text large enough for the reader's large-parse carving (nodes without an allocator in
// their count block).
std::string LargeJson() {
  std::string out = "[";
  while (out.size() < 600 * 1024) out += "\"some value\",";
  out += "1]";
  return out;
}

// Every way a tree's nodes are made: carved by the YAML parser and by the JSON reader (small and
// large inputs), made in code with make_shared, made on their own, and pointers that share
// another object's count. Each reference shares the pointer's count and node exactly; a node
// made on its own and one far from its count block are kept whole.
TEST(YamlCompactNodePtr, SharesTheCountOfEveryKindOfPointer) {
  auto yaml = y::Parse("a: [b, c]\n");
  ASSERT_TRUE(yaml.has_value());
  auto json = y::Parse("{\"a\": [\"b\", \"c\"]}");
  ASSERT_TRUE(json.has_value());
  auto large = y::Parse(LargeJson());
  ASSERT_TRUE(large.has_value());
  // Nodes inside other objects, sharing those objects' counts: near the count block a node
  // is held in one word all the same (the pair of words comes back as it was), further off it
  // is kept whole.
  auto near = std::make_shared<std::pair<long, y::Node>>();
  auto far = std::make_shared<std::pair<std::array<char, 96>, y::Node>>();
  struct Case {
    const char* name;
    y::NodePtr node;
    bool boxed;
  } cases[] = {
      {"parsed YAML", (*yaml)->Content[0]->Content[1]->Content[0], false},
      {"parsed JSON", (*json)->Content[0]->Content[1], false},
      {"large JSON", (*large)->Content[0]->Content[7], false},
      {"make_shared", std::make_shared<y::Node>(), false},
      {"made on its own", y::NodePtr(new y::Node()), true},
      {"inside another object", y::NodePtr(near, &near->second), false},
      {"far inside another object", y::NodePtr(far, &far->second), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long before = c.node.use_count();
    {
      y::CompactNodePtr ref = c.node;
      EXPECT_EQ(ref.boxed(), c.boxed);
      EXPECT_EQ(ref.get(), c.node.get());
      EXPECT_TRUE(ref == c.node);
      EXPECT_TRUE(c.node == ref);
      EXPECT_TRUE(static_cast<bool>(ref));
      if (!c.boxed) {
        EXPECT_EQ(ref.use_count(), before + 1);
        EXPECT_EQ(c.node.use_count(), before + 1);
      }
      // Back to a shared pointer: the same node, the same count, one more reference.
      y::NodePtr again = ref;
      EXPECT_EQ(again, c.node);
      EXPECT_FALSE(again.owner_before(c.node) || c.node.owner_before(again));
      if (!c.boxed) {
        EXPECT_EQ(c.node.use_count(), before + 2);
      }
      again.reset();
      y::CompactNodePtr copy = ref;
      y::CompactNodePtr moved = std::move(copy);
      EXPECT_FALSE(copy);
      EXPECT_EQ(moved, ref);
      // Taken back whole: the count moves over.
      y::NodePtr taken = std::move(moved).shared();
      EXPECT_FALSE(moved);
      EXPECT_EQ(taken, c.node);
      if (!c.boxed) {
        EXPECT_EQ(c.node.use_count(), before + 2);
      }
    }
    EXPECT_EQ(c.node.use_count(), before);
  }
}

TEST(YamlCompactNodePtr, ReleasesTheNodeWithItsLastReference) {
  std::weak_ptr<y::Node> watch;
  y::CompactNodePtr last;
  {
    auto doc = y::Parse("key: value\n");
    ASSERT_TRUE(doc.has_value());
    y::NodePtr value = (*doc)->Content[0]->Content[1];
    watch = value;
    last = value;
    y::CompactNodePtr other = last;
    last = other;  // assigned its own node: no release on the way
  }
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(last->Value, "value");
  EXPECT_EQ(last.use_count(), 1);
  last = nullptr;
  EXPECT_TRUE(watch.expired());

  // A pointer that holds a count and no node is kept, and reads as empty.
  auto hold = std::make_shared<int>(1);
  y::CompactNodePtr held = y::NodePtr(hold, static_cast<y::Node*>(nullptr));
  EXPECT_FALSE(held);
  EXPECT_EQ(hold.use_count(), 2);
  y::NodePtr back = held;
  EXPECT_EQ(back.get(), nullptr);
  EXPECT_EQ(hold.use_count(), 3);
  held.reset();
  back.reset();
  EXPECT_EQ(hold.use_count(), 1);

  y::CompactNodePtr empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(empty.use_count(), 0);
  EXPECT_EQ(y::NodePtr(empty), nullptr);
  static_assert(sizeof(y::CompactNodePtr) == sizeof(void*));
}

// Described as a NodePtr is: an owning optional of "yaml.Node" of the same name, which makes a
// node in place and takes over one made on its own.
TEST(YamlCompactNodePtr, DescribedAsANodeReference) {
  const rf::TypeInfo& t = rf::TypeOf<y::CompactNodePtr>();
  EXPECT_EQ(t.Kind(), rf::Kind::Optional);
  EXPECT_EQ(t.Name(), rf::TypeOf<y::NodePtr>().Name());
  EXPECT_EQ(t.Elem(), &rf::TypeOf<y::Node>());
  EXPECT_EQ(t.Size(), sizeof(y::CompactNodePtr));

  y::CompactNodePtr ref;
  rf::AnyRef r = rf::AnyRef::Of(ref);
  EXPECT_TRUE(r.IsNil());
  const rf::detail::OptionalOps& ops = *t.optional_ops();
  auto* made = static_cast<y::Node*>(ops.emplace(&ref));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(ref.get(), made);
  EXPECT_FALSE(ref.boxed());
  EXPECT_FALSE(r.IsNil());
  ops.adopt(&ref, new y::Node());
  EXPECT_TRUE(ref.boxed());
  EXPECT_EQ(ref.use_count(), 1);
  ops.reset(&ref);
  EXPECT_FALSE(ref);
}

}  // namespace
