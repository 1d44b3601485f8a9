/*
 * Checks the pool with real threads: order, limits, blocking, closing and error reporting. Where a
 * test needs a full queue it parks the single worker on a PoolGate, waits for `started`, and then
 * fills the places behind it, so the queue length is known exactly. Blocking calls run through
 * std::async, and a short wait that times out shows that they are held. Counters and order are
 * read after Close or the destructor has joined the workers.
 */
#include "support/task/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using support::task::WorkerPool;

// Generous limit for waits that are expected to succeed, in contrast to the 30ms ones, which are
// expected to time out.
constexpr auto kPoolPatience = 10s;

// A job that holds its worker until released, and says when it has started.
struct PoolGate {
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto Job() {
    return [this] {
      // A promise can be set once, so each gate serves a single run of its job.
      started.set_value();
      released.wait_for(kPoolPatience);
    };
  }
};

TEST(WorkerPool, RunsEveryJobFromManySubmitters) {
  WorkerPool pool(4, 8);
  EXPECT_EQ(pool.Threads(), 4u);
  EXPECT_EQ(pool.Capacity(), 8u);
  std::atomic<int> sum{0};
  std::vector<std::thread> submitters;
  for (int s = 0; s < 4; ++s) {
    submitters.emplace_back([&, s] {
      for (int i = 1; i <= 250; ++i) EXPECT_FALSE(pool.Submit([&sum, i] { sum += i; }));
    });
  }
  for (auto& t : submitters) t.join();
  EXPECT_FALSE(pool.Close());
  // Each submitter adds 1 to 250, which is 31375; four of them make 125500.
  EXPECT_EQ(sum.load(), 4 * (250 * 251 / 2));
  EXPECT_TRUE(support::Is(pool.Submit([] {}), support::task::ErrPoolClosed));
}

TEST(WorkerPool, OneWorkerRunsJobsInOrder) {
  // A plain vector is enough: the one worker writes it, and the test reads it after the join.
  std::vector<int> order;
  {
    WorkerPool pool(1, 4);
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(pool.Submit([&order, i] { order.push_back(i); }));
  }  // the destructor drains the queue
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(WorkerPool, FullQueueFailsTryAndBlocksSubmitUntilContextEnds) {
  WorkerPool pool(1, 2);
  PoolGate gate;
  ASSERT_FALSE(pool.Submit(gate.Job()));
  // Until the job has started it may still occupy one of the two places, and the counts below
  // would be off by one.
  gate.started.get_future().wait();
  ASSERT_FALSE(pool.TrySubmit([] {}));
  ASSERT_FALSE(pool.TrySubmit([] {}));
  EXPECT_EQ(pool.Queued(), 2u);
  EXPECT_TRUE(support::Is(pool.TrySubmit([] {}), support::task::ErrPoolFull));

  auto [timed, cancelTimed] = support::WithTimeout(support::Background(), 20ms);
  // The gate still holds the worker, so no place frees up before the 20ms deadline.
  EXPECT_TRUE(support::Is(pool.Submit(timed, [] {}), support::ErrDeadlineExceeded));

  auto [ctx, cancel] = support::WithCancel(support::Background());
  auto blocked = std::async(std::launch::async, [&, c = ctx] { return pool.Submit(c, [] {}); });
  EXPECT_EQ(blocked.wait_for(30ms), std::future_status::timeout);  // it waits for room
  cancel();
  ASSERT_EQ(blocked.wait_for(kPoolPatience), std::future_status::ready);
  EXPECT_TRUE(support::Is(blocked.get(), support::ErrCanceled));

  // With room again, a blocked Submit gets its place.
  auto waiting = std::async(std::launch::async, [&] { return pool.Submit([] {}); });
  gate.release.set_value();
  ASSERT_EQ(waiting.wait_for(kPoolPatience), std::future_status::ready);
  EXPECT_FALSE(waiting.get());
  EXPECT_FALSE(pool.Close());
}

TEST(WorkerPool, CloseWakesBlockedSubmittersAndRunsWhatIsQueued) {
  WorkerPool pool(1, 1);
  PoolGate gate;
  std::atomic<bool> queuedRan{false}, lateRan{false};
  ASSERT_FALSE(pool.Submit(gate.Job()));
  gate.started.get_future().wait();
  ASSERT_FALSE(pool.Submit([&] { queuedRan = true; }));
  auto blocked = std::async(std::launch::async, [&] { return pool.Submit([&] { lateRan = true; }); });
  EXPECT_EQ(blocked.wait_for(30ms), std::future_status::timeout);
  // Close has to join the held worker, so it runs on its own thread while the gate is still shut.
  auto closing = std::async(std::launch::async, [&] { return pool.Close(); });
  // The blocked submitter must return before the release, which shows that closing alone wakes it.
  ASSERT_EQ(blocked.wait_for(kPoolPatience), std::future_status::ready);
  EXPECT_TRUE(support::Is(blocked.get(), support::task::ErrPoolClosed));
  gate.release.set_value();
  ASSERT_EQ(closing.wait_for(kPoolPatience), std::future_status::ready);
  EXPECT_FALSE(closing.get());
  EXPECT_TRUE(queuedRan);
  EXPECT_FALSE(lateRan);
}

TEST(WorkerPool, FailingJobsDoNotStopThePool) {
  WorkerPool pool(1, 4);  // one worker: the failures happen in submission order
  std::atomic<int> ran{0};
  support::Error first = support::New("first failure");
  ASSERT_FALSE(pool.Submit([&]() -> support::Error { return first; }));
  for (int i = 0; i < 20; ++i) {
    ASSERT_FALSE(pool.Submit([&, i] {
      ++ran;
      // Odd values of `i` throw, so ten of the twenty jobs fail after counting themselves; none
      // replaces the earlier error.
      if (i % 2) throw std::runtime_error("job threw");
    }));
  }
  support::Error err = pool.Close();
  EXPECT_EQ(ran.load(), 20);
  EXPECT_TRUE(err.SameAs(first));
  EXPECT_TRUE(pool.Close().SameAs(err));  // Close is idempotent

  WorkerPool throwing(1, 1);
  ASSERT_FALSE(throwing.Submit([] { throw std::logic_error("bad state"); }));
  EXPECT_EQ(throwing.Close().Message(), "task panicked: std::logic_error: bad state");
}

TEST(WorkerPool, ZeroSizesCountAsOne) {
  WorkerPool pool(0, 0);
  EXPECT_EQ(pool.Threads(), 1u);
  EXPECT_EQ(pool.Capacity(), 1u);
  std::atomic<int> ran{0};
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(pool.Submit([&] { ++ran; }));
  EXPECT_FALSE(pool.Close());
  EXPECT_EQ(ran.load(), 10);
}

}  // namespace
