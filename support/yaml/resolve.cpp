// Resolution of plain scalars and short tags (see yaml.h for the table).
#include <cctype>

#include "support/yaml/yaml.h"

namespace support::yaml {
namespace {

// Compares ranges instead of calling `std::isdigit`, so a negative `char` (a UTF-8 byte) is simply
// not a digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Empty text gives false, so a sign with nothing after it ("+") is not an integer.
bool AllOf(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }
// The cast is needed because `std::isxdigit` is undefined for negative values other than EOF,
// which bytes from 0x80 up give where `char` is signed.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool IsInt(std::string_view s) {
  // The prefixes are tested before a sign is removed, so "0x1F" is an integer while "-0x1F" fails
  // at the 'x'. With the size above 2, a bare "0x" falls to the decimal test and fails there too.
  if (s.size() > 2 && s[0] == '0' && s[1] == 'o') return AllOf(s.substr(2), IsOctal);
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x') return AllOf(s.substr(2), IsHex);
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  return AllOf(s, IsDigit);
}

bool IsFloat(std::string_view s) {
  // Tested before the sign is dropped: ".nan" takes no sign, while "-.inf" passes below.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s == ".inf" || s == ".Inf" || s == ".INF") return true;
  // [0-9]* ( \. [0-9]* )? ( [eE] [-+]? [0-9]+ )?, with at least one digit before the exponent.
  std::size_t i = 0, digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so "1." and ".5" pass and "." does
  // not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  // Anything left over refuses the text: "2001-12-14" stops at i = 4 of 10 and is left for the
  // timestamp test.
  return i == s.size();
}

// YYYY-MM-DD, optionally followed by [Tt ]HH:MM:SS[.fraction][Z|±HH[:MM]].
bool IsTimestamp(std::string_view s) {
  // Checks the length first, so callers may ask about a position past the end of the text.
  auto digits = [&](std::size_t at, std::size_t n) {
    if (at + n > s.size()) return false;
    for (std::size_t k = 0; k < n; ++k) {
      if (!IsDigit(s[at + k])) return false;
    }
    return true;
  };
  // The size test must stand before `s[4]` and `s[7]` are read. Only the shape is checked, not the
  // range of month or day.
  if (!digits(0, 4) || s.size() < 10 || s[4] != '-' || !digits(5, 2) || s[7] != '-' || !digits(8, 2)) return false;
  if (s.size() == 10) return true;
  std::size_t i = 10;
  if (s[i] != 'T' && s[i] != 't' && s[i] != ' ') return false;
  ++i;
  // One- or two-digit hour.
  if (!digits(i, 1)) return false;
  i += digits(i, 2) ? 2 : 1;
  if (i >= s.size() || s[i] != ':' || !digits(i + 1, 2)) return false;
  i += 3;
  if (i >= s.size() || s[i] != ':' || !digits(i + 1, 2)) return false;
  i += 3;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits(i, 1)) return false;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  if (i == s.size()) return true;
  // One space may precede the zone: in "2001-12-14 21:59:43.10 -5", `i` moves from the space to
  // '-', and the single digit 5 ends the text.
  if (s[i] == ' ') ++i;
  if (i < s.size() && s[i] == 'Z') return i + 1 == s.size();
  if (i >= s.size() || (s[i] != '+' && s[i] != '-')) return false;
  ++i;
  if (!digits(i, 1)) return false;
  i += digits(i, 2) ? 2 : 1;
  if (i == s.size()) return true;
  return s[i] == ':' && digits(i + 1, 2) && i + 3 == s.size();
}

}  // namespace

std::string_view ResolvePlain(std::string_view v) {
  if (v.empty()) return "!!null";
  // The first character selects the few words worth comparing; a near miss such as "nULL" breaks
  // out and ends as "!!str".
  switch (v[0]) {
    case '~':
    case 'n':
    case 'N':
      if (v == "~" || v == "null" || v == "Null" || v == "NULL") return "!!null";
      break;
    case 't':
    case 'T':
    case 'f':
    case 'F':
      if (v == "true" || v == "True" || v == "TRUE" || v == "false" || v == "False" || v == "FALSE") return "!!bool";
      break;
    case '<':
      if (v == "<<") return "!!merge";
      break;
    default:
      break;
  }
  const char c = v[0];
  if (IsDigit(c) || c == '-' || c == '+' || c == '.') {
    // Integers go first because `IsFloat` also accepts plain digits such as "12".
    if (IsInt(v)) return "!!int";
    if (IsFloat(v)) return "!!float";
    if (IsTimestamp(v)) return "!!timestamp";
  }
  return "!!str";
}

// Gives null for a null node, for an alias without a target and for a chain of more than
// `kMaxDepth` hops.
const Node* FollowAliases(const Node* node) {
  // A chain of aliases in a parsed tree is never longer than its depth; a longer one is a
  // cycle made in code.
  for (int hops = 0; node != nullptr && node->Kind == Kind::Alias; ++hops) {
    if (hops > kMaxDepth) return nullptr;
    node = node->Alias().get();
  }
  return node;
}

std::string ShortTag(const Node& node) {
  // A lone "!" names no type, so it falls through to the kind below, where it makes a scalar a
  // string whatever its text.
  if (!node.Tag.empty() && node.Tag != "!") {
    constexpr std::string_view prefix = "tag:yaml.org,2002:";
    if (node.Tag.starts_with(prefix)) return "!!" + node.Tag.substr(prefix.size());
    return node.Tag;
  }
  switch (node.Kind) {
    case Kind::Document:
    case Kind::None:
      return "";
    case Kind::Sequence:
      return "!!seq";
    case Kind::Mapping:
      return "!!map";
    case Kind::Alias: {
      // An alias has the tag of its target, or an empty one when there is no target.
      const Node* target = ResolveAlias(&node);
      return target ? ShortTag(*target) : "";
    }
    case Kind::Scalar:
      if (node.Tag == "!" || HasStyle(node.Style, Style::DoubleQuoted | Style::SingleQuoted | Style::Literal |
                                                       Style::Folded)) {
        return "!!str";
      }
      return std::string(ResolvePlain(node.Value));
  }
  return "";
}

}  // namespace support::yaml
