/*
 * Splits a URL reference by cutting pieces off a shrinking view: fragment, scheme, query, host,
 * and what is left is the path. The order matters, since a "?" or ":" inside a fragment must not
 * be taken for a delimiter. Fragment and path are percent-decoded, the query stays raw, and
 * failures are returned as an error that quotes the whole input.
 */
#include "openapi/overlay/url.h"

#include <cctype>

namespace openapi::overlay::url {
namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

support::Result<std::string> Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // An escape needs two more characters: in "%4" at index 0, 0 + 2 >= 2 fails it before `s[i +
    // 2]` is read.
    if (i + 2 >= s.size() || Hex(s[i + 1]) < 0 || Hex(s[i + 2]) < 0) {
      std::string_view bad = s.substr(i, 3);
      return std::unexpected(support::Errorf("invalid URL escape %q", bad));
    }
    out += static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
    i += 2;
  }
  return out;
}

}  // namespace

support::Result<URL> Parse(std::string_view text) {
  const std::string original(text);
  auto fail = [&](std::string_view why) {
    return std::unexpected(support::Errorf("parse %q: %s", original, why));
  };
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return fail("net/url: invalid control character in URL");
  }
  URL u;
  std::string_view rest = text;
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    auto frag = Unescape(rest.substr(hash + 1));
    if (!frag) return fail(frag.error().Message());
    u.Fragment = *frag;
    rest = rest.substr(0, hash);
  }
  // A scheme is letters, digits, "+", "-", "." after a first letter, ended by ":".
  std::size_t i = 0;
  while (i < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[i])) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.')) ++i;
  // "HTTP:x" stops the scan at i = 4 and gives the scheme "http"; "1a:x" also stops at a colon but
  // begins with a digit, so it is refused.
  if (i < rest.size() && rest[i] == ':') {
    if (i == 0) return fail("missing protocol scheme");
    if (std::isalpha(static_cast<unsigned char>(rest[0]))) {
      for (std::size_t k = 0; k < i; ++k) u.Scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(rest[k])));
      rest.remove_prefix(i + 1);
    } else {
      return fail("first path segment in URL cannot contain colon");
    }
  } else if (rest.starts_with(":")) {
    return fail("missing protocol scheme");
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    u.RawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    u.Host = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // A "]" in the host marks a bracketed IPv6 literal, whose own colons would be mistaken for a
    // port separator. An empty port, as in "h:", passes.
    if (auto colon = u.Host.rfind(':'); colon != std::string::npos && u.Host.find(']') == std::string::npos) {
      for (char c : std::string_view(u.Host).substr(colon + 1)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return fail("invalid port");
      }
    }
  } else if (u.Scheme.empty()) {
    // The scheme scan stops at characters such as "_", so "a_b:c" arrives here without a scheme
    // and is refused, while "a/b:c" is fine.
    const std::size_t slash = rest.find('/');
    if (rest.substr(0, slash).find(':') != std::string_view::npos) return fail("first path segment in URL cannot contain colon");
  }
  auto path = Unescape(rest);
  if (!path) return fail(path.error().Message());
  u.Path = *path;
  return u;
}

}  // namespace openapi::overlay::url
