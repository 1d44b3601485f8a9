/*
 * Writes levelled log lines and GitHub Actions group markers, and carries the logger, the current
 * step's tracker and the warning collector through contexts. A logger is not changed once built:
 * adding a scope or fields makes a new one on the same sink, whose lock keeps entries whole. A
 * step run through a context opens a group, calls the given function with a child context, and
 * closes as failed, skipped or succeeded according to the returned error and what its substeps
 * reported. Warnings are gathered separately, with repeats dropped.
 */
#include "generator/pkg/logging/logging.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "generator/pkg/errors/errors.h"
#include "support/fs/fs.h"
#include "support/json/json.h"

namespace generator::logging {

namespace {

inline constexpr support::ContextKey<LoggerPtr> kLoggerKey{"logger-context"};
inline constexpr support::ContextKey<WarningLoggerPtr> kWarningKey{"logger-warning"};

// Shared by a step and its substeps, which may end on different threads, hence the atomics.
// `allSkipped` starts true and can only fall to false, so it means something only once
// `hasSubsteps` is set.
struct StepTracker {
  std::atomic<bool> hasSubsteps{false};
  std::atomic<bool> allSkipped{true};
};
inline constexpr support::ContextKey<std::shared_ptr<StepTracker>> kStepTrackerKey{"logger-stepTracker"};

// An unset variable and an empty one look the same to callers.
std::string Getenv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The writer shared by a logger and everything derived from it; one entry at a time.
struct Sink {
  Writer out;
  Writer github;
  std::mutex mu;
  void Write(const Writer& w, std::string_view line) {
    // A sink without a writer drops the text, which is how the discarding logger works. One lock
    // serves both writers because they may lead to the same file or to stdout.
    if (!w) return;
    std::lock_guard lock(mu);
    w(line);
  }
};

class BuiltinLogger;

// The three outcomes act alike, since a group marker has no way to express one. The step shares
// ownership of its logger, so it can still close the group after the caller has let the logger go.
class GithubStep final : public Step {
 public:
  GithubStep(std::shared_ptr<const BuiltinLogger> logger) : logger_(std::move(logger)) {}
  void Fail() override { End(); }
  void Skip() override { End(); }
  void Succeed() override { End(); }

 private:
  void End();
  std::shared_ptr<const BuiltinLogger> logger_;
  std::atomic<bool> groupEnded_{false};
};

// `StartStep` calls `shared_from_this`, so an instance must be owned by a `shared_ptr`; otherwise
// that call throws.
class BuiltinLogger final : public Logger, public std::enable_shared_from_this<BuiltinLogger> {
 public:
  BuiltinLogger(Level level, std::shared_ptr<Sink> sink, Fields fields, std::vector<std::string> scopePath)
      : level_(level), sink_(std::move(sink)), fields_(std::move(fields)), scopePath_(std::move(scopePath)) {}

  void Debug(std::string_view message, Fields fields) const override { Entry(Level::Debug, message, fields); }
  void Error(std::string_view message, Fields fields) const override { Entry(Level::Error, message, fields); }
  void Info(std::string_view message, Fields fields) const override { Entry(Level::Info, message, fields); }
  void Warn(std::string_view message, Fields fields) const override { Entry(Level::Warn, message, fields); }

  void Github(std::string_view text) const override {
    // Looked up on every call, so markers appear only while the process runs under GitHub Actions.
    if (Getenv("GITHUB_ACTIONS") != "true") return;
    std::string line(text);
    line += '\n';
    sink_->Write(sink_->github, line);
  }

  // The scope path shows in the names of steps only; ordinary entries do not print it.
  LoggerPtr Scope(std::string name) const override {
    std::vector<std::string> path = scopePath_;
    path.push_back(std::move(name));
    return std::make_shared<BuiltinLogger>(level_, sink_, fields_, std::move(path));
  }

  LoggerPtr With(Fields fields) const override {
    Fields all = fields_;
    // New fields follow the inherited ones. A repeated key is printed twice, not replaced.
    for (auto& f : fields) all.push_back(std::move(f));
    return std::make_shared<BuiltinLogger>(level_, sink_, std::move(all), scopePath_);
  }

  // With the scopes "go" and "sdk", a step "build" opens the group "go > sdk > build".
  StepPtr StartStep(std::string name) const override {
    std::string display;
    for (const auto& s : scopePath_) {
      display += s;
      display += " > ";
    }
    display += name;
    Github("::group::" + display);
    return std::make_shared<GithubStep>(shared_from_this());
  }

 private:
  // An entry looks like `WARN`, a tab, the message, a tab and `{"a": 1, "b": "x"}`. Without any
  // fields the second tab and the braces are left out.
  void Entry(Level level, std::string_view message, const Fields& fields) const {
    // Relies on the values of `Level` rising with severity.
    if (level < level_) return;
    std::string line(LevelText(level));
    line += '\t';
    line += message;
    if (!fields_.empty() || !fields.empty()) {
      line += "\t{";
      bool first = true;
      auto add = [&](const Field& f) {
        if (!first) line += ", ";
        first = false;
        line += support::json::Quote(f.Key);
        line += ": ";
        // Already encoded as JSON, so it must not be quoted again.
        line += f.Encoded();
      };
      for (const auto& f : fields_) add(f);
      for (const auto& f : fields) add(f);
      line += '}';
    }
    line += '\n';
    sink_->Write(sink_->out, line);
  }

  Level level_;
  std::shared_ptr<Sink> sink_;
  Fields fields_;
  std::vector<std::string> scopePath_;
};

void GithubStep::End() {
  // `exchange` returns the former value, so only the first outcome writes the end marker. Calling
  // `Succeed` after `Fail` does nothing, and groups stay balanced.
  if (groupEnded_.exchange(true)) return;
  logger_->Github("::endgroup::");
}

// A step inside `WithStepCtx`: reports its outcome to the enclosing step's tracker.
class TrackedStep final : public Step {
 public:
  TrackedStep(StepPtr step, std::shared_ptr<StepTracker> tracker) : step_(std::move(step)), tracker_(std::move(tracker)) {}
  void Succeed() override {
    tracker_->hasSubsteps = true;
    tracker_->allSkipped = false;
    step_->Succeed();
  }
  // A failure counts as work done: if the enclosing function handles it and returns no error, the
  // outer step succeeds rather than being skipped.
  void Fail() override {
    tracker_->hasSubsteps = true;
    tracker_->allSkipped = false;
    step_->Fail();
  }
  // Leaves `allSkipped` as it is, so a skip does not undo an earlier success.
  void Skip() override {
    tracker_->hasSubsteps = true;
    step_->Skip();
  }

 private:
  StepPtr step_;
  std::shared_ptr<StepTracker> tracker_;
};

// The stream sits behind a shared pointer because a `Writer` has to be copyable and a stream is
// not; all copies append to the same open file. Flushing after each entry passes it to the system
// at once, so it is not lost if the process crashes.
Writer FileWriter(const std::string& path) {
  auto file = std::make_shared<std::ofstream>(path, std::ios::out | std::ios::app | std::ios::binary);
  return [file](std::string_view text) {
    file->write(text.data(), static_cast<std::streamsize>(text.size()));
    file->flush();
  };
}

// Loggers derived from this one share its empty sink and are silent too.
LoggerPtr Discarding(Level level) {
  return std::make_shared<BuiltinLogger>(level, std::make_shared<Sink>(), Fields{}, std::vector<std::string>{});
}

}  // namespace

std::string_view LevelText(Level level) {
  switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  // Reached only by a value outside the enumeration.
  return "INFO";
}

// The result goes into the entry unchanged, so each case yields JSON. An absent error or an empty
// JSON text becomes `null`, which keeps the entry's braces well formed.
std::string Field::Encoded() const {
  switch (Kind) {
    case FieldKind::String: return support::json::Quote(Text);
    case FieldKind::Int: return std::to_string(Integer);
    case FieldKind::Bool: return Integer ? "true" : "false";
    case FieldKind::Error: return Err ? support::json::Quote(Err.Message()) : std::string("null");
    case FieldKind::JSON: return Text.empty() ? std::string("null") : Text;
  }
  return "null";
}

Field String(std::string key, std::string value) { return Field{std::move(key), FieldKind::String, std::move(value), 0, {}}; }
Field Int(std::string key, std::int64_t value) { return Field{std::move(key), FieldKind::Int, {}, value, {}}; }
Field Bool(std::string key, bool value) { return Field{std::move(key), FieldKind::Bool, {}, value ? 1 : 0, {}}; }
Field Err(const support::Error& err) { return NamedError("error", err); }
Field NamedError(std::string key, const support::Error& err) { return Field{std::move(key), FieldKind::Error, {}, 0, err}; }
// `encoded` is printed without quoting, so the caller must pass valid JSON.
Field Any(std::string key, std::string encoded) { return Field{std::move(key), FieldKind::JSON, std::move(encoded), 0, {}}; }

Writer StdoutWriter() {
  return [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
}

LoggerPtr NewWriterLogger(Level level, Writer writer, Writer github) {
  auto sink = std::make_shared<Sink>();
  sink->out = std::move(writer);
  sink->github = std::move(github);
  return std::make_shared<BuiltinLogger>(level, std::move(sink), Fields{}, std::vector<std::string>{});
}

// Both writers belong to one sink, so markers and entries appear in the order they were written.
LoggerPtr NewLogger(Level level) { return NewWriterLogger(level, StdoutWriter(), StdoutWriter()); }

// Never returns null. When the folder or file cannot be prepared, the reason goes to stdout and
// the caller gets a logger that discards everything.
LoggerPtr NewFileLogger(Level level, const std::string& path) {
  support::fs::FS& os = support::fs::OS();
  support::Error err = os.MkdirAll(support::fs::Dir(path), 0755);
  if (!err) {
    auto info = os.Stat(path);
    // An absent file is fine, as it is created next. Any other failure to look at the path is
    // reported instead of being written over.
    if (info || support::Is(info.error(), support::fs::ErrNotExist)) {
      // Created or emptied, as the file of a fresh run.
      err = os.WriteFile(path, "", 0666);
      if (!err) {
        // One writer serves entries and markers, so the file is opened for appending once.
        Writer w = FileWriter(path);
        return NewWriterLogger(level, w, w);
      }
    } else {
      err = info.error();
    }
  }
  std::string line = "Logger init failed with error: " + err.Message() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  return Discarding(level);
}

Level LevelFromEnv() {
  std::string level = Getenv("VANTOREL_LOG_LEVEL");
  // The debug switch counts only when no level is given: level "warn" with the switch on still
  // means warnings. Unknown or differently capitalised words fall through to Info.
  if (level.empty() && Getenv("VANTOREL_DEBUG") == "true") level = "debug";
  if (level == "debug") return Level::Debug;
  if (level == "warn") return Level::Warn;
  if (level == "error") return Level::Error;
  return Level::Info;
}

LoggerPtr From(const support::Context& ctx) {
  if (const LoggerPtr* l = ctx.Value(kLoggerKey); l && *l) return *l;
  // A null logger in the context counts as none. The fallback is built anew on each call, with its
  // own sink and lock, so put a logger in the context when entries must not interleave.
  return NewLogger(LevelFromEnv());
}

support::Context WithLogger(const support::Context& parent, LoggerPtr logger) {
  return support::WithValue(parent, kLoggerKey, std::move(logger));
}

support::Context WithFields(const support::Context& ctx, Fields fields) {
  if (fields.empty()) return ctx;
  // If the context had no logger, the default one is now stored in it.
  return WithLogger(ctx, From(ctx)->With(std::move(fields)));
}

StepPtr StartStepCtx(const support::Context& ctx, std::string name) {
  StepPtr step = From(ctx)->StartStep(std::move(name));
  // Only steps begun inside `WithStepCtx` find a tracker; elsewhere the plain step is returned.
  if (const auto* tracker = ctx.Value(kStepTrackerKey); tracker && *tracker) {
    return std::make_shared<TrackedStep>(std::move(step), *tracker);
  }
  return step;
}

support::Error WithStepCtx(const support::Context& ctx, std::string name,
                           const std::function<support::Error(const support::Context&)>& fn) {
  LoggerPtr logger = From(ctx);
  // Started on the outer logger, so the group is named "a" and not "a > a"; steps inside it become
  // "a > b". The name is copied here because it is moved into the scope below.
  StepPtr step = logger->StartStep(name);
  auto tracker = std::make_shared<StepTracker>();
  // Hides the tracker of an outer step, so substeps report to the nearest enclosing step only.
  support::Context child = support::WithValue(ctx, kStepTrackerKey, tracker);
  child = WithLogger(child, logger->Scope(std::move(name)));
  support::Error err = fn(child);
  if (err) {
    step->Fail();
    return err;
  }
  // One success among several skips makes the step succeed. A function that began no substep
  // succeeds as well, which is why `hasSubsteps` is tested.
  if (tracker->hasSubsteps && tracker->allSkipped) {
    step->Skip();
  } else {
    step->Succeed();
  }
  return {};
}

WarningLogger::WarningLogger(bool validationOnly, OnWarningLogged onWarningLogged, bool shouldLog)
    : validationOnly_(validationOnly), onWarningLogged_(std::move(onWarningLogged)), shouldLog_(shouldLog) {}

void WarningLogger::LogWarning(const support::Context& ctx, std::string_view message, const support::Error& err) {
  // When only validating, errors about unsupported features are neither kept nor logged, and the
  // callback does not hear of them.
  if (validationOnly_ &&
      (support::As<errors::UnsupportedError>(err) || support::Is(err, errors::ErrUnsupportedFeature))) {
    return;
  }
  {
    // The lock covers the filter and the list only. It is released before logging and the
    // callback, so a callback may call `GetWarnings` without a deadlock.
    std::lock_guard lock(mu_);
    // Message and error text together identify a warning, so the same error under another message
    // is kept again.
    std::string key(message);
    key += ' ';
    key += err.Message();
    if (!logFilter_.insert(std::move(key)).second) return;
    warnings_.push_back(err);
  }
  if (shouldLog_) From(ctx)->Warn(message, {Err(err)});
  if (onWarningLogged_) onWarningLogged_(err);
}

std::vector<support::Error> WarningLogger::GetWarnings() const {
  std::lock_guard lock(mu_);
  // Returns a copy, which the caller can walk while other threads add warnings.
  return warnings_;
}

// Silences the log lines only; warnings are still collected and passed to the callback.
void WarningLogger::DisableLogging() { shouldLog_ = false; }

support::Context WithWarningLogger(const support::Context& parent, WarningLoggerPtr warnings) {
  return support::WithValue(parent, kWarningKey, std::move(warnings));
}

WarningLoggerPtr WarningLoggerFrom(const support::Context& ctx) {
  if (const auto* w = ctx.Value(kWarningKey)) return *w;
  return nullptr;
}

void LogWarning(const support::Context& ctx, std::string_view message, const support::Error& err) {
  // Without a collector in the context the warning is dropped, not logged.
  if (WarningLoggerPtr w = WarningLoggerFrom(ctx)) w->LogWarning(ctx, message, err);
}

}  // namespace generator::logging
