/*
 * Names levels as text, and turns a log call into a timestamped record for the handler, stopping
 * before the record is built when the level is disabled.
 */
#include "support/slog/slog.h"

namespace support::slog {

std::string LevelString(Level level) {
  struct Named {
    Level base;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {Level::Error, "ERROR"}, {Level::Warn, "WARN"}, {Level::Info, "INFO"}, {Level::Debug, "DEBUG"}};
  const int n = static_cast<int>(level);
  for (const Named& named : kNames) {
    const int base = static_cast<int>(named.base);
    // Bases run from high to low, so the first one not above n is the nearest; Debug takes
    // whatever is left. 5 gives "WARN+1" and -5 gives "DEBUG-1", where to_string supplies the
    // minus sign.
    if (n >= base || named.base == Level::Debug) {
      if (n == base) return named.name;
      return std::string(named.name) + (n > base ? "+" : "") + std::to_string(n - base);
    }
  }
  return "INFO";
}

void Logger::Log(const support::Context& ctx, Level level, std::string_view message, std::vector<Attr> attrs) const {
  if (!handler_->Enabled(ctx, level)) return;
  Record record{.Time = std::chrono::system_clock::now(), .Message = std::string(message), .Lvl = level,
                .Attrs = std::move(attrs)};
  (void)handler_->Handle(ctx, record);
}

}  // namespace support::slog
