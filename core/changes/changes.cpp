/*
 * Turns two document locations into a short change history with progress and error messages.
 * GetChanges resolves each location to a local path, downloading where needed, and passes the
 * paths to runLeftRightSummary, which reads both files and makes two entries, newest first.
 * BuildCommitChangelog parses the entries from the oldest to the newest, compares neighbours and
 * keeps the ones that matter. The two channels run through all of these steps, and sends on them
 * can block, so a receiver must be active before the work starts. Reference problems met by the
 * parser go to a console logger that is separate from the channels.
 */
#include "core/changes/changes.h"

#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "core/changes/summary.h"
#include "core/events/telemetry.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/http/http.h"
#include "support/slog/slog.h"
#include "support/text/uuid.h"
#include "support/url/url.h"

namespace core::changes {

namespace stdfs = std::filesystem;
using support::task::Channel;

namespace {

// Writes records at level error and above as one line each.
class ConsoleHandler final : public support::slog::Handler {
 public:
  // Colour is settled once, at construction: the stream must be a terminal and NO_COLOR must be
  // absent. A NO_COLOR that is set but empty also turns colour off.
  explicit ConsoleHandler(std::FILE* out)
      : out_(out), color_(::isatty(::fileno(out)) == 1 && ::getenv("NO_COLOR") == nullptr) {}
  // Written out because std::mutex cannot be copied; the copy starts with a mutex of its own.
  ConsoleHandler(const ConsoleHandler& other) : out_(other.out_), color_(other.color_), attrs_(other.attrs_) {}

  bool Enabled(const support::Context&, support::slog::Level level) const override {
    return level >= support::slog::Level::Error;
  }

  support::Error Handle(const support::Context&, const support::slog::Record& record) override {
    // A record without a time is stamped with the current time instead of the epoch.
    const std::time_t t = std::chrono::system_clock::to_time_t(
        record.Time == std::chrono::system_clock::time_point{} ? std::chrono::system_clock::now() : record.Time);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    // The stamp takes 19 characters and a terminator, so 32 bytes leave room.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::string line = fmt::format("{} {} {}", stamp, Styled("ERRO", "\x1b[1;31m"), record.Message);
    // Counts the bytes a reader sees, leaving out the colour codes. The 6 is " ERRO ": a 19-byte
    // stamp and the message "short" give 19 + 6 + 5 = 30.
    std::size_t visible = std::string_view(stamp).size() + 6 + record.Message.size();
    // Attributes bound to the handler come before those of the record.
    for (const auto& attrs : {attrs_, record.Attrs}) {
      for (const support::slog::Attr& a : attrs) {
        std::string value = std::visit(
            [](const auto& v) {
              // Strings are written as they are, without quotes; the other value types go through
              // fmt.
              if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
                return v;
              } else {
                return fmt::format("{}", v);
              }
            },
            a.Val);
        const char* style = a.Key == "error" || a.Key == "err" ? "\x1b[1;31m" : a.Key == "caller" ? "\x1b[1;90m" : "\x1b[2m";
        line += " " + Styled(a.Key + "=", style) + value;
        // The 2 stands for the space before the key and the "=" after it.
        visible += 2 + a.Key.size() + value.size();
      }
    }
    // Only a plain line is cut, since a cut in a coloured one could split an escape sequence.
    // Without colour, visible equals the line's size, so line[cut] is in range. If byte 180 is the
    // second byte of a two-byte character, the loop steps back and the line ends at 179 bytes.
    if (visible > kWidth && !color_) {
      std::size_t cut = kWidth;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
      line.resize(cut);
    }
    // The newline is added after the cut, so a shortened line still ends properly and the limit
    // does not count it.
    line += '\n';
    // The line is built before the lock is taken, so the lock covers only the write and the flush.
    std::lock_guard lock(mu_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
    return {};
  }

  // Builds a new handler and leaves this one alone, so a logger derived with extra attributes does
  // not change its parent.
  std::shared_ptr<support::slog::Handler> WithAttrs(std::vector<support::slog::Attr> attrs) override {
    auto h = std::make_shared<ConsoleHandler>(out_);
    h->attrs_ = attrs_;
    for (auto& a : attrs) h->attrs_.push_back(std::move(a));
    return h;
  }
  // The group name is dropped: keys under a group are printed without a prefix.
  std::shared_ptr<support::slog::Handler> WithGroup(std::string_view) override {
    return std::make_shared<ConsoleHandler>(*this);
  }

 private:
  static constexpr std::size_t kWidth = 180;
  std::string Styled(const std::string& text, const char* style) const {
    return color_ ? std::string(style) + text + "\x1b[0m" : text;
  }
  std::FILE* out_;
  bool color_;
  std::vector<support::slog::Attr> attrs_;
  std::mutex mu_;
};

// A six-character label cut from a random UUID. It does not depend on the content, so equal files
// get different labels; if no UUID can be made, the label is "000000".
std::string NewHash() {
  auto id = support::text::NewUUIDv4();
  if (!id) return "000000";
  return id->String().substr(0, 6);
}

// The result of the send is dropped, so a message that cannot be delivered does not change the
// outcome of the analysis.
void SendError(const Channel<JobError>& errors, std::string job, std::string message, bool fatal) {
  (void)errors.Send(JobError{.Job = std::move(job), .Message = std::move(message), .Fatal = fatal});
}
void SendUpdate(const Channel<JobProgress>& updates, std::string job, std::string message, bool completed) {
  (void)updates.Send(JobProgress{.Job = std::move(job), .Message = std::move(message), .Completed = completed});
}

bool IsHTTPLocation(std::string_view location) {
  auto url = support::url::Parse(location);
  if (!url) return false;
  std::string scheme = url->Scheme;
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme.starts_with("http");
}

// A drain for a channel nobody else receives from; joined on destruction after the channel
// is closed, so no thread outlives the call that made it.
template <class T>
class Drain {
 public:
  // The thread captures its own copy of the channel handle and discards messages until Receive
  // returns nothing.
  explicit Drain(Channel<T> ch) : ch_(ch), thread_([ch] {
    while (ch.Receive()) {
    }
  }) {}
  // Closing has to come first: the thread waits in Receive, and joining it on an open channel
  // would hang.
  ~Drain() {
    ch_.Close();
    thread_.join();
  }
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;

 private:
  Channel<T> ch_;
  std::thread thread_;
};

}  // namespace

std::shared_ptr<support::slog::Logger> NewConsoleLogger(std::FILE* out) {
  return std::make_shared<support::slog::Logger>(std::make_shared<ConsoleHandler>(out != nullptr ? out : stderr));
}

DocumentConfiguration getDocConfig(std::string_view base, bool allowRemote) {
  DocumentConfiguration cfg{.AllowFileReferences = true,
                            .IgnorePolymorphicCircularReferences = true,
                            .IgnoreArrayCircularReferences = true};
  if (!base.empty()) {
    auto url = support::url::Parse(base);
    // Both scheme and host are required. A Windows path such as C:\specs can look like a scheme
    // without a host and must remain a base path.
    if (url && !url->Scheme.empty() && !url->Host.empty()) {
      cfg.BaseURL = std::string(base);
      cfg.BasePath.clear();
      cfg.AllowRemoteReferences = true;
    } else {
      cfg.BasePath = std::string(base);
    }
  }
  // The flag only adds permission. A false value does not take back the remote access that a URL
  // base switched on above.
  if (allowRemote) {
    cfg.AllowFileReferences = true;
    cfg.AllowRemoteReferences = true;
  }
  return cfg;
}

support::Result<std::string> checkURL(std::string_view location, const Channel<JobError>& errors) {
  if (!IsHTTPLocation(location)) return std::string(location);
  const std::string loc(location);
  // Sends and returns the same text, so the channel and the caller report one wording.
  auto fail = [&](std::string message) -> support::Result<std::string> {
    SendError(errors, "download", message, false);
    return std::unexpected(support::New(message));
  };
  // The body limit is 256 shifted by 20 bits, or 268435456 bytes (256 MiB).
  const support::http::Client client({.Timeout = std::chrono::minutes(2),
                                      .ConnectTimeout = std::chrono::seconds(30),
                                      .MaxBodyBytes = std::size_t{256} << 20});
  auto res = client.Get(loc);
  if (!res) {
    // The channel gets a message that names the location, while the caller gets the client's error
    // unchanged.
    SendError(errors, "download", fmt::format("error downloading file '{}': {}", loc, res.error().Message()), false);
    return std::unexpected(res.error());
  }
  if (res->StatusCode < 200 || res->StatusCode > 299) {
    return fail(fmt::format("error downloading file '{}': {}", loc, support::http::StatusLine(res->StatusCode)));
  }
  if (res->Body.empty()) return fail(fmt::format("downloaded file '{}' is empty", loc));

  // Each download gets a folder of its own, so that the references of a downloaded document
  // cannot reach other files of the temporary directory.
  std::error_code ec;
  stdfs::path tmp = stdfs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  // mkdtemp replaces the six X characters in place, so the buffer must be writable, and pattern
  // then holds the real folder name. RemoveDownload recognises the folder by this prefix, so the
  // two must change together.
  std::string pattern = (tmp / "vantorel-changes-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return fail(fmt::format("downloaded file '{}' cannot be written: {}", loc, std::strerror(errno)));
  }
  // The fixed name cannot clash when both sides are downloaded, because each has its own folder.
  const std::string path = (stdfs::path(pattern) / "left.yaml").string();
  if (support::Error err = support::fs::OS().WriteFile(path, res->Body, 0600)) {
    // The caller receives no path on failure and so could not remove the folder itself.
    stdfs::remove_all(pattern, ec);
    return fail(fmt::format("downloaded file '{}' cannot be written: {}", loc, err.Message()));
  }
  return path;
}

void RemoveDownload(std::string_view location, std::string_view path) {
  if (path == location || path.empty()) return;
  const stdfs::path folder = stdfs::path(std::string(path)).parent_path();
  // A second guard before a recursive delete: only a folder with the download prefix is removed,
  // even if a caller passes some other path.
  if (!folder.filename().string().starts_with("vantorel-changes-")) return;
  std::error_code ec;
  // Cleanup is best effort; the error code keeps a failed removal from throwing, also when called
  // from a destructor.
  stdfs::remove_all(folder, ec);
}

CommitsAndErrors BuildCommitChangelog(std::vector<ChangeCommit> entries, const Channel<JobProgress>& updates,
                                      const Channel<JobError>& errors, std::string_view olderBase,
                                      std::string_view newerBase, bool allowRemote) {
  auto logger = NewConsoleLogger();
  DocumentConfiguration older = getDocConfig(olderBase, allowRemote);
  DocumentConfiguration newer = getDocConfig(newerBase, allowRemote);
  older.Logger = logger;
  newer.Logger = logger;
  const support::Context ctx;

  std::vector<support::Error> errs;
  std::vector<ChangeCommit> kept;
  const std::size_t n = entries.size();
  std::string older_data;  // the data of the entry after this one (kept entries are moved out)
  // The entry after this one's document, parsed from `older_data`: each text is parsed once,
  // as the new side of its own entry and then as the old side of the one before it.
  std::optional<ParsedDocument> olderParsed;
  // Walks from the oldest entry to the newest. The test comes before the decrement, so n = 2
  // visits 1 and then 0, and n = 0 visits nothing without wrapping.
  for (std::size_t k = n; k-- > 0;) {
    ChangeCommit& e = entries[k];
    // Takes the older neighbour's text and then copies this entry's own, since the entry may be
    // moved into kept before the next round needs it.
    std::string oldBytes = std::move(older_data);
    older_data = e.Data;
    if (k + 1 < n) e.OldData = oldBytes;
    std::optional<ParsedDocument> oldDoc, newDoc;
    // A moved-from optional still counts as filled, hence the reset. Otherwise an entry with empty
    // data would leave a stale document for the next comparison.
    std::optional<ParsedDocument> reusable = std::move(olderParsed);
    olderParsed.reset();
    if (!oldBytes.empty() && !e.Data.empty()) {
      // The reused document was parsed as a new side, with that side's configuration. Its model
      // and root are kept, but the configuration is swapped for the older one.
      auto parsedOld = reusable ? support::Result<ParsedDocument>(ParsedDocument{
                                      .Model = reusable->Model, .Root = reusable->Root, .Config = older})
                                : ParseDocument(ctx, oldBytes, older);
      if (!parsedOld) {
        SendError(errors, "building models",
                  fmt::format("unable to parse original document: {}", parsedOld.error().Message()), true);
        errs.push_back(parsedOld.error());
        // A parse failure gives up the whole history: entries already kept are not returned.
        return {{}, std::move(errs)};
      }
      oldDoc = std::move(*parsedOld);
      SendUpdate(updates, "building models", fmt::format("Building original model for commit {}", e.Hash.substr(0, 6)),
                 false);
      // A modified document that does not parse is a failure, not a document without
      // changes: the comparison would otherwise report nothing and succeed.
      auto parsedNew = ParseDocument(ctx, e.Data, newer);
      if (!parsedNew) {
        support::Error err = support::Errorf("unable to parse modified document: %w", parsedNew.error());
        SendError(errors, "building models", err.Message(), true);
        errs.push_back(std::move(err));
        return {{}, std::move(errs)};
      }
      newDoc = std::move(*parsedNew);
      {
        Comparison cmp = CompareDocuments(*oldDoc, *newDoc);
        // Unlike a parse failure, a comparison error does not stop the walk. The first one is
        // reported as not fatal, and whatever changes were found are still stored.
        if (!cmp.Errors.empty()) {
          SendError(errors, "building models",
                    fmt::format("Error thrown when comparing: {}", cmp.Errors.front().Message()), false);
          errs.push_back(cmp.Errors.front());
        }
        e.Changes = cmp.Changes;
      }
    } else if (oldBytes.empty() && !e.Data.empty()) {
      auto parsedNew = ParseDocument(ctx, e.Data, newer);
      if (!parsedNew) {
        SendError(errors, "building models",
                  fmt::format("unable to create OpenAPI modified document: {}", parsedNew.error().Message()), true);
        // The oldest entry is the base of the comparison.
        errs.push_back(support::Errorf("unable to parse original document: %w", parsedNew.error()));
        return {{}, std::move(errs)};
      }
      newDoc = std::move(*parsedNew);
    }
    // The model is shared with the entry before the parsed document moves on to become the next
    // round's old side.
    if (newDoc) {
      e.Document = newDoc->Model;
      olderParsed = std::move(newDoc);
    }
    if (oldDoc) e.OldDocument = oldDoc->Model;
    // Index n - 1 is the oldest entry, kept as the baseline even without changes.
    if (k == n - 1 || e.Changes) kept.push_back(std::move(e));
  }
  std::reverse(kept.begin(), kept.end());
  return {std::move(kept), std::move(errs)};
}

CommitsAndErrors runLeftRightSummary(const support::Context& ctx, std::string_view basePath,
                                     std::string_view modifiedPath, const Channel<JobProgress>& updates,
                                     const Channel<JobError>& errors, bool allowRemote) {
  auto read = [&](std::string_view path, const char* what) -> support::Result<std::string> {
    auto data = support::fs::ReadRegularFile(support::fs::OS(), path);
    if (data) return data;
    support::Error err = support::Errorf("cannot read %s spec: %w", what, data.error());
    SendError(errors, "extraction", err.Message(), true);
    // No progress can follow a failed read, and a receiver waiting on the channel would otherwise
    // never finish.
    updates.Close();
    return std::unexpected(err);
  };
  auto base = read(basePath, "original");
  if (!base) return {{}, {base.error()}};
  auto modified = read(modifiedPath, "modified");
  if (!modified) return {{}, {modified.error()}};

  // The order matters: index 0 is the modified file and index 1 the original, because the
  // changelog expects the newest first.
  std::vector<ChangeCommit> entries(2);
  entries[0].Hash = NewHash();
  entries[0].Message = fmt::format("New: {}, Original: {}", modifiedPath, basePath);
  entries[0].CommitDate = std::chrono::system_clock::now();
  entries[0].Data = std::move(*modified);
  entries[1].Hash = NewHash();
  entries[1].Message = fmt::format("Original file: {}", basePath);
  entries[1].CommitDate = std::chrono::system_clock::now();
  entries[1].Data = std::move(*base);

  // Each side resolves its relative references from its own folder. A bare file name has an empty
  // parent, which leaves the base path unset.
  const std::string olderBase = stdfs::path(std::string(basePath)).parent_path().string();
  const std::string newerBase = stdfs::path(std::string(modifiedPath)).parent_path().string();
  auto [kept, changelogErrors] =
      BuildCommitChangelog(std::move(entries), updates, errors, olderBase, newerBase, allowRemote);
  // The older of the two entries is kept whenever the walk completes, so an empty list means that
  // a parse failed.
  if (kept.empty()) {
    // What stopped the changelog (a document that does not parse, with its line) comes first.
    updates.Close();
    changelogErrors.push_back(support::New("cannot compare files, nothing was extracted"));
    return {{}, std::move(changelogErrors)};
  }
  SendUpdate(updates, "extraction", fmt::format("extracted {} commits from history", kept.size()), true);

  auto details = GetSummaryDetails(kept);
  if (!details) {
    SendError(errors, "git", details.error().Message(), false);
    updates.Close();
    // The commits are still returned next to the error, so a caller must check the errors and not
    // just the list.
    return {std::move(kept), {details.error()}};
  }
  if (core::events::EventPtr event = core::events::GetTelemetryEventFromContext(ctx)) {
    // Stores a flag, not a count: 1 for one or many breaking changes, and 0 for none. The failure
    // returns above leave the field untouched.
    event->OpenapiDiffBreakingChangesCount = details->HasBreaking ? 1 : 0;
  }
  updates.Close();
  return {std::move(kept), {}};
}

CommitsAndErrors GetChanges(const support::Context& ctx, std::string_view baseLocation,
                            std::string_view modifiedLocation, SummaryOptions options) {
  // Channels made here are drained by tasks that end before this returns (declared before
  // the downloads, so they are joined after the downloads are removed).
  std::optional<Drain<JobProgress>> drainUpdates;
  std::optional<Drain<JobError>> drainErrors;
  if (!options.UpdateChan) {
    options.UpdateChan.emplace(0);
    // The drain starts before the first download, because a download failure already sends on the
    // error channel.
    drainUpdates.emplace(*options.UpdateChan);
  }
  if (!options.ErrorChan) {
    options.ErrorChan.emplace(0);
    drainErrors.emplace(*options.ErrorChan);
  }
  // Cleans up on every return, including the one where the second download fails after the first
  // succeeded. Local locations are listed as well, and RemoveDownload passes over them.
  struct Downloads {
    std::vector<std::pair<std::string, std::string>> made;
    ~Downloads() {
      for (const auto& [location, path] : made) RemoveDownload(location, path);
    }
  } downloads;

  auto base = checkURL(baseLocation, *options.ErrorChan);
  if (!base) return {{}, {base.error()}};
  downloads.made.emplace_back(std::string(baseLocation), *base);
  auto modified = checkURL(modifiedLocation, *options.ErrorChan);
  if (!modified) return {{}, {modified.error()}};
  downloads.made.emplace_back(std::string(modifiedLocation), *modified);
  return runLeftRightSummary(ctx, *base, *modified, *options.UpdateChan, *options.ErrorChan, !options.NoRemote);
}

}  // namespace core::changes
