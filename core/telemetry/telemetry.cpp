/*
 * Wraps a command's action in a telemetry event. `Run` takes the lifecycle from the context,
 * starts an event, makes it reachable through the context the action receives, and finishes it
 * whether the action returns or throws. The action's own outcome takes precedence: its exception
 * is rethrown and its error is returned ahead of a finishing error.
 */
#include "core/telemetry/telemetry.h"

#include <chrono>
#include <cstdint>

#include "support/text/uuid.h"

namespace core::telemetry {

namespace {

// The runner's own keys: the lifecycle to use and the innermost event.
inline constexpr support::ContextKey<LifecyclePtr> kLifecycleKey{"telemetry lifecycle"};
inline constexpr support::ContextKey<EventPtr> kEventKey{"telemetry event"};

// Rethrows the stored exception to learn its type; a thrown `int`, for example, gives "unknown
// exception". The pointer must not be null, which holds here because callers pass the exception
// they are handling.
std::string Describe(const std::exception_ptr& panic) {
  try {
    std::rethrow_exception(panic);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const support::Error& e) {
    return e.Message();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s;
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

support::Context WithLifecycle(const support::Context& ctx, LifecyclePtr lifecycle) {
  return support::WithValue(ctx, kLifecycleKey, std::move(lifecycle));
}

// Gives null outside a `Run`, so callers must check the pointer.
EventPtr EventFromContext(const support::Context& ctx) {
  const EventPtr* e = ctx.Value(kEventKey);
  return e ? *e : nullptr;
}

// An unset and a null lifecycle both end in the no-delivery one, so `Run` can use the result
// without a check.
LifecyclePtr lifecycleFromContext(const support::Context& ctx) {
  const LifecyclePtr* l = ctx.Value(kLifecycleKey);
  if (l && *l) return *l;
  return std::make_shared<NoDeliveryLifecycle>();
}

// Turns an exception from `Finish` into an error. `Run` also calls this while handling the
// action's exception, where a second throw would take the place of the first.
support::Error finishSafely(const support::Context& ctx, Lifecycle& lifecycle, const EventPtr& event,
                            const support::Error& err) {
  try {
    return lifecycle.Finish(ctx, event, err);
  } catch (...) {
    return support::Errorf("finish telemetry lifecycle panic: %v", Describe(std::current_exception()));
  }
}

// A thrown `support::Error` is wrapped as an error; other exceptions keep only their text.
support::Error panicError(const std::exception_ptr& panic) {
  try {
    std::rethrow_exception(panic);
  } catch (const support::Error& e) {
    return support::Errorf("callback panic: %w", e);
  } catch (...) {
    return support::Errorf("callback panic: %v", Describe(std::current_exception()));
  }
}

support::Result<std::string> randomID() {
  auto id = support::text::NewUUIDv4();
  if (!id) return std::unexpected(id.error());
  return id->String();
}

support::Error Run(const support::Context& ctx, const InteractionType& type, const Action& action) {
  LifecyclePtr lifecycle = lifecycleFromContext(ctx);
  auto started = lifecycle->Start(ctx, type);
  if (!started) return support::Errorf("%w: %w", ErrStartTelemetryLifecycle, started.error());
  EventPtr event = *started;
  // A start that succeeds without an event ends the run before the action is called, and `Finish`
  // is not called either.
  if (!event) return ErrNilEvent;
  const support::Context runCtx = support::WithValue(ctx, kEventKey, event);
  support::Error err;
  try {
    err = action(runCtx, *event);
  } catch (...) {
    (void)finishSafely(runCtx, *lifecycle, event, panicError(std::current_exception()));
    // Passes on the action's original exception; the result of finishing was dropped above.
    throw;
  }
  support::Error finished = finishSafely(runCtx, *lifecycle, event, err);
  // A finishing error is returned only when the action succeeded.
  return err ? err : finished;
}

void CompleteEvent(CliEvent& event, const support::Error& err) {
  using support::datetime::DateTime;
  // A completion time that is already set is kept, and the duration is measured to it.
  DateTime completed = event.LocalCompletedAt ? *event.LocalCompletedAt : DateTime::Now();
  event.LocalCompletedAt = completed;
  std::int64_t ms = 0;
  // Without a start time the duration stays zero. Otherwise it is cut to whole milliseconds, so
  // 1.2509 s gives 1250, and a clock that moved backwards gives zero instead of a negative number.
  if (!event.LocalStartedAt.IsZero()) {
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(completed.Sub(event.LocalStartedAt)).count();
    if (ms < 0) ms = 0;
  }
  event.DurationMs = ms;
  event.Success = !err;
  if (err) event.Error = err.Message();
}

support::Result<EventPtr> NoDeliveryLifecycle::Start(const support::Context&, const InteractionType& type) {
  // One clock reading serves both times, so creation and start are equal.
  const auto now = support::datetime::DateTime::Now();
  auto id = randomID();
  if (!id) return std::unexpected(id.error());
  auto execution = randomID();
  if (!execution) return std::unexpected(execution.error());
  auto event = std::make_shared<CliEvent>();
  event->ID = *id;
  event->ExecutionID = *execution;
  event->CreatedAt = now;
  event->LocalStartedAt = now;
  event->InteractionType = type;
  event->Success = false;
  return event;
}

support::Error NoDeliveryLifecycle::Finish(const support::Context&, const EventPtr& event, const support::Error& err) {
  // An event that already has its completion time and duration set is left as it is, so those
  // figures are not overwritten.
  if (!event || (event->LocalCompletedAt && event->DurationMs)) return {};
  CompleteEvent(*event, err);
  return {};
}

}  // namespace core::telemetry
