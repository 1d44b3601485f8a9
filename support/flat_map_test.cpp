#include "support/flat_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace support {
namespace {

TEST(FlatMap, InsertFindAndGrowKeepEveryEntry) {
  FlatMap<std::uint64_t, std::string> m;
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.find(7), nullptr);
  EXPECT_FALSE(m.contains(7));
  // Far past the first table, so the entries survive several rehashes.
  for (std::uint64_t k = 0; k < 5000; ++k) {
    auto [v, fresh] = m.try_emplace(k * 16);  // aligned like addresses: the low bits are all zero
    ASSERT_TRUE(fresh);
    *v = std::to_string(k);
  }
  EXPECT_EQ(m.size(), 5000u);
  for (std::uint64_t k = 0; k < 5000; ++k) {
    const std::string* v = m.find(k * 16);
    ASSERT_NE(v, nullptr) << k;
    EXPECT_EQ(*v, std::to_string(k));
    EXPECT_FALSE(m.contains(k * 16 + 1));
  }
  auto [again, fresh] = m.try_emplace(32);
  EXPECT_FALSE(fresh);
  EXPECT_EQ(*again, "2");
  std::size_t seen = 0;
  m.forEach([&](std::uint64_t k, const std::string& v) {
    EXPECT_EQ(v, std::to_string(k / 16));
    ++seen;
  });
  EXPECT_EQ(seen, 5000u);
}

TEST(FlatMap, SetOfAddressesWithNullAndReserve) {
  std::vector<int> objects(100);
  FlatSet<const void*> s;
  s.reserve(100);
  EXPECT_TRUE(s.insert(nullptr));  // a key like any other
  EXPECT_FALSE(s.insert(nullptr));
  for (const int& o : objects) EXPECT_TRUE(s.insert(&o));
  for (const int& o : objects) EXPECT_FALSE(s.insert(&o));
  EXPECT_EQ(s.size(), 101u);
  EXPECT_TRUE(s.contains(nullptr));
  s.clear();
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(s.contains(&objects[0]));
  EXPECT_TRUE(s.insert(&objects[0]));
}

// Erasing moves later entries of a probe run back into the gap; a random mix of insertions and
// erasures, checked against the standard map after every step, finds any entry lost or left
// unreachable by a wrong move (including runs that wrap around the table's end).
TEST(FlatMap, EraseKeepsEveryOtherEntryReachable) {
  std::mt19937_64 rng(12345);
  FlatMap<std::uint32_t, int> m;
  std::unordered_map<std::uint32_t, int> want;
  for (int step = 0; step < 20000; ++step) {
    // Few distinct keys, so that runs are long and erasures common.
    const std::uint32_t k = static_cast<std::uint32_t>(rng() % 64);
    if (rng() % 3 == 0) {
      EXPECT_EQ(m.erase(k), want.erase(k) == 1) << step;
    } else {
      auto [v, fresh] = m.try_emplace(k);
      EXPECT_EQ(fresh, !want.contains(k)) << step;
      *v = step;
      want[k] = step;
    }
    ASSERT_EQ(m.size(), want.size()) << step;
    if (step % 97 == 0) {
      for (std::uint32_t q = 0; q < 64; ++q) {
        const int* v = m.find(q);
        auto it = want.find(q);
        ASSERT_EQ(v != nullptr, it != want.end()) << step << " key " << q;
        if (v) {
          EXPECT_EQ(*v, it->second);
        }
      }
    }
  }
  for (auto& [k, v] : want) EXPECT_TRUE(m.erase(k));
  EXPECT_TRUE(m.empty());
  EXPECT_FALSE(m.erase(1));
}

}  // namespace
}  // namespace support
