/*
 * Predicts the names an enum's members get in Go code, so that the resolver can see a type name
 * collide with one of them. Explicit member names are used when the enum has them; otherwise names
 * are derived from the values, and values that come out alike get a suffix for their casing. Each
 * result starts with the type's own name, so it holds only until the type is renamed. Results are
 * lower-cased as a whole for comparison and aren't the spelling to emit.
 */
#include "generator/internal/naming/enum_names.h"

#include <utf8proc.h>

#include <map>
#include <string>
#include <vector>

#include "generator/internal/ast/typedef.h"
#include "generator/internal/sanitization/sanitization.h"
#include "support/text/utf8.h"

namespace generator::naming {

namespace {

std::u32string Decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto d = support::text::DecodeRune(s, i);
    out.push_back(d.Rune);
    i += d.Size;
  }
  return out;
}

std::string Encode(const std::u32string& rs) {
  std::string out;
  for (char32_t r : rs) support::text::AppendRune(out, r);
  return out;
}

// Maps code point by code point, so the number of code points never changes, unlike full Unicode
// case mapping, which can expand a character.
std::string MapRunes(std::string_view s, bool upper) {
  std::u32string rs = Decode(s);
  for (char32_t& r : rs) {
    const auto c = static_cast<utf8proc_int32_t>(r);
    r = static_cast<char32_t>(upper ? utf8proc_toupper(c) : utf8proc_tolower(c));
  }
  return Encode(rs);
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0: return true;
    default: break;
  }
  // Below 0x100 the cases above are the full list. U+0085 has to be among them because its
  // category is control, not separator.
  if (r < 0x100) return false;
  const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(r));
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

// The text without leading and trailing Unicode white space.
std::string TrimUnicodeSpace(std::string_view s) {
  std::u32string rs = Decode(s);
  std::size_t b = 0, e = rs.size();
  while (b < e && IsSpace(rs[b])) ++b;
  while (e > b && IsSpace(rs[e - 1])) --e;
  return Encode(rs.substr(b, e - b));
}

}  // namespace

std::string casingSuffix(std::string_view value) {
  // Text without letters equals its own upper-case form, so "123" counts as "Upper". "active"
  // gives "Lower" and "Active" gives "Mixed".
  if (value == MapRunes(value, true)) return "Upper";
  if (value == MapRunes(value, false)) return "Lower";
  return "Mixed";
}

std::string goEnumNamer::baseName(std::string_view value) const {
  std::string trimmed = TrimUnicodeSpace(value);
  // A blank value would otherwise leave nothing to build a name from.
  if (trimmed.empty()) trimmed = "Unknown";
  return caser.ToGoPascalIgnoreAcronyms(sanitization::SanitizeName(trimmed));
}

std::vector<std::string> goEnumNamer::namesFromValues(const std::string& base,
                                                      const std::vector<std::string>& values) const {
  std::vector<std::string> bases;
  std::map<std::string, int> counts;
  for (const std::string& v : values) {
    bases.push_back(baseName(v));
    // Counting needs a pass of its own: the first of two equal bases must get its suffix too, and
    // the second isn't known until every value has been seen.
    ++counts[bases.back()];
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string name = bases[i];
    if (counts[name] > 1) name += casingSuffix(values[i]);
    out.push_back(MapRunes(base + caser.ToGoPascal(sanitization::SanitizeName(name)), false));
  }
  return out;
}

std::vector<std::string> goEnumNamer::EnumNames(const ast::TypeDef* type) const {
  if (type == nullptr || !type->Enum) return {};
  const std::string base = caser.ToGoPascal(sanitization::SanitizeName(type->Name));
  // Explicit names take precedence over values and get no casing suffix.
  if (!type->Enum->Names.empty()) {
    std::vector<std::string> out;
    for (const std::string& n : type->Enum->Names)
      out.push_back(MapRunes(base + caser.ToGoPascalIgnoreAcronyms(sanitization::SanitizeName(n)), false));
    return out;
  }
  return namesFromValues(base, type->Enum->Values);
}

const std::set<std::string, std::less<>>& goReservedNames() {
  static const std::set<std::string, std::less<>> names = {
      "append", "break",   "case",  "chan",   "const",     "continue", "default", "defer",
      "else",   "fallthrough", "float32", "float64", "for", "func",    "go",      "goto",
      "if",     "import",  "int",   "int32",  "int64",     "interface", "map",    "package",
      "range",  "return",  "select", "struct", "switch",   "type",     "var"};
  return names;
}

}  // namespace generator::naming
