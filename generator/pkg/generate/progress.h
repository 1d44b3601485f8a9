// What the caller of a generation run sees while it runs: one update per step started, per
// file written or deleted, and per custom-code event.
//
// Steps come from a fixed table of 24 ids with their display texts ("setup" → "Setup
// Environment", ...). Every update carries the run's target id and exactly one of a step, a
// file or a merge progress. File updates carry the file's absolute path and its status
// against the disk before the write ("created", "modified", "unchanged", "deleted"); the main
// README (README.md directly in the output directory) is always announced, with its new
// content, whatever the settings.
//
// The callback is called from the run's task and, for file updates, from the template
// engine's render workers at the same time: it must be safe for concurrent calls. The
// generator does not serialise them.
//
//   g = generate::New({generate::WithProgressUpdates("sdk", [&](const generate::ProgressUpdate& u) {
//     std::lock_guard lock(mu);
//     if (u.Step) show(u.Step->Message);
//   }, true, true)});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "generator/internal/patches/subsystem.h"

namespace generator::generate {

using ProgressStepID = std::string;

inline constexpr std::string_view StepSetup = "setup";
inline constexpr std::string_view StepValidate = "validate";
inline constexpr std::string_view StepGenSDK = "genSDK";
inline constexpr std::string_view StepGenMockServer = "genMockServer";
inline constexpr std::string_view StepCleanup = "cleanup";
inline constexpr std::string_view StepLockFile = "lockFile";
inline constexpr std::string_view StepCompileSDK = "compileSDK";
inline constexpr std::string_view StepCompileTests = "compileTests";
inline constexpr std::string_view StepLintSDK = "lintSDK";
inline constexpr std::string_view StepCompileUsage = "compileUsage";
inline constexpr std::string_view StepCompileMockServer = "compileMockServer";
inline constexpr std::string_view StepLintMockServer = "lintMockServer";
inline constexpr std::string_view StepDone = "done";
inline constexpr std::string_view StepCancel = "cancel";

// With VANTOREL_DEBUG_MEMORY set, prints one line to standard error: the stage, the process's
// resident and peak resident size, the bytes the C++ heap holds in use and unused (in MB) and
// the seconds since the first mark, as
//   memory <stage>: rss=R peak=P heap=H free=F t=S
// The rest of the resident size is mostly the script engines' heaps and the program itself.
void MemoryMark(std::string_view stage);

// Hands the memory the C++ heap holds free back to the system (between the stages of a run,
// whose peaks come one after the other).
void ReturnFreedMemory();
// Keeps every allocation of 128 KiB or more mapped on its own, given back to the system when
// freed. By default the allocator raises that bound to the largest block freed so far; after
// that, a render's many large short-lived texts (file bodies, script buffers) come from its heaps
// and leave them fragmented around what lives on (the generated files' texts): a one-worker
// render of a large API then held a third more at its peak. Process-wide; a bound the user set
// (MALLOC_MMAP_THRESHOLD_, GLIBC_TUNABLES) is kept.
void KeepLargeAllocationsMapped();

// The display text of a step id; none for an id not in the table.
std::optional<std::string_view> StepText(std::string_view id);

using ProgressFileStatus = std::string;
inline constexpr std::string_view FileStatusCreated = "created";
inline constexpr std::string_view FileStatusModified = "modified";
inline constexpr std::string_view FileStatusUnchanged = "unchanged";
inline constexpr std::string_view FileStatusDeleted = "deleted";

struct ProgressStep {
  ProgressStepID ID;
  std::string Message;
};

struct ProgressFile {
  std::string Path;  // absolute
  ProgressFileStatus Status;
  std::shared_ptr<const std::string> Content;  // only for the main README
  bool IsMainReadme = false;
};

using MergeProgress = patches::MergeProgress;

struct ProgressUpdate {
  std::string TargetID;
  std::optional<ProgressStep> Step;
  std::optional<ProgressFile> File;
  std::optional<MergeProgress> Merge;
};

using ProgressCallback = std::function<void(const ProgressUpdate&)>;

struct Progress {
  std::string TargetID;
  ProgressStepID StepID;
  ProgressCallback OnProgressUpdate;
  bool UpdateGenSteps = false;
  bool UpdateFileStatus = false;
};

}  // namespace generator::generate
