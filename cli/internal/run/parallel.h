// Selection of a workflow's sources and targets, and several targets generated at once.
//
// `ParseSourcesAndTargets` loads and validates the workflow file (making the project directory
// current) and lists its source and target names, sorted byte-wise. `RunTargetsParallel` runs
// one child process of this executable per target ("run --target=<t> --output=console" and the
// extra arguments, each passed as one argument as it is), at most `Limit` at a time, and returns
// one result per target in the order given. A child's standard output and error are captured
// together, in the order written; of a long output only the last `ParallelOutputLimit` bytes are
// kept, behind a line that says how much was dropped.
//
//   auto results = run::RunTargetsParallel(ctx, {"a", "b"}, {"--skip-compile"}, onProgress);
//   for (const auto& r : results) if (r.Err) report(r.TargetID, r.Err);
//
// Children share the project's `.vantorel/temp`: each runs with VANTOREL_PARALLEL_CHILD=1,
// which keeps it from removing that directory (the caller cleans up after all have ended), and
// each writes only its own entries into `workflow.lock` under the file's lock. Cancelling the
// context kills every running child's process group; an interruption of this process stops them
// too (SIGTERM to each group).
//
// Thread-safety: `onProgress` is called from the children's tasks at once and must be safe for
// that; the results are written each into its own slot and read after all tasks joined.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/context.h"
#include "support/errors.h"

namespace cli::run {

struct TargetSubprocessResult {
  std::string TargetID{};
  std::string Output{};
  std::chrono::nanoseconds Duration{0};
  support::Error Err{};
};

enum class TargetEvent : int { TargetStarted = 0, TargetSucceeded = 1, TargetFailed = 2 };
using OnTargetProgress = std::function<void(const std::string& target, TargetEvent event)>;

// The environment variable that marks a parallel child.
inline constexpr const char* kParallelChildEnv = "VANTOREL_PARALLEL_CHILD";
// True in a child started by `RunTargetsParallel`.
bool IsParallelChild();

// The number of children run at once: VANTOREL_PARALLEL_TARGETS when it is a number above 0,
// else the number of cores.
int ParallelTargetLimit();

// The bytes of a child's output kept: VANTOREL_PARALLEL_OUTPUT_LIMIT when it is a number above
// 0, else 4 MiB.
std::size_t ParallelOutputLimit();

// How often a parallel run reports the targets still running: VANTOREL_PARALLEL_HEARTBEAT when it
// is a positive duration ("15s", "500ms", "2m"), else 15 seconds.
std::chrono::nanoseconds ParallelHeartbeatInterval();

struct SourcesAndTargets {
  std::vector<std::string> Sources;
  std::vector<std::string> Targets;
};
support::Result<SourcesAndTargets> ParseSourcesAndTargets();

// `executable` names the program the children run (tests); empty: this one.
std::vector<TargetSubprocessResult> RunTargetsParallel(const support::Context& ctx, const std::vector<std::string>& targets,
                                                       const std::vector<std::string>& extraArgs,
                                                       OnTargetProgress onProgress = {}, int limit = ParallelTargetLimit(),
                                                       const std::string& executable = {});

// The words of `text`, split at runs of white space.
std::vector<std::string> SplitWords(const std::string& text);

}  // namespace cli::run
