/*
 * Checks the discriminator search against small hand-worked tables, then against its general
 * promises on larger input, and checks the bit set it is built on. Exact results are compared
 * where the dropping order is fixed. Where a tie-breaker contradicts itself, only the shape of the
 * result is tested. The large case verifies the purpose itself: no list's chosen words may all
 * occur in another list.
 */
#include "generator/internal/naming/discriminators.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "generator/internal/naming/bitset.h"

namespace naming = generator::naming;
using Lists = std::vector<std::vector<std::string>>;

namespace {

TEST(FindBestDiscriminators, KeepsTheWordsThatTellListsApart) {
  // The nested row shows the rule at work. "x" is in three lists and is dropped from all of them.
  // "y" then leaves the first list, but stays in the second, whose empty rest would fit inside
  // {"x"}. The third list may end up empty, because its words were contained in the others from
  // the start.
  struct Case {
    const char* what;
    Lists in;
    Lists want;
  } cases[] = {
      {"one distinct word each", {{"a", "b"}, {"a", "c"}}, {{"b"}, {"c"}}},
      {"a list inside another", {{"a"}, {"a", "b"}}, {{}, {"b"}}},
      {"identical lists", {{"a", "b"}, {"a", "b"}}, {{}, {}}},
      {"a single list", {{"a", "b"}}, {{}}},
      {"no lists", {}, {}},
      {"nested lists", {{"x", "y", "z"}, {"x", "y"}, {"x"}}, {{"z"}, {"y"}, {}}},
      {"repeats and empty words", {{"a", "a", "", "b"}, {"", "a", "c", "c"}}, {{"b"}, {"c"}}},
      {"without a tie-breaker the later word goes first", {{"a", "b", "c"}, {"a"}}, {{"b"}, {}}},
      {"output sorted", {{"z", "m", "shared"}, {"shared", "q"}, {"shared", "z", "q"}}, {{"m"}, {"q"}, {"q", "z"}}},
      {"an empty list", {{}, {"a"}}, {{}, {"a"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(naming::FindBestDiscriminators(c.in), c.want) << c.what;
}

TEST(FindBestDiscriminators, TieBreakerPrefersTheWordItKeeps) {
  // "a" is shared and goes first. "b" and "c" are equally frequent, so the tie-breaker alone
  // decides which of them survives.
  const Lists in = {{"a", "b", "c"}, {"a"}};
  naming::TieBreaker preferC = [](const std::string& x, const std::string& y) -> std::string {
    if (x == "c" || y == "c") return "c";
    return "";
  };
  EXPECT_EQ(naming::FindBestDiscriminators(in, preferC), (Lists{{"c"}, {}}));

  naming::TieBreaker preferB = [](const std::string& x, const std::string& y) -> std::string {
    return x == "b" || y == "b" ? "b" : "";
  };
  // Only the first tie-breaker counts.
  const naming::TieBreaker both[] = {preferB, preferC};
  EXPECT_EQ(naming::FindBestDiscriminators(in, both), (Lists{{"b"}, {}}));

  // A tie-breaker that contradicts itself still gives a result of the promised shape.
  naming::TieBreaker contrary = [](const std::string& x, const std::string&) { return x; };
  // The answer depends on the argument order, so no exact words are expected, only sorted ones
  // taken from the matching input list.
  const Lists many = {{"p", "q", "r", "s"}, {"p", "t"}, {"u", "q"}};
  const Lists got = naming::FindBestDiscriminators(many, contrary);
  ASSERT_EQ(got.size(), many.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(std::is_sorted(got[i].begin(), got[i].end()));
    for (const auto& w : got[i]) EXPECT_NE(std::find(many[i].begin(), many[i].end(), w), many[i].end());
  }
}

TEST(FindBestDiscriminators, ResultsStillTellListsApart) {
  // Lists over more words than one machine word of bits.
  Lists in;
  // Each list gets eight words of its own, "w0" to "w7" for the first. That makes 96, plus
  // "common" and three groups: 100 words, which need two 64-bit units.
  for (int i = 0; i < 12; ++i) {
    std::vector<std::string> words = {"common", "group" + std::to_string(i % 3)};
    for (int k = 0; k < 8; ++k) words.push_back("w" + std::to_string(i * 8 + k));
    in.push_back(words);
  }
  const Lists got = naming::FindBestDiscriminators(in);
  ASSERT_EQ(got.size(), in.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // An empty result would fit inside any list, and the unique words rule out containment from
    // the start.
    ASSERT_FALSE(got[i].empty()) << i;
    for (std::size_t j = 0; j < in.size(); ++j) {
      if (i == j) continue;
      bool inside = true;  // every chosen word of i also in j's words
      for (const auto& w : got[i]) inside = inside && std::find(in[j].begin(), in[j].end(), w) != in[j].end();
      EXPECT_FALSE(inside) << i << " " << j;
    }
  }
}

TEST(BitSet, MembersAndContainment) {
  // 130 bits take three 64-bit units, and the members 0, 64 and 129 touch each of them. The
  // smaller set has one unit, so the checks below compare sets of unequal length.
  naming::BitSet a(130);
  naming::BitSet b(3);
  a.Set(0);
  a.Set(64);
  a.Set(129);
  b.Set(0);
  EXPECT_TRUE(a.Contains(b));
  EXPECT_FALSE(b.Contains(a));
  b.Set(129);  // grows
  EXPECT_TRUE(a.Contains(b));
  EXPECT_EQ(a.Members(), (std::vector<std::size_t>{0, 64, 129}));
  EXPECT_EQ(a.Count(), 3U);
  a.Clear(64);
  // Past the end, clearing does nothing and testing gives false.
  a.Clear(1000);
  EXPECT_FALSE(a.Test(64));
  EXPECT_FALSE(a.Test(1000));
  // The 5 is a size, not a member: both sets are empty.
  EXPECT_TRUE(naming::BitSet().Contains(naming::BitSet(5)));
}

}  // namespace
