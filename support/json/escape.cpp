#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "support/json/json.h"
#include "support/json/text.h"

namespace support::json {
namespace text {
namespace {

// Byte classes in a JSON string: 0 copies as it is, 1 needs an escape of its own, 2 starts a
// non-ASCII sequence that is checked.
enum : std::uint8_t { kCopy = 0, kEscape = 1, kUtf8 = 2 };

constexpr std::array<std::uint8_t, 256> MakeClasses(bool html) {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kEscape;
  t['"'] = kEscape;
  t['\\'] = kEscape;
  if (html) t['<'] = t['>'] = t['&'] = kEscape;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kUtf8;
  return t;
}

constexpr auto kPlain = MakeClasses(false);
constexpr auto kHTML = MakeClasses(true);
constexpr char kHex[] = "0123456789abcdef";

// Writes the escape of one byte that needs one (a control character, quote, backslash or
// HTML character) at `d`; returns the end.
char* EscapeByte(char* d, unsigned char c) {
  char second = 0;
  switch (c) {
    case '"': second = '"'; break;
    case '\\': second = '\\'; break;
    case '\b': second = 'b'; break;
    case '\f': second = 'f'; break;
    case '\n': second = 'n'; break;
    case '\r': second = 'r'; break;
    case '\t': second = 't'; break;
    default: break;
  }
  if (second != 0) {
    d[0] = '\\';
    d[1] = second;
    return d + 2;
  }
  d[0] = '\\';
  d[1] = 'u';
  d[2] = '0';
  d[3] = '0';
  d[4] = kHex[c >> 4];
  d[5] = kHex[c & 0xF];
  return d + 6;
}

// True when none of the 8 bytes in `v` needs a look of its own: no control character, quote,
// backslash, non-ASCII byte and, with `html`, no <, > or &. Lets plain text pass a word at a
// time.
inline bool PlainWord(std::uint64_t v, bool html) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  auto has_zero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  std::uint64_t m = ((v - kOnes * 0x20) & ~v & kHigh) | (v & kHigh) | has_zero(v ^ (kOnes * '"')) |
                    has_zero(v ^ (kOnes * '\\'));
  if (html) m |= has_zero(v ^ (kOnes * '<')) | has_zero(v ^ (kOnes * '>')) | has_zero(v ^ (kOnes * '&'));
  return m == 0;
}

}  // namespace

std::size_t Utf8Length(const unsigned char* p, const unsigned char* end) {
  const std::size_t avail = static_cast<std::size_t>(end - p);
  const unsigned char c = p[0];
  auto cont = [&](std::size_t i) { return i < avail && (p[i] & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (avail < 2) return 0;
    // The second byte's range excludes overlong forms (E0) and surrogates (ED).
    const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    if (p[1] < lo || p[1] > hi) return 0;
    return cont(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (avail < 2) return 0;
    // Overlong forms (F0) and values past U+10FFFF (F4) are cut off by the second byte.
    const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    if (p[1] < lo || p[1] > hi) return 0;
    return cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

char* EscapeInto(char* d, const unsigned char*& from, const unsigned char* stop, const unsigned char* end, bool html) {
  // A local cursor: stores through `d` (a char pointer) could alias `from`, which would make
  // the compiler reload it after every byte.
  const unsigned char* p = from;
  const auto& classes = html ? kHTML : kPlain;
  while (p < stop) {
    // Plain text a word at a time, copied as it is checked.
    while (stop - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (!PlainWord(word, html)) break;
      std::memcpy(d, p, 8);
      d += 8;
      p += 8;
    }
    while (p < stop && classes[*p] == kCopy) *d++ = static_cast<char>(*p++);
    if (p >= stop) break;
    if (classes[*p] == kEscape) {
      d = EscapeByte(d, *p++);
      continue;
    }
    const std::size_t n = Utf8Length(p, end);
    if (n == 0) {
      std::memcpy(d, "\\ufffd", 6);
      d += 6;
      p += 1;
    } else if (n == 3 && IsLineSeparator(p)) {
      std::memcpy(d, p[2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
      d += 6;
      p += 3;
    } else {
      std::memcpy(d, p, n);
      d += n;
      p += n;
    }
  }
  from = p;
  return d;
}

namespace {

void AppendEscapedImpl(std::string& out, std::string_view s, bool escape_html, bool quotes) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  std::size_t len = out.size();
  bool first = true;
  for (;;) {
    const std::size_t slice = std::min<std::size_t>(static_cast<std::size_t>(end - p), kSlice);
    // A sequence that starts in the slice may reach 3 bytes past it; both quotes fit too.
    const std::size_t room = 6 * (slice + 3) + 2;
    bool last = false;
    out.resize_and_overwrite(len + room, [&](char* buf, std::size_t) {
      char* d = buf + len;
      if (first && quotes) *d++ = '"';
      d = EscapeInto(d, p, p + slice, end, escape_html);
      last = p >= end;
      if (last && quotes) *d++ = '"';
      len = static_cast<std::size_t>(d - buf);
      return len;
    });
    first = false;
    if (last) return;
  }
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view s, bool escape_html) {
  AppendEscapedImpl(out, s, escape_html, false);
}

namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Values between 1e-6 and 1e15 with at most 15 significant digits, the common case, without
// the general shortest search: the first k for which m / 10^k gives the value back yields the
// shortest digits. With m below 10^15 the rounded product is the true m, and no other decimal
// of at most 15 digits reads as the same double, so the result equals the general one.
// Returns null when the value does not qualify.
char* ShortDecimalInto(char* d, double value) {
  const double a = std::fabs(value);
  if (!(a >= 1e-6 && a < 1e15)) return nullptr;
  for (int k = 1; k < 16; ++k) {
    const double scaled = a * kPow10[k];
    if (scaled >= 1e15) return nullptr;
    const double m = std::nearbyint(scaled);
    if (m / kPow10[k] != a) continue;
    char digits[24];
    const char* dend = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(m)).ptr;
    const int n = static_cast<int>(dend - digits);
    if (value < 0) *d++ = '-';
    if (n <= k) {  // below 1: "0." and the leading zeros
      *d++ = '0';
      *d++ = '.';
      d = std::fill_n(d, k - n, '0');
      return std::copy(digits, digits + n, d);
    }
    d = std::copy(digits, digits + (n - k), d);
    *d++ = '.';
    return std::copy(digits + (n - k), digits + n, d);
  }
  return nullptr;
}

}  // namespace

char* DoubleInto(char* d, double value) {
  if (value == 0) {
    if (std::signbit(value)) *d++ = '-';
    *d++ = '0';
    return d;
  }
  // Whole numbers below 2^53 are exact, so their decimal digits are already the shortest.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    return std::to_chars(d, d + 24, static_cast<std::int64_t>(value)).ptr;
  }
  if (char* e = ShortDecimalInto(d, value)) return e;
  // The shortest digits that read back to the value come from to_chars in scientific form
  // ("d.ddde±XX"); the layout around them is ours.
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const char* p = buf;
  const char* end = res.ptr;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  char digits[24];
  std::size_t n = 0;
  while (p < end && *p != 'e') {
    if (*p != '.') digits[n++] = *p;
    ++p;
  }
  int exp = 0;
  if (p < end) {
    ++p;  // 'e'
    std::from_chars(*p == '+' ? p + 1 : p, end, exp);
  }
  if (negative) *d++ = '-';
  if (exp < -6 || exp >= 21) {
    *d++ = digits[0];
    if (n > 1) {
      *d++ = '.';
      d = std::copy(digits + 1, digits + n, d);
    }
    *d++ = 'e';
    *d++ = exp < 0 ? '-' : '+';
    return std::to_chars(d, d + 8, exp < 0 ? -exp : exp).ptr;
  }
  const int point = exp + 1;  // digits before the decimal point
  if (point <= 0) {
    *d++ = '0';
    *d++ = '.';
    d = std::fill_n(d, -point, '0');
    return std::copy(digits, digits + n, d);
  }
  if (static_cast<std::size_t>(point) >= n) {
    d = std::copy(digits, digits + n, d);
    return std::fill_n(d, static_cast<std::size_t>(point) - n, '0');
  }
  d = std::copy(digits, digits + point, d);
  *d++ = '.';
  return std::copy(digits + point, digits + n, d);
}


}  // namespace text

void AppendQuoted(std::string& out, std::string_view s, bool escape_html) {
  text::AppendEscapedImpl(out, s, escape_html, true);
}

std::string Quote(std::string_view s, bool escape_html) {
  std::string out;
  AppendQuoted(out, s, escape_html);
  return out;
}

}  // namespace support::json
