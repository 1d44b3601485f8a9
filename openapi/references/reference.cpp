/*
 * Splits the text of a reference at its "#" and checks its syntax. The accessors build on each
 * other: the document part is cut and trimmed as a view, while the fragment is cut, trimmed and
 * decoded, and the anchor test looks at that decoded form. `Validate` runs the checks from the
 * document part to the pointer and ends with the stricter rule for component names.
 */
#include "openapi/references/reference.h"

#include <re2/re2.h>

#include <string_view>

#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/marshaller/factory.h"
#include "support/url/url.h"

namespace openapi::references {

namespace {

// Registers the type while static objects are initialised, before code asks the marshaller for it;
// the bool exists only to run the lambda.
[[maybe_unused]] const bool kRegistered = [] {
  marshaller::RegisterType<Reference>();
  return true;
}();

// Compiled on the first call and then shared, since building an RE2 costs far more than matching
// with it.
const RE2& ComponentNamePattern() {
  static const RE2 pattern(R"(^[a-zA-Z0-9.\-_]+$)");
  return pattern;
}

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Trims ASCII white space and the Unicode spaces U+0085, U+00A0 and U+1680..U+3000 in UTF-8.
std::string_view Trim(std::string_view s) {
  // Gives the byte length of the white space character at the front, or 0 when there is none, so
  // the caller can remove whole UTF-8 sequences.
  const auto lead = [](std::string_view t) -> std::size_t {
    if (t.empty()) return 0;
    const auto c = static_cast<unsigned char>(t[0]);
    if (IsSpace(c)) return 1;
    if (t.size() >= 2 && c == 0xC2 && (static_cast<unsigned char>(t[1]) == 0x85 || static_cast<unsigned char>(t[1]) == 0xA0)) return 2;
    if (t.size() >= 3) {
      const auto b1 = static_cast<unsigned char>(t[1]), b2 = static_cast<unsigned char>(t[2]);
      if (c == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;                                 // U+1680
      // The third byte selects U+2000 to U+200A, U+2028, U+2029 and U+202F.
      if (c == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
      if (c == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;                                 // U+205F
      if (c == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;                                 // U+3000
    }
    return 0;
  };
  // The mirror of `lead`: it matches the same sequences by their last byte and the one or two
  // bytes before it.
  const auto trail = [](std::string_view t) -> std::size_t {
    if (t.empty()) return 0;
    const auto c = static_cast<unsigned char>(t.back());
    if (IsSpace(c)) return 1;
    if (t.size() >= 2) {
      const auto p = static_cast<unsigned char>(t[t.size() - 2]);
      if (p == 0xC2 && (c == 0x85 || c == 0xA0)) return 2;
    }
    if (t.size() >= 3) {
      const auto a = static_cast<unsigned char>(t[t.size() - 3]), b = static_cast<unsigned char>(t[t.size() - 2]);
      if (a == 0xE1 && b == 0x9A && c == 0x80) return 3;
      if (a == 0xE2 && b == 0x80 && (c <= 0x8A || c == 0xA8 || c == 0xA9 || c == 0xAF)) return 3;
      if (a == 0xE2 && b == 0x81 && c == 0x9F) return 3;
      if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;
    }
    return 0;
  };
  // Each round removes one character, so mixed runs such as a tab followed by U+00A0 go
  // completely.
  for (std::size_t n; (n = lead(s)) != 0;) s.remove_prefix(n);
  for (std::size_t n; (n = trail(s)) != 0;) s.remove_suffix(n);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Query-component decoding: "%XX" to its byte and "+" to a space; false on a bad escape.
bool QueryUnescape(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '+') {
      out += ' ';
    } else if (in[i] == '%') {
      // "%4" at the end has no second digit and fails here, before the digits are read.
      if (i + 2 >= in.size()) return false;
      const int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += in[i];
    }
  }
  return true;
}

// "a.yaml#/x#y" gives "/x"; a text without "#" gives an empty view.
std::string_view Fragment(std::string_view text) {
  const std::size_t hash = text.find('#');
  if (hash == std::string_view::npos) return {};
  std::string_view rest = text.substr(hash + 1);
  if (const std::size_t second = rest.find('#'); second != std::string_view::npos) rest = rest.substr(0, second);
  return rest;
}

support::Error validateComponentReference(const std::string& pointer) {
  constexpr std::string_view kPrefix = "/components/";
  // Pointers elsewhere carry no naming rule, and "/components" itself lacks the final slash, so it
  // passes as well.
  if (!std::string_view(pointer).starts_with(kPrefix)) return {};
  std::string_view rest = std::string_view(pointer).substr(1);
  std::vector<std::string_view> segments;
  for (std::size_t start = 0;;) {
    const std::size_t slash = rest.find('/', start);
    segments.push_back(rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // "/components/schemas" splits into two segments, "/components/schemas/" into three with the
  // last one empty; both lack a name.
  if (segments.size() < 3 || segments[2].empty())
    return support::New("invalid reference: component name cannot be empty");
  // The name is matched in its unescaped form, so "a~1b" is judged as "a/b" and refused for its
  // slash.
  const std::string name = jsonpointer::detail::Unescape(segments[2]);
  if (!RE2::FullMatch(name, ComponentNamePattern()))
    return support::Errorf(R"(invalid reference: component name %q must match pattern ^[a-zA-Z0-9.\-_]+$)", name);
  return {};
}

}  // namespace

// The view points into `ref` and must not be used after that reference is gone.
std::string_view GetURIView(const Reference& ref) {
  std::string_view text = ref.str();
  const std::size_t hash = text.find('#');
  if (hash != std::string_view::npos) text = text.substr(0, hash);
  return Trim(text);
}

std::string GetURI(const Reference& ref) { return std::string(GetURIView(ref)); }

bool HasJSONPointer(const Reference& ref) { return ref.str().find('#') != std::string::npos; }

std::string GetJSONPointer(const Reference& ref) {
  if (!HasJSONPointer(ref)) return {};
  const std::string_view trimmed = Trim(Fragment(ref.str()));
  // Nothing to decode without "%" or "+": the common pointer is copied as it stands.
  bool plain = true;
  for (const char c : trimmed) plain = plain && c != '%' && c != '+';
  if (plain) return std::string(trimmed);
  std::string decoded;
  // A bad escape is no error here: "bad%zz" comes back as written.
  if (QueryUnescape(trimmed, decoded)) return decoded;
  return std::string(trimmed);
}

// The decision is made after decoding: "#a%2Fb" becomes "a/b", which holds a slash and so is no
// anchor.
bool IsAnchorReference(const Reference& ref) {
  if (!HasJSONPointer(ref)) return false;
  const std::string fragment = GetJSONPointer(ref);
  return !fragment.empty() && fragment.find('/') == std::string::npos;
}

support::Error Validate(const Reference& ref) {
  if (ref.empty()) return {};
  if (const std::string uri = GetURI(ref); !uri.empty()) {
    if (auto parsed = support::url::Parse(uri); !parsed) return support::Errorf("invalid reference URI: %w", parsed.error());
  }
  // A reference to a whole document has no fragment to check, whereas a bare "#" goes on and fails
  // as an empty pointer.
  if (!HasJSONPointer(ref)) return {};
  const std::string pointer = GetJSONPointer(ref);
  if (pointer.empty()) return support::New("invalid reference JSON pointer: empty");
  // Anchors must leave before the JSON pointer check, since a text such as "foo" does not begin
  // with "/".
  if (IsAnchorReference(ref)) return {};
  if (support::Error err = jsonpointer::JSONPointer(pointer).Validate())
    return support::Errorf("invalid reference JSON pointer: %w", err);
  return validateComponentReference(pointer);
}

}  // namespace openapi::references
