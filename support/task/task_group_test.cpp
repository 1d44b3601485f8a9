/*
 * Tests a group of threaded tasks from the outside: joining, first-error cancellation, exceptions
 * as errors, limits, nesting and release of captures. Tasks report through atomics, promises or
 * slots of their own, and the results are read once Wait or the destructor has seen them end.
 * Tests that depend on cancellation let tasks block on the group's context, so the outcome shows
 * whether the cancel arrived.
 */
#include "support/task/task_group.h"

#include "support/task/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using support::Context;
using support::task::TaskGroup;

// Upper bound for waits that should end much sooner, so that a lost cancellation shows up as a
// failed check instead of a test that never ends.
constexpr auto kGroupPatience = 10s;

TEST(TaskGroup, RunsEveryTaskAndJoins) {
  TaskGroup group;
  std::vector<int> slots(200, 0);
  for (size_t i = 0; i < slots.size(); ++i) {
    // The index is captured by value because the loop moves on before the task may run. The vector
    // is never resized, so tasks write separate elements without a lock.
    group.Go([&slots, i] { slots[i] = static_cast<int>(i) * 2; });
  }
  EXPECT_FALSE(group.Wait());
  for (size_t i = 0; i < slots.size(); ++i) ASSERT_EQ(slots[i], static_cast<int>(i) * 2);
  // Wait cancels the group's context, even after a clean run.
  EXPECT_TRUE(support::Is(group.GetContext().Err(), support::ErrCanceled));
}

TEST(TaskGroup, FirstErrorCancelsTheOthersAndIsReturned) {
  support::Error boom = support::New("boom");
  TaskGroup group;
  std::atomic<int> sawCancel{0};
  constexpr int kWaiters = 16;
  for (int i = 0; i < kWaiters; ++i) {
    group.Go([&](const Context& ctx) -> support::Error {
      // Released by the failing task's cancellation, not by the patience running out.
      if (ctx.WaitFor(kGroupPatience) && ctx.Cause().SameAs(boom)) ++sawCancel;
      // These 16 errors cannot win: a waiter gets here after the cancellation, and the group
      // records boom before it cancels, so the place for the first error is already taken.
      return support::New("late failure");
    });
  }
  group.Go([&]() -> support::Error { return boom; });
  support::Error err = group.Wait();
  EXPECT_TRUE(err.SameAs(boom));
  EXPECT_EQ(sawCancel.load(), kWaiters);  // every other task still ran to its end
  EXPECT_TRUE(group.GetContext().Cause().SameAs(boom));
}

// Not derived from std::exception and without text, so it reaches the catch-all clause and its
// message ends after the type name. Its anonymous namespace is part of the expected name.
struct GroupCustomThrow {};

TEST(TaskGroup, ExceptionsBecomeErrorsNamingWhatWasThrown) {
  support::Error inner = support::New("inner failure");
  struct Case {
    std::function<void()> thrower;
    std::string message;
  } cases[] = {
      {[] { throw std::runtime_error("disk full"); }, "task panicked: std::runtime_error: disk full"},
      {[] { throw std::out_of_range("index 7"); }, "task panicked: std::out_of_range: index 7"},
      {[] { throw 42; }, "task panicked: int"},
      {[] { throw std::string("plain text"); }, "task panicked: std::string: plain text"},
      {[] { throw "literal"; }, "task panicked: const char*: literal"},
      {[] { throw GroupCustomThrow{}; }, "task panicked: (anonymous namespace)::GroupCustomThrow"},
      {[inner] { throw inner; }, "task panicked: support::Error: inner failure"},
  };
  // A fresh group for each case is needed because a group keeps returning its first error, which
  // would hide the later ones.
  for (const auto& c : cases) {
    TaskGroup group;
    group.Go(c.thrower);
    support::Error err = group.Wait();
    EXPECT_EQ(err.Message(), c.message);
    EXPECT_NE(support::As<support::task::PanicError>(err), nullptr) << c.message;
  }
  TaskGroup group;
  group.Go([inner] { throw inner; });
  EXPECT_TRUE(support::Is(group.Wait(), inner));  // a thrown error stays reachable
}

TEST(TaskGroup, ContextFollowsParent) {
  auto [parent, cancel] = support::WithCancel(support::Background());
  TaskGroup group(parent);
  std::promise<bool> released;
  group.Go([&](const Context& ctx) { released.set_value(ctx.WaitFor(kGroupPatience)); });
  support::Error why = support::New("parent gone");
  cancel(why);
  // Blocks until the task reports, and true means that the parent's cancellation reached it before
  // the patience ran out. Wait has not been called yet, so its own cancel cannot be what released
  // the task.
  EXPECT_TRUE(released.get_future().get());
  EXPECT_FALSE(group.Wait());  // cancellation alone is no task error
  EXPECT_TRUE(group.GetContext().Cause().SameAs(why));
}

TEST(TaskGroup, LimitBoundsConcurrency) {
  TaskGroup group;
  group.SetLimit(3);
  std::atomic<int> running{0}, peak{0}, done{0};
  std::vector<std::thread> starters;
  for (int s = 0; s < 3; ++s) {
    starters.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        group.Go([&] {
          int now = ++running;
          int seen = peak.load();
          // Raises the peak to `now` unless it is already as high. A failed exchange reloads
          // `seen`: with now = 2 and seen = 1, if another task stores 3 first, seen becomes 3 and
          // the loop ends.
          while (now > seen && !peak.compare_exchange_weak(seen, now)) {
          }
          std::this_thread::yield();
          // Lowered inside the task, before the group frees its place, so `running` never exceeds
          // the group's own count and the peak check cannot fail by timing.
          --running;
          ++done;
        });
      }
    });
  }
  for (auto& t : starters) t.join();
  EXPECT_FALSE(group.Wait());
  EXPECT_EQ(done.load(), 60);
  EXPECT_LE(peak.load(), 3);
  EXPECT_GE(peak.load(), 1);
}

TEST(TaskGroup, TryGoRefusesWhenFull) {
  TaskGroup group;
  group.SetLimit(1);
  std::promise<void> started, release;
  std::shared_future<void> releaseFuture = release.get_future().share();
  ASSERT_TRUE(group.TryGo([&] {
    started.set_value();
    releaseFuture.wait_for(kGroupPatience);
  }));
  started.get_future().wait();
  bool ran = false;
  // The first task holds the only place until it is released, so this call must return false at
  // once instead of blocking as Go would.
  EXPECT_FALSE(group.TryGo([&] { ran = true; }));
  release.set_value();
  EXPECT_FALSE(group.Wait());
  EXPECT_FALSE(ran);
  // The first Wait has already cancelled the context, yet the task runs: starting one looks at the
  // limit only, not at the context.
  EXPECT_TRUE(group.TryGo([&] { ran = true; }));
  EXPECT_FALSE(group.Wait());
  EXPECT_TRUE(ran);
}

TEST(TaskGroup, CapturesAreReleasedBeforeWaitReturns) {
  auto resource = std::make_shared<int>(1);
  std::weak_ptr<int> watch = resource;
  TaskGroup group;
  // The move leaves the closure as sole owner, so the weak pointer expires only when the closure
  // is destroyed. The group drops the task before counting it as ended, which makes the check
  // after Wait reliable.
  group.Go([r = std::move(resource)] { (void)*r; });
  EXPECT_FALSE(group.Wait());
  EXPECT_TRUE(watch.expired());
}

TEST(TaskGroup, NestedGroupsAndTasksStartingTasks) {
  std::atomic<int> leaves{0};
  TaskGroup outer;
  for (int i = 0; i < 4; ++i) {
    outer.Go([&](const Context& ctx) -> support::Error {
      TaskGroup middle(ctx);
      for (int j = 0; j < 4; ++j) {
        middle.Go([&] {
          // This group hangs off the background context, while the middle one is a child of the
          // outer group's context; both forms must join before their enclosing task returns.
          TaskGroup inner;
          for (int k = 0; k < 4; ++k) inner.Go([&] { ++leaves; });
          return inner.Wait();
        });
      }
      return middle.Wait();
    });
  }
  // A task may add tasks to its own group while it runs.
  for (int i = 0; i < 8; ++i) {
    // The new task is counted before the one adding it ends, so the count cannot touch zero in
    // between and Wait cannot return early.
    outer.Go([&] { outer.Go([&] { ++leaves; }); });
  }
  EXPECT_FALSE(outer.Wait());
  EXPECT_EQ(leaves.load(), 4 * 4 * 4 + 8);
}

TEST(TaskGroup, DestructorCancelsAndWaits) {
  std::atomic<int> finished{0};
  {
    TaskGroup group;
    for (int i = 0; i < 8; ++i) {
      group.Go([&](const Context& ctx) {
        if (ctx.WaitFor(kGroupPatience)) ++finished;
      });
    }
  }
  // Wait is never called, so leaving the scope does both jobs: it cancels, which lets WaitFor
  // return true, and it blocks until all 8 tasks have counted themselves.
  EXPECT_EQ(finished.load(), 8);
}

TEST(TaskGroup, ManyFailuresRaceForFirst) {
  for (int round = 0; round < 20; ++round) {
    TaskGroup group;
    std::vector<support::Error> errors;
    for (int i = 0; i < 16; ++i) errors.push_back(support::Errorf("failure %d", i));
    for (const auto& e : errors) group.Go([e] { return e; });
    support::Error first = group.Wait();
    int matches = 0;
    for (const auto& e : errors) matches += first.SameAs(e) ? 1 : 0;
    // Exactly one match shows that Wait returned one of the tasks' own errors, whichever won. Only
    // the task that fills the first-error place cancels with its error, so the cause must agree.
    ASSERT_EQ(matches, 1);
    EXPECT_TRUE(group.GetContext().Cause().SameAs(first));  // the cause is the error returned
  }
}

TEST(TaskGroup, FailureUnblocksTasksWaitingOnChannels) {
  // Producers block on a channel nobody drains; the consumer fails, and the group's
  // cancellation must free every producer rather than leave Wait hanging.
  support::task::Channel<int> ch;
  TaskGroup group;
  std::atomic<int> freed{0};
  for (int p = 0; p < 6; ++p) {
    group.Go([&, ch, p](const Context& ctx) -> support::Error {
      support::Error err = ch.Send(ctx, p);
      if (support::Is(err, support::ErrCanceled)) ++freed;
      return err;
    });
  }
  support::Error bad = support::New("bad input");
  group.Go([&, ch](const Context& ctx) -> support::Error {
    support::Result<int> first = ch.Receive(ctx);  // takes one value, then gives up
    return first ? bad : first.error();
  });
  support::Error err = group.Wait();
  EXPECT_TRUE(err.SameAs(bad));
  // The single Receive completes one of the six sends, leaving 6 - 1 = 5 to end with the
  // cancellation error. Those errors come after the consumer's, so they do not replace it.
  EXPECT_EQ(freed.load(), 5);
}

}  // namespace
