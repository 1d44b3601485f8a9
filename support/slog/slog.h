// Structured logging: records of a level, a message and key/value attributes, handed to a
// `Handler` that decides whether and how to write them.
//
// `Handler` is the interface a sink implements: `Enabled` is asked first so that a disabled
// level costs nothing; `Handle` receives the record; `WithAttrs` and `WithGroup` return a
// handler that adds the attributes (or qualifies later keys by the group) to every record.
// `Logger` is the front end callers hold: a handler plus the level methods.
//
//   support::slog::Logger log(std::make_shared<MyHandler>());
//   log.Info(ctx, "fetched", {{"url", url}, {"bytes", std::int64_t(n)}});
//
// Thread-safety: loggers are immutable values; handlers must tolerate concurrent calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/context.h"
#include "support/errors.h"

namespace support::slog {

// Levels are ordered numbers with gaps, so a handler may use levels in between.
enum class Level : int { Debug = -4, Info = 0, Warn = 4, Error = 8 };
// "DEBUG", "INFO", "WARN", "ERROR", or the nearest lower one with "+n".
std::string LevelString(Level level);

using Value = std::variant<std::string, std::int64_t, double, bool>;

struct Attr {
  std::string Key;
  Value Val;
};

struct Record {
  std::chrono::system_clock::time_point Time{};
  std::string Message;
  Level Lvl = Level::Info;
  std::vector<Attr> Attrs;
};

class Handler {
 public:
  virtual ~Handler() = default;
  virtual bool Enabled(const support::Context& ctx, Level level) const = 0;
  virtual support::Error Handle(const support::Context& ctx, const Record& record) = 0;
  virtual std::shared_ptr<Handler> WithAttrs(std::vector<Attr> attrs) = 0;
  virtual std::shared_ptr<Handler> WithGroup(std::string_view name) = 0;
};
using HandlerPtr = std::shared_ptr<Handler>;

class Logger {
 public:
  explicit Logger(HandlerPtr handler) : handler_(std::move(handler)) {}
  const HandlerPtr& GetHandler() const { return handler_; }

  bool Enabled(const support::Context& ctx, Level level) const { return handler_->Enabled(ctx, level); }
  // Builds the record only when the level is enabled; the handler's error is dropped, as a
  // log line that could not be written must not fail the work it describes.
  void Log(const support::Context& ctx, Level level, std::string_view message, std::vector<Attr> attrs = {}) const;
  void Debug(const support::Context& ctx, std::string_view m, std::vector<Attr> a = {}) const { Log(ctx, Level::Debug, m, std::move(a)); }
  void Info(const support::Context& ctx, std::string_view m, std::vector<Attr> a = {}) const { Log(ctx, Level::Info, m, std::move(a)); }
  void Warn(const support::Context& ctx, std::string_view m, std::vector<Attr> a = {}) const { Log(ctx, Level::Warn, m, std::move(a)); }
  void Error(const support::Context& ctx, std::string_view m, std::vector<Attr> a = {}) const { Log(ctx, Level::Error, m, std::move(a)); }

  Logger With(std::vector<Attr> attrs) const { return Logger(handler_->WithAttrs(std::move(attrs))); }
  Logger WithGroup(std::string_view name) const { return Logger(handler_->WithGroup(name)); }

 private:
  HandlerPtr handler_;
};

}  // namespace support::slog
