/*
 * Turns a reflected value into text by comparing its type descriptor with a fixed list of exact
 * types, and hands the rest to the value's own printer. Both floating widths share one template,
 * so the digits are the shortest for the width passed in. An untyped holder is unwrapped by
 * recursion until a concrete value or an empty one is reached.
 */
#include "openapi/internal/utils/any_to_string.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace openapi::utils {
namespace {

namespace rf = support::reflect;

// The shortest round-trip digits come from to_chars in scientific form ("1.234567e+06"); the
// exponent decides between that form (with a capital E) and the plain one.
template <class F>
std::string FormatFloat(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(sci.ptr - buf));
  const std::size_t e = text.find('e');
  int exponent = 0;
  // from_chars accepts a minus but no plus, so a '+' is stepped over: "1e+06" is read from "06" as
  // 6, "1.5e-05" from "-05" as -5.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  // 123456 has exponent 5 and stays plain; 1234567 has 6 and becomes "1.234567E+06".
  if (exponent < -4 || exponent >= 6) {
    std::string out(text);
    out[e] = 'E';
    return out;
  }
  // This overwrites the buffer that text views, so text must not be read afterwards. With the
  // exponent between -4 and 5 the plain form is short and fits 64 bytes.
  auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, static_cast<std::size_t>(fixed.ptr - buf));
}

}  // namespace

std::string FormatFloat64(double value) { return FormatFloat(value); }
std::string FormatFloat32(float value) { return FormatFloat(value); }

std::string AnyToString(rf::AnyRef value) {
  if (!value.Valid()) return "<nil>";
  const rf::TypeInfo* t = &value.Type();
  if (t == &rf::TypeOf<std::string>()) return std::string(value.Text());
  // The standard 64-bit aliases name long on some platforms and long long on others, so both are
  // listed.
  if (t == &rf::TypeOf<int>() || t == &rf::TypeOf<long>() || t == &rf::TypeOf<long long>())
    return std::to_string(value.Int());
  if (t == &rf::TypeOf<unsigned>() || t == &rf::TypeOf<unsigned long>() || t == &rf::TypeOf<unsigned long long>())
    return std::to_string(value.Uint());
  if (t == &rf::TypeOf<double>()) return FormatFloat(*value.As<double>());
  if (t == &rf::TypeOf<float>()) return FormatFloat(*value.As<float>());
  if (t == &rf::TypeOf<bool>()) return value.Bool() ? "true" : "false";
  if (t == &rf::TypeOf<rf::AnyValue>()) {
    // An untyped value stands for what it holds.
    const rf::AnyValue* held = value.As<rf::AnyValue>();
    return held->Empty() ? "<nil>" : AnyToString(held->Ref());
  }
  return value.String();
}

}  // namespace openapi::utils
