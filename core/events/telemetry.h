// The CLI events: every command the CLI runs is recorded as a "CLI_EXEC" event, and features
// nest their own ("TARGET_GENERATE", "TEST") inside it.
//
// `Telemetry` runs an action inside a CLI event through the telemetry runner
// (core/telemetry) with the CLI's lifecycle: `Start` creates the event (a version-7 id, the
// execution id shared by the whole execution, the CLI version, the session's workspace),
// enriches it (core/events/enrichment.h) and stores it; `Finish` completes it, stores it again
// and flushes every stored event to the platform service with `Events.Post` of the session's
// client. Telemetry switched off for the workspace stops storing and sending; the event is
// still made and found in the context.
//
//   return core::events::Telemetry(ctx, "CLI_EXEC", [&](const support::Context& c, CliEvent& e) {
//     return handler(c);
//   });
//
// The local event log `.log.events.json` in `~/.vantorel` (never created here) keeps events
// that were not sent yet: an interrupted run, no session, a failed send. It is written with
// mode 0600 (it holds command lines, the host name, git e-mails and configuration texts), under
// an advisory lock shared by every CLI process, and stops growing at `MaxLogBytes`. A flush
// reads it back (at most 50 events join the batch beyond those of this process), sends the
// events of the session's workspace and those of none, and writes back the rest; events of
// other workspaces wait for a session of theirs. A send that may succeed later (connection
// error, 5XX, 408, 429) leaves the log as it was; a batch refused with another 4XX is dropped
// as if sent. A damaged value in the log (a write cut short is also cut back) is skipped.
//
// Execution id: `PrepareExecutionID` runs in `main` before any thread starts, so that the
// later reads of VANTOREL_EXECUTION_ID never race with a change of the environment.
//
// Thread-safety: one process-wide mutex guards the store and the log for each store or flush.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/events/keys.h"
#include "core/telemetry/telemetry.h"
#include "platform-client/pkg/models/shared/cli_event.h"
#include "support/context.h"
#include "support/errors.h"

namespace core::events {

using CliEvent = platform_client::shared::CliEvent;
using EventPtr = core::telemetry::EventPtr;
using Action = core::telemetry::Action;

support::Error Telemetry(const support::Context& ctx, std::string_view interactionType, const Action& action);

// The CLI's lifecycle of the telemetry runner.
core::telemetry::LifecyclePtr NewLifecycle();

// The context's execution id: the one already there, else a valid VANTOREL_EXECUTION_ID as
// written, else a new version-7 id (also exported to VANTOREL_EXECUTION_ID).
support::Result<std::pair<support::Context, std::string>> GetOrCreateExecutionID(const support::Context& ctx);
// Makes VANTOREL_EXECUTION_ID a valid execution id; call before threads start.
support::Error PrepareExecutionID();

EventPtr GetTelemetryEventFromContext(const support::Context& ctx);
// The CLI version ("vantorel.version"), or "".
std::string GetVantorelVersionFromContext(const support::Context& ctx);
// The version recorded in events: "unknown" without one, "internal" for "0.0.1".
std::string VersionText(const support::Context& ctx);

// Finishes the context's current event now with `err`; the runner's own finish then does
// nothing.
support::Error FlushActiveEvent(const support::Context& ctx, const support::Error& err);

// ~/.vantorel/.log.events.json; a not-found error when ~/.vantorel does not exist.
support::Result<std::string> LogFileLocation();
// Records a copy of the event in the store and appends it to the log. Always succeeds.
support::Error SafeStoreEvent(const CliEvent& event);
// Sends the stored and logged events with the session's client (see above).
support::Error FlushEvents(const support::Context& ctx);
// Reads the log into the store; the returned step rewrites the log with what was left out.
std::function<support::Error()> AugmentSendBuffer();

// The log stops growing at this size (tests lower it).
std::uint64_t MaxLogBytes();
void SetMaxLogBytesForTest(std::uint64_t bytes);
// The number of events in this process's store (tests).
std::size_t StoredEventCount();
void ResetStoreForTest();

}  // namespace core::events
