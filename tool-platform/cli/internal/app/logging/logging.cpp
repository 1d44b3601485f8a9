/*
 * Carries a logger through the call context and formats its records as text lines. PushLogger and
 * PullLogger store and fetch the logger under one private key. A TextHandler builds a line from
 * time, level, message and attributes, then passes it to a write function; handlers derived from
 * one another share that function and its lock.
 */
#include "tool-platform/cli/internal/app/logging/logging.h"

#include <ctime>
#include <iostream>
#include <mutex>

#include "support/format.h"

namespace tool_platform::cli::app::logging {

namespace slog = support::slog;

namespace {

inline constexpr support::ContextKey<slog::Logger> kLoggerKey{"tool-platform logger"};

// Bytes from 0x7f up cover DEL and all non-ASCII UTF-8, so "a/b" stays bare while "a b" and "é"
// are quoted. An empty value is quoted so that it shows as key="".
bool NeedsQuotes(std::string_view v) {
  if (v.empty()) return true;
  for (unsigned char c : v)
    if (c <= ' ' || c == '"' || c == '=' || c == '\\' || c >= 0x7f) return true;
  return false;
}

std::string ValueText(const slog::Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return NeedsQuotes(*s) ? support::Sprintf("%q", *s) : *s;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return support::Sprintf("%v", *d);
  // Whatever is not matched above has to be a bool, since std::get throws otherwise; a further
  // alternative in slog::Value needs its own branch first.
  return std::get<bool>(v) ? "true" : "false";
}

class TextHandler final : public slog::Handler {
 public:
  TextHandler(std::function<void(std::string_view)> write, slog::Level level, std::vector<slog::Attr> attrs = {})
      : write_(std::make_shared<Sink>(std::move(write))), level_(level), attrs_(std::move(attrs)) {}
  bool Enabled(const support::Context&, slog::Level level) const override { return level >= level_; }
  support::Error Handle(const support::Context&, const slog::Record& r) override {
    // A record whose time is the epoch default counts as unstamped and gets the current time.
    std::time_t t = std::chrono::system_clock::to_time_t(r.Time == std::chrono::system_clock::time_point{}
                                                            ? std::chrono::system_clock::now()
                                                            : r.Time);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
    std::string line = std::string(stamp) + " " + slog::LevelString(r.Lvl) + " " + r.Message;
    // Attributes of the handler come before those of the record, and a key present in both is
    // printed twice. With a=1 on the handler and b="x y" on the record, the line ends in a=1 b="x
    // y".
    for (const std::vector<slog::Attr>* list : {static_cast<const std::vector<slog::Attr>*>(&attrs_), &r.Attrs})
      for (const auto& a : *list) line += " " + a.Key + "=" + ValueText(a.Val);
    // The line is built before locking, so only the write is serialised. The write function runs
    // under this non-recursive mutex and must not log through the same sink.
    std::lock_guard lock(write_->mu);
    write_->write(line);
    return {};
  }
  // Extends a copy and leaves this handler unchanged. The copy points to the same Sink, so lines
  // from both cannot interleave.
  slog::HandlerPtr WithAttrs(std::vector<slog::Attr> attrs) override {
    auto h = std::make_shared<TextHandler>(*this);
    h->attrs_.insert(h->attrs_.end(), attrs.begin(), attrs.end());
    return h;
  }
  // The group name is not used: keys added later print without a prefix.
  slog::HandlerPtr WithGroup(std::string_view) override { return std::make_shared<TextHandler>(*this); }

 private:
  struct Sink {
    explicit Sink(std::function<void(std::string_view)> w) : write(std::move(w)) {}
    std::mutex mu;
    std::function<void(std::string_view)> write;
  };
  std::shared_ptr<Sink> write_;
  slog::Level level_;
  std::vector<slog::Attr> attrs_;
};

}  // namespace

support::Context PushLogger(const support::Context& ctx, slog::Logger logger) {
  return support::WithValue(ctx, kLoggerKey, std::move(logger));
}

support::Result<slog::Logger> PullLogger(const support::Context& ctx) {
  if (const slog::Logger* l = ctx.Value(kLoggerKey)) return *l;
  return std::unexpected(support::New("PullLogger: logger not found in context"));
}

slog::HandlerPtr NewTextHandler(std::function<void(std::string_view)> write, slog::Level level) {
  return std::make_shared<TextHandler>(std::move(write), level);
}

const slog::Logger& DefaultLogger() {
  // No level is passed, so the default from the declaration, Info, applies.
  static const slog::Logger logger(NewTextHandler([](std::string_view line) { std::cerr << line << "\n"; }));
  return logger;
}

}  // namespace tool_platform::cli::app::logging
