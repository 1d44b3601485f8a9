/*
 * Reports a generation run to its caller and its log, and measures and tunes the memory of the
 * process. withStep checks the context and the step id, stores the id as the current step,
 * announces its display text and then runs the step's function; cancelError later reads that id to
 * tell where the run stopped. File updates compare the new content with what is on disk, so they
 * have to be sent before the file is written. progressMu_ guards the current step id and is
 * released before the caller's callback runs.
 */
#include <malloc.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <thread>

#include "generator/internal/env/env.h"
#include "generator/pkg/filetracking/safe_path.h"
#include "generator/pkg/generate/generator.h"

namespace generator::generate {

namespace fs = support::fs;

namespace {

// The size is written out: a surplus entry does not compile, but a missing one would leave an
// empty pair at the end, and StepText("") would then find a text. Change the number together with
// the entries.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kSteps{{
    {"setup", "Setup Environment"},
    {"validate", "Load and Validate Document"},
    {"genSDK", "Generate SDK"},
    {"genMockServer", "Generate Mock Server"},
    {"cleanup", "Cleanup Orphaned Files"},
    {"lockFile", "Update Lock File"},
    {"compileSDK", "Compile SDK"},
    {"compileTests", "Compile Tests"},
    {"lintSDK", "Lint SDK"},
    {"compileUsage", "Compile Usage Snippets"},
    {"compileMockServer", "Compile Mock Server"},
    {"lintMockServer", "Lint Mock Server"},
    {"done", "Done"},
    {"cancel", "Cancelled"},
    {"mergeStart", "Custom Code"},
    {"mergeSkipped", "Custom Code (skipped)"},
    {"mergeFetch", "Fetching custom code history"},
    {"mergeSnapshot", "Creating generation snapshot"},
    {"merge", "Merging custom edits"},
    {"mergeStepSkipped", "Merging custom edits (skipped)"},
    {"mergePush", "Pushing snapshot to remote"},
    {"mergePushSkipped", "Pushing snapshot to remote (skipped)"},
    {"mergeApply", "Applying merged files"},
    {"mergeApplySkipped", "Applying merged files (skipped)"},
}};

// Resolves "." and ".." in the text alone, so the file need not exist and links are not followed.
// If the path cannot be made absolute, the cleaned input comes back, which may still be relative.
std::string AbsoluteText(std::string_view path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(std::filesystem::path(std::string(path)), ec);
  if (ec) return fs::Clean(path);
  return fs::Clean(abs.lexically_normal().string());
}

}  // namespace

void MemoryMark(std::string_view stage) {
  if (!env::DebugMemory()) return;
  static std::once_flag sampling;
  // The sampling thread is detached and runs until the process ends, so peaks between the named
  // marks show up too. Its own calls to MemoryMark find the flag used and start no further thread.
  std::call_once(sampling, [] {
    std::thread([] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        MemoryMark("sample");
      }
    }).detach();
  });
  long rss = 0, peak = 0;
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    // The number follows the six characters of the label; strtol skips the blanks and stops before
    // the unit. The values are in kB, so 524288 is printed as 512.
    if (line.starts_with("VmRSS:")) rss = std::strtol(line.c_str() + 6, nullptr, 10);
    if (line.starts_with("VmHWM:")) peak = std::strtol(line.c_str() + 6, nullptr, 10);
  }
  // uordblks leaves out the blocks mapped on their own, which hblkhd counts, so the heap figure
  // adds the two. The shift by 20 turns bytes into whole MB, rounded down.
  const struct mallinfo2 m = mallinfo2();
  // Seconds since the first mark, so that the marks also time the phases.
  static const auto first = std::chrono::steady_clock::now();
  const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
  // `free`: what the allocator holds unused (freed, not yet given back to the system).
  std::fprintf(stderr, "memory %.*s: rss=%ld peak=%ld heap=%zu free=%zu t=%.1f\n", static_cast<int>(stage.size()),
               stage.data(), rss / 1024, peak / 1024, (m.uordblks + m.hblkhd) >> 20, m.fordblks >> 20, at);
}

void ReturnFreedMemory() { malloc_trim(0); }

void KeepLargeAllocationsMapped() {
  // A bound the user set for the allocator is theirs.
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  // The variable's presence counts, whatever its value. GLIBC_TUNABLES can hold several settings,
  // so it is searched for this one.
  if (std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr ||
      (tunables != nullptr && std::string_view(tunables).find("mmap_threshold") != std::string_view::npos)) {
    return;
  }
  // Setting the bound, even to the value glibc starts with, also stops glibc from raising it by
  // itself.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

// The returned view points into the static table, so it stays valid for the whole run.
std::optional<std::string_view> StepText(std::string_view id) {
  for (const auto& [k, text] : kSteps) {
    if (k == id) return text;
  }
  return std::nullopt;
}

// An id that is not in the table gives an empty text instead of an error; withStep rules that out
// before it calls this.
std::string Generator::logStep(std::string_view id) {
  auto text = StepText(id);
  std::string message = text ? std::string(*text) : std::string();
  log->Debug(support::Sprintf("* * %s * *", message));
  return message;
}

// A cancelled context or an unknown id returns before the current step changes or anything is
// logged. The id is stored before the announcement because sendStepProgressUpdate reads it back.
// It is not cleared when fn returns, so between two steps the last one started still counts as
// current.
support::Error Generator::withStep(const support::Context& ctx, std::string_view id,
                                   const std::function<support::Error(const support::Context&)>& fn) {
  if (ctx.Err()) return support::New("context cancelled");
  if (!StepText(id)) return support::Errorf("Invalid step ID %s", id);
  {
    std::lock_guard lock(progressMu_);
    progress.StepID = std::string(id);
  }
  std::string text = logStep(id);
  sendStepProgressUpdate(text);
  return logging::WithStepCtx(ctx, text, fn);
}

void Generator::sendStepProgressUpdate(std::string_view text) {
  if (!progress.OnProgressUpdate || !progress.UpdateGenSteps) return;
  std::string id;
  {
    // Copied under the lock so that the callback runs without it; a callback that led back to code
    // taking this mutex would otherwise deadlock.
    std::lock_guard lock(progressMu_);
    id = progress.StepID;
  }
  progress.OnProgressUpdate(ProgressUpdate{.TargetID = progress.TargetID,
                                           .Step = ProgressStep{.ID = id, .Message = std::string(text)},
                                           .File = std::nullopt,
                                           .Merge = std::nullopt});
}

ProgressFileStatus Generator::getFileStatus(const std::string& absPath, const std::string* content) {
  if (!content) return std::string(FileStatusDeleted);
  return statusAgainst(Files().ReadFile(absPath), *content);
}

ProgressFileStatus Generator::statusAgainst(const support::Result<std::string>& current, const std::string& content) {
  if (!current) {
    // Only a missing file is new; any other failure to read it (a folder in its place, no
    // permission) counts as a change, since the write replaces whatever is there.
    if (support::Is(current.error(), fs::ErrNotExist)) return std::string(FileStatusCreated);
    return std::string(FileStatusModified);
  }
  return std::string(*current == content ? FileStatusUnchanged : FileStatusModified);
}

void Generator::sendFileProgressUpdate(std::string_view path, const std::string* content) {
  sendFileProgressUpdate(path, content, nullptr);
}

// `current` is what the caller has already read of the file and saves a second read; with null,
// getFileStatus reads it. Without content the status is "deleted" and `current` is not used.
void Generator::sendFileProgressUpdate(std::string_view path, const std::string* content,
                                       const support::Result<std::string>* current) {
  if (!progress.OnProgressUpdate) return;
  std::string abs = AbsoluteText(path);
  ProgressFileStatus status =
      content && current ? statusAgainst(*current, *content) : getFileStatus(abs, content);
  // Both sides go through AbsoluteText, so a relative output folder matches too: run in /w with
  // outDir "out", out/README.md has the folder /w/out, which equals the output folder.
  bool mainReadme = fs::Base(abs) == "README.md" && !outDir.empty() && fs::Dir(abs) == AbsoluteText(outDir);
  if (!mainReadme && !(progress.UpdateFileStatus && status != FileStatusUnchanged)) return;
  ProgressFile file{.Path = abs, .Status = status, .Content = nullptr, .IsMainReadme = mainReadme};
  if (mainReadme && content) file.Content = std::make_shared<const std::string>(*content);
  progress.OnProgressUpdate(
      ProgressUpdate{.TargetID = progress.TargetID, .Step = std::nullopt, .File = std::move(file), .Merge = std::nullopt});
}

// Given both a step id and a merge progress, this sends two updates, the step first.
// UpdateGenSteps is not consulted, and progress.StepID stays as it was. A failed push ends up as a
// warning, logged even when there is no callback.
void Generator::sendPatchesProgressUpdate(const std::string& id, const MergeProgress* merge) {
  if (merge && merge->PushError) {
    log->Warn(support::Sprintf("Failed to push generation snapshot to remote: %v", merge->PushError.Message()));
    log->Warn(
        "Your code has been generated successfully locally. The remote snapshot will be pushed on the next generation "
        "run.");
  }
  if (!progress.OnProgressUpdate) return;
  if (!id.empty()) {
    auto text = StepText(id);
    progress.OnProgressUpdate(ProgressUpdate{.TargetID = progress.TargetID,
                                             .Step = ProgressStep{.ID = id, .Message = std::string(text.value_or(""))},
                                             .File = std::nullopt,
                                             .Merge = std::nullopt});
  }
  if (merge) {
    progress.OnProgressUpdate(
        ProgressUpdate{.TargetID = progress.TargetID, .Step = std::nullopt, .File = std::nullopt, .Merge = *merge});
  }
}

// With genSDK as the last step started, the text is "Generation was cancelled during step
// 'genSDK'"; before the first step the ending is left out.
support::Error Generator::cancelError(const support::Context&) {
  logStep(StepCancel);
  std::string id;
  {
    std::lock_guard lock(progressMu_);
    id = progress.StepID;
  }
  std::string text = "Generation was cancelled";
  if (!id.empty()) text += support::Sprintf(" during step '%s'", id);
  log->Warn(text);
  return support::New(text);
}

// A log that cannot be set up does not fail the run: each refusal here returns a logger without
// outputs instead of an error.
logging::LoggerPtr Generator::newFileLogger(const std::string& name) {
  auto discard = [] { return logging::NewWriterLogger(logging::Level::Debug, {}, {}); };
  if (outDir.empty() || dontWrite || standaloneUsageSnippetRun()) return discard();
  // The folder is made inside the output folder, never through a link planted there (a cloned
  // repository may hold one), and the log file itself may not be a link either.
  std::string rel = ".vantorel/logs/" + name;
  auto& os = fs::OS();
  auto checked = filetracking::SafeOutputPath(os, outDir, rel, filetracking::FinalElement::NoLink);
  if (!checked) {
    log->Warn("Refusing to write a log file outside the output directory", {logging::Err(checked.error())});
    return discard();
  }
  if (support::Error err = os.MkdirAll(fs::Dir(*checked))) {
    log->Warn("Cannot create the log folder", {logging::Err(err)});
    return discard();
  }
  // Checked again now that the folders exist; the file is opened at the path this second check
  // returns.
  checked = filetracking::SafeOutputPath(os, outDir, rel, filetracking::FinalElement::NoLink);
  if (!checked) return discard();
  return logging::NewFileLogger(logging::Level::Debug, *checked);
}

}  // namespace generator::generate
