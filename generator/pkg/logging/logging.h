// The generator's logger: levelled, structured entries, a scope path and named steps.
//
// Every package of the generator finds its logger in the call context with `From`; the
// command line puts its own logger there (an adapter implementing `Logger`), and when nobody
// did, the built-in one below is made at the level of the environment (`LevelFromEnv`).
//
// The built-in logger writes one line per entry to standard output: the level in capitals, a
// tab, the message and, when there are fields, a tab and the fields as one JSON object
// ({"key": value, "other": value}); no time stamp, no caller. Its steps are GitHub Actions
// log groups ("::group::Scope > Name" ... "::endgroup::") when GITHUB_ACTIONS is "true" and
// print nothing elsewhere.
//
//   auto log = logging::From(ctx);
//   log->Info("Generating SDK", {logging::String("target", "go")});
//   return logging::WithStepCtx(ctx, "Rendering", [&](const support::Context& c) { ... });
//
// `WarningLogger` gathers the warnings of one run: repeats are dropped, each new warning is
// logged at warn level (unless logging was disabled), kept, and handed to the run's hook.
//
// Thread-safety: loggers are immutable and accept calls from any thread; the built-in one
// writes each entry whole. A `WarningLogger` guards its list and filter with a lock. A step
// belongs to the task that started it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/errors.h"

namespace generator::logging {

enum class Level : std::uint8_t { Debug, Info, Warn, Error };
// "DEBUG", "INFO", "WARN", "ERROR".
std::string_view LevelText(Level level);

enum class FieldKind : std::uint8_t { String, Int, Bool, Error, JSON };

// A structured field: a key and one typed value.
struct Field {
  std::string Key;
  FieldKind Kind = FieldKind::String;
  std::string Text;       // String; the encoded value of JSON
  std::int64_t Integer = 0;  // Int, Bool (0 or 1)
  support::Error Err;     // Error
  // The value as JSON text.
  std::string Encoded() const;
};
Field String(std::string key, std::string value);
Field Int(std::string key, std::int64_t value);
Field Bool(std::string key, bool value);
// The field "error" holding `err`'s text.
Field Err(const support::Error& err);
Field NamedError(std::string key, const support::Error& err);
// Any value given by its JSON encoding.
Field Any(std::string key, std::string encoded);

using Fields = std::vector<Field>;

// A named section of the log; only the first of the three calls has an effect.
class Step {
 public:
  virtual ~Step() = default;
  virtual void Fail() = 0;
  virtual void Skip() = 0;
  virtual void Succeed() = 0;
};
using StepPtr = std::shared_ptr<Step>;

class Logger;
using LoggerPtr = std::shared_ptr<const Logger>;

class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Debug(std::string_view message, Fields fields = {}) const = 0;
  virtual void Error(std::string_view message, Fields fields = {}) const = 0;
  // One raw line for GitHub Actions.
  virtual void Github(std::string_view text) const = 0;
  virtual void Info(std::string_view message, Fields fields = {}) const = 0;
  // A logger whose scope path has `name` appended.
  virtual LoggerPtr Scope(std::string name) const = 0;
  // A step named after the scope path and `name`.
  virtual StepPtr StartStep(std::string name) const = 0;
  virtual void Warn(std::string_view message, Fields fields = {}) const = 0;
  // A logger that adds `fields` to every entry.
  virtual LoggerPtr With(Fields fields) const = 0;
};

// Where the built-in logger's lines go; each call gets one whole line with its "\n".
using Writer = std::function<void(std::string_view)>;
Writer StdoutWriter();

// The built-in logger writing to standard output.
LoggerPtr NewLogger(Level level);
// The built-in logger writing to a new (or emptied) file at `path`; when the file cannot be
// made, one "Logger init failed with error: ..." line goes to standard output and the logger
// discards everything.
LoggerPtr NewFileLogger(Level level, const std::string& path);
// The built-in logger writing through `writer`; `github` receives the raw GitHub lines (both
// usually standard output).
LoggerPtr NewWriterLogger(Level level, Writer writer, Writer github);

// VANTOREL_LOG_LEVEL ("debug", "warn", "error"; anything else is info), or debug when that
// is empty and VANTOREL_DEBUG is "true". Exact, case-sensitive matches.
Level LevelFromEnv();

// The logger the context carries, else a new built-in one at `LevelFromEnv()`.
LoggerPtr From(const support::Context& ctx);
support::Context WithLogger(const support::Context& parent, LoggerPtr logger);
// A child whose logger adds `fields`; the same context for no fields.
support::Context WithFields(const support::Context& ctx, Fields fields);

// Starts a step on the context's logger; inside `WithStepCtx` the step reports to the
// enclosing step's tracker. The caller ends it.
StepPtr StartStepCtx(const support::Context& ctx, std::string name);
// Runs `fn` inside the step `name` (its sub-steps and loggers scoped under it) and ends the
// step: failed when `fn` fails (its error is returned), skipped when it had sub-steps and all
// of them were skipped, succeeded otherwise.
support::Error WithStepCtx(const support::Context& ctx, std::string name,
                           const std::function<support::Error(const support::Context&)>& fn);

using OnWarningLogged = std::function<void(const support::Error&)>;

class WarningLogger {
 public:
  WarningLogger(bool validationOnly, OnWarningLogged onWarningLogged, bool shouldLog = true);
  // Records one warning: dropped in a validation-only run when it is an unsupported-feature
  // error, and when the same message and error text came before; else logged, kept and
  // handed to the hook.
  void LogWarning(const support::Context& ctx, std::string_view message, const support::Error& err);
  std::vector<support::Error> GetWarnings() const;
  void DisableLogging();

 private:
  bool validationOnly_;
  OnWarningLogged onWarningLogged_;
  std::atomic<bool> shouldLog_;
  mutable std::mutex mu_;
  std::vector<support::Error> warnings_;
  std::set<std::string, std::less<>> logFilter_;
};
using WarningLoggerPtr = std::shared_ptr<WarningLogger>;

support::Context WithWarningLogger(const support::Context& parent, WarningLoggerPtr warnings);
// The warning logger of the context, or null.
WarningLoggerPtr WarningLoggerFrom(const support::Context& ctx);
// Hands the warning to the context's warning logger; nothing happens without one.
void LogWarning(const support::Context& ctx, std::string_view message, const support::Error& err);

}  // namespace generator::logging
