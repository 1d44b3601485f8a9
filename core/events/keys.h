// The context keys of the CLI events, apart so that callers which only set the CLI version or
// the target folder need not see the event record.
#pragma once

#include <memory>
#include <string>

#include "support/context.h"

namespace platform_client::shared {
struct CliEvent;
}

namespace core::events {

// The event of the innermost `Telemetry` action.
inline constexpr support::ContextKey<std::shared_ptr<platform_client::shared::CliEvent>> CliEventContextKey{
    "vantorel.cli_event"};
// The execution id shared by every event of one CLI execution.
inline constexpr support::ContextKey<std::string> ExecutionIDContextKey{"vantorel.execution_id"};
// The CLI version, set by the root command before any command runs.
inline constexpr support::ContextKey<std::string> VersionContextKey{"vantorel.version"};
// The folder of the target being generated or set up, read by the git enrichment.
inline constexpr support::ContextKey<std::string> TargetFolderContextKey{"vantorel.target_folder"};

}  // namespace core::events
