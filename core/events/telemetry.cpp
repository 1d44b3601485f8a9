#include "core/events/telemetry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "core/auth/session.h"
#include "core/events/enrichment.h"
#include "platform-client/pkg/models/sdkerrors/sdkerrors.h"
#include "support/fs/fs.h"
#include "support/text/uuid.h"

namespace core::events {

namespace fs = std::filesystem;
namespace shared = platform_client::shared;

namespace {

constexpr const char* kExecutionIDVariable = "VANTOREL_EXECUTION_ID";
constexpr std::size_t kMergeLimit = 50;

std::atomic<std::uint64_t>& MaxLog() {
  static std::atomic<std::uint64_t> bytes{16u << 20};
  return bytes;
}

// The in-memory store and the mutex that also guards the log file within this process.
struct Store {
  std::mutex mu;
  std::map<std::string, CliEvent> events;
};
Store& TheStore() {
  static Store s;
  return s;
}

// ---- the log file ----

// An open file descriptor, closed on destruction.
class FD {
 public:
  explicit FD(int fd = -1) : fd_(fd) {}
  FD(const FD&) = delete;
  FD& operator=(const FD&) = delete;
  ~FD() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The advisory lock every CLI process takes around its use of the log: a file of its own
// beside the log, so the log itself can be replaced atomically.
class LogLock {
 public:
  explicit LogLock(const std::string& logPath)
      : fd_(::open((logPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_) {
      while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~LogLock() {
    if (fd_) ::flock(fd_.get(), LOCK_UN);
  }

 private:
  FD fd_;
};

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> ReadLog(const std::string& path) {
  FD fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string out;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Replaces the log by `content` atomically, readable by its owner alone.
support::Error ReplaceLog(const std::string& path, std::string_view content) {
  if (support::Error err = support::fs::OS().WriteFileAtomic(path, content, 0600)) {
    return support::Errorf("rewrite event log: %w", err);
  }
  return {};
}

// Where the JSON object that opens at `text[start]` closes, or npos if it runs to the end of
// the text.
std::size_t ObjectEnd(std::string_view text, std::size_t start) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (std::size_t j = start; j < text.size(); ++j) {
    const char c = text[j];
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{') ++depth;
    else if (c == '}' && --depth == 0) return j;
  }
  return std::string_view::npos;
}

// The events of a log, in order. Bytes outside an object are skipped, and so is a damaged
// value: an object cut short by an interrupted write, or one that does not decode. The search
// for the next event resumes just after the damaged value's '{', never after its supposed end:
// read from inside a cut string, the quotes of later events pair up wrongly, so the "object"
// may run over the following events or to the end of the log.
std::vector<CliEvent> DecodeLog(std::string_view text) {
  std::vector<CliEvent> events;
  for (std::size_t i = text.find('{'); i != std::string_view::npos; i = text.find('{', i)) {
    const std::size_t end = ObjectEnd(text, i);
    if (end != std::string_view::npos) {
      CliEvent e;
      // An object without an id is a piece of a damaged value, not an event.
      if (!e.UnmarshalJSON(text.substr(i, end - i + 1)) && !e.ID.empty()) {
        events.push_back(std::move(e));
        i = end + 1;
        continue;
      }
    }
    ++i;
  }
  return events;
}

// ---- execution id ----

bool ValidExecutionID(const char* v) { return v != nullptr && *v != '\0' && support::text::ParseUUIDLenient(v); }

support::Result<std::string> NewExecutionID() {
  auto id = support::text::NewUUIDv7();
  if (!id) return std::unexpected(id.error());
  return id->String();
}

// ---- the lifecycle ----

class CLILifecycle final : public core::telemetry::Lifecycle {
 public:
  support::Result<EventPtr> Start(const support::Context& ctx, const shared::InteractionType& type) override {
    auto id = support::text::NewUUIDv7();
    if (!id) return std::unexpected(id.error());
    const std::string version = VersionText(ctx);
    auto execution = GetOrCreateExecutionID(ctx);
    if (!execution) return std::unexpected(execution.error());
    auto event = std::make_shared<CliEvent>();
    event->CreatedAt = support::datetime::DateTime::Now();
    event->ID = id->String();
    event->LocalStartedAt = support::datetime::DateTime::Now();
    event->ExecutionID = execution->second;
    event->InteractionType = type;
    event->VantorelVersion = version;
    event->Success = false;
    auto workspace = core::auth::GetWorkspaceIDFromContext(ctx);
    event->WorkspaceID = workspace ? *workspace : std::string();
    EnrichEventWithInheritedSourceInfo(ctx, *event);
    EnrichEventWithInheritedLintInfo(ctx, *event);
    EnrichEventWithInheritedOpenAPIDiffInfo(ctx, *event);
    EnrichEventWithEnvironmentVariables(*event);
    EnrichEventWithProcessData(ctx, *event);
    EnrichEventWithGitMetadata(ctx, *event);
    if (!core::auth::IsTelemetryDisabled(ctx)) (void)SafeStoreEvent(*event);
    return event;
  }

  support::Error Finish(const support::Context& ctx, const EventPtr& event, const support::Error& err) override {
    if (!event || event->DurationMs) return {};
    core::telemetry::CompleteEvent(*event, err);
    if (!core::auth::IsTelemetryDisabled(ctx)) {
      (void)SafeStoreEvent(*event);
      (void)FlushEvents(ctx);
    }
    return {};
  }
};

// Reads the log under its lock and merges it into a batch for `workspace`; the returned
// step writes back what was left out once the batch was sent.
struct Batch {
  std::vector<CliEvent> send;
  std::vector<std::string> sentIDs;
  std::function<support::Error()> finish = [] { return support::Error(); };
};

bool Belongs(const CliEvent& e, const std::optional<std::string>& workspace) {
  return !workspace || e.WorkspaceID.empty() || e.WorkspaceID == *workspace;
}

// With the store's mutex held.
Batch Collect(Store& store, const std::optional<std::string>& workspace) {
  Batch batch;
  std::map<std::string, CliEvent> merged;  // the store's copies win over the log's
  for (const auto& [id, e] : store.events) {
    if (Belongs(e, workspace)) merged.emplace(id, e);
  }
  auto path = LogFileLocation();
  if (!path) {
    for (auto& [id, e] : merged) {
      batch.sentIDs.push_back(id);
      batch.send.push_back(e);
    }
    return batch;
  }
  std::optional<std::string> before;
  {
    LogLock lock(*path);
    before = ReadLog(*path);
  }
  std::set<std::string> fromStore;
  for (const auto& [id, e] : merged) fromStore.insert(id);
  std::vector<std::string> leftOrder;
  std::map<std::string, CliEvent> leftOver;
  std::size_t merges = merged.size();
  if (before) {
    for (CliEvent& e : DecodeLog(*before)) {
      if (fromStore.contains(e.ID)) continue;
      if (Belongs(e, workspace)) {
        if (auto it = merged.find(e.ID); it != merged.end()) {
          it->second = std::move(e);  // a later copy of a logged event is the newer one
          continue;
        }
        if (merges <= kMergeLimit) {
          ++merges;
          merged.emplace(e.ID, std::move(e));
          continue;
        }
      }
      if (!leftOver.contains(e.ID)) leftOrder.push_back(e.ID);
      leftOver[e.ID] = std::move(e);
    }
  }
  for (auto& [id, e] : merged) {
    batch.sentIDs.push_back(id);
    batch.send.push_back(std::move(e));
  }
  if (!before) return batch;
  std::string rest;
  for (const std::string& id : leftOrder) {
    if (auto json = leftOver[id].MarshalJSON()) rest += *json + "\n";
  }
  batch.finish = [p = *path, read = std::move(*before), rest = std::move(rest)]() -> support::Error {
    LogLock lock(p);
    std::string now = ReadLog(p).value_or(std::string());
    // Another process may have appended since the read (keep its events after ours) or
    // rewritten the log after a flush of its own (keep all it left and add ours).
    std::string content = now.starts_with(read) ? rest + now.substr(read.size()) : now + rest;
    return ReplaceLog(p, content);
  };
  return batch;
}

// True where the service answered a post with a status that a later send of the same batch
// would get too: a 4XX other than 408 (timeout) and 429 (too many requests). Connection
// errors, 5XX and everything else may succeed later.
bool Rejected(const support::Error& err) {
  const auto* sdkError = support::As<platform_client::sdkerrors::SDKError>(err);
  if (sdkError == nullptr) return false;
  const int status = sdkError->StatusCode;
  return status / 100 == 4 && status != 408 && status != 429;
}

}  // namespace

std::uint64_t MaxLogBytes() { return MaxLog().load(); }
void SetMaxLogBytesForTest(std::uint64_t bytes) { MaxLog().store(bytes); }

std::size_t StoredEventCount() {
  std::lock_guard lock(TheStore().mu);
  return TheStore().events.size();
}
void ResetStoreForTest() {
  std::lock_guard lock(TheStore().mu);
  TheStore().events.clear();
}

core::telemetry::LifecyclePtr NewLifecycle() { return std::make_shared<CLILifecycle>(); }

support::Error Telemetry(const support::Context& ctx, std::string_view interactionType, const Action& action) {
  auto execution = GetOrCreateExecutionID(ctx);
  if (!execution) return execution.error();
  static const core::telemetry::LifecyclePtr lifecycle = NewLifecycle();
  const support::Context withLifecycle = core::telemetry::WithLifecycle(execution->first, lifecycle);
  return core::telemetry::Run(withLifecycle, shared::InteractionType(std::string(interactionType)),
                              [&](const support::Context& c, CliEvent& event) {
                                return action(support::WithValue(c, CliEventContextKey,
                                                                 core::telemetry::EventFromContext(c)),
                                              event);
                              });
}

support::Result<std::pair<support::Context, std::string>> GetOrCreateExecutionID(const support::Context& ctx) {
  if (const std::string* id = ctx.Value(ExecutionIDContextKey)) return std::pair{ctx, *id};
  const char* env = std::getenv(kExecutionIDVariable);
  if (ValidExecutionID(env)) {
    std::string id(env);
    return std::pair{support::WithValue(ctx, ExecutionIDContextKey, id), id};
  }
  auto id = NewExecutionID();
  if (!id) return std::unexpected(id.error());
  // Reached only where `PrepareExecutionID` did not run first (library use, tests).
  ::setenv(kExecutionIDVariable, id->c_str(), 1);
  return std::pair{support::WithValue(ctx, ExecutionIDContextKey, *id), *id};
}

support::Error PrepareExecutionID() {
  if (ValidExecutionID(std::getenv(kExecutionIDVariable))) return {};
  auto id = NewExecutionID();
  if (!id) return id.error();
  ::setenv(kExecutionIDVariable, id->c_str(), 1);
  return {};
}

EventPtr GetTelemetryEventFromContext(const support::Context& ctx) {
  if (EventPtr e = core::telemetry::EventFromContext(ctx)) return e;
  if (const EventPtr* e = ctx.Value(CliEventContextKey)) return *e;
  return nullptr;
}

std::string GetVantorelVersionFromContext(const support::Context& ctx) {
  const std::string* v = ctx.Value(VersionContextKey);
  return v ? *v : std::string();
}

std::string VersionText(const support::Context& ctx) {
  const std::string* v = ctx.Value(VersionContextKey);
  if (!v) return "unknown";
  return *v == "0.0.1" ? "internal" : *v;
}

support::Error FlushActiveEvent(const support::Context& ctx, const support::Error& err) {
  static const core::telemetry::LifecyclePtr lifecycle = NewLifecycle();
  return lifecycle->Finish(ctx, GetTelemetryEventFromContext(ctx), err);
}

support::Result<std::string> LogFileLocation() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::unexpected(support::New("user home directory not found"));
  const fs::path dir = fs::path(home) / ".vantorel";
  std::error_code ec;
  if (!fs::exists(dir, ec) && !ec) {
    return std::unexpected(support::Errorf("stat %s: no such file or directory", dir.string()));
  }
  return (dir / ".log.events.json").string();
}

support::Error SafeStoreEvent(const CliEvent& event) {
  Store& store = TheStore();
  std::lock_guard lock(store.mu);
  store.events[event.ID] = event;
  auto json = event.MarshalJSON();
  if (!json) return {};
  auto path = LogFileLocation();
  if (!path) return {};
  LogLock fileLock(*path);
  FD fd(::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) return {};
  ::fchmod(fd.get(), 0600);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return {};
  if (static_cast<std::uint64_t>(st.st_size) + json->size() > MaxLogBytes()) return {};
  if (!WriteAll(fd.get(), *json)) {
    // A write cut short (disk full, quota, file size limit) would leave a fragment that
    // swallows what is appended after it: cut the log back to where it was.
    (void)::ftruncate(fd.get(), st.st_size);
  }
  return {};
}

support::Error FlushEvents(const support::Context& ctx) {
  auto sdk = core::auth::GetSDKFromContext(ctx);
  if (!sdk) return sdk.error();
  auto ws = core::auth::GetWorkspaceIDFromContext(ctx);
  const std::optional<std::string> workspace = ws ? std::optional<std::string>(*ws) : std::nullopt;
  Store& store = TheStore();
  std::lock_guard lock(store.mu);
  Batch batch = Collect(store, workspace);
  platform_client::operations::PostWorkspaceEventsRequest request;
  request.RequestBody = std::move(batch.send);
  auto sent = (*sdk)->Events->Post(ctx, request);
  if (!sent && !Rejected(sent.error())) return sent.error();  // everything stays, for a later flush
  // Sent, or refused for good: a batch the service rejects would be sent again at every flush
  // while the log grows to its cap.
  for (const std::string& id : batch.sentIDs) store.events.erase(id);
  support::Error rewritten = batch.finish();
  if (!sent) return sent.error();
  return rewritten;
}

std::function<support::Error()> AugmentSendBuffer() {
  Store& store = TheStore();
  std::lock_guard lock(store.mu);
  Batch batch = Collect(store, std::nullopt);
  for (CliEvent& e : batch.send) store.events.emplace(e.ID, std::move(e));
  return [&store, finish = batch.finish]() {
    {
      std::lock_guard lock(store.mu);
      store.events.clear();
    }
    return finish();
  };
}

}  // namespace core::events
