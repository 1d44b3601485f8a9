// The CLI's logger as the generator's logger: the generator finds a `generator::logging::Logger`
// in its context, and the command line hands it this adapter over its own `Logger`, so that
// generation writes through the CLI's formatter, listener queue and warning capture.
//
//   ctx = generator::logging::WithLogger(ctx, log::GeneratorLogger(log::From(ctx)));
//
// Thread-safety: as the wrapped logger.
#pragma once

#include "cli/internal/log/log.h"
#include "generator/pkg/logging/logging.h"

namespace cli::log {

generator::logging::LoggerPtr GeneratorLogger(Logger logger);

}  // namespace cli::log
