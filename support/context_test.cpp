/*
 * Checks contexts through their public functions: value lookup along a chain of parents,
 * cancellation and deadlines passing down a tree, blocking waits, and callbacks that run or are
 * stopped. Each test builds its own tree from the background context, so the tests share nothing
 * but the constant keys. Threaded tests either hold a callback at a known point with promises or
 * let threads race and check a result that must hold in whichever order they ran.
 */
#include "support/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using support::Context;

// Long enough never to pass on a loaded machine; waits that must succeed are bounded by it.
constexpr auto kCtxPatience = 10s;

inline constexpr support::ContextKey<std::string> kCtxUser{"user"};
inline constexpr support::ContextKey<int> kCtxLevel{"level"};
inline constexpr support::ContextKey<int> kCtxOtherLevel{"level"};  // same name, other key

// Nothing can end the root, so WaitFor can only use up its 1 ms and return false. A callback
// registered on it is still accepted: the first Stop returns true because it kept the callback
// from running, the second returns false.
TEST(Context, BackgroundIsNeverDone) {
  Context bg = support::Background();
  EXPECT_FALSE(bg.Done());
  EXPECT_FALSE(bg.Err());
  EXPECT_FALSE(bg.Cause());
  EXPECT_FALSE(bg.Deadline());
  EXPECT_FALSE(bg.CanBeDone());
  EXPECT_FALSE(bg.WaitFor(1ms));
  EXPECT_EQ(bg.Value(kCtxUser), nullptr);
  bool ran = false;
  support::Registration reg = support::AfterFunc(bg, [&] { ran = true; });
  EXPECT_TRUE(reg.Stop());
  EXPECT_FALSE(reg.Stop());
  EXPECT_FALSE(ran);
}

// Builds the chain user "ann", level 1, a cancellable node, level 2. Reading kCtxUser from d has
// to pass the cancellable node, so that node must not cut off the values above it.
TEST(Context, ValuesAreFoundThroughAncestors) {
  Context a = support::WithValue(support::Background(), kCtxUser, "ann");
  Context b = support::WithValue(a, kCtxLevel, 1);
  auto [c, cancel] = support::WithCancel(b);
  Context d = support::WithValue(c, kCtxLevel, 2);

  ASSERT_NE(d.Value(kCtxUser), nullptr);
  EXPECT_EQ(*d.Value(kCtxUser), "ann");
  EXPECT_EQ(*d.Value(kCtxLevel), 2);  // the nearest value wins
  EXPECT_EQ(*c.Value(kCtxLevel), 1);  // parents are not changed by children
  EXPECT_EQ(a.Value(kCtxLevel), nullptr);
  EXPECT_EQ(d.Value(kCtxOtherLevel), nullptr);  // keys are told apart by identity, not name
  cancel();
  EXPECT_EQ(*d.Value(kCtxLevel), 2);  // cancellation leaves values alone
}

TEST(Context, CancelReportsSentinelAndCause) {
  auto [ctx, cancel] = support::WithCancel(support::Background());
  EXPECT_TRUE(ctx.CanBeDone());
  EXPECT_FALSE(ctx.Done());
  EXPECT_FALSE(ctx.Err());
  cancel();
  EXPECT_TRUE(ctx.Done());
  EXPECT_TRUE(support::Is(ctx.Err(), support::ErrCanceled));
  EXPECT_FALSE(support::Is(ctx.Err(), support::ErrDeadlineExceeded));
  EXPECT_EQ(ctx.Err().Message(), "context canceled");
  EXPECT_TRUE(support::Is(ctx.Cause(), support::ErrCanceled));
  support::Error wrapped = support::Errorf("fetch %q: %w", "a.yaml", ctx.Err());
  EXPECT_TRUE(support::Is(wrapped, support::ErrCanceled));

  support::Error why = support::New("user pressed ctrl-c");
  auto [ctx2, cancel2] = support::WithCancel(support::Background());
  cancel2(why);
  cancel2(support::New("later cause"));  // the first cancellation wins
  // A custom cause doesn't replace the sentinel: Err stays ErrCanceled and only Cause carries why.
  EXPECT_TRUE(support::Is(ctx2.Err(), support::ErrCanceled));
  EXPECT_TRUE(ctx2.Cause().SameAs(why));
}

// The tree is root with left and right below it, and grandchild below left. Cancelling left must
// go down to grandchild, but neither up to root nor across to right. Cancelling root later must
// reach right.
TEST(Context, CancellingAParentCancelsEveryDescendantOnly) {
  auto [root, cancelRoot] = support::WithCancel(support::Background());
  auto [left, cancelLeft] = support::WithCancel(root);
  // The value context is a temporary that can't be cancelled by itself, so right has to follow
  // root through it and must not depend on the temporary handle staying alive.
  auto [right, cancelRight] = support::WithCancel(support::WithValue(root, kCtxLevel, 1));
  auto [grandchild, cancelGrandchild] = support::WithCancel(support::WithValue(left, kCtxLevel, 2));

  cancelLeft(support::New("left only"));
  EXPECT_TRUE(left.Done());
  EXPECT_TRUE(grandchild.Done());
  EXPECT_EQ(grandchild.Cause().Message(), "left only");
  EXPECT_FALSE(root.Done());
  EXPECT_FALSE(right.Done());

  support::Error why = support::New("shutting down");
  cancelRoot(why);
  EXPECT_TRUE(right.Done());
  EXPECT_TRUE(right.Cause().SameAs(why));
  EXPECT_EQ(left.Cause().Message(), "left only");  // already done: keeps its own cause

  // A child of a context that is already done is done from the start.
  auto [late, cancelLate] = support::WithCancel(root);
  EXPECT_TRUE(late.Done());
  EXPECT_TRUE(late.Cause().SameAs(why));
  auto [lateTimed, cancelLateTimed] = support::WithTimeout(root, 1h);
  EXPECT_TRUE(support::Is(lateTimed.Err(), support::ErrCanceled));
}

TEST(Context, DeadlineExpiresContextAndChildren) {
  auto [ctx, cancel] = support::WithTimeout(support::Background(), 20ms);
  auto [child, cancelChild] = support::WithCancel(ctx);
  ASSERT_TRUE(ctx.Deadline());
  EXPECT_EQ(child.Deadline(), ctx.Deadline());
  std::promise<void> fired;
  // Registering on child makes the callback depend on the expiry passing down to a context that
  // set no deadline itself. If the 20 ms are already over, it runs at once and the check below
  // still holds. A second run would make set_value throw.
  support::Registration reg = support::AfterFunc(child, [&] { fired.set_value(); });

  // The callback proves the timer thread expired the context without anyone polling it.
  ASSERT_EQ(fired.get_future().wait_for(kCtxPatience), std::future_status::ready);
  EXPECT_TRUE(ctx.Done());
  EXPECT_TRUE(support::Is(ctx.Err(), support::ErrDeadlineExceeded));
  EXPECT_EQ(ctx.Err().Message(), "context deadline exceeded");
  EXPECT_TRUE(support::Is(ctx.Cause(), support::ErrDeadlineExceeded));
  EXPECT_TRUE(support::Is(child.Err(), support::ErrDeadlineExceeded));
  cancel(support::New("too late"));  // cancelling afterwards changes nothing
  EXPECT_TRUE(support::Is(ctx.Cause(), support::ErrDeadlineExceeded));
}

TEST(Context, DeadlineRules) {
  // Already passed: done at once, without waiting for the timer.
  auto [past, cancelPast] = support::WithDeadline(support::Background(), Context::Clock::now() - 1s);
  EXPECT_TRUE(support::Is(past.Err(), support::ErrDeadlineExceeded));

  // A child asking for a later deadline keeps the parent's.
  auto [parent, cancelParent] = support::WithTimeout(support::Background(), 1h);
  auto [later, cancelLater] = support::WithTimeout(parent, 2h);
  EXPECT_EQ(later.Deadline(), parent.Deadline());

  // A child with an earlier deadline expires alone.
  auto [sooner, cancelSooner] = support::WithTimeout(parent, 10ms);
  EXPECT_LT(*sooner.Deadline(), *parent.Deadline());
  EXPECT_TRUE(sooner.WaitFor(kCtxPatience));
  EXPECT_TRUE(support::Is(sooner.Err(), support::ErrDeadlineExceeded));
  EXPECT_FALSE(parent.Done());

  // Cancelled before the deadline: stays cancelled, not expired.
  auto [early, cancelEarly] = support::WithTimeout(support::Background(), 10ms);
  cancelEarly();
  EXPECT_TRUE(early.WaitFor(kCtxPatience));
  std::this_thread::sleep_for(20ms);  // let the deadline pass; the outcome must not change
  EXPECT_TRUE(support::Is(early.Err(), support::ErrCanceled));
}

TEST(Context, WaitTimesOutOnLiveContextAndWakesOnCancel) {
  auto [ctx, cancel] = support::WithCancel(support::Background());
  auto start = Context::Clock::now();
  EXPECT_FALSE(ctx.WaitFor(15ms));
  EXPECT_GE(Context::Clock::now() - start, 15ms);

  // The lambda holds its own copy of the handle. cancel may run before or after the waiter blocks,
  // and WaitFor must return true in both orders.
  auto waiter = std::async(std::launch::async, [c = ctx] { return c.WaitFor(kCtxPatience); });
  cancel();
  ASSERT_EQ(waiter.wait_for(kCtxPatience), std::future_status::ready);
  EXPECT_TRUE(waiter.get());
  ctx.Wait();  // returns at once once done
}

TEST(Context, AfterFuncRunsOnceAndStopPreventsIt) {
  auto [ctx, cancel] = support::WithCancel(support::Background());
  int runs = 0, stoppedRuns = 0;
  support::Registration reg = support::AfterFunc(ctx, [&] { ++runs; });
  support::Registration stopped = support::AfterFunc(ctx, [&] { ++stoppedRuns; });
  EXPECT_TRUE(stopped.Stop());
  EXPECT_FALSE(stopped.Stop());
  cancel();
  cancel();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(stoppedRuns, 0);
  EXPECT_FALSE(reg.Stop());  // already ran

  // Registered on a done context: runs at once on the calling thread.
  std::thread::id ranOn;
  // A default thread id matches no running thread, so equality shows that the callback ran here,
  // before AfterFunc returned.
  support::Registration late = support::AfterFunc(ctx, [&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(late.Stop());

  // Stop from inside the callback itself does not deadlock.
  auto [ctx2, cancel2] = support::WithCancel(support::Background());
  // Declared before the registration so the callback can refer to it, and assigned before cancel2
  // runs the callback. innerStop starts true, so a final false shows that the callback ran and its
  // Stop returned.
  support::Registration self;
  bool innerStop = true;
  self = support::AfterFunc(ctx2, [&] { innerStop = self.Stop(); });
  cancel2();
  EXPECT_FALSE(innerStop);
}

// The callback signals entered, then holds until release. In between, Stop is called on another
// thread and must block; after release it must return false, and only once finished is set.
TEST(Context, StopWaitsForARunningCallback) {
  auto [ctx, cancel] = support::WithCancel(support::Background());
  std::promise<void> entered, release;
  std::shared_future<void> releaseFuture = release.get_future().share();
  std::atomic<bool> finished{false};
  support::Registration reg = support::AfterFunc(ctx, [&] {
    entered.set_value();
    releaseFuture.wait_for(kCtxPatience);
    finished = true;
  });
  // Callbacks run on the thread that cancels, so cancelling on the test's own thread would hold it
  // inside the callback, unable to reach release.
  std::thread canceller([&, c = cancel] { c(); });
  ASSERT_EQ(entered.get_future().wait_for(kCtxPatience), std::future_status::ready);
  auto stopper = std::async(std::launch::async, [&] { return reg.Stop(); });
  // While the callback is held, Stop must not return.
  EXPECT_EQ(stopper.wait_for(50ms), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(stopper.wait_for(kCtxPatience), std::future_status::ready);
  EXPECT_FALSE(stopper.get());
  EXPECT_TRUE(finished);  // Stop returned only after the callback did
  canceller.join();
}

// The int is a probe: the callback holds a copy of value, and after value.reset() the test has no
// other owner, so watch expires only when the callback is destroyed. The cancel functions in the
// block are never called.
TEST(Context, DroppedChildrenAreReleased) {
  auto [parent, cancelParent] = support::WithCancel(support::Background());
  auto value = std::make_shared<int>(7);
  std::weak_ptr<int> watch = value;
  {
    auto [child, cancelChild] = support::WithCancel(support::WithValue(parent, kCtxOtherLevel, 0));
    Context holder = support::WithValue(child, kCtxLevel, 1);
    auto [timed, cancelTimed] = support::WithTimeout(holder, 1h);
    support::Registration reg = support::AfterFunc(timed, [value] {});
    reg.Stop();
    value.reset();
  }
  // Neither the parent nor the deadline timer keeps an abandoned child alive.
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(parent.Done());
}

TEST(Context, ConcurrentCancelsAgreeOnOneCause) {
  for (int round = 0; round < 20; ++round) {
    auto [root, cancel] = support::WithCancel(support::Background());
    constexpr int kThreads = 8;
    std::vector<support::Error> causes;
    for (int i = 0; i < kThreads; ++i) causes.push_back(support::Errorf("cause %d", i));
    // Sized up front: thread i writes only slots i * 4 to i * 4 + 3, for example 8 to 11 for i =
    // 2, so the writes need no lock.
    std::vector<Context> children(kThreads * 4);
    std::vector<support::CancelFunc> cancels(children.size());
    std::atomic<int> woke{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i, c = cancel] {
        // Children made before, during and after the cancellation must all end up done.
        for (int k = 0; k < 4; ++k) {
          auto [child, cancelChild] = support::WithCancel(root);
          children[i * 4 + k] = child;
          cancels[i * 4 + k] = cancelChild;
          // Each thread makes two children before its own cancel call and two after it. Another
          // thread may have won by then, so causes[i] is kept only for the first caller.
          if (k == 1) c(causes[i]);
        }
        if (root.WaitFor(kCtxPatience)) ++woke;
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(woke.load(), kThreads);
    support::Error winner = root.Cause();
    int matches = 0;
    for (const auto& c : causes) matches += winner.SameAs(c) ? 1 : 0;
    EXPECT_EQ(matches, 1);
    for (const auto& child : children) {
      ASSERT_TRUE(child.Done());
      EXPECT_TRUE(child.Cause().SameAs(winner));
    }
  }
}

// Each callback must either run or have its Stop return true, never both and never neither. A lost
// callback lowers the sum below 200, and one that is both run and stopped raises it.
TEST(Context, AfterFuncRacingCancelRunsOrStopsExactlyOnce) {
  constexpr int kCallbacks = 200;
  for (int round = 0; round < 10; ++round) {
    auto [ctx, cancel] = support::WithCancel(support::Background());
    std::atomic<int> ran{0}, stopped{0};
    std::vector<support::Registration> regs(kCallbacks);
    std::thread registrar([&] {
      for (int i = 0; i < kCallbacks; ++i) regs[i] = support::AfterFunc(ctx, [&] { ++ran; });
    });
    std::thread canceller([&, c = cancel] { c(); });
    // The stoppers read regs, so registration must be complete first. The canceller isn't joined
    // yet, so Stop can meet callbacks that are pending, running or finished.
    registrar.join();
    std::vector<std::thread> stoppers;
    for (int s = 0; s < 4; ++s) {
      stoppers.emplace_back([&, s] {
        // Stopper s takes every fourth index starting at s: s = 1 handles 1, 5 and so on up to
        // 197, so no registration is stopped twice.
        for (int i = s; i < kCallbacks; i += 4) stopped += regs[i].Stop() ? 1 : 0;
      });
    }
    for (auto& t : stoppers) t.join();
    canceller.join();
    EXPECT_EQ(ran.load() + stopped.load(), kCallbacks);
  }
}

TEST(Context, DeadlinesFromManyThreadsAllExpire) {
  auto [parent, cancelParent] = support::WithCancel(support::Background());
  constexpr int kThreads = 8;
  std::atomic<int> expired{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int k = 0; k < 20; ++k) {
        // Timeouts run from 0 to 4 ms; i = 3 and k = 2 give 0, a deadline that has arrived by the
        // time the child is made. Both immediate and timed expiry are therefore counted.
        auto [ctx, cancel] = support::WithTimeout(parent, std::chrono::milliseconds((i + k) % 5));
        if (ctx.WaitFor(kCtxPatience) && support::Is(ctx.Err(), support::ErrDeadlineExceeded)) ++expired;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(expired.load(), kThreads * 20);
  EXPECT_FALSE(parent.Done());
}

}  // namespace
