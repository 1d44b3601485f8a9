// A date-time value: an instant with nanosecond precision together with the zone offset it was
// written or read in, and its RFC 3339 and RFC 1123 texts.
//
// The zero value is 0001-01-01T00:00:00Z (`IsZero`). Comparisons with `==` compare the instant
// and the offset; `SameInstant` compares instants only.
//
//   auto t = support::datetime::ParseRFC3339("1996-12-19T16:39:57-08:00");
//   support::datetime::FormatRFC3339(*t);   // "1996-12-19T16:39:57-08:00"
//   support::datetime::FormatRFC1123(*t);   // "Fri, 20 Dec 1996 00:39:57 GMT"
//
// RFC 3339 text (section 5.6): "T" or "t" between date and time, "Z" or "z" or ±hh:mm as the
// offset, a fraction of any length (digits past the ninth are dropped), leap second 60 read as
// the first second of the next minute. Written with the fraction's trailing zeros dropped (none
// when zero) and "Z" for offset zero.
//
// RFC 1123 text (the IMF-fixdate of RFC 9110 section 5.6.7, "Sun, 06 Nov 1994 08:49:37 GMT"):
// read with any alphabetic zone name (GMT, UTC, UT and the RFC 822 North-American names have
// their offsets, other names count as offset zero), written in GMT. `ParseHTTPDate` also takes
// the two obsolete forms that HTTP recipients must read (RFC 850 and asctime).
//
// Thread-safety: plain values and pure functions.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/errors.h"

namespace support::reflect {
class TypeInfo;
}

namespace support::datetime {

class DateTime {
 public:
  // 0001-01-01T00:00:00Z.
  DateTime() = default;
  // The instant `seconds` (Unix time) plus `nanos` (normalised into [0, 1e9)), shown at
  // `offsetSeconds` east of UTC.
  static DateTime FromUnix(std::int64_t seconds, std::int64_t nanos = 0, int offsetSeconds = 0);
  static DateTime FromTimePoint(std::chrono::system_clock::time_point tp, int offsetSeconds = 0);
  // Midnight UTC of a calendar day (no range check beyond what the fields hold).
  static DateTime FromCivilUTC(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                               int nanos = 0);
  static DateTime Now();

  std::int64_t Unix() const { return seconds_; }
  int Nanosecond() const { return nanos_; }
  int Offset() const { return offset_; }
  bool IsZero() const { return seconds_ == kZeroSeconds && nanos_ == 0; }
  // The same instant shown at another offset.
  DateTime In(int offsetSeconds) const { return FromUnix(seconds_, nanos_, offsetSeconds); }
  std::chrono::system_clock::time_point TimePoint() const;
  // The instant's distance from `other` (this − other).
  std::chrono::nanoseconds Sub(const DateTime& other) const;
  bool SameInstant(const DateTime& other) const { return seconds_ == other.seconds_ && nanos_ == other.nanos_; }
  bool Before(const DateTime& other) const {
    return seconds_ < other.seconds_ || (seconds_ == other.seconds_ && nanos_ < other.nanos_);
  }

  // The civil fields at the value's own offset.
  struct Civil {
    int Year, Month, Day, Hour, Minute, Second, Weekday;  // Weekday: 0 = Sunday
  };
  Civil Fields() const;

  friend bool operator==(const DateTime&, const DateTime&) = default;

  // Written and read as an RFC 3339 JSON string by the record codec.
  Result<std::string> MarshalJSON() const;
  Error UnmarshalJSON(std::string_view json);
  std::string String() const;

  static constexpr std::int64_t kZeroSeconds = -62135596800;  // 0001-01-01T00:00:00Z

 private:
  friend const ::support::reflect::TypeInfo& VantorelTypeOf(const DateTime*);
  std::int64_t seconds_ = kZeroSeconds;
  std::int32_t nanos_ = 0;
  std::int32_t offset_ = 0;
};

// Fails with `parsing time "<text>" as RFC 3339: <reason>`.
Result<DateTime> ParseRFC3339(std::string_view text);
std::string FormatRFC3339(const DateTime& t);

// Fails with `parsing time "<text>" as RFC 1123: <reason>`.
Result<DateTime> ParseRFC1123(std::string_view text);
std::string FormatRFC1123(const DateTime& t);
// IMF-fixdate, RFC 850 or asctime form (RFC 9110 section 5.6.7).
Result<DateTime> ParseHTTPDate(std::string_view text);

// The record description (kind struct, named "time.Time"), for fields of described records.
const ::support::reflect::TypeInfo& VantorelTypeOf(const DateTime*);
std::string VantorelTypeName(const DateTime*);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day);
bool ValidDate(std::int64_t year, int month, int day);

}  // namespace support::datetime
