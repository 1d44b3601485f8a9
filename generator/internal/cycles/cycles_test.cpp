#include "generator/internal/cycles/cycles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "generator/internal/ast/test_helpers.h"
#include "support/testing/env.h"

namespace generator::cycles {
namespace {

struct CyclesTest : ::testing::Test {
  ast::testing::Builder b;
  CycleDetector d;
  ast::TypeDef* Class(const std::string& name) { return b.Class(name); }
  void Link(ast::TypeDef* from, ast::TypeDef* to, const std::string& field = "f") {
    from->Fields->push_back(b.Field(field, to));
  }
};

TEST_F(CyclesTest, SelfAndMutualReferences) {
  ast::TypeDef* self = Class("Self");
  Link(self, self);
  ast::TypeDef* leaf = Class("Leaf");
  ast::TypeDef* tree = Class("Tree");
  Link(tree, leaf);
  ast::TypeDef* a = Class("A");
  ast::TypeDef* b2 = Class("B");
  Link(a, b2);
  Link(b2, a);
  ast::TypeDef* outside = Class("Outside");
  Link(outside, a);

  auto found = d.DetectCycles({self, tree, outside});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->Members, (std::unordered_set<const ast::TypeDef*>{self}));
  EXPECT_EQ(found[1]->Members, (std::unordered_set<const ast::TypeDef*>{a, b2}));
  EXPECT_TRUE(d.IsPartOfCycle(self));
  EXPECT_FALSE(d.IsPartOfCycle(tree));
  EXPECT_FALSE(d.IsPartOfCycle(leaf));
  EXPECT_FALSE(d.IsPartOfCycle(outside));
  EXPECT_TRUE(d.AreCircular(a, b2));
  EXPECT_TRUE(d.AreCircular(b2, a));
  EXPECT_TRUE(d.AreCircular(a, a));
  EXPECT_FALSE(d.AreCircular(outside, a));
  EXPECT_FALSE(d.AreCircular(self, a));

  auto again = d.DetectCycles({self, tree, outside});
  EXPECT_EQ(again, found) << "a second run finds nothing new";
}

TEST_F(CyclesTest, OnDemandAndNestedOrder) {
  // Inner (X <-> Y) is reachable from the outer cycle (P <-> Q), so it completes first.
  ast::TypeDef* p = Class("P");
  ast::TypeDef* q = Class("Q");
  ast::TypeDef* x = Class("X");
  ast::TypeDef* y = Class("Y");
  Link(p, q);
  Link(q, p);
  Link(q, x);
  Link(x, y);
  Link(y, x);
  EXPECT_TRUE(d.IsPartOfCycle(p)) << "examined on demand";
  auto all = d.Cycles();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[0]->Contains(x) && all[0]->Contains(y));
  EXPECT_TRUE(all[1]->Contains(p) && all[1]->Contains(q));
  EXPECT_FALSE(d.AreCircular(p, x));
}

TEST_F(CyclesTest, UnionsAndArrays) {
  ast::TypeDef* member = Class("Member");
  ast::TypeDef* u = b.Union("U", {member});
  Link(member, u);
  ast::TypeDef* holder = Class("Holder");
  ast::TypeDef* list = b.Array(holder);
  Link(holder, list);
  d.DetectCycles({u, holder});
  EXPECT_TRUE(d.AreCircular(u, member));
  EXPECT_TRUE(d.AreCircular(holder, list)) << "the array is part of the cycle through its item type";
}

TEST_F(CyclesTest, DeepChainsDoNotRecurse) {
  std::vector<ast::TypeDef*> chain;
  for (int i = 0; i < 100000; ++i) chain.push_back(Class("C" + std::to_string(i)));
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) Link(chain[i], chain[i + 1]);
  Link(chain.back(), chain.front());
  auto found = d.DetectCycles({chain.front()});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->Members.size(), chain.size());
}

TEST_F(CyclesTest, Mermaid) {
  ast::TypeDef* a = Class("A");
  ast::TypeDef* b2 = Class("B");
  ast::TypeDef* leaf = Class("Leaf");
  Link(a, b2);
  Link(b2, a);
  Link(b2, leaf);
  auto found = d.DetectCycles({a});
  ASSERT_EQ(found.size(), 1u);
  const std::string chart = found[0]->ToMermaid();
  EXPECT_EQ(chart.rfind("flowchart LR\n", 0), 0u);
  EXPECT_NE(chart.find("[\"A\"] --> "), std::string::npos) << chart;
  EXPECT_NE(chart.find("[\"B\"] --> "), std::string::npos) << chart;
  EXPECT_EQ(chart.find("Leaf"), std::string::npos) << "edges leaving the cycle are left out: " << chart;
  EXPECT_EQ(std::count(chart.begin(), chart.end(), '\n'), 3);
}

TEST_F(CyclesTest, DebugOutputSwitch) {
  struct Case {
    const char* value;
    bool written;
  };
  for (const Case& c : {Case{"false", false}, Case{"", false}, Case{"0", true}, Case{"no", true}}) {
    support::testing::ScopedEnv env("VANTOREL_DEBUG_CYCLES", c.value);
    CycleDetector detector;
    ast::TypeDef* self = Class("Self");
    Link(self, self);
    ::testing::internal::CaptureStdout();
    detector.DetectCycles({self});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Cycle:\nflowchart LR\n", 0) == 0, c.written) << "'" << c.value << "': " << out;
  }
}

}  // namespace
}  // namespace generator::cycles
