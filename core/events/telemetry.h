// The CLI event around a command run.
//
// `Telemetry` runs an action inside a CLI event of the given interaction kind: the action gets
// a context and the event record to add its fields to. Recording, enrichment, the local event
// log and sending belong to the event lifecycle; until that is wired in here the action simply
// runs once with a fresh record and its error comes back unchanged.
//
//   return core::events::Telemetry(ctx, "CLI_EXEC", [&](const support::Context& c, CliEvent& e) {
//     return handler(c);
//   });
//
// Thread-safety: runs the action on the calling thread.
#pragma once

#include <functional>
#include <string_view>

#include "platform-client/pkg/models/shared/cli_event.h"
#include "support/context.h"
#include "support/errors.h"

namespace core::events {

using CliEvent = platform_client::shared::CliEvent;
using Action = std::function<support::Error(const support::Context&, CliEvent&)>;

support::Error Telemetry(const support::Context& ctx, std::string_view interactionType, const Action& action);

}  // namespace core::events
