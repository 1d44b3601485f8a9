/*
 * Checks numbers kept as text and converts them on demand, so that no digit is lost to a machine
 * type. BigInt::Parse normalizes its text, so integers that parse to the same value have the same
 * text, while Decimal::Parse only checks the form and keeps the text as written. Both JSON
 * decoders go through Parse and assign only once it succeeds, so a failed decode leaves the old
 * value in place, as a JSON null does. ScaleOf serves as the decimal grammar and also gives
 * Float64 two values in comparable form.
 */
#include "platform-client/pkg/types/numbers.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/json/json.h"
#include "support/reflect/codec.h"

namespace platform_client::types {
namespace {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A lone quote is not taken as quoted text, because one character cannot be both ends.
std::string_view Unquoted(std::string_view json, bool& quoted) {
  quoted = json.size() >= 2 && json.front() == '"' && json.back() == '"';
  return quoted ? json.substr(1, json.size() - 2) : json;
}

// The value of a decimal text as sign, digits and a power of ten: text = ±digits × 10^exp.
struct Scaled {
  bool negative = false;
  std::string digits;  // no leading zeros; empty for zero
  long exp = 0;
};

// Reads "-12.50" as digits "1250" with exp -2, then moves the trailing zero into the exponent to
// give "125" and -1. Equal values therefore end in the same digits and exp, however they were
// written.
bool ScaleOf(std::string_view t, Scaled& out) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) out.negative = t[i++] == '-';
  std::string digits;
  long exp = 0;
  bool any = false;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
    digits += t[i++];
    any = true;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    bool frac = false;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
      digits += t[i++];
      --exp;
      frac = true;
    }
    if (!frac) return false;
    any = true;
  }
  if (!any) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    std::string_view e = t.substr(i);
    // At most six exponent digits are taken, which keeps the strtol result within a long.
    if (!AllDigits(e) || e.size() > 6) return false;
    long v = std::strtol(std::string(e).c_str(), nullptr, 10);
    exp += neg ? -v : v;
    i = t.size();
  }
  if (i != t.size()) return false;
  std::size_t nz = digits.find_first_not_of('0');
  digits = nz == std::string::npos ? std::string() : digits.substr(nz);
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exp;
  }
  out.digits = digits;
  // Zero gets one fixed exponent, so that "0", "0.00" and "0e5" compare equal.
  out.exp = digits.empty() ? 0 : exp;
  return true;
}

}  // namespace

support::Result<BigInt> BigInt::Parse(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  std::string_view body = (negative || (!text.empty() && text.front() == '+')) ? text.substr(1) : text;
  if (!AllDigits(body)) return std::unexpected(support::Errorf("math/big: cannot unmarshal %q into a *big.Int", std::string(text)));
  std::size_t nz = body.find_first_not_of('0');
  BigInt out;
  // "-007" becomes "-7", and "-0" becomes "0" because the sign is dropped with the last zero.
  out.digits = nz == std::string_view::npos ? "0" : std::string(negative ? "-" : "") + std::string(body.substr(nz));
  return out;
}

support::Error BigInt::UnmarshalJSON(std::string_view json) {
  if (json == "null") return {};
  auto v = Parse(json);
  if (!v) return v.error();
  *this = *v;
  return {};
}

support::Result<Decimal> Decimal::Parse(std::string_view text) {
  Scaled s;
  if (!ScaleOf(text, s)) return std::unexpected(support::Errorf("decimal: cannot parse %q", std::string(text)));
  return Decimal{std::string(text)};
}

double Decimal::Float64(bool* exact) const {
  double d = std::strtod(text.c_str(), nullptr);
  if (exact != nullptr) {
    // A double's exact decimal expansion is finite: compare it with this decimal's value.
    Scaled mine, theirs;
    *exact = false;
    // No double needs more than 1074 fraction digits, so a smaller exponent cannot be exact and
    // the expansion below is never cut short for a candidate.
    if (ScaleOf(text, mine) && std::isfinite(d) && mine.exp > -1100 && mine.exp < 400) {
      // The largest double has 309 integer digits; with a sign, the point and 1100 fraction digits
      // that is 1411 characters, which fits.
      std::vector<char> buf(1600);
      int n = std::snprintf(buf.data(), buf.size(), "%.1100f", d);
      if (n > 0 && static_cast<std::size_t>(n) < buf.size() && ScaleOf(std::string_view(buf.data(), n), theirs)) {
        *exact = mine.digits == theirs.digits && mine.exp == theirs.exp &&
                 (mine.digits.empty() || mine.negative == theirs.negative);
      }
    }
  }
  return d;
}

support::Result<std::string> Decimal::MarshalJSON() const { return support::json::Quote(text); }

support::Error Decimal::UnmarshalJSON(std::string_view json) {
  if (json == "null") return {};
  bool quoted = false;
  auto v = Parse(Unquoted(json, quoted));
  if (!v) return v.error();
  *this = *v;
  return {};
}

support::reflect::Capabilities<support::reflect::JSONEncoder, support::reflect::JSONDecoder> VantorelCapabilities(
    const BigInt*);
support::reflect::Capabilities<support::reflect::JSONEncoder, support::reflect::JSONDecoder> VantorelCapabilities(
    const Decimal*);

VANTOREL_RECORD(BigInt, "big.Int", VANTOREL_FIELD(digits, ""));
VANTOREL_RECORD(Decimal, "decimal.Big", VANTOREL_FIELD(text, ""));

}  // namespace platform_client::types
