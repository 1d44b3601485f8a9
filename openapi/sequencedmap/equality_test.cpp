#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "openapi/sequencedmap/testutil_test.h"
#include "support/yaml/yaml.h"

namespace sequencedmap_test {
namespace {

std::shared_ptr<StrInt> MapOf(std::vector<std::pair<std::string, std::int64_t>> pairs) {
  auto m = sm::New<std::string, std::int64_t>();
  for (auto& [k, v] : pairs) m->Set(k, v);
  return m;
}

TEST(MapEquality, AbsentUninitialisedAndEmptyAreAllEqual) {
  StrInt uninit;
  auto empty = MapOf({});
  auto filled = MapOf({{"a", 1}});
  const StrInt* absent = nullptr;
  const StrInt* noEntries[] = {absent, &uninit, empty.get()};
  for (const StrInt* a : noEntries) {
    for (const StrInt* b : noEntries) EXPECT_TRUE(sm::IsEqual(a, b));
    EXPECT_FALSE(sm::IsEqual(a, filled.get()));
    EXPECT_FALSE(sm::IsEqual(filled.get(), a));
  }
}

TEST(MapEquality, OrderDoesNotMatterAtTheTop) {
  auto ab = MapOf({{"a", 1}, {"b", 2}});
  auto ba = MapOf({{"b", 2}, {"a", 1}});
  EXPECT_TRUE(ab->IsEqual(ba.get()));
  EXPECT_TRUE(ba->IsEqual(ab.get()));
  EXPECT_FALSE(ab->IsEqual(MapOf({{"a", 1}, {"c", 2}}).get()));
  EXPECT_FALSE(ab->IsEqual(MapOf({{"a", 1}, {"b", 3}}).get()));
  EXPECT_FALSE(ab->IsEqual(MapOf({{"a", 1}}).get()));
}

TEST(MapEquality, IsEqualFuncCallsTheComparisonOnlyAsNeeded) {
  auto abc = MapOf({{"a", 1}, {"b", 2}, {"c", 3}});
  auto acd = MapOf({{"a", 1}, {"c", 3}, {"d", 4}});
  Strings calls;
  auto record = [&](std::int64_t x, std::int64_t y) {
    calls.push_back(std::to_string(x) + "," + std::to_string(y));
    return true;
  };
  EXPECT_FALSE(abc->IsEqualFunc(acd.get(), record));
  EXPECT_EQ(calls, (Strings{"1,1"}));

  calls.clear();
  EXPECT_FALSE(abc->IsEqualFunc(MapOf({{"a", 1}}).get(), record));
  EXPECT_TRUE(calls.empty());

  EXPECT_TRUE(abc->IsEqualFunc(MapOf({{"c", 0}, {"b", 0}, {"a", 0}}).get(), [](auto, auto) { return true; }));
  int n = 0;
  auto never = [&](auto, auto) {
    ++n;
    return false;
  };
  EXPECT_TRUE(MapOf({})->IsEqualFunc(MapOf({}).get(), never));
  EXPECT_FALSE(abc->IsEqualFunc(MapOf({{"a", 9}, {"b", 9}, {"c", 9}}).get(), never));
  EXPECT_EQ(n, 1);
}

TEST(MapEquality, ValueKinds) {
  // Lists (an empty list stands for an absent one: std::vector has no null state).
  sm::Map<std::string, std::vector<std::string>> l1, l2;
  l1.Set("a", {"x"});
  l2.Set("a", {"x"});
  EXPECT_TRUE(l1.IsEqual(&l2));
  l2.Set("a", {"x", "y"});
  EXPECT_FALSE(l1.IsEqual(&l2));

  // References: deeply equal targets, null only equal to null.
  using Nodes = sm::Map<std::string, support::yaml::NodePtr>;
  auto n1 = std::make_shared<support::yaml::Node>();
  n1->Value = "v";
  Nodes r1, r2;
  r1.Set("a", n1);
  r2.Set("a", std::make_shared<support::yaml::Node>(*n1));
  EXPECT_TRUE(r1.IsEqual(&r2));
  r2.Set("a", nullptr);
  EXPECT_FALSE(r1.IsEqual(&r2));
  r1.Set("a", nullptr);
  EXPECT_TRUE(r1.IsEqual(&r2));

  // Functions are never equal, even to themselves.
  sm::Map<std::string, sm::NameSanitizer> f;
  f.Set("go", [](const std::string& s) { return s; });
  EXPECT_FALSE(f.IsEqual(&f));
  sm::Map<std::string, sm::NameSanitizer> nulls;
  nulls.Set("go", nullptr);
  EXPECT_TRUE(nulls.IsEqual(&nulls));

  // Untyped values: a whole number and a float are never equal, nor two integer widths.
  using Anys = sm::Map<std::string, AnyValue>;
  Anys i, d, w;
  i.Set("a", AnyValue(std::int64_t{1}));
  d.Set("a", AnyValue(1.0));
  w.Set("a", AnyValue(1));
  EXPECT_FALSE(i.IsEqual(&d));
  EXPECT_FALSE(i.IsEqual(&w));
  Anys i2;
  i2.Set("a", AnyValue(std::int64_t{1}));
  EXPECT_TRUE(i.IsEqual(&i2));

  // NaN equals nothing.
  sm::Map<std::string, double> nan;
  nan.Set("a", std::nan(""));
  EXPECT_FALSE(nan.IsEqual(&nan));
}

TEST(MapEquality, NestedMapsCompareTheirOrder) {
  using Inner = sm::Map<std::string, std::int64_t>;
  using Outer = sm::Map<std::string, std::shared_ptr<Inner>>;
  Outer a, b;
  a.Set("x", MapOf({{"p", 1}, {"q", 2}}));
  a.Set("y", MapOf({}));
  b.Set("y", MapOf({}));
  b.Set("x", MapOf({{"p", 1}, {"q", 2}}));
  EXPECT_TRUE(a.IsEqual(&b));  // outer order is free
  b.Set("x", MapOf({{"q", 2}, {"p", 1}}));
  EXPECT_FALSE(a.IsEqual(&b));  // inner order counts
  b.Set("x", MapOf({{"p", 1}, {"q", 2}}));
  b.Set("y", std::make_shared<Inner>());  // uninitialised is not an empty initialised map inside
  EXPECT_FALSE(a.IsEqual(&b));
}

TEST(MapEquality, YAMLNodesCompareTheirPositions) {
  auto d1 = support::yaml::Parse("a:\n  b: 1\n");
  auto d2 = support::yaml::Parse("a:\n    b: 1\n");
  auto d3 = support::yaml::Parse("a:\n  b: 1\n");
  ASSERT_TRUE(d1 && d2 && d3);
  sm::Map<std::string, support::yaml::Node> m1, m2, m3;
  m1.Set("doc", **d1);
  m2.Set("doc", **d2);
  m3.Set("doc", **d3);
  EXPECT_FALSE(m1.IsEqual(&m2));
  EXPECT_TRUE(m1.IsEqual(&m3));
}

// A node whose child points back at it, as hand-built trees with parent links can.
support::yaml::NodePtr SelfContaining() {
  auto n = std::make_shared<support::yaml::Node>();
  n->Kind = support::yaml::Kind::Sequence;
  n->Content.push_back(n);
  return n;
}

TEST(MapEquality, CyclesEnd) {
  auto a = SelfContaining();
  auto b = SelfContaining();
  sm::Map<std::string, support::yaml::NodePtr> m1, m2;
  m1.Set("x", a);
  m2.Set("x", b);
  EXPECT_TRUE(m1.IsEqual(&m2));
  // Held as untyped values too.
  sm::Map<std::string, AnyValue> u1, u2;
  u1.Set("x", AnyValue(a));
  u2.Set("x", AnyValue(b));
  EXPECT_TRUE(u1.IsEqual(&u2));
  b->Value = "other";
  EXPECT_FALSE(u1.IsEqual(&u2));
  a->Content.clear();  // break the cycles for the leak checker
  b->Content.clear();
}

// Values held untyped follow the rules of typed values: NaN equals nothing, and a function
// equals nothing unless both are null.
TEST(MapEquality, UntypedValuesCompareLikeTypedOnes) {
  using Anys = sm::Map<std::string, AnyValue>;
  Anys nan;
  nan.Set("a", AnyValue(std::nan("")));
  EXPECT_FALSE(nan.IsEqual(&nan));
  Anys nan2;
  nan2.Set("a", AnyValue(std::nan("")));
  EXPECT_FALSE(nan.IsEqual(&nan2));

  Anys fn;
  fn.Set("go", AnyValue(sm::NameSanitizer([](const std::string& s) { return s; })));
  EXPECT_FALSE(fn.IsEqual(&fn));
  Anys nulls, nulls2;
  nulls.Set("go", AnyValue(sm::NameSanitizer()));
  nulls2.Set("go", AnyValue(sm::NameSanitizer()));
  EXPECT_TRUE(nulls.IsEqual(&nulls));
  EXPECT_TRUE(nulls.IsEqual(&nulls2));
  EXPECT_FALSE(nulls.IsEqual(&fn));
}

}  // namespace
}  // namespace sequencedmap_test
