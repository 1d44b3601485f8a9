#include "openapi/marshaller/node_ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "openapi/hashing/hashing.h"
#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/jsonschema/oas3/core/schema.h"
#include "openapi/marshaller/node.h"
#include "openapi/marshaller/presence.h"
#include "openapi/marshaller/unmarshaller.h"
#include "support/yaml/top_test.h"
#include "support/yaml/yaml.h"

namespace node_ref_tests {

namespace m = openapi::marshaller;
namespace r = support::reflect;
namespace cs = openapi::jsonschema::oas3::core;
using support::yaml::NodePtr;
using TextNode = m::Node<std::shared_ptr<std::string>>;
using TextRef = m::NodeRef<TextNode>;

// Counts the values alive, to see that each is destroyed exactly once.
struct Tracked {
  static inline int alive = 0;
  int value = 0;
  Tracked() { ++alive; }
  explicit Tracked(int v) : value(v) { ++alive; }
  Tracked(const Tracked& o) : value(o.value) { ++alive; }
  Tracked(Tracked&& o) noexcept : value(o.value) { ++alive; }
  Tracked& operator=(const Tracked&) = default;
  Tracked& operator=(Tracked&&) = default;
  ~Tracked() { --alive; }
};

TEST(NodeRef, IsOneWordAndSharesOnCopy) {
  static_assert(sizeof(TextRef) == sizeof(void*));
  TextRef empty;
  EXPECT_FALSE(empty);
  EXPECT_TRUE(empty == nullptr);
  EXPECT_EQ(empty.get(), nullptr);
  EXPECT_EQ(empty.use_count(), 0);

  TextRef a = m::MakeNodeRef<TextNode>();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a != nullptr);
  a->Key = "title";
  a->Present = true;
  TextRef b = a;  // shares the node
  EXPECT_EQ(b.get(), a.get());
  EXPECT_EQ(a.use_count(), 2);
  b->Value = std::make_shared<std::string>("Pets");
  EXPECT_EQ(*a->Value, "Pets") << "a change through one copy is seen through the other";
  EXPECT_EQ(&*b, a.get());

  a.reset();
  EXPECT_FALSE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(b.use_count(), 1);
  EXPECT_EQ(b->Key, "title") << "the node lives while one reference does";

  TextRef c = std::move(b);
  EXPECT_FALSE(b);
  EXPECT_EQ(c.use_count(), 1);
  c = c;  // NOLINT: self-assignment keeps the node
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Key, "title");
  c = nullptr;
  EXPECT_FALSE(c);
}

TEST(NodeRef, DestroysEachValueOnceWhereverItWasMade) {
  for (bool carving : {false, true}) {
    SCOPED_TRACE(carving ? "carved" : "heap");
    Tracked::alive = 0;
    std::vector<m::NodeRef<Tracked>> kept;
    {
      std::optional<r::CarveScope> scope;
      if (carving) scope.emplace();
      for (int i = 0; i < 1000; ++i) kept.push_back(m::MakeNodeRef<Tracked>(i));
      auto copy = kept;  // every value shared twice
      EXPECT_EQ(Tracked::alive, 1000);
      kept[7] = kept[3];  // value 7 is left to the copy; value 3 is shared three ways
      EXPECT_EQ(Tracked::alive, 1000);
      EXPECT_EQ(kept[7].use_count(), 3);
      EXPECT_EQ(copy[7].use_count(), 1);
    }
    // The copy is gone with value 7; the scope has closed, and the carved values outlive it.
    EXPECT_EQ(Tracked::alive, 999);
    EXPECT_EQ(kept[999]->value, 999);
    EXPECT_EQ(kept[7]->value, 3);
    kept.clear();
    EXPECT_EQ(Tracked::alive, 0);
  }
}

TEST(NodeRef, CountsCopiesMadeOnSeveralThreads) {
  Tracked::alive = 0;
  {
    auto shared = m::MakeNodeRef<Tracked>(5);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([shared] {
        for (int i = 0; i < 20000; ++i) {
          auto copy = shared;
          EXPECT_EQ(copy->value, 5);
        }
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(Tracked::alive, 1);
  }
  EXPECT_EQ(Tracked::alive, 0);
}

TEST(NodeRef, IsAnOwningOptionalToTheReflectionLayer) {
  const r::TypeInfo& t = r::TypeOf<TextRef>();
  EXPECT_EQ(t.Kind(), r::Kind::Optional);
  EXPECT_EQ(t.Elem(), &r::TypeOf<TextNode>());
  EXPECT_EQ(t.Name(), "*marshaller.Node[*string]");
  EXPECT_EQ(t.Size(), sizeof(void*));
  ASSERT_NE(t.optional_ops(), nullptr);
  EXPECT_TRUE(t.optional_ops()->owning);
  // Presence is the first word, the node's own address (what populating reads directly).
  EXPECT_TRUE(m::detail::PointerLike(t));
  // A reference offers what the property node offers.
  EXPECT_NE(t.Ops<m::NodeAccessor>(), nullptr);
  EXPECT_NE(t.Ops<m::NodeMutator>(), nullptr);

  TextRef ref;
  r::AnyRef any = r::AnyRef::Of(ref);
  EXPECT_TRUE(any.IsNil());
  r::AnyRef node = any.Emplace();  // emplace
  ASSERT_TRUE(node.Valid());
  EXPECT_EQ(node.Address(), ref.get());
  EXPECT_FALSE(any.IsNil());  // has
  EXPECT_EQ(any.Elem().Address(), ref.get());  // get
  ref->Key = "format";

  // adopt: a separately made node is moved into a block of its own.
  TextNode made;
  made.Key = "pattern";
  made.Present = true;
  ASSERT_FALSE(any.SetElem(r::AnyValue(made)));
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->Key, "pattern");
  EXPECT_TRUE(ref->Present);

  // A copy through the description shares the node; a reset empties one copy only.
  r::AnyValue copy(ref);
  EXPECT_EQ(copy.As<TextRef>()->get(), ref.get());
  EXPECT_EQ(ref.use_count(), 2);
  any.Reset();
  EXPECT_FALSE(ref);
  EXPECT_EQ(copy.As<TextRef>()->use_count(), 1);
  EXPECT_EQ((*copy.As<TextRef>())->Key, "pattern");
}

TEST(NodeRef, LocatesAsTheNodeItHoldsOrAsAnAbsentNode) {
  using ListNode = m::Node<NodePtr>;
  const NodePtr root = support::yaml::testing::Top("a: 1\nb:\n  - x\n  - y\n");
  ASSERT_TRUE(root && root->Content.size() == 4);
  const NodePtr key = root->Content[2], list = root->Content[3];

  const m::NodeRef<ListNode> empty;
  ListNode absent;  // what an inline node that was never read answers
  for (const NodePtr& r : {root, NodePtr()}) {
    EXPECT_EQ(empty.GetKeyNode(), nullptr);
    EXPECT_EQ(empty.GetValueNode(), nullptr);
    EXPECT_EQ(empty.GetKeyNodeOrRoot(r), absent.GetKeyNodeOrRoot(r));
    EXPECT_EQ(empty.GetValueNodeOrRoot(r), absent.GetValueNodeOrRoot(r));
    EXPECT_EQ(empty.GetKeyNodeOrRootLine(r), absent.GetKeyNodeOrRootLine(r));
    EXPECT_EQ(empty.GetValueNodeOrRootLine(r), absent.GetValueNodeOrRootLine(r));
    EXPECT_EQ(empty.GetSliceValueNodeOrRoot(1, r), absent.GetSliceValueNodeOrRoot(1, r));
    EXPECT_EQ(empty.GetMapKeyNodeOrRoot("a", r), absent.GetMapKeyNodeOrRoot("a", r));
    EXPECT_EQ(empty.GetMapKeyNodeOrRootLine("a", r), absent.GetMapKeyNodeOrRootLine("a", r));
    EXPECT_EQ(empty.GetMapValueNodeOrRoot("a", r), absent.GetMapValueNodeOrRoot("a", r));
  }
  EXPECT_EQ(empty.GetValueNodeOrRootLine(root), 1);
  EXPECT_EQ(empty.GetValueNodeOrRootLine(nullptr), -1);

  auto held = m::MakeNodeRef<ListNode>();
  held->Key = "b";
  held->KeyNode = key;
  held->ValueNode = list;
  held->Present = true;
  EXPECT_EQ(held.GetKeyNode(), key);
  EXPECT_EQ(held.GetValueNodeOrRoot(root), list);
  EXPECT_EQ(held.GetKeyNodeOrRootLine(root), 2);
  EXPECT_EQ(held.GetSliceValueNodeOrRoot(1, root)->Value, "y");
  EXPECT_EQ(held.GetSliceValueNodeOrRoot(5, root), list);
  held->Present = false;  // recorded but not present: the root, as the node itself says
  EXPECT_EQ(held.GetValueNodeOrRoot(root), root);
  EXPECT_EQ(held.GetValueNode(), list);
}

NodePtr Doc(std::string_view text) {
  auto doc = support::yaml::Parse(text);
  EXPECT_TRUE(doc.has_value()) << text;
  return doc ? *doc : nullptr;
}

TEST(NodeRef, SchemaTwinReadsCopiesAndComparesThroughIt) {
  const NodePtr doc = Doc("title: Pet\ntype: object\nproperties:\n  name:\n    type: string\n    maxLength: 20\n");
  cs::Schema twin;
  auto found = m::UnmarshalCore(support::Context(), "", doc, twin);
  ASSERT_TRUE(found.has_value()) << found.error().Message();
  EXPECT_TRUE(found->empty());
  ASSERT_TRUE(twin.Title);
  EXPECT_TRUE(twin.Title->Present);
  EXPECT_EQ(*twin.Title->Value, "Pet");
  EXPECT_EQ(twin.Title->KeyNode->Line, 1);
  EXPECT_FALSE(twin.Format) << "an absent keyword has no node";
  ASSERT_TRUE(twin.Properties && twin.Properties->Value);

  // Navigation goes through the reference into the property node and on into its value.
  auto max = openapi::jsonpointer::GetTarget(r::AnyRef::Of(twin),
                                             openapi::jsonpointer::JSONPointer("/properties/name/maxLength"));
  ASSERT_TRUE(max.has_value()) << max.error().Message();
  const r::AnyRef got = max->Ref().Kind() == r::Kind::Optional ? max->Ref().Elem() : max->Ref();
  ASSERT_TRUE(got.Valid());
  const auto* node = got.Type().Offers<m::ValueNodeAccessor>() ? got.Ops<m::ValueNodeAccessor>() : nullptr;
  ASSERT_NE(node, nullptr) << got.Type().Name();
  EXPECT_EQ(node->GetValueNode(got.Address())->Value, "20");

  // A copied twin shares its nodes, compares and hashes equal.
  cs::Schema copy = twin;
  EXPECT_EQ(copy.Title.get(), twin.Title.get());
  EXPECT_TRUE(r::DeepEqual(r::AnyRef::Of(copy), r::AnyRef::Of(twin)));
  EXPECT_EQ(openapi::hashing::Hash(copy), openapi::hashing::Hash(twin));

  // Changing the copy's own references leaves the original as read.
  copy.Title.reset();
  copy.Format = m::MakeNodeRef<TextNode>();
  copy.Format->Key = "format";
  copy.Format->Value = std::make_shared<std::string>("uuid");
  copy.Format->Present = true;
  ASSERT_TRUE(twin.Title);
  EXPECT_EQ(*twin.Title->Value, "Pet");
  EXPECT_FALSE(twin.Format);
  EXPECT_FALSE(r::DeepEqual(r::AnyRef::Of(copy), r::AnyRef::Of(twin)));
  EXPECT_NE(openapi::hashing::Hash(copy), openapi::hashing::Hash(twin));
}

// A core record with a property node in place, one held by reference, and a value that is
// neither: what its release plan should list.
struct Held : m::CoreModel {
  m::Node<std::string> Name;
  TextRef Title;
  std::shared_ptr<std::string> Note;
};
VANTOREL_RECORD(Held, "node_ref_tests.Held", VANTOREL_BASE(m::CoreModel, "model:held"),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(Title, "key:title"), VANTOREL_FIELD(Note, ""));

std::vector<std::uint32_t> Sorted(std::vector<std::uint32_t> v) {
  std::ranges::sort(v);
  return v;
}
std::uint32_t At(std::size_t offset) { return static_cast<std::uint32_t>(offset); }
// Where a member (of R or of a base) lies in a value of R, for records that are not standard
// layout, where `offsetof` is only conditionally supported.
template <class R, class C, class M>
std::size_t OffsetOf(M C::*member) {
  static const R value{};
  return static_cast<std::size_t>(reinterpret_cast<const char*>(&(value.*member)) -
                                  reinterpret_cast<const char*>(&value));
}

TEST(NodeRef, ReleasePlanListsTheNodesARecordHolds) {
  const m::detail::ReleasePlan& plan = m::detail::PlanRelease(r::TypeOf<Held>());
  const auto name = OffsetOf<Held>(&Held::Name);
  EXPECT_EQ(Sorted(plan.nodes),
            Sorted({At(OffsetOf<Held>(&Held::RootNode)), At(name + offsetof(m::Node<std::string>, KeyNode)),
                    At(name + offsetof(m::Node<std::string>, ValueNode))}))
      << "the base's nodes and those of the property node in place";
  // Held by counted reference: the property node and the text (the base's rarer members are
  // held out of line, by a pointer that counts nothing).
  ASSERT_EQ(plan.held.size(), 2u);
  std::vector<m::detail::ReleasePlan::Held> held = plan.held;
  std::ranges::sort(held, {}, &m::detail::ReleasePlan::Held::at);
  EXPECT_EQ(held[0].at, At(OffsetOf<Held>(&Held::Title)));
  EXPECT_EQ(held[1].at, At(OffsetOf<Held>(&Held::Note)));
  const m::detail::ReleasePlan* title = held[0].plan;
  ASSERT_NE(title, nullptr) << "a property node is released with the record: looked into";
  EXPECT_EQ(Sorted(title->nodes), Sorted({At(offsetof(TextNode, KeyNode)), At(offsetof(TextNode, ValueNode))}));
  ASSERT_EQ(title->held.size(), 1u);
  EXPECT_EQ(title->held[0].at, At(offsetof(TextNode, Value)));
  EXPECT_EQ(&m::detail::PlanRelease(r::TypeOf<Held>()), &plan) << "made once per type";

  // A twin held below may be shared, and has a plan of its own: only its count is asked for.
  const m::detail::ReleasePlan& either = m::detail::PlanRelease(r::TypeOf<cs::SchemaOrBool>());
  const auto schema =
      OffsetOf<cs::SchemaOrBool>(&cs::SchemaOrBool::Left) + OffsetOf<m::Node<cs::Schema>>(&m::Node<cs::Schema>::Value);
  const auto items = std::ranges::find(either.held, At(schema + OffsetOf<cs::Schema>(&cs::Schema::Items)),
                                       &m::detail::ReleasePlan::Held::at);
  ASSERT_NE(items, either.held.end()) << "the schema inside the either-value is looked into";
  ASSERT_NE(items->plan, nullptr);
  const auto sub = std::ranges::find(items->plan->held, At(offsetof(m::Node<cs::SchemaRef>, Value)),
                                     &m::detail::ReleasePlan::Held::at);
  ASSERT_NE(sub, items->plan->held.end());
  EXPECT_EQ(sub->plan, nullptr);

  // A core record made as a shared value runs it when released: every node it held is let go
  // exactly once, with the members present or absent, carved or made on the heap.
  static_assert(requires(Held& h) { VantorelReleaseFirst(h); });
  const NodePtr top = support::yaml::testing::Top("name: Pet\ntitle: Pets\n");  // held here alone
  ASSERT_EQ(top->Content.size(), 4u);
  for (const bool carve : {false, true}) {
    for (const bool title : {false, true}) {
      {
        std::optional<r::CarveScope> scope;
        if (carve) scope.emplace();
        auto held = r::detail::MakeShared<Held>();
        held->SetRootNode(top);
        held->Name.KeyNode = top->Content[0];
        held->Name.ValueNode = top->Content[1];
        if (title) {
          held->Title = m::MakeNodeRef<TextNode>();
          held->Title->KeyNode = top->Content[2];
          held->Title->ValueNode = top->Content[3];
        }
        EXPECT_EQ(top.use_count(), 2);
        EXPECT_EQ(top->Content[0].use_count(), 2);
        EXPECT_EQ(top->Content[2].use_count(), title ? 2 : 1);
      }
      EXPECT_EQ(top.use_count(), 1) << "carved " << carve << ", title " << title;
      for (const NodePtr& n : top->Content) EXPECT_EQ(n.use_count(), 1) << n->Value;
    }
  }
}

}  // namespace node_ref_tests
