// The humanisers of media types and status codes, and the upper camel case with initialisms
// they write their results in.
#include <utf8proc.h>

#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/sanitization/sanitization.h"
#include "generator/internal/sanitization/text.h"
#include "support/mime/media_type.h"
#include "support/text/utf8.h"

namespace generator::sanitization {
namespace {

// Entries must be upper case, as `IsInitialism` compares them with an upper-cased word, and at
// most five characters long, or its length check rejects them first. The array size must equal the
// number of entries: a larger one would add empty entries, and the empty word would then count as
// an initialism.
constexpr std::array<std::string_view, 38> kInitialisms = {
    "ACL", "API", "ASCII", "CPU", "CSS", "DNS",  "EOF", "GUID", "HTML", "HTTP", "HTTPS", "ID",  "IP",
    "JSON", "LHS", "QPS", "RAM", "RHS", "RPC", "SLA", "SMTP", "SQL", "SSH", "TCP", "TLS",  "TTL", "UDP",
    "UI",  "UID", "UUID", "URI", "URL", "UTF8", "VM", "XML",  "XMPP", "XSRF", "XSS"};

// Zero stands for "no neighbour" in `SplitInitialismWords`, so it is neither lower nor upper case.
bool IsLowerRune(char32_t c) { return c != 0 && utf8proc_islower(static_cast<utf8proc_int32_t>(c)); }
bool IsUpperRune(char32_t c) { return c != 0 && utf8proc_isupper(static_cast<utf8proc_int32_t>(c)); }
bool IsDigitRune(char32_t c) { return c >= '0' && c <= '9'; }

// The word with its first character in upper case and the rest in lower case.
std::string Title(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  bool first = true;
  for (std::size_t i = 0; i < word.size();) {
    const auto r = support::text::DecodeRune(word, i);
    if (!r.Valid) {
      // A byte that does not decode is copied unchanged, so malformed input survives instead of
      // being lost.
      out += word[i];
    } else {
      const auto c = static_cast<utf8proc_int32_t>(r.Rune);
      support::text::AppendRune(out, static_cast<char32_t>(first ? utf8proc_toupper(c) : utf8proc_tolower(c)));
    }
    // Cleared after any first character, even one without case: "2ND" becomes "2nd", not "2Nd".
    first = false;
    i += r.Size;
  }
  return out;
}

// The status codes' reason phrases, without their spaces.
std::string_view ReasonPhrase(long code) {
  struct Phrase {
    long code;
    std::string_view text;
  };
  // There are no 2xx entries, so a success code written as "0200" or "+200", which passes the
  // caller's check for a leading '2', still gets an empty name. The texts are returned as they
  // stand, without going through `ToInitialismPascal`, so their capitals must be final here.
  static constexpr Phrase kPhrases[] = {
      {100, "Continue"}, {101, "SwitchingProtocols"}, {102, "Processing"}, {103, "EarlyHints"},
      {300, "MultipleChoices"}, {301, "MovedPermanently"}, {302, "Found"}, {303, "SeeOther"},
      {304, "NotModified"}, {305, "UseProxy"}, {307, "TemporaryRedirect"}, {308, "PermanentRedirect"},
      {400, "BadRequest"}, {401, "Unauthorized"}, {402, "PaymentRequired"}, {403, "Forbidden"},
      {404, "NotFound"}, {405, "MethodNotAllowed"}, {406, "NotAcceptable"}, {407, "ProxyAuthenticationRequired"},
      {408, "RequestTimeout"}, {409, "Conflict"}, {410, "Gone"}, {411, "LengthRequired"},
      {412, "PreconditionFailed"}, {413, "RequestEntityTooLarge"}, {414, "RequestURITooLong"},
      {415, "UnsupportedMediaType"}, {416, "RequestedRangeNotSatisfiable"}, {417, "ExpectationFailed"},
      {418, "I'mateapot"}, {421, "MisdirectedRequest"}, {422, "UnprocessableEntity"}, {423, "Locked"},
      {424, "FailedDependency"}, {425, "TooEarly"}, {426, "UpgradeRequired"}, {428, "PreconditionRequired"},
      {429, "TooManyRequests"}, {431, "RequestHeaderFieldsTooLarge"}, {451, "UnavailableForLegalReasons"},
      {500, "InternalServerError"}, {501, "NotImplemented"}, {502, "BadGateway"}, {503, "ServiceUnavailable"},
      {504, "GatewayTimeout"}, {505, "HTTPVersionNotSupported"}, {506, "VariantAlsoNegotiates"},
      {507, "InsufficientStorage"}, {508, "LoopDetected"}, {510, "NotExtended"},
      {511, "NetworkAuthenticationRequired"},
  };
  for (const Phrase& p : kPhrases)
    if (p.code == code) return p.text;
  return {};
}

}  // namespace

bool IsInitialism(std::string_view word) {
  // Five is the length of the longest entries, "ASCII" and "HTTPS"; a longer entry needs a higher
  // limit.
  if (word.size() > 5) return false;
  const std::string up = detail::AsciiUpper(word);
  for (std::string_view i : kInitialisms)
    if (i == up) return true;
  return false;
}

std::vector<std::string> SplitInitialismWords(std::string_view text) {
  text = detail::TrimSpace(text);
  // The whole text is decoded first because the choice at each character needs both its
  // neighbours.
  std::vector<support::text::DecodedRune> runes;
  for (std::size_t i = 0; i < text.size();) {
    runes.push_back(support::text::DecodeRune(text, i));
    i += runes.back().Size;
  }
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    // The check for an empty word lets runs of separators, or one at either end, pass without
    // producing empty words.
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  std::size_t at = 0;
  for (std::size_t k = 0; k < runes.size(); ++k) {
    const char32_t c = runes[k].Rune;
    const char32_t prev = k > 0 ? runes[k - 1].Rune : 0;
    const char32_t next = k + 1 < runes.size() ? runes[k + 1].Rune : 0;
    const std::string_view bytes = text.substr(at, runes[k].Size);
    at += runes[k].Size;
    // A dot between two digits belongs to a number, so "v1.2" stays one word. This test must come
    // before the separator test, which would split there.
    if (c == '.' && IsDigitRune(prev) && IsDigitRune(next)) {
      word += bytes;
      continue;
    }
    if (c == '_' || c == '-' || c == '.' || (runes[k].Valid && detail::IsSpace(c))) {
      flush();
      continue;
    }
    // Traced on "HTTPServer2Go": 'S' starts a word because it follows a capital and precedes a
    // lower-case letter, '2' stays with "Server", and 'G' starts one because it follows a digit.
    // The words are "HTTP", "Server2" and "Go".
    bool starts = false;
    if (IsLowerRune(c)) {
      starts = false;
    } else if (IsUpperRune(c)) {
      starts = IsLowerRune(prev) || (IsUpperRune(prev) && IsLowerRune(next)) || IsDigitRune(prev);
    } else if (IsDigitRune(prev)) {
      // After a digit, a character without case starts a new word, except a comma between digits:
      // "1,000" stays whole. Lower-case letters were handled above, so "2nd" is not split either.
      starts = !IsDigitRune(c) && !(c == ',' && IsDigitRune(next));
    }
    if (starts) flush();
    word += bytes;
  }
  // The last word has no separator after it and would be lost without this call.
  flush();
  return words;
}

std::string ToInitialismPascal(std::string_view text) {
  std::string out;
  for (const std::string& w : SplitInitialismWords(text)) out += IsInitialism(w) ? detail::AsciiUpper(w) : Title(w);
  return out;
}

std::string HumanizeMediaType(std::string_view mediaType) {
  std::string text;
  // Parsing separates the type from its parameters; text that does not parse is used whole, so odd
  // input still yields a name.
  if (auto parsed = support::mime::ParseMediaType(mediaType)) {
    text = std::move(parsed->Type);
  } else {
    text = std::string(mediaType);
  }
  std::string cleaned;
  cleaned.reserve(text.size());
  for (char c : text) {
    if (c == '*') continue;
    cleaned += c == '+' ? '_' : c;
  }
  std::string main, sub;
  const std::size_t slash = cleaned.find('/');
  // Without a slash this takes the whole text and the subtype stays empty; anything from a second
  // slash on is dropped.
  main = cleaned.substr(0, slash);
  if (slash != std::string::npos) {
    const std::size_t end = cleaned.find('/', slash + 1);
    sub = cleaned.substr(slash + 1, end == std::string::npos ? std::string::npos : end - slash - 1);
  }
  using detail::EqualFold;
  if (EqualFold(main, "application") || EqualFold(main, "text")) main.clear();
  // These whole-subtype comparisons must run before the prefixes are stripped: "x-ndjson" would
  // otherwise be left as "ndjson" and give "Ndjson" instead of nothing.
  for (std::string_view plain : {"json", "ld_json", "x-ndjson", "json-seq", "problem_json", "vnd.api_json"})
    if (EqualFold(sub, plain)) sub.clear();
  if (EqualFold(sub, "x-www-form-urlencoded")) sub = "FormEncoded";
  // Both form encodings end up with the same name, "FormEncoded"; other multipart types keep their
  // main type, as in "MultipartMixed".
  if (EqualFold(main, "multipart") && EqualFold(sub, "form-data")) {
    sub = "FormEncoded";
    main.clear();
  }
  // The order matters for a subtype with both prefixes: "x-vnd." is removed whole, while "vnd.x-"
  // loses only "vnd.".
  if (detail::HasPrefixFold(sub, "x-")) sub.erase(0, 2);
  if (detail::HasPrefixFold(sub, "vnd.")) sub.erase(0, 4);
  // The splitter drops the '_', so an empty half leaves no trace: "application/json" ends as "_"
  // and gives "". For "application/problem+xml" the text is "_problem_xml" and the result
  // "ProblemXML".
  return ToInitialismPascal(main + "_" + sub);
}

std::string HumanizeStatusCode(std::string_view statusCode) {
  const std::string code = detail::AsciiUpper(detail::TrimSpace(statusCode));
  // Success codes and the default response get an empty name. The emptiness test comes first
  // because `front()` needs a character.
  if (code.empty() || code.front() == '2' || code == "DEFAULT") return "";
  if (code == "1XX") return "Informational";
  if (code == "3XX") return "Redirect";
  if (code == "4XX") return "ClientError";
  if (code == "5XX") return "ServerError";
  std::string_view digits = code;
  if (digits.front() == '+') digits.remove_prefix(1);  // the parser takes "-" itself
  // Covers a lone "+" and a doubled one such as "++404".
  if (digits.empty() || digits.front() == '+') return "";
  long value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The number must use up the whole text, so "404a" gives an empty name, as does a value too
  // large for `long`.
  if (ec != std::errc() || end != digits.data() + digits.size()) return "";
  return std::string(ReasonPhrase(value));
}

}  // namespace generator::sanitization
