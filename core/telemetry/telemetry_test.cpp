/*
 * Exercises `Run` end to end through a scripted lifecycle, and through the no-delivery one when
 * the context carries none. The tests fix which error reaches the caller when start, action or
 * finish fails, and what an escaping exception leaves on the event. Events seen inside an action
 * are kept through their shared pointer, so their final state can be checked after `Run` has
 * ended.
 */
#include "core/telemetry/telemetry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/text/uuid.h"

namespace core_telemetry_test {

namespace t = core::telemetry;
using t::CliEvent;

// A lifecycle whose start and finish are scripted, recording what it was given.
class Scripted final : public t::Lifecycle {
 public:
  support::Error startErr;
  bool nilEvent = false;
  support::Error finishErr;
  bool finishThrows = false;
  int finishes = 0;
  // The error of the latest `Finish` call; a later call overwrites it.
  support::Error finishedWith;

  support::Result<t::EventPtr> Start(const support::Context&, const t::InteractionType& type) override {
    // The start error is tested before `nilEvent`, so a test that wants the null event must clear
    // `startErr` first.
    if (startErr) return std::unexpected(startErr);
    // A successful result that holds a null pointer, which is a different case from the error
    // above.
    if (nilEvent) return t::EventPtr();
    auto e = std::make_shared<CliEvent>();
    e->InteractionType = type;
    return e;
  }
  support::Error Finish(const support::Context&, const t::EventPtr&, const support::Error& err) override {
    // Counted and recorded before the throw, so a finish that throws still shows up in `finishes`.
    ++finishes;
    finishedWith = err;
    if (finishThrows) throw std::runtime_error("finish broke");
    return finishErr;
  }
};

// Both the action and the finish fail here, and the caller must get the action's error while the
// lifecycle is still told of it.
TEST(Runner, ActionErrorWinsOverFinishError) {
  auto lc = std::make_shared<Scripted>();
  lc->finishErr = support::New("finish failed");
  const support::Error actionErr = support::New("action failed");
  support::Error err = t::Run(t::WithLifecycle(support::Background(), lc), t::InteractionType("CLI_EXEC"),
                              [&](const support::Context& ctx, CliEvent& e) {
                                // Compares addresses: the event in the context must be the very
                                // object passed to the action, not a copy.
                                EXPECT_EQ(t::EventFromContext(ctx).get(), &e);
                                return actionErr;
                              });
  EXPECT_TRUE(support::Is(err, actionErr));
  EXPECT_TRUE(support::Is(lc->finishedWith, actionErr));
  // Has to stand before the second run, which uses the same lifecycle and raises the count again.
  EXPECT_EQ(lc->finishes, 1);
  // Without an action error the finish error comes back.
  err = t::Run(t::WithLifecycle(support::Background(), lc), t::InteractionType("CLI_EXEC"),
               [](const support::Context&, CliEvent&) { return support::Error(); });
  EXPECT_EQ(err.Message(), "finish failed");
}

TEST(Runner, StartFailuresSkipTheAction) {
  auto lc = std::make_shared<Scripted>();
  const support::Error cause = support::New("no clock");
  lc->startErr = cause;
  bool ran = false;
  auto action = [&](const support::Context&, CliEvent&) {
    ran = true;
    return support::Error();
  };
  const auto ctx = t::WithLifecycle(support::Background(), lc);
  support::Error err = t::Run(ctx, t::InteractionType("CLI_EXEC"), action);
  EXPECT_EQ(err.Message(), "start telemetry lifecycle: no clock");
  EXPECT_TRUE(support::Is(err, t::ErrStartTelemetryLifecycle));
  EXPECT_TRUE(support::Is(err, cause));
  // Clearing the start error lets the second run get as far as the null event.
  lc->startErr = {};
  lc->nilEvent = true;
  err = t::Run(ctx, t::InteractionType("CLI_EXEC"), action);
  EXPECT_TRUE(support::Is(err, t::ErrNilEvent));
  EXPECT_FALSE(ran);
  // Covers both runs: an event that never started must not be finished.
  EXPECT_EQ(lc->finishes, 0);
}

TEST(Runner, PanicFinishesTheEventAndPropagates) {
  t::EventPtr seen;
  // The lambda only throws, so its return type is spelled out; a deduced `void` would not convert
  // to `Action`.
  EXPECT_THROW(t::Run(support::Background(), t::InteractionType("TARGET_GENERATE"),
                      [&](const support::Context& ctx, CliEvent&) -> support::Error {
                        seen = t::EventFromContext(ctx);
                        throw std::runtime_error("boom");
                      }),
               std::runtime_error);
  ASSERT_TRUE(seen);
  EXPECT_FALSE(seen->Success);
  EXPECT_EQ(seen->Error.value_or(""), "callback panic: boom");
  // Checks that a duration is present, whatever its value: the event was completed although the
  // action threw.
  EXPECT_TRUE(seen->DurationMs);

  // An error thrown as a value stays in the chain, so `Is` still finds it; the int 42 below has no
  // text to give and gets the fixed wording.
  const support::Error thrown = support::New("typed");
  support::Error wrapped = t::panicError(std::make_exception_ptr(thrown));
  EXPECT_EQ(wrapped.Message(), "callback panic: typed");
  EXPECT_TRUE(support::Is(wrapped, thrown));
  EXPECT_EQ(t::panicError(std::make_exception_ptr(42)).Message(), "callback panic: unknown exception");
}

TEST(Runner, FinishPanicBecomesAnError) {
  auto lc = std::make_shared<Scripted>();
  lc->finishThrows = true;
  // The action succeeds, so the finish failure is the only error left to return; it comes back as
  // a value instead of escaping as an exception.
  support::Error err = t::Run(t::WithLifecycle(support::Background(), lc), t::InteractionType("CLI_EXEC"),
                              [](const support::Context&, CliEvent&) { return support::Error(); });
  EXPECT_EQ(err.Message(), "finish telemetry lifecycle panic: finish broke");
}

TEST(Runner, NoDeliveryLifecycleMakesDistinctRandomIDsAndCompletes) {
  t::EventPtr seen;
  support::Error err = t::Run(support::Background(), t::InteractionType("TEST"),
                              [&](const support::Context& ctx, CliEvent&) {
                                seen = t::EventFromContext(ctx);
                                return support::New("failed");
                              });
  EXPECT_EQ(err.Message(), "failed");
  ASSERT_TRUE(seen);
  for (const std::string& id : {seen->ID, seen->ExecutionID}) {
    auto u = support::text::ParseUUID(id);
    ASSERT_TRUE(u) << id;
    EXPECT_EQ(u->Version(), 4);
  }
  EXPECT_NE(seen->ID, seen->ExecutionID);
  // Creation and start must carry the same instant, not two separate readings of the clock.
  EXPECT_EQ(seen->CreatedAt, seen->LocalStartedAt);
  EXPECT_FALSE(seen->Success);
  EXPECT_EQ(seen->Error.value_or(""), "failed");
  ASSERT_TRUE(seen->LocalCompletedAt);
  EXPECT_GE(*seen->DurationMs, 0);
}

TEST(Runner, StartAfterCompletionRecordsZeroDuration) {
  CliEvent e;
  e.LocalStartedAt = support::datetime::DateTime::FromUnix(2000);
  // Completion is set 1000 seconds before the start, so the span is negative and must be recorded
  // as 0.
  e.LocalCompletedAt = support::datetime::DateTime::FromUnix(1000);
  t::NoDeliveryLifecycle lc;
  auto ptr = std::make_shared<CliEvent>(e);
  EXPECT_FALSE(lc.Finish(support::Background(), ptr, {}));
  // The fallback of -1 tells a missing duration apart from a recorded 0.
  EXPECT_EQ(ptr->DurationMs.value_or(-1), 0);
  EXPECT_TRUE(ptr->Success);
  // A zero start also gives 0.
  auto zero = std::make_shared<CliEvent>();
  EXPECT_FALSE(lc.Finish(support::Background(), zero, {}));
  EXPECT_EQ(zero->DurationMs.value_or(-1), 0);
}

}  // namespace core_telemetry_test
