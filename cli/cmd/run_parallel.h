// The parallel mode of `run` and the flag echo with which a run passes its flags on.
//
// `runParallel` generates the selected targets at the same time, one child process of the CLI
// per target (cli/internal/run/parallel.h), reports each start and end while they run (and a
// heartbeat, every 15 seconds unless VANTOREL_PARALLEL_HEARTBEAT says otherwise), then prints
// each target's captured output in selection order and fails with "<n> of <m> targets failed"
// when any failed. With fewer than two targets it declines and the caller runs serially. Two
// selected targets writing to one output directory are refused before anything starts.
//
// Flags travel to child runs as an argument vector (`stringifyFlags`), one "--key" or
// "--key=value" per flag, so values with blanks, commas or colons arrive intact: lists are
// written as one CSV record, maps as a JSON object with sorted keys (both forms the flag
// parser reads back). `RunFlags::String` is the display form, with URL secrets masked.
//
// Thread-safety: the progress lines and the set of running targets share one lock.
#pragma once

#include <string>
#include <vector>

#include "cli/internal/model/commands/records.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::cmd {

// The flags record as arguments: every field that is not zero and not excluded, in
// declaration order.
std::vector<std::string> stringifyFlags(const std::vector<std::string>& excluded, const model::commands::RunFlags& flags);

// The targets of a `target` flag: all for an empty flag or "all", else the comma-separated
// names in order of first mention.
support::Result<std::vector<std::string>> resolveParallelTargets(const std::string& targetFlag,
                                                                 const std::vector<std::string>& workflowTargets);

struct ParallelOutcome {
  bool Ran = false;
  support::Error Err;
};
ParallelOutcome runParallel(const support::Context& ctx, const model::commands::RunFlags& flags);

}  // namespace cli::cmd
