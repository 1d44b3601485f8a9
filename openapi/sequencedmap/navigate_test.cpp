/*
 * Checks how a map finds one value by a text key, as a JSON-pointer step does, and then runs the
 * map's operations over a list of key and value types. ErrorOf reduces a result to its message, so
 * refusals can be compared word for word. The MapNavigate tests call the free function, the member
 * and the type-erased operations in turn. Exercise is a shared template body that the
 * instantiation test runs once per map type, each time on a fresh map with a single entry.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "openapi/jsonpointer/key_navigable.h"
#include "openapi/sequencedmap/testutil_test.h"

namespace sequencedmap_test {
namespace {

namespace rf = support::reflect;

std::string ErrorOf(const support::Result<AnyValue>& r) { return r ? "" : r.error().Message(); }

TEST(MapNavigate, Refusals) {
  EXPECT_EQ(ErrorOf(sm::NavigateWithKey<std::string, std::int64_t>(nullptr, "a")), "sequencedmap.Map is nil");
  // An integer-keyed map refuses text keys, yet here the nil message wins, because the free
  // function tests the pointer before it calls the member.
  EXPECT_EQ(ErrorOf(sm::NavigateWithKey<std::int64_t, std::string>(nullptr, "0")), "sequencedmap.Map is nil");

  sm::Map<std::int64_t, std::string> byInt;
  byInt.Set(0, "zero");
  // Entry 0 exists, but the text 0 is not converted to an integer to find it: the key type alone
  // decides the refusal.
  EXPECT_EQ(ErrorOf(byInt.NavigateWithKey("0")), "sequencedmap.Map key type must be string");

  // Neither Init nor Set has run, and the map still answers as an empty one: key not found, not
  // the nil message.
  StrInt uninit;
  EXPECT_EQ(ErrorOf(uninit.NavigateWithKey("x")), "key x not found in sequencedmap.Map");

  auto m = Abc();
  m->Delete("b");
  EXPECT_EQ(ErrorOf(m->NavigateWithKey("b")), "key b not found in sequencedmap.Map");
  // In a JSON pointer ~1 stands for a slash. Decoding it here would look for a/b and miss this
  // entry.
  m->Set("a~1b", 7);
  auto literal = m->NavigateWithKey("a~1b");  // escapes are the caller's business
  ASSERT_TRUE(literal);
  EXPECT_EQ(*literal->As<std::int64_t>(), 7);
}

TEST(MapNavigate, KeysAreExactText) {
  StrInt m;
  m.Set("", 1);
  auto empty = m.NavigateWithKey("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty->As<std::int64_t>(), 1);

  sm::Map<HTTPMethod, std::int64_t> byMethod;
  // A key type that wraps text can be navigated as well, and case counts: get is found, GET is
  // not.
  byMethod.Set(HTTPMethod("get"), 2);
  EXPECT_TRUE(byMethod.NavigateWithKey("get"));
  EXPECT_EQ(ErrorOf(byMethod.NavigateWithKey("GET")), "key GET not found in sequencedmap.Map");
}

struct Box {
  std::string Name;
};
VANTOREL_RECORD(Box, "sequencedmap_test.Box", VANTOREL_FIELD(Name, ""));

TEST(MapNavigate, ValuesByTheirKind) {
  sm::Map<std::string, Box> byValue;
  byValue.Set("a", Box{"x"});
  auto copy = byValue.NavigateWithKey("a");
  ASSERT_TRUE(copy);
  // The result holds its own Box, so the new name stays in the copy and the map still reads x.
  copy->As<Box>()->Name = "changed";
  EXPECT_EQ(byValue.GetOrZero("a").Name, "x");

  sm::Map<std::string, std::shared_ptr<Box>> byRef;
  byRef.Set("a", std::make_shared<Box>(Box{"x"}));
  byRef.Set("null", nullptr);
  auto shared = byRef.NavigateWithKey("a");
  ASSERT_TRUE(shared);
  (*shared->As<std::shared_ptr<Box>>())->Name = "changed";
  EXPECT_EQ(byRef.GetOrZero("a")->Name, "changed");
  auto null = byRef.NavigateWithKey("null");
  ASSERT_TRUE(null);
  // A null reference under a present key is a successful lookup. The result still carries the
  // pointer type, so it is nil but not empty.
  EXPECT_FALSE(null->Empty());
  EXPECT_TRUE(null->IsNil());

  sm::Map<std::string, AnyValue> anys;
  anys.Set("empty", AnyValue());
  anys.Set("n", AnyValue(std::int64_t{4}));
  auto e = anys.NavigateWithKey("empty");
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->Empty());
  auto n = anys.NavigateWithKey("n");
  ASSERT_TRUE(n);
  EXPECT_EQ(*n->As<std::int64_t>(), 4);  // not wrapped a second time
}

TEST(MapNavigate, ThroughTheCapability) {
  auto m = Abc();
  rf::AnyRef ref = rf::AnyRef::Of(*m);
  const auto* ops = ref.Ops<openapi::jsonpointer::KeyNavigable>();
  // An assertion, not an expectation, because the next line dereferences ops.
  ASSERT_NE(ops, nullptr);
  auto v = ops->NavigateWithKey(ref.Address(), "c");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v->As<std::int64_t>(), 3);
}

// Every owned instantiation answers the whole set of operations.
template <class M>
void Exercise(const typename M::KeyType& key, const typename M::ValueType& value) {
  M m;
  m.Init();
  m.Set(key, value);
  EXPECT_EQ(m.Len(), 1);
  EXPECT_TRUE(m.GetAny(AnyValue(key)).second);
  int pairs = 0;
  // A key of the wrong type answers false before the counter moves, so pairs stays 0 and the check
  // below fails.
  m.AllUntyped()([&](const AnyValue& k, const AnyValue&) { return k.Type() == m.GetKeyType() && ++pairs > 0; });
  EXPECT_EQ(pairs, 1);
  // Writing is refused by the value type, not by the value: even a null function makes both
  // marshal calls fail.
  constexpr bool function = sm::detail::IsFunction<typename M::ValueType>::value;
  EXPECT_TRUE(m.IsEqual(&m));  // the function values here are null
  EXPECT_EQ(static_cast<bool>(m.MarshalJSON()), !function);
  EXPECT_EQ(static_cast<bool>(m.MarshalYAML()), !function);
  // The literal k is looked up whatever key was passed in, so a caller with a text key type must
  // pass k itself.
  auto nav = m.NavigateWithKey("k");
  EXPECT_EQ(static_cast<bool>(nav), sm::detail::IsTextKey<typename M::KeyType>);
  EXPECT_NE(rf::TypeOf<M>().template Ops<openapi::interfaces::SequencedMapInterface>(), nullptr);
  m.Delete(key);
  EXPECT_EQ(m.Len(), 0);
}

TEST(MapInstantiations, EveryOwnedInstantiationOffersEveryOperation) {
  auto node = std::make_shared<support::yaml::Node>();
  auto inner = std::make_shared<sm::Map<std::string, support::yaml::Node>>();
  Exercise<sm::Map<std::string, std::string>>("k", "v");
  Exercise<sm::Map<std::string, support::yaml::NodePtr>>("k", node);
  Exercise<sm::Map<std::string, AnyValue>>("k", AnyValue(1));
  Exercise<sm::Map<std::string, std::vector<std::string>>>("k", {"a"});
  Exercise<sm::Map<std::string, std::shared_ptr<sm::Map<std::string, support::yaml::Node>>>>("k", inner);
  Exercise<sm::Map<std::string, support::yaml::Node>>("k", *node);
  Exercise<sm::Map<std::string, sm::EnumSanitizer>>("k", nullptr);
  Exercise<sm::Map<std::string, sm::NameSanitizer>>("k", nullptr);
  Exercise<sm::Map<std::string, std::map<std::string, std::int64_t>>>("k", {{"a", 1}});
  // The integer-keyed row: Exercise expects navigation to fail here and to succeed for the string
  // keys.
  Exercise<sm::Map<std::int64_t, std::string>>(1, "v");
  Exercise<sm::Map<std::string, std::vector<std::int64_t>>>("k", {1});
  Exercise<sm::Map<std::string, std::int64_t>>("k", 1);
}

TEST(MapInstantiations, NodesByValueAreCopiesAndByReferenceTheVeryNodes) {
  auto node = std::make_shared<support::yaml::Node>();
  node->Value = "x";
  sm::Map<std::string, support::yaml::Node> byValue;
  sm::Map<std::string, support::yaml::NodePtr> byRef;
  byValue.Set("a", *node);
  byRef.Set("a", node);
  // Changed only after both maps are filled: the first copied the node while it read x, the second
  // holds the same pointer.
  node->Value = "y";
  EXPECT_EQ(byValue.GetOrZero("a").Value, "x");
  EXPECT_EQ(byRef.GetOrZero("a").get(), node.get());
}

}  // namespace
}  // namespace sequencedmap_test
