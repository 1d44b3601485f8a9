// The executor's own small structured logger: one record per line, holding a level, a timestamp,
// a message and the record's fields sorted by key, written to a stream (standard error for a
// run). It is separate from the command-line tool's logger. A run logs its start and end at info
// level, every executed instruction, terminal state and new successor at debug level, and every
// warning at warn level; the records carry one-line schema summaries (`schemaTypeSummary`).
//
//   auto log = NewLogger(std::cerr, LogLevelInfo);
//   log->With({{"exec", std::string("e42")}})->Infof("Starting symbolic execution");
//   // [INFO] 2025-03-01T10:20:30.25Z Starting symbolic execution exec=e42
//
// A disabled record costs one comparison: the message is not formatted. Each record is rendered
// without the lock into one buffer and written with one write under the mutex the logger shares
// with every logger derived from it by `With`, so records never interleave within a line. A
// failed write is ignored: logging never fails a run.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "jqschema/schema.h"
#include "support/format.h"

namespace jqschema {

enum LogLevel : int { LogLevelError = 0, LogLevelWarn = 1, LogLevelInfo = 2, LogLevelDebug = 3 };
// "ERROR", "WARN", "INFO", "DEBUG"; "UNKNOWN" for any other value.
std::string String(LogLevel l);
// "INFO", "DEBUG" and "ERROR" in any case; every other text gives LogLevelWarn.
LogLevel ParseLogLevel(std::string_view t);

// A field value: a text, a number, a flag or a level (written as its `String`).
using LogValue = std::variant<std::string, std::int64_t, double, bool, LogLevel>;
using LogFields = std::unordered_map<std::string, LogValue>;
// A text bare unless it holds a character of code 32 or less (then quoted with escapes), a level
// by its name, any other value in its default printed form.
std::string safeSprint(const LogValue& v);

class Logger : public std::enable_shared_from_this<Logger> {
 public:
  virtual ~Logger() = default;
  virtual bool IsEnabled(LogLevel l) const = 0;
  // A logger adding `fields` to every record; this very logger when there are none.
  virtual std::shared_ptr<Logger> With(const LogFields& fields) = 0;

  template <class... A>
  void Debugf(std::string_view format, const A&... args) { logf(LogLevelDebug, format, args...); }
  template <class... A>
  void Errorf(std::string_view format, const A&... args) { logf(LogLevelError, format, args...); }
  template <class... A>
  void Infof(std::string_view format, const A&... args) { logf(LogLevelInfo, format, args...); }
  template <class... A>
  void Warnf(std::string_view format, const A&... args) { logf(LogLevelWarn, format, args...); }

 protected:
  virtual void emit(LogLevel l, std::string message) = 0;

 private:
  template <class... A>
  void logf(LogLevel l, std::string_view format, const A&... args) {
    if (!IsEnabled(l)) return;  // not even formatted
    if constexpr (sizeof...(A) == 0) {
      emit(l, std::string(format));
    } else {
      emit(l, support::Sprintf(format, args...));
    }
  }
};

struct textFormatter {
  bool includeTimestamp = true;
  std::string format(std::chrono::system_clock::time_point t, LogLevel l, const std::string& message,
                     const LogFields& fields) const;
};
textFormatter newTextFormatter();

// The logger on `out` at `level`, with timestamps. `out` must outlive the logger.
std::shared_ptr<Logger> NewLogger(std::ostream& out, LogLevel level);
// The logger that discards everything.
std::shared_ptr<Logger> newNoopLogger();

// One-line summaries of schemas for log records.
std::string schemaTypeSummary(const SchemaPtr& s, int depth);
std::string truncateList(const std::vector<std::string>& texts, int limit);
std::string previewPropertyKeys(const SchemaPtr& s, int limit);
std::string previewEnumStrings(const std::vector<NodePtr>& entries, int limit);
std::string prettyYAMLScalar(const NodePtr& n);

}  // namespace jqschema
