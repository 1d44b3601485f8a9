/*
 * Converts instants to calendar fields and text, and back. A DateTime holds seconds since
 * 1970-01-01 UTC, nanoseconds, and an offset that affects only how the instant is shown. The
 * parsers read text with a Cursor and hand the fields to Compose, which checks ranges, removes the
 * offset and builds the value through DaysFromCivil and FromUnix. The formatters go the other way,
 * through Fields and CivilFromDays. The JSON methods use the RFC 3339 pair.
 */
#include "support/datetime/datetime.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "support/reflect/codec.h"
#include "support/reflect/reflect.h"

namespace support::datetime {
namespace {

constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                           "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Rounds towards minus infinity, where C++ division rounds towards zero. FloorDiv(-1, 86400) is
// -1, so the second before 1970 falls on the previous day with remainder 86399.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A small cursor over the text being parsed.
struct Cursor {
  std::string_view s;
  std::size_t i = 0;
  // Reads exactly n digits or nothing: on failure neither i nor out changes, so out may still be
  // uninitialised.
  bool Digits(int n, int& out) {
    if (i + static_cast<std::size_t>(n) > s.size()) return false;
    int v = 0;
    for (int k = 0; k < n; ++k) {
      char c = s[i + static_cast<std::size_t>(k)];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    i += static_cast<std::size_t>(n);
    out = v;
    return true;
  }
  bool Char(char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  // substr throws when i is past the end, so call this only while i is at most s.size().
  bool Word(std::string_view w) {
    if (s.substr(i, w.size()) != w) return false;
    i += w.size();
    return true;
  }
  bool End() const { return i == s.size(); }
};

Error Fail(std::string_view text, std::string_view layout, std::string_view reason) {
  return Errorf("parsing time %q as %s: %s", std::string(text), std::string(layout), std::string(reason));
}

// Builds the instant from civil fields at an offset; second 60 rolls into the next minute.
Result<DateTime> Compose(std::string_view text, std::string_view layout, int year, int month, int day, int hour,
                         int minute, int second, int nanos, int offset) {
  if (month < 1 || month > 12) return std::unexpected(Fail(text, layout, "month out of range"));
  if (!ValidDate(year, month, day)) return std::unexpected(Fail(text, layout, "day out of range"));
  if (hour > 23) return std::unexpected(Fail(text, layout, "hour out of range"));
  if (minute > 59) return std::unexpected(Fail(text, layout, "minute out of range"));
  if (second > 60) return std::unexpected(Fail(text, layout, "second out of range"));
  std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Local time less its offset is UTC: 12:00 at +01:00 gives 43200 - 3600 = 39600, which is 11:00.
  std::int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second - offset;
  return DateTime::FromUnix(secs, nanos, offset);
}

// The result is in seconds, so EST gives -5 * 3600 = -18000. Names not in the table, GMT and UTC
// among them, give 0.
int ZoneOffset(std::string_view zone) {
  struct Z {
    std::string_view name;
    int hours;
  };
  static constexpr Z kZones[] = {{"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                 {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
  for (const Z& z : kZones) {
    if (z.name == zone) return z.hours * 3600;
  }
  return 0;
}

int MonthIndex(std::string_view name) {
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    if (kMonths[m] == name) return static_cast<int>(m) + 1;
  }
  return 0;
}

}  // namespace

// Counts days from 1970-01-01, using years that start in March so that a leap day comes last. For
// 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468
// is 0. Month and day must already be valid.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = FloorDiv(y, 400);
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March counts as month 0 and February as 11. The inner division yields the days before the
  // month: 0, 31, 61 for March, April, May. Adding -3 wraps in unsigned arithmetic but ends right,
  // because m is at least 3 there.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
  z += 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters only on the final day of
  // the 400 years: doe 146096 gives 399, and would give 400 without it.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so one is added back for them.
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
}

bool ValidDate(std::int64_t year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int max = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= max;
}

// Takes nanos of any sign and size and carries whole seconds out, so nanos_ ends in 0 to
// 999999999: seconds 0 with nanos -1 becomes -1 and 999999999. The carry must be added before
// nanos is reduced, or it would be lost.
DateTime DateTime::FromUnix(std::int64_t seconds, std::int64_t nanos, int offsetSeconds) {
  DateTime t;
  seconds += FloorDiv(nanos, 1'000'000'000);
  nanos -= FloorDiv(nanos, 1'000'000'000) * 1'000'000'000;
  t.seconds_ = seconds;
  t.nanos_ = static_cast<std::int32_t>(nanos);
  t.offset_ = offsetSeconds;
  return t;
}

DateTime DateTime::FromTimePoint(std::chrono::system_clock::time_point tp, int offsetSeconds) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  return FromUnix(0, ns, offsetSeconds);
}

// Makes no range checks, unlike Compose, so the caller must pass a valid month and day.
DateTime DateTime::FromCivilUTC(int year, int month, int day, int hour, int minute, int second, int nanos) {
  std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return FromUnix(days * 86400 + hour * 3600 + minute * 60 + second, nanos, 0);
}

DateTime DateTime::Now() { return FromTimePoint(std::chrono::system_clock::now()); }

std::chrono::system_clock::time_point DateTime::TimePoint() const {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(seconds_) + std::chrono::nanoseconds(nanos_)));
}

std::chrono::nanoseconds DateTime::Sub(const DateTime& other) const {
  return std::chrono::seconds(seconds_ - other.seconds_) + std::chrono::nanoseconds(nanos_ - other.nanos_);
}

DateTime::Civil DateTime::Fields() const {
  // Adding the offset first makes the same arithmetic yield local fields. FloorDiv keeps rem
  // within 0 to 86399 before 1970 too.
  std::int64_t local = seconds_ + offset_;
  std::int64_t days = FloorDiv(local, 86400);
  std::int64_t rem = local - days * 86400;
  std::int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  // days % 7 can be as low as -6, so 7 is added before the final remainder. Day -1 gives 3,
  // Wednesday.
  int weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return Civil{static_cast<int>(y),        static_cast<int>(m),         static_cast<int>(d),
               static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60),
               weekday};
}

Result<std::string> DateTime::MarshalJSON() const { return "\"" + FormatRFC3339(*this) + "\""; }

Error DateTime::UnmarshalJSON(std::string_view json) {
  // JSON null counts as success and leaves the value as it was.
  if (json == "null") return {};
  // The length check rejects a lone quote, which would otherwise match as both front and back.
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') {
    return Errorf("cannot unmarshal %s into time.Time", std::string(json));
  }
  auto t = ParseRFC3339(json.substr(1, json.size() - 2));
  if (!t) return t.error();
  *this = *t;
  return {};
}

std::string DateTime::String() const { return FormatRFC3339(*this); }

Result<DateTime> ParseRFC3339(std::string_view text) {
  constexpr std::string_view kLayout = "RFC 3339";
  Cursor c{text};
  int year, month, day, hour, minute, second;
  if (!c.Digits(4, year) || !c.Char('-') || !c.Digits(2, month) || !c.Char('-') || !c.Digits(2, day)) {
    return std::unexpected(Fail(text, kLayout, "bad date"));
  }
  if (!c.Char('T') && !c.Char('t')) return std::unexpected(Fail(text, kLayout, "missing \"T\""));
  if (!c.Digits(2, hour) || !c.Char(':') || !c.Digits(2, minute) || !c.Char(':') || !c.Digits(2, second)) {
    return std::unexpected(Fail(text, kLayout, "bad time"));
  }
  int nanos = 0;
  if (c.Char('.')) {
    int n = 0;
    int scale = 100'000'000;
    while (c.i < text.size() && std::isdigit(static_cast<unsigned char>(text[c.i]))) {
      // Each digit is worth a tenth of the one before: .25 gives 200000000 + 50000000. After nine
      // digits scale is 0, so further digits are read but dropped without rounding.
      if (scale > 0) nanos += (text[c.i] - '0') * scale;
      scale /= 10;
      ++c.i;
      ++n;
    }
    if (n == 0) return std::unexpected(Fail(text, kLayout, "empty fraction"));
  }
  int offset = 0;
  if (c.Char('Z') || c.Char('z')) {
    offset = 0;
  } else if (c.i < text.size() && (text[c.i] == '+' || text[c.i] == '-')) {
    int sign = text[c.i] == '-' ? -1 : 1;
    ++c.i;
    int oh, om;
    if (!c.Digits(2, oh) || !c.Char(':') || !c.Digits(2, om)) return std::unexpected(Fail(text, kLayout, "bad offset"));
    // Compose doesn't check the offset, so its range is enforced here. -05:30 becomes -(5 * 3600 +
    // 30 * 60) = -19800.
    if (oh > 23 || om > 59) return std::unexpected(Fail(text, kLayout, "offset out of range"));
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return std::unexpected(Fail(text, kLayout, "missing offset"));
  }
  if (!c.End()) return std::unexpected(Fail(text, kLayout, "extra text"));
  return Compose(text, kLayout, year, month, day, hour, minute, second, nanos, offset);
}

std::string FormatRFC3339(const DateTime& t) {
  DateTime::Civil f = t.Fields();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second);
  std::string out = buf;
  if (t.Nanosecond() != 0) {
    std::snprintf(buf, sizeof buf, ".%09d", t.Nanosecond());
    // The nanoseconds aren't 0 here, so a nonzero digit stops the trimming before the point:
    // 120000000 becomes .12.
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (t.Offset() == 0) {
    out += 'Z';
  } else {
    // The sign is split off first, because dividing a negative offset would put a minus in both
    // hours and minutes.
    int off = t.Offset();
    char sign = off < 0 ? '-' : '+';
    off = off < 0 ? -off : off;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, off / 3600, off / 60 % 60);
    out += buf;
  }
  return out;
}

Result<DateTime> ParseRFC1123(std::string_view text) {
  constexpr std::string_view kLayout = "RFC 1123";
  Cursor c{text};
  bool weekday = false;
  // Once a name has matched, || skips further Word calls, so only one name is consumed.
  for (std::string_view w : kWeekdays) weekday = weekday || c.Word(w);
  if (!weekday || !c.Char(',') || !c.Char(' ')) return std::unexpected(Fail(text, kLayout, "bad day name"));
  int day, year, hour, minute, second;
  if (!c.Digits(2, day) || !c.Char(' ')) return std::unexpected(Fail(text, kLayout, "bad day"));
  // Near the end of the text substr returns fewer than three characters and MonthIndex gives 0, so
  // i moves on only past a real month name.
  int month = MonthIndex(text.substr(c.i, 3));
  if (month == 0) return std::unexpected(Fail(text, kLayout, "bad month"));
  c.i += 3;
  if (!c.Char(' ') || !c.Digits(4, year) || !c.Char(' ')) return std::unexpected(Fail(text, kLayout, "bad year"));
  if (!c.Digits(2, hour) || !c.Char(':') || !c.Digits(2, minute) || !c.Char(':') || !c.Digits(2, second) ||
      !c.Char(' ')) {
    return std::unexpected(Fail(text, kLayout, "bad time"));
  }
  std::string_view zone = text.substr(c.i);
  if (zone.empty() || zone.size() > 5) return std::unexpected(Fail(text, kLayout, "bad zone"));
  for (char ch : zone) {
    if (!std::isupper(static_cast<unsigned char>(ch))) return std::unexpected(Fail(text, kLayout, "bad zone"));
  }
  return Compose(text, kLayout, year, month, day, hour, minute, second, 0, ZoneOffset(zone));
}

std::string FormatRFC1123(const DateTime& t) {
  // Fields are taken at offset 0 because the text ends in a fixed GMT. Fractions of a second are
  // dropped.
  DateTime::Civil f = t.In(0).Fields();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", std::string(kWeekdays[f.Weekday]).c_str(), f.Day,
                std::string(kMonths[f.Month - 1]).c_str(), f.Year, f.Hour, f.Minute, f.Second);
  return buf;
}

// Tries three layouts in turn, each from the start of the text. A failure in the first is
// discarded, but once the text fits the RFC 850 or asctime shape, a range error from Compose is
// returned as it is.
Result<DateTime> ParseHTTPDate(std::string_view text) {
  if (auto t = ParseRFC1123(text)) return t;
  constexpr std::string_view kLayout = "HTTP date";
  // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT" (two-digit years: RFC 9110 reads a year more
  // than 50 years ahead as the past; without a clock here, 00-69 are 20xx and 70-99 19xx).
  {
    Cursor c{text};
    bool weekday = false;
    for (std::string_view w : kLongWeekdays) weekday = weekday || c.Word(w);
    int day, yy, hour, minute, second;
    if (weekday && c.Char(',') && c.Char(' ') && c.Digits(2, day) && c.Char('-')) {
      int month = MonthIndex(text.substr(c.i, 3));
      // i may pass the end here, but month is then 0 and the condition below stops before it reads
      // the cursor.
      c.i += 3;
      if (month != 0 && c.Char('-') && c.Digits(2, yy) && c.Char(' ') && c.Digits(2, hour) && c.Char(':') &&
          c.Digits(2, minute) && c.Char(':') && c.Digits(2, second) && c.Word(" GMT") && c.End()) {
        return Compose(text, kLayout, yy < 70 ? 2000 + yy : 1900 + yy, month, day, hour, minute, second, 0, 0);
      }
    }
  }
  // asctime: "Sun Nov  6 08:49:37 1994".
  {
    Cursor c{text};
    bool weekday = false;
    for (std::string_view w : kWeekdays) weekday = weekday || c.Word(w);
    if (weekday && c.Char(' ')) {
      int month = MonthIndex(text.substr(c.i, 3));
      c.i += 3;
      int day = 0, year, hour, minute, second;
      bool dayOk = false;
      // asctime pads the day to two columns: a second space means one digit follows, as in "Nov
      // 6", otherwise two, as in "Nov 16".
      if (c.Char(' ')) {
        if (c.Char(' ')) dayOk = c.Digits(1, day);
        else dayOk = c.Digits(2, day);
      }
      if (month != 0 && dayOk && c.Char(' ') && c.Digits(2, hour) && c.Char(':') && c.Digits(2, minute) &&
          c.Char(':') && c.Digits(2, second) && c.Char(' ') && c.Digits(4, year) && c.End()) {
        return Compose(text, kLayout, year, month, day, hour, minute, second, 0, 0);
      }
    }
  }
  return std::unexpected(Fail(text, kLayout, "not an HTTP date"));
}

// The record codec writes and reads the value through its JSON methods.
reflect::Capabilities<reflect::JSONEncoder, reflect::JSONDecoder> VantorelCapabilities(const DateTime*);

// The record name is the one UnmarshalJSON gives in its error, and the three fields are those
// FromUnix sets.
VANTOREL_RECORD(DateTime, "time.Time", VANTOREL_FIELD(seconds_, ""), VANTOREL_FIELD(nanos_, ""),
                VANTOREL_FIELD(offset_, ""));

}  // namespace support::datetime
