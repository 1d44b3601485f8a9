// The change analysis: two versions of a document (local paths or http(s) URLs) compared into
// a short change history, newest first, with progress reported on two channels.
//
//   auto [commits, errs] = changes::GetChanges(ctx, "v1/openapi.yaml", "https://example.com/v2.yaml", {});
//   if (!errs.empty()) return support::Join(errs);
//   auto details = changes::GetSummaryDetails(commits);   // summary.h
//
// `GetChanges` downloads URL locations (http and https only, with time-outs and a size limit;
// an answer other than 2XX is an error) into private temporary folders that it removes before
// it returns. Channels the caller does not supply are made and drained by tasks that end
// before `GetChanges` returns. A caller that supplies a channel must receive from it
// concurrently: the channels are unbuffered. `runLeftRightSummary` closes the update channel
// on every way out; the error channel belongs to whoever made it.
//
// The comparison logs what it cannot follow (references) to standard error at level error;
// standard output stays free for the report a command prints.
//
// Thread-safety: each call works on its own state.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/changes/compare.h"
#include "core/changes/model.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/task/channel.h"

namespace support::slog {
class Logger;
}

namespace core::changes {

struct JobProgress {
  std::string Job{};
  std::string Message{};
  bool Completed = false;
  bool Warning = false;
};

struct JobError {
  std::string Job{};
  std::string Message{};
  bool Fatal = false;
};

struct SummaryOptions {
  int LimitReports = 0;         // carried for callers; not consulted
  bool OutputMarkdown = false;  // carried for callers; not consulted
  bool NoRemote = false;        // the documents may not follow URL references
  std::optional<support::task::Channel<JobProgress>> UpdateChan{};
  std::optional<support::task::Channel<JobError>> ErrorChan{};
};

using CommitsAndErrors = std::pair<std::vector<ChangeCommit>, std::vector<support::Error>>;

CommitsAndErrors GetChanges(const support::Context& ctx, std::string_view baseLocation,
                            std::string_view modifiedLocation, SummaryOptions options);

// The local path to read for `location`: the location itself unless it is an http(s) URL,
// else the file it was downloaded to, in a new private folder that the caller removes
// (`RemoveDownload`). Failures are also sent on `errors` (job "download", not fatal).
support::Result<std::string> checkURL(std::string_view location, const support::task::Channel<JobError>& errors);
// Removes a file made by `checkURL` with its folder; nothing for a location it left alone.
void RemoveDownload(std::string_view location, std::string_view path);

CommitsAndErrors runLeftRightSummary(const support::Context& ctx, std::string_view basePath,
                                     std::string_view modifiedPath, const support::task::Channel<JobProgress>& updates,
                                     const support::task::Channel<JobError>& errors, bool allowRemote);

// File references always allowed; a base that is a URL with a host becomes the base URL (and
// allows remote references), any other base the base path.
DocumentConfiguration getDocConfig(std::string_view base, bool allowRemote);

// Compares each entry with the next older one (entries newest first) and keeps the oldest
// entry and every entry with a change record, newest first.
CommitsAndErrors BuildCommitChangelog(std::vector<ChangeCommit> entries,
                                      const support::task::Channel<JobProgress>& updates,
                                      const support::task::Channel<JobError>& errors, std::string_view olderBase,
                                      std::string_view newerBase, bool allowRemote);

// The comparison's console logger: level error, a time stamp "2006-01-02 15:04:05", colour
// when `out` is a terminal, lines of at most 180 characters. Null `out`: standard error.
std::shared_ptr<support::slog::Logger> NewConsoleLogger(std::FILE* out = nullptr);

}  // namespace core::changes
