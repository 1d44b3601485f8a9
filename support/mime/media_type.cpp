/*
 * Parses a media type header value into a lowercased type and a map of parameters with lowercased
 * names. The text before the first semicolon is checked as the type, then a loop eats one "; name
 * = value" at a time, the small consumers returning what they read plus the unread rest. Names
 * containing a star are set aside and merged into the parameters only after the loop, since their
 * pieces may come in any order. Syntax errors and duplicate names fail the whole parse, whereas an
 * extended value that cannot be decoded is merely not stored.
 */
#include "support/mime/media_type.h"

#include <cctype>
#include <optional>
#include <vector>

namespace support::mime {

namespace {

// Star, apostrophe and percent count as token characters, so a name like "title*0*" and an
// unquoted value like "utf-8''a%20b" are each read as one token. The unsigned copy keeps bytes
// from 0x80 on out.
bool IsTokenChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7f && std::string_view(R"(()<>@,;:\"/[]?=)").find(c) == std::string_view::npos;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}
std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The leading token of `v` and what follows it.
std::pair<std::string_view, std::string_view> ConsumeToken(std::string_view v) {
  // When no token starts here n stays 0, and the caller gets an empty token with all of the input
  // as the rest.
  std::size_t n = 0;
  while (n < v.size() && IsTokenChar(v[n])) ++n;
  return {v.substr(0, n), v.substr(n)};
}

// A token or a quoted string (backslash escapes one character; a bare line break or a missing
// closing quote fails); nullopt when there is neither.
std::optional<std::pair<std::string, std::string_view>> ConsumeValue(std::string_view v) {
  if (v.empty()) return std::nullopt;
  if (v.front() != '"') {
    auto [token, rest] = ConsumeToken(v);
    if (token.empty()) return std::nullopt;
    return std::pair(std::string(token), rest);
  }
  std::string out;
  for (std::size_t i = 1; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '"') return std::pair(std::move(out), v.substr(i + 1));
    // The escaped character is copied unexamined, so an escaped quote does not end the string:
    // "a\"b" yields a"b.
    if (c == '\\' && i + 1 < v.size()) {
      out += v[++i];
    } else if (c == '\r' || c == '\n') {
      return std::nullopt;
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> PercentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must lie inside the input: "%41" has size 3 and passes at i = 0, "%4" has size 2
    // and fails.
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "%2F" this is 2 * 16 + 15 = 47, the slash.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// "charset'language'percent-encoded" with charset us-ascii or utf-8.
std::optional<std::string> DecodeExtended(std::string_view s) {
  // In "utf-8''a%20b" the apostrophes are at 5 and 6, so the charset is "utf-8", the language is
  // empty and the rest decodes to "a b". The language is dropped.
  const std::size_t first = s.find('\'');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = s.find('\'', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string charset = Lower(s.substr(0, first));
  if (charset != "us-ascii" && charset != "utf-8") return std::nullopt;
  const std::string_view encoded = s.substr(second + 1);
  if (encoded.empty()) return std::nullopt;
  return PercentDecode(encoded);
}

Error CheckType(std::string_view v) {
  auto [type, rest] = ConsumeToken(v);
  if (type.empty()) return New("mime: no media type");
  // A lone token such as "attachment" is accepted here; ParseMediaTypeWithSubtype is the stricter
  // entry point.
  if (rest.empty()) return {};
  if (rest.front() != '/') return New("mime: expected slash after first token");
  auto [sub, tail] = ConsumeToken(rest.substr(1));
  if (sub.empty()) return New("mime: expected token after slash");
  if (!tail.empty()) return New("mime: unexpected content after media subtype");
  return {};
}

}  // namespace

Result<MediaType> ParseMediaType(std::string_view text) {
  std::size_t semi = text.find(';');
  // Without a semicolon the parameter text below is empty and the loop never runs.
  if (semi == std::string_view::npos) semi = text.size();
  MediaType mt;
  mt.Type = Lower(Trim(text.substr(0, semi)));
  if (Error err = CheckType(mt.Type)) return std::unexpected(err);

  // Parameters with a star (RFC 2231) are gathered per base name and joined afterwards.
  std::map<std::string, std::map<std::string, std::string>> pieces;
  // The view starts at the semicolon itself, because each round of the loop expects its separator
  // first.
  std::string_view v = text.substr(semi);
  const auto invalid = [] { return std::unexpected(New("mime: invalid media parameter")); };
  while (!(v = TrimLeft(v)).empty()) {
    // "; name = value"; a value followed by anything but a semicolon is invalid.
    if (v.front() != ';') return invalid();
    const std::string_view rest = TrimLeft(v.substr(1));
    if (rest.empty()) break;  // a trailing semicolon
    auto [name, after_name] = ConsumeToken(rest);
    if (name.empty()) return invalid();
    const std::string_view after_eq = TrimLeft(after_name);
    if (after_eq.empty() || after_eq.front() != '=') return invalid();
    auto value = ConsumeValue(TrimLeft(after_eq.substr(1)));
    if (!value) return invalid();
    const std::string key = Lower(name);
    std::map<std::string, std::string>* target = &mt.Params;
    // The full starred name stays the key inside its base's map, so "a*0" and "a*1" coexist, and
    // "a" does not clash with "a*".
    if (const std::size_t star = key.find('*'); star != std::string::npos) target = &pieces[key.substr(0, star)];
    // Names are compared in lower case, so "A=1; a=2" is refused.
    if (target->contains(key)) return std::unexpected(New("mime: duplicate parameter name"));
    (*target)[key] = std::move(value->first);
    v = value->second;
  }

  for (auto& [base, parts] : pieces) {
    // A single "name*" value takes precedence over numbered pieces. If it does not decode, a plain
    // parameter of the same name keeps its value.
    if (auto it = parts.find(base + "*"); it != parts.end()) {
      if (auto decoded = DecodeExtended(it->second)) mt.Params[base] = std::move(*decoded);
      continue;
    }
    std::string joined;
    bool any = false, ok = true;
    // Pieces are looked up by number from 0 and the first gap ends the value: with "a*0" and "a*2"
    // only the former is used.
    for (int n = 0; ok; ++n) {
      const std::string simple = base + "*" + std::to_string(n);
      if (auto s = parts.find(simple); s != parts.end()) {
        joined += s->second;
        any = true;
      } else if (auto e = parts.find(simple + "*"); e != parts.end()) {
        // Only piece 0 carries the charset prefix; later starred pieces are just percent-encoded.
        // "t*0*=utf-8''a%20" followed by "t*1=b" joins to "a b".
        auto decoded = n == 0 ? DecodeExtended(e->second) : PercentDecode(e->second);
        if (!decoded) ok = false;
        else joined += *decoded;
        any = true;
      } else {
        break;
      }
    }
    // Without a piece 0 nothing was joined, and storing would create an empty parameter or
    // overwrite a plain one.
    if (any && ok) mt.Params[base] = std::move(joined);
  }
  return mt;
}

Result<MediaType> ParseMediaTypeWithSubtype(std::string_view text) {
  auto mt = ParseMediaType(text);
  // The type has already passed CheckType, so a missing slash means it is a single token.
  if (mt && mt->Type.find('/') == std::string::npos) return std::unexpected(New("mime: expected slash after first token"));
  return mt;
}

}  // namespace support::mime
