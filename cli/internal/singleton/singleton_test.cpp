/*
 * Checks, with eight racing threads, that nothing is built before the first call, that the factory
 * then runs once, and that each caller gets the same address.
 */
#include "cli/internal/singleton/singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(Singleton, BuildsOnceOnFirstUseFromManyThreads) {
  std::atomic<int> built{0};
  auto get = cli::singleton::New([&] {
    ++built;
    return std::vector<int>{1, 2, 3};
  });
  EXPECT_EQ(built.load(), 0);
  std::vector<std::thread> threads;
  std::vector<const std::vector<int>*> seen(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[static_cast<std::size_t>(i)] = &get(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(built.load(), 1);
  for (auto* p : seen) EXPECT_EQ(p, &get());
  // Copies share the state behind the accessor, so a copy builds nothing of its own.
  auto copy = get;
  EXPECT_EQ(&copy(), &get());
}

}  // namespace
