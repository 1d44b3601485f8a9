/*
 * Builds the scalar and collection nodes that the `Encode` templates fill, and turns numbers into
 * text. A floating-point value passes through `FormatDouble` and then `NumberNode`, so its tag
 * follows from its text.
 */
#include "support/yaml/encode.h"

#include <charconv>
#include <cmath>

#include "support/yaml/yaml.h"

namespace support::yaml::encode_detail {

NodePtr NewScalar(std::string value, std::string tag) {
  auto n = std::make_shared<Node>();
  n->Kind = Kind::Scalar;
  n->Value = std::move(value);
  n->Tag = std::move(tag);
  return n;
}

NodePtr NewCollection(Kind kind) {
  auto n = std::make_shared<Node>();
  n->Kind = kind;
  // Any kind other than `Mapping` gets the sequence tag.
  n->Tag = kind == Kind::Mapping ? "!!map" : "!!seq";
  return n;
}

std::string FormatInt(std::int64_t v) { return std::to_string(v); }
std::string FormatUint(std::uint64_t v) { return std::to_string(v); }

// The shortest digits that read back as `v`, laid out as fixed notation for decimal exponents
// from -4 to 20 and as "d.ddde+XX" otherwise.
std::string FormatDouble(double v) {
  // NaN and infinities must leave first: their `to_chars` text has no exponent for `std::stoi` to
  // read.
  if (std::isnan(v)) return ".nan";
  if (std::isinf(v)) return v > 0 ? ".inf" : "-.inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (ec != std::errc()) return std::to_string(v);
  std::string sci(buf, end);  // "-1.2345e+02"
  const auto e = sci.find('e');
  const int exponent = std::stoi(sci.substr(e + 1));
  // 1e21 has exponent 21 and stays "1e+21"; 1e20 goes on to fixed notation, 21 digits.
  if (exponent < -4 || exponent >= 21) {
    // Two-digit exponents at least, as in 1e+06.
    std::string_view digits = std::string_view(sci).substr(e + 1);
    const char sign = digits.front() == '-' ? '-' : '+';
    if (digits.front() == '-' || digits.front() == '+') digits.remove_prefix(1);
    std::string out(sci, 0, e);
    out += 'e';
    out += sign;
    if (digits.size() < 2) out += '0';
    out += digits;
    return out;
  }
  // `sci` owns its characters, so `buf` can be overwritten here.
  auto [fend, fec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (fec != std::errc()) return sci;
  return std::string(buf, fend);
}

NodePtr NumberNode(std::string text) {
  // Resolved before `text` is moved from.
  std::string tag(ResolvePlain(text));
  return NewScalar(std::move(text), std::move(tag));
}

}  // namespace support::yaml::encode_detail
