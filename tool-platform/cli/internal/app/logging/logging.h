// The structured logger of the tool-platform operations, carried in the call context.
//
// `PushLogger` installs a logger under this package's key; `PullLogger` takes it out (a
// context without one is the caller's fault, reported as an error). `DefaultLogger` is the
// process-wide logger the publish facade installs: one line per record on standard error,
// "2006/01/02 15:04:05 INFO message key=value ...", values quoted when they hold blanks or
// special characters, records below info dropped.
//
// Thread-safety: loggers and handlers accept records from several threads.
#pragma once

#include <functional>
#include <string_view>

#include "support/context.h"
#include "support/errors.h"
#include "support/slog/slog.h"

namespace tool_platform::cli::app::logging {

support::Context PushLogger(const support::Context& ctx, support::slog::Logger logger);
support::Result<support::slog::Logger> PullLogger(const support::Context& ctx);

// A text handler writing whole lines (without the line end) to `write`, from `level` up.
support::slog::HandlerPtr NewTextHandler(std::function<void(std::string_view line)> write,
                                         support::slog::Level level = support::slog::Level::Info);
const support::slog::Logger& DefaultLogger();

}  // namespace tool_platform::cli::app::logging
