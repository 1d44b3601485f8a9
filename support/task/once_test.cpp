#include "support/task/once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Many threads at once: the function runs exactly once, and every caller returns after it
// finished, seeing what it wrote.
TEST(OnceFlag, RunsOnceForManyThreadsAndPublishesWhatItMade) {
  for (int round = 0; round < 20; ++round) {
    support::task::OnceFlag once;
    std::atomic<int> runs{0};
    int made = 0;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        once.Call([&] {
          ++runs;
          std::this_thread::yield();
          made = 42;
        });
        if (made != 42) ++wrong;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(once.Done());
  }
}

// A run that throws leaves the flag unset: the exception reaches the caller, the next call
// runs again, and after a run that returns nothing runs any more.
TEST(OnceFlag, AThrowingRunIsTriedAgain) {
  support::task::OnceFlag once;
  int runs = 0;
  EXPECT_THROW(once.Call([&] {
    ++runs;
    throw std::runtime_error("not yet");
  }),
               std::runtime_error);
  EXPECT_FALSE(once.Done());
  once.Call([&] { ++runs; });
  once.Call([&] { ++runs; });
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(once.Done());
}

}  // namespace
