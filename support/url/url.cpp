/*
 * Splits a URI reference into components, resolves one reference against another and writes the
 * components back as text. Parse first checks the whole text for control characters and bad
 * escapes, then cuts off fragment, query, scheme and authority in that order; what remains is the
 * path. The authority checks rely on that first pass, since they accept a '%' without looking at
 * what follows it. ResolveReference works on split values through Merge and RemoveDotSegments, and
 * String adds guards so that a path does not read back as a scheme or an authority.
 */
#include "support/url/url.h"

#include <cctype>

namespace support::url {
namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsUnreserved(char c) { return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool IsSubDelim(char c) {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}
// Where char is signed, a UTF-8 byte such as 0xC3 is negative, so without the cast it would never
// compare as 0x80 or more.
bool IsNonASCII(char c) { return static_cast<unsigned char>(c) >= 0x80; }

Error Fail(std::string_view text, std::string_view reason) {
  return Errorf("parse %q: %s", text, reason);
}

// Characters of a user part (and, below, of a registered name): unreserved, escapes (checked
// beforehand for the whole text), sub-delims, and UTF-8 text for internationalised names.
bool ValidUserInfo(std::string_view s) {
  for (char c : s) {
    if (!(IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '%' || IsNonASCII(c))) return false;
  }
  return true;
}
bool ValidIPv4(std::string_view s) {
  int parts = 0;
  while (true) {
    std::size_t dot = s.find('.');
    std::string_view octet = s.substr(0, dot);
    // Three digits at most keep the value below 1000, so it cannot overflow. The empty octet
    // covers leading, doubled and trailing dots.
    if (octet.empty() || octet.size() > 3 || (octet.size() > 1 && octet[0] == '0')) return false;
    int v = 0;
    for (char c : octet) {
      if (!IsDigit(c)) return false;
      v = v * 10 + (c - '0');
    }
    if (v > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// Counts the 16-bit groups of one side of an IPv6 address; an IPv4 tail counts as two.
bool IPv6Groups(std::string_view s, bool allow_ipv4_tail, int& count) {
  count = 0;
  // An empty side has no groups, which \"::\" at either end needs. A wholly empty address still
  // fails, because ValidIPv6 then wants eight.
  if (s.empty()) return true;
  while (true) {
    std::size_t colon = s.find(':');
    std::string_view group = s.substr(0, colon);
    if (colon == std::string_view::npos && allow_ipv4_tail && group.find('.') != std::string_view::npos) {
      if (!ValidIPv4(group)) return false;
      count += 2;
      return true;
    }
    if (group.empty() || group.size() > 4) return false;
    for (char c : group) {
      if (!IsHex(c)) return false;
    }
    ++count;
    if (colon == std::string_view::npos) return true;
    s.remove_prefix(colon + 1);
  }
}

bool ValidIPv6(std::string_view s) {
  // An RFC 6874 zone: "%25" and a non-empty name.
  if (std::size_t zone = s.find("%25"); zone != std::string_view::npos) {
    std::string_view name = s.substr(zone + 3);
    if (name.empty()) return false;
    for (char c : name) {
      if (!(IsUnreserved(c) || c == '%')) return false;
    }
    s = s.substr(0, zone);
  }
  const std::size_t gap = s.find("::");
  int left = 0, right = 0;
  if (gap == std::string_view::npos) return IPv6Groups(s, true, left) && left == 8;
  // The search restarts one character on, not two, so ":::" is refused as well as "1::2::3".
  if (s.find("::", gap + 1) != std::string_view::npos) return false;
  return IPv6Groups(s.substr(0, gap), false, left) && IPv6Groups(s.substr(gap + 2), true, right) && left + right <= 7;
}

bool ValidIPvFuture(std::string_view s) {
  if (s.size() < 4 || (s[0] != 'v' && s[0] != 'V')) return false;
  std::size_t i = 1;
  while (i < s.size() && IsHex(s[i])) ++i;
  if (i == 1 || i >= s.size() || s[i] != '.' || i + 1 == s.size()) return false;
  for (++i; i < s.size(); ++i) {
    if (!(IsUnreserved(s[i]) || IsSubDelim(s[i]) || s[i] == ':')) return false;
  }
  return true;
}

// Fills user part, host and port of u from what stands between "//" and the next slash. `text` is
// the whole reference, used only in error messages. On failure u may be partly filled, and Parse
// discards it.
Error ParseAuthority(std::string_view text, std::string_view authority, URL& u) {
  // The last '@' ends the user part, so "a@b@c" gives the user "a@b", which is refused for its
  // '@'.
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view user = authority.substr(0, at);
    if (!ValidUserInfo(user)) return Fail(text, "invalid userinfo");
    u.HasUserInfo = true;
    u.UserInfo = std::string(user);
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  bool has_port = false;
  // Brackets come first because an IP literal has colons of its own, which the port search would
  // otherwise hit.
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return Fail(text, "missing ']' in host");
    host = authority.substr(0, close + 1);
    std::string_view literal = host.substr(1, host.size() - 2);
    if (!ValidIPv6(literal) && !ValidIPvFuture(literal)) return Fail(text, Sprintf("invalid IP literal %q", host));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return Fail(text, Sprintf("invalid port %q after host", after));
      has_port = true;
      port = after.substr(1);
    }
  } else if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    // Splitting at the last colon turns "host:8:0" into host "host:8" and port "0"; the host check
    // below then refuses the colon.
    host = authority.substr(0, colon);
    has_port = true;
    port = authority.substr(colon + 1);
  }
  if (has_port) {
    for (char c : port) {
      if (!IsDigit(c)) return Fail(text, Sprintf("invalid port %q after host", std::string(":") + std::string(port)));
    }
  }
  if (!host.starts_with('[')) {
    for (char c : host) {
      if (!(IsUnreserved(c) || IsSubDelim(c) || c == '%' || IsNonASCII(c))) {
        return Fail(text, Sprintf("invalid character %q in host name", std::string(1, c)));
      }
    }
  }
  u.Host = std::string(host);
  u.Port = std::string(port);
  return {};
}

bool ValidScheme(std::string_view s) {
  if (s.empty() || !IsAlpha(s[0])) return false;
  for (char c : s) {
    if (!(IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.')) return false;
  }
  return true;
}

// Path of a reference merged onto the base (RFC 3986 §5.2.3).
std::string Merge(const URL& base, std::string_view ref_path) {
  if (base.HasAuthority && base.Path.empty()) return "/" + std::string(ref_path);
  std::size_t slash = base.Path.rfind('/');
  if (slash == std::string::npos) return std::string(ref_path);
  // Replaces everything after the base's last slash: "/b/c/d;p" with "g" gives "/b/c/g". Dot
  // segments are left for the caller to remove.
  return base.Path.substr(0, slash + 1) + std::string(ref_path);
}

}  // namespace

Result<URL> Parse(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return std::unexpected(Fail(text, "invalid control character in URL"));
    // Both digits must lie within the text: in "a/b%4" the '%' is at index 3 of 5 characters, and
    // 3 + 2 >= 5 refuses it.
    if (c == '%' && (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2]))) {
      return std::unexpected(Fail(text, Sprintf("invalid URL escape %q", text.substr(i, 3))));
    }
  }
  URL u;
  std::string_view rest = text;
  // The fragment goes first because it may contain '?', then the query because it may contain ':'
  // and '/', which later searches would take for delimiters.
  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    u.HasFragment = true;
    u.Fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
    u.HasQuery = true;
    u.Query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (std::size_t colon = rest.find_first_of(":/"); colon != std::string_view::npos && rest[colon] == ':') {
    if (colon == 0) return std::unexpected(Fail(text, "missing protocol scheme"));
    std::string_view scheme = rest.substr(0, colon);
    if (!ValidScheme(scheme)) {
      return std::unexpected(Fail(text, "first path segment in URL cannot contain colon"));
    }
    u.Scheme.reserve(scheme.size());
    for (char c : scheme) u.Scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    rest.remove_prefix(colon + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    u.HasAuthority = true;
    if (Error err = ParseAuthority(text, rest.substr(0, slash), u)) return std::unexpected(err);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  u.Path = std::string(rest);
  return u;
}

Result<std::string> PathUnescape(std::string_view text) {
  // Expects a checked hex digit. Setting bit 0x20 folds upper case to lower, so 'F' gives 15 and
  // "%2F" becomes 2 * 16 + 15 = 47, a slash.
  auto value = [](char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) {
      return std::unexpected(Errorf("invalid URL escape %q", text.substr(i, 3)));
    }
    out += static_cast<char>(value(text[i + 1]) * 16 + value(text[i + 2]));
    i += 2;
  }
  return out;
}

// Moves segments from `in` to `out`, each with its leading slash if it has one, and lets ".." take
// the last one off again. For "/a/b/c/./../../g", out grows to "/a/b/c", shrinks to "/a" and ends
// as "/a/g".
std::string RemoveDotSegments(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  std::string_view in = path;
  auto pop_segment = [&out] {
    std::size_t slash = out.rfind('/');
    // On an empty output this does nothing, so surplus ".." segments stop at the root. A segment
    // with no slash before it is erased whole.
    out.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      in.remove_prefix(3);
      pop_segment();
    } else if (in == "/..") {
      in = "/";
      pop_segment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // Searching from 1 skips a leading slash, so the segment has at least one character and the
      // loop always advances.
      std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      std::string_view segment = in.substr(0, next);
      out += segment;
      in.remove_prefix(segment.size());
    }
  }
  return out;
}

std::string URL::Authority() const {
  std::string s;
  if (HasUserInfo) s += UserInfo + "@";
  s += Host;
  if (!Port.empty()) s += ":" + Port;
  return s;
}

std::string URL::String() const {
  std::string s;
  if (!Scheme.empty()) s += Scheme + ":";
  if (HasAuthority) {
    s += "//" + Authority();
    // Without the slash, host "h" and path "p" would read back as host "hp".
    if (!Path.empty() && Path[0] != '/') s += '/';
  } else if (Path.starts_with("//")) {
    s += "/.";  // a path must not read back as an authority
  } else if (Scheme.empty()) {
    // A colon in the first segment of a relative path would read back as a scheme.
    std::size_t end = Path.find('/');
    if (Path.substr(0, end).find(':') != std::string::npos) s += "./";
  }
  s += Path;
  if (HasQuery) s += "?" + Query;
  if (HasFragment) s += "#" + Fragment;
  return s;
}

URL URL::ResolveReference(const URL& ref) const {
  URL t;
  if (!ref.Scheme.empty()) {
    t = ref;
    t.Path = RemoveDotSegments(ref.Path);
    return t;
  }
  if (ref.HasAuthority) {
    t = ref;
    t.Path = RemoveDotSegments(ref.Path);
  } else {
    // An empty path keeps the base path, and the base query too unless the reference has its own:
    // against "d;p?q", "" keeps "?q" and "?y" replaces it.
    if (ref.Path.empty()) {
      t.Path = Path;
      t.HasQuery = ref.HasQuery || HasQuery;
      t.Query = ref.HasQuery ? ref.Query : Query;
    } else {
      // The string from Merge is a temporary, but it lives until this statement ends, so the view
      // stays valid during the call.
      t.Path = RemoveDotSegments(ref.Path[0] == '/' ? std::string_view(ref.Path) : std::string_view(Merge(*this, ref.Path)));
      t.HasQuery = ref.HasQuery;
      t.Query = ref.Query;
    }
    t.HasAuthority = HasAuthority;
    t.HasUserInfo = HasUserInfo;
    t.UserInfo = UserInfo;
    t.Host = Host;
    t.Port = Port;
  }
  t.Scheme = Scheme;
  t.HasFragment = ref.HasFragment;
  t.Fragment = ref.Fragment;
  return t;
}

}  // namespace support::url
