// URI references (RFC 3986): parsing, reference resolution and recomposition.
//
// Document locations and `$ref` values are URI references: absolute URLs, network paths
// ("//host/x"), absolute or relative paths and bare fragments. `Parse` splits one into its
// components; `ResolveReference` resolves a reference against a base (RFC 3986 §5.2: an
// absolute reference replaces the base, otherwise authority, path with dot segments removed,
// query and fragment are merged); `String` recomposes the components (§5.3).
//
//   auto base = support::url::Parse("https://example.com/specs/api.yaml");
//   auto ref = support::url::Parse("../common.yaml#/components/schemas/Pet");
//   base->ResolveReference(*ref).String();  // "https://example.com/common.yaml#/components/schemas/Pet"
//
// The parser is lenient where documents are: path, query and fragment may hold any character
// but a control character (braces of path templates, spaces, backslashes and UTF-8 text pass
// as written), while the scheme and the authority are checked strictly. Refused: a control
// character anywhere, a '%' not followed by two hexadecimal digits, an empty scheme before a
// colon (":x"), a malformed user part, host, IP literal or port, and a colon in the first
// segment of a relative path ("1a:b", which would read as a scheme). Error texts have the form
// `parse "<text>": <reason>`.
//
// Components are kept as written (percent-escapes are not decoded or re-encoded), except that
// the scheme is lower-cased and an empty port (`host:`) is dropped, so `String` gives one
// canonical text per parsed reference. Presence is tracked separately from emptiness, so "?"
// and "#" with nothing after them survive a round trip.
//
// Thread-safety: plain values and pure functions.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"

namespace support::url {

struct URL {
  std::string Scheme;  // lower case; empty for a relative reference
  bool HasAuthority = false;  // "//" was given (the host may still be empty: "file:///x")
  bool HasUserInfo = false;
  std::string UserInfo;
  std::string Host;  // a registered name, an IPv4 address or an IP literal with its brackets
  std::string Port;  // digits; empty when there is none
  std::string Path;
  bool HasQuery = false;
  std::string Query;  // without the '?'
  bool HasFragment = false;
  std::string Fragment;  // without the '#'

  bool IsAbs() const { return !Scheme.empty(); }
  // "userinfo@host:port", the part after "//".
  std::string Authority() const;
  // The reference recomposed (RFC 3986 §5.3).
  std::string String() const;
  // `ref` resolved against this URL as its base (RFC 3986 §5.2.2, strict: a reference with a
  // scheme is absolute even when the scheme equals the base's).
  URL ResolveReference(const URL& ref) const;

  friend bool operator==(const URL&, const URL&) = default;
};

Result<URL> Parse(std::string_view text);

// The text with every "%XX" replaced by its byte; a '%' without two hexadecimal digits is an
// error "invalid URL escape \"%zz\"".
Result<std::string> PathUnescape(std::string_view text);

// The path with "." and ".." segments applied (RFC 3986 §5.2.4).
std::string RemoveDotSegments(std::string_view path);

}  // namespace support::url
