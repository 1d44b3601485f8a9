// Version reports: the contributions of the steps of one run (each target's version bump and
// changelog, the change and linting summaries, the execution id) to the version decision and to
// the texts of the pull request or commit the CI makes.
//
// Steps may run in different processes, so a contribution is appended as one JSON line to the
// file named by VANTOREL_VERSION_REPORT_LOCATION, and a reader merges the file into one ordered
// list: one report per key (the later line wins), highest priority first, and among equal
// priorities the later-written first. Without the variable, contributions are dropped.
//
//   auto [merged, value, err] = versioning::WithVersionReportCapture<int>(ctx, [&](const support::Context& c) {
//     return runWorkflow(c);            // children get ChildEnv(c) in their environment
//   });
//   if (merged) use(merged->GetCommitMarkdownSection());
//
// Locking: an append or merge holds a process-wide mutex and an advisory lock (flock) on the
// report file itself, so appends of parallel child processes never interleave with each other or
// with a merge. The capture sets the variable in the process environment when it starts, before
// the callback can start threads, and hands the path to children explicitly (`ChildEnv`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/ci.h"
#include "support/context.h"
#include "support/errors.h"

namespace versioning {

inline constexpr const char* kReportLocationEnv = "VANTOREL_VERSION_REPORT_LOCATION";

using BumpType = std::string;
inline constexpr const char* BumpNone = "none";

struct VersionReport {
  int readIndex = 0;  // position in the file when read; never written
  std::string Key{};
  int Priority = 0;
  versioning::BumpType BumpType{};
  std::string NewVersion{};
  bool MustGenerate = false;
  std::string PRReport{};
  std::string CommitReport{};
};

void to_json(nlohmann::json& j, const VersionReport& r);
void from_json(const nlohmann::json& j, VersionReport& r);

struct MergedVersionReport {
  std::vector<VersionReport> Reports{};

  bool MustGenerate() const;
  // Each non-empty PRReport followed by "\n", in list order.
  std::string GetMarkdownSection() const;
  // Each non-empty CommitReport followed by "\n", in list order.
  std::string GetCommitMarkdownSection() const;
};

// {"Reports": [...]}, the form the CI report files and pull-request inputs embed.
void to_json(nlohmann::json& j, const MergedVersionReport& r);
void from_json(const nlohmann::json& j, MergedVersionReport& r);

// Appends the report as one line when the variable is set; succeeds doing nothing otherwise.
support::Error AddVersionReport(VersionReport report, const core::utils::EnvLookup& env = core::utils::ProcessEnv);

// Whether any contribution of the file demands a generation; false on any failure.
bool MustGenerate(const support::Context& ctx, const core::utils::EnvLookup& env = core::utils::ProcessEnv);

// Reads and merges the file. "VANTOREL_VERSION_REPORT_LOCATION is not set" without the variable.
support::Result<MergedVersionReport> getMergedVersionReport(const core::utils::EnvLookup& env = core::utils::ProcessEnv);

// The report file a capture started, when the context comes from one.
const std::string* CapturedLocation(const support::Context& ctx);
// "VANTOREL_VERSION_REPORT_LOCATION=<path>" for the environment of a child process started
// during a capture; empty when the context holds none and the variable is unset.
std::vector<std::string> ChildEnv(const support::Context& ctx);

namespace detail {
struct Capture {
  support::Context ctx;
  std::string path;  // the file made by this capture; empty when the variable was already set
  support::Error err;
};
Capture BeginCapture(const support::Context& ctx);
void EndCapture(const Capture& capture);
}  // namespace detail

// Runs `fn` with the variable set up (a fresh temporary file "version.buf.json…" unless it is
// already set) and returns the merged report, the callback's value and an error. A failing
// callback gives no report. A file the capture made is removed and the variable cleared on every
// way out. Two captures must not run at once in one process.
template <class T, class Fn>
std::tuple<std::optional<MergedVersionReport>, T, support::Error> WithVersionReportCapture(const support::Context& ctx,
                                                                                          Fn&& fn) {
  detail::Capture capture = detail::BeginCapture(ctx);
  if (capture.err) return {std::nullopt, T{}, capture.err};
  struct Cleanup {
    const detail::Capture& c;
    ~Cleanup() { detail::EndCapture(c); }
  } cleanup{capture};
  support::Result<T> value = fn(capture.ctx);
  if (!value) return {std::nullopt, T{}, value.error()};
  support::Result<MergedVersionReport> merged = getMergedVersionReport();
  if (!merged) return {std::nullopt, std::move(*value), merged.error()};
  return {std::move(*merged), std::move(*value), support::Error()};
}

}  // namespace versioning
