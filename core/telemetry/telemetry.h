// The telemetry runner: one action of the system wrapped in a CLI event.
//
// `Run` asks the context's `Lifecycle` to start an event, runs the action with the event
// attached to the context (the innermost running event is what `EventFromContext` gives), and
// asks the lifecycle to finish the event with the action's outcome. An exception escaping the
// action finishes the event with "callback panic: …" and then continues unchanged. Without a
// lifecycle in the context, `NoDeliveryLifecycle` creates and completes events but neither
// stores nor sends them.
//
//   support::Error err = core::telemetry::Run(ctx, "TARGET_GENERATE",
//       [&](const support::Context& c, CliEvent& e) { e.GenerateTarget = "go"; return Generate(c); });
//
// Thread-safety: `Run` keeps no shared state; nested runs attach their own events. The event
// belongs to the action while it runs and is finished on the thread that called `Run`.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform-client/pkg/models/shared/cli_event.h"
#include "support/context.h"
#include "support/errors.h"

namespace core::telemetry {

using CliEvent = platform_client::shared::CliEvent;
using InteractionType = platform_client::shared::InteractionType;
using EventPtr = std::shared_ptr<CliEvent>;
using Action = std::function<support::Error(const support::Context&, CliEvent&)>;

class Lifecycle {
 public:
  virtual ~Lifecycle() = default;
  // Completes `event` with the action's error (none for success). May be called twice.
  virtual support::Error Finish(const support::Context& ctx, const EventPtr& event, const support::Error& err) = 0;
  virtual support::Result<EventPtr> Start(const support::Context& ctx, const InteractionType& type) = 0;
};
using LifecyclePtr = std::shared_ptr<Lifecycle>;

class NoDeliveryLifecycle final : public Lifecycle {
 public:
  support::Error Finish(const support::Context& ctx, const EventPtr& event, const support::Error& err) override;
  support::Result<EventPtr> Start(const support::Context& ctx, const InteractionType& type) override;
};

inline const support::Error ErrStartTelemetryLifecycle = support::New("start telemetry lifecycle");
inline const support::Error ErrNilEvent = support::New("telemetry lifecycle returned a nil event");

support::Error Run(const support::Context& ctx, const InteractionType& type, const Action& action);

// The context with `lifecycle` as the one `Run` uses.
support::Context WithLifecycle(const support::Context& ctx, LifecyclePtr lifecycle);
// The event of the innermost running action, or null.
EventPtr EventFromContext(const support::Context& ctx);
LifecyclePtr lifecycleFromContext(const support::Context& ctx);

// `Finish` of the lifecycle; an exception out of it becomes "finish telemetry lifecycle
// panic: %v".
support::Error finishSafely(const support::Context& ctx, Lifecycle& lifecycle, const EventPtr& event,
                            const support::Error& err);
// "callback panic: %w" for an error thrown as a value, else "callback panic: %v" with the
// exception's text.
support::Error panicError(const std::exception_ptr& panic);
// A random version-4 UUID text.
support::Result<std::string> randomID();

// Sets DurationMs, LocalCompletedAt, Success and Error of a finished event: the completion
// time is LocalCompletedAt when set, else now; a zero start or a negative span gives 0 ms.
void CompleteEvent(CliEvent& event, const support::Error& err);

}  // namespace core::telemetry
