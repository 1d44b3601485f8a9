/*
 * Derives Terraform names, checks resource names and schema versions, and rewrites JSON text as an
 * HCL `jsonencode(...)` expression. The conversion runs in stages: limits are checked on the raw
 * text, the text is parsed, mutually recursive helpers append HCL tokens to one shared list, and a
 * formatting pass lays them out before the bytes are joined. An unsupported value leaves the
 * recursion as a private exception that becomes an error result at the boundary. When conversion
 * fails, the expression function falls back to quoting the input as it stands.
 */
#include "generator/internal/terraform/terraform.h"

#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>
#include <utf8proc.h>

#include "generator/internal/casing/casing.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/sanitization/sanitization.h"
#include "support/hcl/hcl.h"
#include "support/json/depth.h"
#include "support/text/utf8.h"

namespace generator::terraform {

namespace hcl = support::hcl;
namespace text = support::text;

namespace {

// The non-empty text under the key, else nothing.
std::string_view NonEmptyText(const std::map<std::string, support::reflect::AnyValue>& section, const std::string& key) {
  auto it = section.find(key);
  if (it == section.end()) return {};
  // A null pointer becomes an empty view, so a missing key, a value without text and an empty text
  // look the same to the caller. The view copies nothing, so use it only while the section is
  // alive.
  const std::string* text = configuration::TextOf(it->second);
  return text ? std::string_view(*text) : std::string_view();
}

bool IsASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsASCIIDigit(char c) { return c >= '0' && c <= '9'; }

// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrint(char32_t r) {
  // The space is let through by hand because the separator categories are not listed below; a
  // no-break space (U+00A0) is therefore escaped.
  if (r == U' ') return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

bool IsIDStart(char32_t r) {
  // Below 0x80 the cast to char loses nothing, and the Unicode table is consulted only for the
  // rest.
  if (r < 0x80) return IsASCIILetter(static_cast<char>(r)) || r == U'_';
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_NL:
      return true;
    default:
      return false;
  }
}

bool IsIDContinue(char32_t r) {
  // The dash and the digits count only after the first character: `long-name` can stand bare,
  // while `1st` and `-` have to be quoted.
  if (r < 0x80) return IsIDStart(r) || IsASCIIDigit(static_cast<char>(r)) || r == U'-';
  if (IsIDStart(r)) return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_PC:
      return true;
    default:
      return false;
  }
}

// Whether an object key can be written bare (a valid HCL identifier).
bool IsIdentifier(std::string_view s) {
  // An empty key has no bare form, so it is written as a quoted empty string.
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size();) {
    const auto d = text::DecodeRune(s, i);
    if (!d.Valid || !(i == 0 ? IsIDStart(d.Rune) : IsIDContinue(d.Rune))) return false;
    i += d.Size;
  }
  return true;
}

void AppendHex(std::string& out, std::uint32_t v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Works from the highest digit down and keeps leading zeros: 0xe9 with four digits gives `00e9`.
  // Bits above the requested digits are dropped, so the caller picks a width that holds the value.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 0xF]);
}

void AppendRuneEscape(std::string& out, char32_t r) {
  if (r < 0x10000) {
    out += "\\u";
    AppendHex(out, r, 4);
  } else {
    out += "\\U";
    AppendHex(out, r, 8);
  }
}

std::string NFC(const std::string& s) {
  utf8proc_uint8_t* mapped = nullptr;
  // The length is passed explicitly and no null-termination option is set, so a NUL character
  // inside the string does not cut it short. The library allocates the result with malloc, hence
  // the std::free after copying.
  const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                          static_cast<utf8proc_ssize_t>(s.size()), &mapped,
                                          static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n < 0) return s;  // the JSON reader only hands over valid UTF-8
  std::string out(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(n));
  std::free(mapped);
  return out;
}

// The string as HCL quoted-string tokens: backslash escapes for the quote, the backslash and
// line ends, template introducers doubled, other non-printable characters as \u or \U.
hcl::Tokens StringTokens(std::string_view s) {
  std::string lit;
  lit.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // Validity is not looked at here, because the strings come from the JSON parser, which rejects
    // malformed UTF-8.
    const auto d = text::DecodeRune(s, i);
    const char32_t r = d.Rune;
    switch (r) {
      case U'\n': lit += "\\n"; break;
      case U'\r': lit += "\\r"; break;
      case U'\t': lit += "\\t"; break;
      case U'"': lit += "\\\""; break;
      case U'\\': lit += "\\\\"; break;
      case U'$':
      case U'%':
        lit.push_back(static_cast<char>(r));
        // Only an introducer directly before a brace starts a template, so `${x}` becomes `$${x}`
        // while `$z` stays as it is. The peek at the next byte works because both introducers are
        // one byte long.
        if (i + 1 < s.size() && s[i + 1] == '{') lit.push_back(static_cast<char>(r));
        break;
      default:
        if (IsPrint(r)) {
          lit.append(s.substr(i, d.Size));
        } else {
          AppendRuneEscape(lit, r);
        }
    }
    i += d.Size;
  }
  hcl::Tokens out;
  out.push_back(hcl::NewToken(hcl::TokenType::OQuote, "\""));
  out.push_back(hcl::NewToken(hcl::TokenType::QuotedLit, std::move(lit)));
  out.push_back(hcl::NewToken(hcl::TokenType::CQuote, "\""));
  return out;
}

// The shortest digits that identify the float, written in plain decimal notation.
std::string PlainNumber(double v) {
  // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
  // the buffer cannot run out and the error code needs no check.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));  // "-1.2345e+19"
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  // Scientific form has an exponent for every finite value. Infinities do not arrive here, since
  // the JSON parser rejects numbers that overflow a double.
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exp = 0;
  // from_chars does not accept a leading plus sign, so it is skipped; a minus sign is left for it
  // to read.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
  // The value is 0.d1d2d3... × 10^(exp+1): the point stands after exp+1 digits.
  const int point = exp + 1;
  // The point lies before the first digit: 1.5e-7 has digits `15` and point -6, so six zeros
  // follow `0.` and the result is 0.00000015.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // No fraction is left, so zeros fill up to the point. 12345678901234567890 is held as
    // 1.2345678901234567e+19, which is 17 digits with point 20, and three zeros make it
    // 12345678901234567000. Zero has one digit and point 1, giving plain `0`.
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    // The point falls inside the digits: 123456.789 has nine digits and point 6.
    out += digits.substr(0, static_cast<std::size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

// Thrown from any depth of the token recursion and caught in ConvertJSONToHCL. It does not derive
// from std::exception, so a new caller of AppendValueTokens has to catch this type by name.
struct ConversionError {
  std::string message;
};

// Declared ahead because objects and values call each other. Neither counts its depth; they rely
// on the check made before parsing.
void AppendValueTokens(const nlohmann::json& v, hcl::Tokens& out);

void AppendObjectTokens(const nlohmann::json& v, hcl::Tokens& out) {
  // Keys are normalised like the strings; ordered byte-wise, a later duplicate winning.
  std::map<std::string, const nlohmann::json*> members;
  // The parsed object is already sorted by key, so "later" means later in that order, not in the
  // source text. If `e` plus a combining acute and the precomposed letter both occur, they merge,
  // and the precomposed one wins because its bytes sort higher. The pointers stay valid as long as
  // `v` is alive and unchanged.
  for (auto it = v.begin(); it != v.end(); ++it) members[NFC(it.key())] = &it.value();
  out.push_back(hcl::NewToken(hcl::TokenType::OBrace, "{"));
  // Returning before the newline token keeps an empty object on one line as `{}`.
  if (members.empty()) {
    out.push_back(hcl::NewToken(hcl::TokenType::CBrace, "}"));
    return;
  }
  out.push_back(hcl::NewToken(hcl::TokenType::Newline, "\n"));
  for (const auto& [key, value] : members) {
    if (IsIdentifier(key)) {
      out.push_back(hcl::NewToken(hcl::TokenType::Ident, key));
    } else {
      for (auto& t : StringTokens(key)) out.push_back(std::move(t));
    }
    out.push_back(hcl::NewToken(hcl::TokenType::Equal, "="));
    AppendValueTokens(*value, out);
    // The newline is what separates members, so no comma is written.
    out.push_back(hcl::NewToken(hcl::TokenType::Newline, "\n"));
  }
  out.push_back(hcl::NewToken(hcl::TokenType::CBrace, "}"));
}

void AppendValueTokens(const nlohmann::json& v, hcl::Tokens& out) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
      // HCL has no token types of their own for null, true and false; they are plain identifiers.
      out.push_back(hcl::NewToken(hcl::TokenType::Ident, "null"));
      return;
    case T::boolean:
      out.push_back(hcl::NewToken(hcl::TokenType::Ident, v.get<bool>() ? "true" : "false"));
      return;
    case T::number_integer:
    case T::number_unsigned:
    case T::number_float:
      // Numbers pass through a 64-bit float, as the decoder of the templates' values does.
      out.push_back(hcl::NewToken(hcl::TokenType::NumberLit, PlainNumber(v.get<double>())));
      return;
    case T::string:
      for (auto& t : StringTokens(NFC(v.get_ref<const std::string&>()))) out.push_back(std::move(t));
      return;
    case T::object:
      AppendObjectTokens(v, out);
      return;
    case T::array: {
      // Arrays add no newlines themselves, so `[1, 2]` stays on one line; line breaks come only
      // from non-empty objects inside.
      out.push_back(hcl::NewToken(hcl::TokenType::OBrack, "["));
      bool first = true;
      for (const auto& e : v) {
        if (!first) out.push_back(hcl::NewToken(hcl::TokenType::Comma, ","));
        first = false;
        AppendValueTokens(e, out);
      }
      out.push_back(hcl::NewToken(hcl::TokenType::CBrack, "]"));
      return;
    }
    default:
      // Binary and discarded values would end up here, and parsing JSON text produces neither.
      throw ConversionError{"unsupported JSON type: " + std::string(v.type_name())};
  }
}


}  // namespace

bool IsResourceNameValid(std::string_view name) {
  // The length test comes first because front() on an empty view is undefined.
  if (name.size() < 2 || !IsASCIILetter(name.front())) return false;
  // The check goes byte by byte, so each byte of a non-ASCII letter fails it, as does a trailing
  // line break.
  for (char c : name.substr(1)) {
    if (!IsASCIILetter(c) && !IsASCIIDigit(c) && c != ' ' && c != '_' && c != '-') return false;
  }
  return true;
}

bool IsResourceSchemaVersionValid(std::int64_t version) { return version >= 0; }

support::Result<std::string> ConvertJSONToHCL(std::string_view json) {
  if (json.size() > kMaxJSONBytes) {
    return std::unexpected(support::Errorf("JSON example of %d bytes is larger than the limit of %d bytes",
                                           json.size(), kMaxJSONBytes));
  }
  // Measured on the raw text before parsing, since the token helpers recurse once per level and
  // would otherwise use stack in proportion to the input. Exactly 100 levels pass and 101 fail.
  if (support::json::NestingDepth(json, kMaxJSONDepth) > kMaxJSONDepth) {
    return std::unexpected(support::Errorf("JSON example nests deeper than %d levels", kMaxJSONDepth));
  }
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    // Numbers too large for a double also end here, because the parser reports them with an
    // exception of the same family.
    return std::unexpected(support::Errorf("invalid JSON: %s", std::string(e.what())));
  }
  hcl::Tokens tokens;
  tokens.push_back(hcl::NewToken(hcl::TokenType::Ident, "jsonencode"));
  tokens.push_back(hcl::NewToken(hcl::TokenType::OParen, "("));
  try {
    AppendValueTokens(value, tokens);
  } catch (const ConversionError& e) {
    return std::unexpected(support::Errorf("%s", e.message));
  }
  tokens.push_back(hcl::NewToken(hcl::TokenType::CParen, ")"));
  // No token appended above stands for a space or an indent. This pass sets them and aligns the
  // equals signs, so it has to run on the complete list before the bytes are joined.
  hcl::FormatTokens(tokens);
  return hcl::TokensBytes(tokens);
}

std::string JSONToHCLExpression(std::string_view json) {
  auto converted = ConvertJSONToHCL(json);
  // Text such as `hello` is not JSON and gets quoted, whereas `42` or `true` is JSON and gets
  // wrapped in the call. The reason for a failure is dropped here; call ConvertJSONToHCL to see
  // it.
  if (converted) return std::move(*converted);
  return QuoteLiteral(json);
}

std::string QuoteLiteral(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto d = text::DecodeRune(s, i);
    // Only one byte is consumed, so decoding picks up again at the very next byte and valid text
    // after a stray one is kept.
    if (!d.Valid) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(s[i]), 2);
      i += 1;
      continue;
    }
    const char32_t r = d.Rune;
    switch (r) {
      case U'\a': out += "\\a"; break;
      case U'\b': out += "\\b"; break;
      case U'\f': out += "\\f"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'\v': out += "\\v"; break;
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      default:
        // Control characters with a short form were matched above; the rest take two hex digits,
        // so 0x01 becomes `\x01`.
        if (r < 0x20 || r == 0x7F) {
          out += "\\x";
          AppendHex(out, r, 2);
        } else if (IsPrint(r)) {
          out.append(s.substr(i, d.Size));
        } else {
          AppendRuneEscape(out, r);
        }
    }
    i += d.Size;
  }
  out += "\"";
  return out;
}

std::string ProviderTypeName(const std::map<std::string, support::reflect::AnyValue>& languageConfig) {
  std::string_view name = NonEmptyText(languageConfig, "providerTypeNameOverride");
  if (name.empty()) name = NonEmptyText(languageConfig, "packageName");
  // Returning early keeps "no name configured" recognisable as empty text, whatever sanitising
  // would make of it.
  if (name.empty()) return {};
  return casing::Casing().ToKebab(sanitization::SanitizeName(name));
}

std::string TypeName(std::string_view prefix, std::string_view name) {
  // The prefix is copied unchanged, so a kebab-case provider name keeps its dashes: `my-cloud` and
  // `UserGroup` give `my-cloud_user_group`.
  std::string out(prefix);
  out += '_';
  out += casing::Casing().ToSnake(sanitization::SanitizeName(name));
  return out;
}

std::string AttributeName(std::string_view name) {
  std::string out = casing::Casing().ToSnake(name);
  // The emptiness test guards back(), which is undefined on an empty string.
  if (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

}  // namespace generator::terraform
