/*
 * Reads and writes calendar days as strict YYYY-MM-DD text. UnmarshalJSON strips quotes and hands
 * the rest to Parse, while MarshalJSON puts quotes around String.
 */
#include "platform-client/pkg/types/date.h"

#include <cstdio>

#include "support/reflect/codec.h"

namespace platform_client::types {

namespace dt = support::datetime;

support::Result<Date> Date::Parse(std::string_view text) {
  auto fail = [&](std::string_view why) {
    return std::unexpected(support::Errorf("parsing time %q as \"2006-01-02\": %s", std::string(text), std::string(why)));
  };
  // Checking the length first keeps every index below within the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return fail("cannot parse");
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, lens[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t i = 0; i < lens[p]; ++i) {
      char c = text[starts[p] + i];
      if (c < '0' || c > '9') return fail("cannot parse");
      // Builds the number digit by digit: "24" gives 2, then 2 * 10 + 4 = 24.
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  // Must precede the day check, so that month 13 is reported as a month error.
  if (parts[1] < 1 || parts[1] > 12) return fail("month out of range");
  if (!dt::ValidDate(parts[0], parts[1], parts[2])) return fail("day out of range");
  return Date(dt::DateTime::FromCivilUTC(parts[0], parts[1], parts[2]));
}

support::Result<std::string> Date::MarshalJSON() const { return "\"" + String() + "\""; }

support::Error Date::UnmarshalJSON(std::string_view json) {
  while (!json.empty() && json.front() == '"') json.remove_prefix(1);
  while (!json.empty() && json.back() == '"') json.remove_suffix(1);
  // A bare null fails here too, as its length is 4 and not 10.
  auto d = Parse(json);
  if (!d) {
    *this = Date();
    return d.error();
  }
  *this = *d;
  return {};
}

std::string Date::String() const {
  auto f = Fields();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", f.Year, f.Month, f.Day);
  return buf;
}

support::reflect::Capabilities<support::reflect::JSONEncoder, support::reflect::JSONDecoder> VantorelCapabilities(
    const Date*);

VANTOREL_RECORD(Date, "types.Date", VANTOREL_BASE(support::datetime::DateTime, ""));

}  // namespace platform_client::types
