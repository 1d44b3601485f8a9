/*
 * Converts between duration texts and nanosecond counts. `ParseDuration` strips the sign, reads
 * one number and unit after another, adds them up as an unsigned magnitude and applies the sign at
 * the end; `FormatDuration` splits the magnitude into hours, minutes and seconds. Both work on the
 * magnitude because 2^63 ns, the size of the most negative value, does not fit in a signed 64-bit
 * integer.
 */
#include "support/text/duration.h"

#include <cstdint>
#include <limits>

namespace support::text {
namespace {

struct Unit {
  std::string_view name;
  std::uint64_t ns;
};
// Names are compared byte for byte, so the two look-alike letters for micro each need an entry.
constexpr Unit kUnits[] = {
    {"ns", 1},
    {"us", 1'000},
    {"\xC2\xB5s", 1'000},  // U+00B5 micro sign
    {"\xCE\xBCs", 1'000},  // U+03BC Greek mu
    {"ms", 1'000'000},
    {"s", 1'000'000'000},
    {"m", 60'000'000'000},
    {"h", 3'600'000'000'000},
};

bool IsDurationDigit(char c) { return c >= '0' && c <= '9'; }

support::Error Invalid(std::string_view text) { return support::Errorf("time: invalid duration %q", std::string(text)); }

}  // namespace

support::Result<std::chrono::nanoseconds> ParseDuration(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // The sign is already gone, so "+0" and "-0" pass as well; "0.0" and "00" still need a unit.
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return std::unexpected(Invalid(text));
  // Summed as unsigned so that the most negative value is reachable.
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  std::uint64_t total = 0;
  while (!s.empty()) {
    // Can fail only for the first number: later rounds start where the unit before ended, at a
    // digit or a dot.
    if (!(IsDurationDigit(s[0]) || s[0] == '.')) return std::unexpected(Invalid(text));
    std::uint64_t whole = 0;
    std::size_t i = 0;
    bool digits = false;
    for (; i < s.size() && IsDurationDigit(s[i]); ++i) {
      digits = true;
      if (whole > (kLimit - static_cast<std::uint64_t>(s[i] - '0')) / 10) return std::unexpected(Invalid(text));
      whole = whole * 10 + static_cast<std::uint64_t>(s[i] - '0');
    }
    std::uint64_t frac = 0;
    std::uint64_t scale = 1;
    if (i < s.size() && s[i] == '.') {
      ++i;
      for (; i < s.size() && IsDurationDigit(s[i]); ++i) {
        digits = true;
        if (scale <= std::numeric_limits<std::uint64_t>::max() / 100) {  // further digits cannot matter
          frac = frac * 10 + static_cast<std::uint64_t>(s[i] - '0');
          scale *= 10;
        }
      }
    }
    if (!digits) return std::unexpected(Invalid(text));
    // The unit runs to the next digit or dot, so "1h30m" splits into "1h" and "30m", while "1h
    // 30m" looks for a unit named "h " and fails.
    std::size_t u = i;
    while (u < s.size() && s[u] != '.' && !IsDurationDigit(s[u])) ++u;
    if (u == i) return std::unexpected(support::Errorf("time: missing unit in duration %q", std::string(text)));
    std::string_view unit_name = s.substr(i, u - i);
    const Unit* unit = nullptr;
    for (const Unit& candidate : kUnits)
      if (candidate.name == unit_name) unit = &candidate;
    if (!unit) {
      return std::unexpected(
          support::Errorf("time: unknown unit %q in duration %q", std::string(unit_name), std::string(text)));
    }
    // For hours the quotient is 2562047, so "2562048h" is refused before the product can wrap.
    if (whole > kLimit / unit->ns) return std::unexpected(Invalid(text));
    std::uint64_t v = whole * unit->ns;
    if (frac > 0) {
      // frac/scale of a unit, rounded down, without overflow: unit->ns * frac / scale.
      long double part = static_cast<long double>(frac) * static_cast<long double>(unit->ns) / static_cast<long double>(scale);
      v += static_cast<std::uint64_t>(part);
      if (v > kLimit) return std::unexpected(Invalid(text));
    }
    if (v > kLimit - total) return std::unexpected(Invalid(text));
    total += v;
    s.remove_prefix(u);
  }
  // 2^63 is reachable only with a minus sign; `0 - total` then wraps to the same bits, which read
  // as signed are the lowest value.
  if (!negative && total == kLimit) return std::unexpected(Invalid(text));
  const std::int64_t value = negative ? static_cast<std::int64_t>(0 - total) : static_cast<std::int64_t>(total);
  return std::chrono::nanoseconds(value);
}

namespace {

// Writes v / 10^prec with its fraction, dropping trailing zeros (and the dot when none is left).
std::string Fixed(std::uint64_t v, int prec) {
  std::string digits = std::to_string(v);
  if (prec == 0) return digits;
  // Zeros on the left leave a digit before the dot: 500000000 with `prec` 9 becomes "0500000000",
  // which splits and trims to "0.5"; 0 comes out as "0".
  if (digits.size() <= static_cast<std::size_t>(prec)) digits.insert(0, static_cast<std::size_t>(prec) - digits.size() + 1, '0');
  std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(prec));
  std::string frac = digits.substr(digits.size() - static_cast<std::size_t>(prec));
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  return frac.empty() ? whole : whole + "." + frac;
}

}  // namespace

std::string FormatDuration(std::chrono::nanoseconds d) {
  const std::int64_t n = d.count();
  if (n == 0) return "0s";
  const bool negative = n < 0;
  // Negating after the conversion to unsigned is defined even for the lowest value, whose
  // magnitude has no signed form.
  std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::string out;
  if (u < 1'000'000'000) {
    if (u < 1'000) out = std::to_string(u) + "ns";
    else if (u < 1'000'000) out = Fixed(u, 3) + "\xC2\xB5s";
    else out = Fixed(u, 6) + "ms";
  } else {
    const std::uint64_t hours = u / 3'600'000'000'000;
    u -= hours * 3'600'000'000'000;
    const std::uint64_t minutes = u / 60'000'000'000;
    u -= minutes * 60'000'000'000;
    if (hours > 0) out += std::to_string(hours) + "h";
    // Once hours are written, minutes follow even when zero: 3601 s gives "1h0m1s".
    if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
    out += Fixed(u, 9) + "s";
  }
  return negative ? "-" + out : out;
}

}  // namespace support::text
