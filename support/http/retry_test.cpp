/*
 * Tests the retry loop and the Retry-After parser. Most loop tests give the policy a fake clock
 * that advances only by the waits asked for, so attempts and waits can be checked exactly and
 * without delay. The cancellation test uses the system clock and a second thread, because it is
 * about interrupting a real wait.
 */
#include "support/http/retry.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/testing/patience.h"

namespace retry_test {

namespace http = support::http;
using namespace std::chrono_literals;

// A clock that moves only when the loop sleeps, and records every wait.
struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  std::vector<std::chrono::nanoseconds> waits;
  // Both functions hold this object's address, so it must outlive the policy that uses them.
  http::RetryClock Clock() {
    return {.Now = [this] { return now; },
            .Sleep = [this](const support::Context& ctx, std::chrono::nanoseconds d) -> support::Error {
              // An ended context is reported before the wait is recorded or time moves.
              if (ctx.Done()) return ctx.Err();
              waits.push_back(d);
              now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
              return {};
            }};
  }
};

TEST(RetryLoop, StopsOnSuccessPermanentErrorOrSpentBudget) {
  FakeClock clock;
  http::RetryPolicy policy{.MaxElapsed = 1s, .NextInterval = [](int n) { return std::chrono::nanoseconds(100ms) * (n + 1); },
                           .Clock = clock.Clock()};
  int calls = 0;
  EXPECT_FALSE(http::RetryLoop(support::Background(), policy, [&]() -> support::Error {
    // Two failures, then success on the third call, hence the two waits of 100 and 200 ms.
    return ++calls < 3 ? support::New("again") : support::Error();
  }));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(clock.waits, (std::vector<std::chrono::nanoseconds>{100ms, 200ms}));

  const support::Error cause = support::New("hook failed");
  calls = 0;
  support::Error err = http::RetryLoop(support::Background(), policy, [&] {
    ++calls;
    return http::Permanent(cause);
  });
  EXPECT_EQ(calls, 1);
  // The loop hands back the cause itself, not the wrapper around it.
  EXPECT_TRUE(err.SameAs(cause));
  // A second Permanent adds no layer: a single Unwrap already reaches the cause.
  EXPECT_TRUE(http::Permanent(http::Permanent(cause)).Unwrap().SameAs(cause));

  // The budget is tested after each attempt: 100 + 200 + 300 + 400 ms reach it.
  clock = FakeClock();
  policy.Clock = clock.Clock();
  calls = 0;
  err = http::RetryLoop(support::Background(), policy, [&] {
    ++calls;
    return support::New("still failing");
  });
  EXPECT_EQ(err.Message(), "still failing");
  // The attempts run at 0, 100, 300, 600 and 1000 ms; the fifth finds the full second spent and
  // its error is returned.
  EXPECT_EQ(calls, 5);
}

TEST(RetryLoop, ServerWaitsAreUsedAndCappedAtTheBudget) {
  FakeClock clock;
  http::RetryPolicy policy{.MaxElapsed = 60s, .NextInterval = [](int) { return std::chrono::nanoseconds(1ms); },
                           .Clock = clock.Clock()};
  int calls = 0;
  support::Error err = http::RetryLoop(support::Background(), policy, [&]() -> support::Error {
    ++calls;
    if (calls == 1) return support::Typed(http::TemporaryError{3s, "request failed"});
    // Thirty years still fit in 64-bit nanoseconds, so it is the budget that shortens this wait,
    // not an overflow.
    if (calls == 2) return support::Typed(http::TemporaryError{std::chrono::hours(24 * 365 * 30), "request failed"});
    return support::Typed(http::TemporaryError{0s, "request failed"});
  });
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "request failed");
  ASSERT_GE(clock.waits.size(), 2u);
  EXPECT_EQ(clock.waits[0], 3s);
  EXPECT_EQ(clock.waits[1], 57s);  // what remained of the budget, not thirty years
  // 3 s and 57 s make up the 60 s budget, so the third failure ends the loop before its zero wait
  // is looked at.
  EXPECT_EQ(calls, 3);
}

TEST(RetryLoop, AnEndedContextEndsTheWait) {
  auto [ctx, cancel] = support::WithCancel(support::Background());
  // No clock is given, so the wait is real: 10 s, unless the cancel after 100 ms cuts it short.
  http::RetryPolicy policy{.MaxElapsed = 60s, .NextInterval = [](int) { return std::chrono::nanoseconds(10s); }};
  int calls = 0;
  std::thread stopper([cancel = cancel] {
    std::this_thread::sleep_for(100ms);
    cancel();
  });
  auto start = std::chrono::steady_clock::now();
  support::Error err = http::RetryLoop(ctx, policy, [&] {
    ++calls;
    return support::New("down");
  });
  // Joined before the checks, as a thread still joinable at its destruction ends the process.
  stopper.join();
  EXPECT_TRUE(support::Is(err, support::ErrCanceled));
  EXPECT_EQ(calls, 1);
  // The unscaled bound is half the 10 s interval, so sitting out the whole wait would exceed it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, support::testing::Scaled(5s));
}

TEST(RetryLoop, RetryAfterHeaderValues) {
  auto now = support::datetime::DateTime::FromCivilUTC(2015, 10, 21, 7, 27, 0);
  EXPECT_EQ(http::RetryAfterDelay("3", now), 3s);
  EXPECT_EQ(http::RetryAfterDelay("-5", now), 0s);
  EXPECT_EQ(http::RetryAfterDelay("", now), 0s);
  EXPECT_EQ(http::RetryAfterDelay("soon", now), 0s);
  EXPECT_EQ(http::RetryAfterDelay("Wed, 21 Oct 2015 07:28:00 GMT", now), 60s);
  EXPECT_EQ(http::RetryAfterDelay("Wed, 21 Oct 2015 07:00:00 GMT", now), 0s);
  // Just under a billion seconds is below the parser's cap of 9223372036 and comes back whole.
  EXPECT_EQ(http::RetryAfterDelay("999999999", now), std::chrono::seconds(999999999));
  EXPECT_EQ(http::RetryAfterDelay("999999999999999999999", now), 0s);  // out of range: unreadable
}

}  // namespace retry_test
