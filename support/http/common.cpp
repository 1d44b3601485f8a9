/*
 * Supplies the pieces that an HTTP client and server share: an in-memory body stream, a bounded
 * read of a stream, a list of header fields, status texts, query escaping and tests on hosts and
 * addresses. A body flows from a reader through repeated reads into one string until the reader
 * reports zero bytes. Transport failures are turned into text only after the query values of their
 * URL have been masked. The address tests work on text alone, without any name lookup, and reduce
 * IPv6 forms that embed an IPv4 address to one shared IPv4 range check.
 */
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "support/http/http.h"
#include "support/text/strings.h"
#include "support/url/url.h"

namespace support::http {
using support::text::EqualFold;

const Error ErrTimeout = New("request timed out");
const Error ErrBodyTooLarge = New("response body too large");

namespace {
// Owns its bytes, so the stream does not depend on the caller's buffer. `pos_` never passes the
// end of `bytes_`, which keeps the unsigned subtraction in `Read` from wrapping.
class MemoryReader final : public BodyReader {
 public:
  explicit MemoryReader(std::string bytes) : bytes_(std::move(bytes)) {}
  Result<std::size_t> Read(char* out, std::size_t size) override {
    std::size_t n = std::min(size, bytes_.size() - pos_);
    std::copy_n(bytes_.data() + pos_, n, out);
    pos_ += n;
    return n;
  }
  // Moving to the end makes each later `Read` copy nothing and return 0, the normal end-of-stream
  // signal; calling it twice changes nothing.
  void Close() override { pos_ = bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};
}  // namespace

std::shared_ptr<BodyReader> StringReader(std::string bytes) { return std::make_shared<MemoryReader>(std::move(bytes)); }

Result<std::string> ReadAll(BodyReader& reader, std::size_t limit) {
  std::string out;
  char buf[16384];
  for (;;) {
    auto n = reader.Read(buf, sizeof buf);
    if (!n) return std::unexpected(n.error());
    // Only a count of 0 ends the loop. A short read just leads to another one, so a reader must
    // not return 0 while it still has bytes to come.
    if (*n == 0) return out;
    // Tested before the append, so `out` never grows past `limit`. A body of exactly `limit` bytes
    // passes; with a limit of 10, 8 bytes held and 3 more read give 11 and fail. What was read so
    // far is then discarded.
    if (out.size() + *n > limit) {
      return std::unexpected(Errorf("%w: more than %d bytes", ErrBodyTooLarge, static_cast<long long>(limit)));
    }
    out.append(buf, *n);
  }
}

Headers::Headers(std::initializer_list<std::pair<std::string, std::string>> fields) : fields_(fields) {}

void Headers::Set(std::string_view name, std::string value) {
  // Removing first leaves one field of that name whatever its case or number before. The new field
  // goes to the end of the list, not to the old one's place.
  Del(name);
  fields_.emplace_back(std::string(name), std::move(value));
}

void Headers::Add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

void Headers::Del(std::string_view name) {
  std::erase_if(fields_, [&](const auto& f) { return EqualFold(f.first, name); });
}

std::string Headers::Get(std::string_view name) const {
  for (const auto& [n, v] : fields_) {
    if (EqualFold(n, name)) return v;
  }
  return {};
}

bool Headers::Has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(), [&](const auto& f) { return EqualFold(f.first, name); });
}

std::string TransportError::Message() const {
  std::string method = Method;
  // Starts at 1 so that the first letter keeps its case: "GET" becomes "Get". An empty method
  // skips the loop.
  for (std::size_t i = 1; i < method.size(); ++i) {
    method[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(method[i])));
  }
  return support::Sprintf("%s %q: %s", method, RedactQueryValues(URL), Reason);
}

std::string RedactQueryValues(std::string_view url) {
  const auto query = url.find('?');
  if (query == std::string_view::npos) return std::string(url);
  const auto fragment = url.find('#', query);
  const std::string_view members = url.substr(query + 1, fragment == std::string_view::npos ? std::string_view::npos
                                                                                               : fragment - query - 1);
  std::string out(url.substr(0, query + 1));
  std::size_t start = 0;
  // The `<=` lets a last empty member through, so a trailing "&" is kept: for "a=1&" the second
  // pass starts at 4, equal to the size, and adds only the separator.
  while (start <= members.size()) {
    auto end = members.find('&', start);
    if (end == std::string_view::npos) end = members.size();
    const auto member = members.substr(start, end - start);
    const auto eq = member.find('=');
    if (start > 0) out += '&';
    // A member without "=" or with nothing after it is copied as it stands; otherwise everything
    // after the first "=" is replaced, including any further "=".
    if (eq == std::string_view::npos || eq + 1 == member.size()) {
      out += member;
    } else {
      out += member.substr(0, eq + 1);
      out += "REDACTED";
    }
    start = end + 1;
  }
  if (fragment != std::string_view::npos) out += url.substr(fragment);
  return out;
}

// Lets a time-out match `ErrTimeout` while keeping its own method, URL and reason.
bool TransportError::Is(const Error& target) const { return TimedOut && target.SameAs(ErrTimeout); }

// The views point at string literals, so they stay valid for the whole program. An unlisted code
// gives an empty view, which leaves `StatusLine` with the code and a trailing space.
std::string_view StatusText(int code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 422: return "Unprocessable Entity";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

std::string StatusLine(int code) { return support::Sprintf("%d %s", code, std::string(StatusText(code))); }

std::string QueryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Bytes are taken as unsigned because `std::isalnum` is undefined for negative values and the
  // shift below must give an index from 0 to 15. The byte 0xC3 becomes "%C3"; a multi-byte UTF-8
  // character is escaped byte by byte.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

bool IsLoopbackURL(std::string_view text) {
  Result<url::URL> u = url::Parse(text);
  if (!u || !u->HasAuthority) return false;
  std::string host = u->Host;
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8, written as four decimal numbers.
  if (!host.starts_with("127.")) return false;
  // The prefix alone would also admit names such as "127.example.com"; requiring digits and
  // exactly three dots rejects those and short forms such as "127.1".
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return dots == 3;
}

namespace {
// Strips one matching pair of brackets, as in "[::1]", and returns a string because `inet_pton`
// needs null-terminated text.
std::string Unbracketed(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

// Expects four bytes in network order, as `inet_pton` writes them. The masks test prefixes that
// end inside a byte: 172.31 gives 31 & 0xf0 = 16 and matches, 172.32 gives 32 and does not.
// Likewise 100.64 to 100.127 and 198.18 to 198.19 match.
bool PrivateV4(const unsigned char* a) {
  return a[0] == 0 || a[0] == 10 || a[0] == 127 || (a[0] == 169 && a[1] == 254) || (a[0] == 172 && (a[1] & 0xf0) == 16) ||
         (a[0] == 192 && a[1] == 168) || (a[0] == 100 && (a[1] & 0xc0) == 64) || (a[0] == 192 && a[1] == 0 && a[2] == 0) ||
         (a[0] == 198 && (a[1] & 0xfe) == 18) || a[0] >= 224;
}
}  // namespace

bool IsAddress(std::string_view text) {
  const std::string t = Unbracketed(text);
  // Sixteen bytes hold either result; IPv4 fills only the first four.
  unsigned char buf[16];
  return ::inet_pton(AF_INET, t.c_str(), buf) == 1 || ::inet_pton(AF_INET6, t.c_str(), buf) == 1;
}

bool IsPrivateAddress(std::string_view text) {
  const std::string t = Unbracketed(text);
  unsigned char a[16];
  if (::inet_pton(AF_INET, t.c_str(), a) == 1) return PrivateV4(a);
  if (::inet_pton(AF_INET6, t.c_str(), a) != 1) return false;
  static constexpr unsigned char kZero[16] = {};
  // ::, ::1 and IPv4-mapped (::ffff:a.b.c.d) or IPv4-compatible forms.
  if (std::memcmp(a, kZero, 10) == 0) {
    if ((a[10] == 0xff && a[11] == 0xff) || (a[10] == 0 && a[11] == 0)) return PrivateV4(a + 12);
  }
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return true;  // link-local fe80::/10
  if ((a[0] & 0xfe) == 0xfc) return true;                   // unique local fc00::/7
  if (a[0] == 0xff) return true;                            // multicast
  // NAT64 (64:ff9b::/96) carries an IPv4 address in its last four bytes.
  static constexpr unsigned char kNat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
  if (std::memcmp(a, kNat64, 12) == 0) return PrivateV4(a + 12);
  return false;
}

std::string ServerRequest::Param(const std::string& name) const {
  auto it = Query.find(name);
  return it == Query.end() ? std::string() : it->second;
}

}  // namespace support::http
