/*
 * Exercises a sharded hash map from one thread and then from many: plain storing and deleting,
 * lookup by string view, values made on demand, and visiting all entries. The threaded tests
 * gather their evidence in atomics or in rows owned by one thread, and assert only after joining,
 * so the checks themselves need no locking. Where a value is made by a callback, the tests also
 * fix what happens when it throws, re-enters the map or is overtaken by a store.
 */
#include "support/task/concurrent_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using support::task::ConcurrentMap;

TEST(ConcurrentMap, GetSetDeleteContainsSize) {
  // With one shard all keys live together; with more, Size has to add up and Clear has to empty
  // several shards, so the same steps run for each count.
  for (std::size_t shards : {1u, 3u, 16u}) {
    ConcurrentMap<std::string, int> map(shards);
    EXPECT_FALSE(map.Get("a"));
    map.Set("a", 1);
    map.Set("b", 2);
    map.Set("a", 3);  // replaces
    EXPECT_EQ(map.Get("a"), 3);
    EXPECT_TRUE(map.Contains("b"));
    EXPECT_EQ(map.Size(), 2u);
    EXPECT_TRUE(map.Delete("a"));
    EXPECT_FALSE(map.Delete("a"));
    EXPECT_FALSE(map.Contains("a"));
    EXPECT_EQ(map.Size(), 1u);
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
  }
}

// A map with a transparent hash finds text keys by string view, in the shard a stored key of
// the same text went to, whatever the shard count.
TEST(ConcurrentMap, TransparentLookupsTakeStringViews) {
  for (std::size_t shards : {1u, 4u, 64u}) {
    ConcurrentMap<std::string, int, support::task::TextHash, std::equal_to<>> map(shards);
    for (int i = 0; i < 200; ++i) map.Set("key-" + std::to_string(i), i);
    for (int i = 0; i < 200; ++i) {
      const std::string text = "key-" + std::to_string(i) + "-and-more";
      // The cut suffix "-and-more" has 9 characters, so "key-7-and-more" (14) leaves a view of 5,
      // "key-7". The view is not null-terminated at its end: a lookup that ignored its length
      // would search for the longer text and miss.
      const std::string_view view = std::string_view(text).substr(0, text.size() - 9);
      EXPECT_EQ(map.Get(view), i) << view;
      EXPECT_TRUE(map.Contains(view));
    }
    EXPECT_FALSE(map.Get(std::string_view("key-200")));
    EXPECT_FALSE(map.Contains(std::string_view("key-")));
    EXPECT_EQ(map.Get(std::string("key-7")), 7);  // the key type itself still works
  }
}

TEST(ConcurrentMap, GetOrCreateMakesOncePerKeyUnderContention) {
  ConcurrentMap<int, std::shared_ptr<const std::string>> map;
  constexpr int kKeys = 64, kThreads = 12;
  std::vector<std::atomic<int>> makes(kKeys);
  // Each thread writes only its own row, and the rows are read after the joins, so plain pointers
  // are enough.
  std::vector<std::vector<const std::string*>> seen(kThreads, std::vector<const std::string*>(kKeys));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kKeys; ++n) {
        // Thread 0 starts at key 0, thread 1 at 7, thread 11 at 77 % 64 = 13. As n covers 64
        // consecutive values, each thread still asks for every key exactly once.
        int key = (n + t * 7) % kKeys;  // threads meet on keys in different orders
        auto value = map.GetOrCreate(key, [&] {
          ++makes[key];
          std::this_thread::yield();  // widen the window in which others ask for the key
          return std::make_shared<const std::string>(std::to_string(key));
        });
        seen[t][key] = value.get();
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int k = 0; k < kKeys; ++k) {
    EXPECT_EQ(makes[k].load(), 1) << "key " << k;
    // Comparing addresses, not text, proves the sharing: two separate makes would give equal
    // strings at different addresses. The raw pointers stay valid because the map keeps its
    // entries until the test ends.
    for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t][k], seen[0][k]);  // one shared value
    EXPECT_EQ(*seen[0][k], std::to_string(k));
  }
}

TEST(ConcurrentMap, FailedMakeLetsTheNextCallerTry) {
  ConcurrentMap<std::string, int> map;
  // The explicit return type is needed because a body that only throws would be deduced as
  // returning void, which is no value for an int map.
  EXPECT_THROW(map.GetOrCreate("k", []() -> int { throw std::runtime_error("no"); }), std::runtime_error);
  EXPECT_FALSE(map.Contains("k"));
  EXPECT_EQ(map.GetOrCreate("k", [] { return 5; }), 5);

  // Under contention: the first maker fails, exactly one caller sees it, all others get the
  // value of the second maker.
  ConcurrentMap<int, int> contended;
  std::atomic<int> attempts{0}, failures{0}, values{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      try {
        int v = contended.GetOrCreate(1, [&] {
          // The post-increment hands 0 to exactly one maker, which throws; the next gets 1 and
          // returns 42. With 8 threads that makes 1 failure, 7 values and 2 attempts.
          if (attempts++ == 0) throw std::runtime_error("first attempt fails");
          return 42;
        });
        if (v == 42) ++values;
      } catch (const std::runtime_error&) {
        ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 1);
  EXPECT_EQ(values.load(), 7);
  EXPECT_EQ(attempts.load(), 2);
}

TEST(ConcurrentMap, MakeMayUseTheMapAndSetWinsOverIt) {
  ConcurrentMap<int, int> map(1);  // one shard: every key shares the lock
  // The inner call runs while key 1 is still being made. If the shard's lock were held during a
  // make, this would deadlock; instead 20 is stored for key 2 and 20 + 1 for key 1.
  int v = map.GetOrCreate(1, [&] { return map.GetOrCreate(2, [] { return 20; }) + 1; });
  EXPECT_EQ(v, 21);
  EXPECT_EQ(map.Get(2), 20);

  int got = map.GetOrCreate(3, [&] {
    map.Set(3, 300);  // stored while the value is being made
    return 3;
  });
  // The caller gets the stored 300, not the 3 its own callback returned, so what it holds agrees
  // with the map.
  EXPECT_EQ(got, 300);
  EXPECT_EQ(map.Get(3), 300);
}

TEST(ConcurrentMap, RangeVisitsAllStopsAndMayChangeTheMap) {
  ConcurrentMap<int, int> map;
  for (int i = 0; i < 100; ++i) map.Set(i, i * i);
  long sum = 0;
  int visited = 0;
  // This visitor returns nothing, so the visit runs to the end. Deleting the entry being visited
  // must neither skip nor repeat others: 100 visits, with keys adding up to 4950.
  map.Range([&](const int& k, const int& v) {
    EXPECT_EQ(v, k * k);
    sum += k;
    ++visited;
    map.Delete(k);  // no lock is held while visiting
  });
  EXPECT_EQ(visited, 100);
  EXPECT_EQ(sum, 99 * 100 / 2);
  EXPECT_EQ(map.Size(), 0u);

  for (int i = 0; i < 10; ++i) map.Set(i, i);
  int calls = 0;
  // A visitor returning bool stops the visit with false: calls 1 and 2 give true, call 3 gives
  // false, so 7 of the 10 entries go unvisited.
  map.Range([&](const int&, const int&) { return ++calls < 3; });
  EXPECT_EQ(calls, 3);
}

TEST(ConcurrentMap, ReadersSeeWholeValuesWhileWritersChurn) {
  ConcurrentMap<int, std::string> map(4);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, reads{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 4; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < 2000; ++i) {
        int key = i % 32;
        if (i % 5 == 0) map.Delete(key);
        else map.Set(key, std::string(64, static_cast<char>('a' + (w * 7 + i) % 26)));
      }
    });
  }
  for (int r = 0; r < 4; ++r) {
    threads.emplace_back([&] {
      while (!stop) {
        for (int key = 0; key < 32; ++key) {
          if (auto v = map.Get(key)) {
            ++reads;
            if (v->size() != 64 || v->find_first_not_of((*v)[0]) != std::string::npos) ++torn;
          }
        }
      }
    });
  }
  // Writers are the first four threads and end by themselves. Readers loop until the flag is set,
  // so joining them before setting it would hang.
  for (int w = 0; w < 4; ++w) threads[w].join();
  stop = true;
  for (std::size_t i = 4; i < threads.size(); ++i) threads[i].join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_LE(map.Size(), 32u);
}

}  // namespace
