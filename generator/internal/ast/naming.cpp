#include "generator/internal/ast/naming.h"

#include <array>
#include <cctype>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace generator::ast {
namespace {

constexpr std::array<std::string_view, 38> kInitialisms = {
    "ACL", "API", "ASCII", "CPU", "CSS", "DNS",  "EOF", "GUID", "HTML", "HTTP", "HTTPS", "ID",  "IP",
    "JSON", "LHS", "QPS", "RAM", "RHS", "RPC", "SLA", "SMTP", "SQL", "SSH", "TCP", "TLS",  "TTL", "UDP",
    "UI",  "UID", "UUID", "URI", "URL", "UTF8", "VM", "XML",  "XMPP", "XSRF", "XSS"};

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Title(std::string_view w) {
  std::string out(w);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    out[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  return out;
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

const char* const kOnes[] = {"Zero", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};

}  // namespace

bool IsInitialism(std::string_view word) {
  if (word.size() > 5) return false;
  const std::string up = Upper(word);
  for (auto i : kInitialisms)
    if (i == up) return true;
  return false;
}

std::vector<std::string> SplitInitialismWords(std::string_view text) {
  text = TrimSpace(text);
  std::vector<std::string> words;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) words.push_back(std::move(cur));
    cur.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char prev = i > 0 ? text[i - 1] : '\0';
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    const bool betweenDigits = IsDigit(prev) && IsDigit(next);
    if ((c == '.' || c == ',') && betweenDigits) {
      cur += c;
      continue;
    }
    if (c == '_' || c == '-' || c == '.' || IsSpace(c)) {
      flush();
      continue;
    }
    bool start = false;
    if (IsLower(c)) {
      start = false;
    } else if (IsUpper(c)) {
      start = IsLower(prev) || (IsUpper(prev) && IsLower(next)) || IsDigit(prev);
    } else {
      start = IsDigit(prev) && !IsDigit(c);
    }
    if (start) flush();
    cur += c;
  }
  flush();
  return words;
}

std::string ToInitialismPascal(std::string_view text) {
  std::string out;
  for (const std::string& w : SplitInitialismWords(text)) out += IsInitialism(w) ? Upper(w) : Title(w);
  return out;
}

std::string ToPascal(std::string_view text) {
  std::string out;
  for (const std::string& w : SplitInitialismWords(text)) out += Title(w);
  return out;
}

std::string SanitizeName(std::string_view name) {
  static std::shared_mutex mu;
  static auto* cache = new std::unordered_map<std::string, std::string>();
  {
    std::shared_lock lock(mu);
    if (auto it = cache->find(std::string(name)); it != cache->end()) return it->second;
  }
  std::string out;
  std::string_view rest = name;
  if (!rest.empty() && IsDigit(rest.front())) {
    while (!rest.empty() && IsDigit(rest.front())) {
      out += kOnes[rest.front() - '0'];
      rest.remove_prefix(1);
    }
  }
  bool letter = !out.empty();
  auto put = [&](std::string_view s) {
    for (char c : s) {
      if (c == '_' && !out.empty() && out.back() == '_') continue;
      out += c;
    }
  };
  for (char c : rest) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0) {
      out += c;
      letter = true;
      continue;
    }
    if (u >= 0x80) {
      if (letter) put("_");
      continue;
    }
    if (!letter) {
      switch (c) {
        case '!': put("Not_"); break;
        case '#': put("Number_"); break;
        case '$': put("Dollar_"); break;
        case '%': put("Percent_"); break;
        case '&': put("And_"); break;
        case '*': put("Wildcard_"); break;
        case '+': put("Plus_"); break;
        case '-': put("Minus_"); break;
        case '.': put("Dot_"); break;
        case '/': put("Root_"); break;
        case '<': put("LessThan_"); break;
        case '=': put("Equal_"); break;
        case '>': put("GreaterThan_"); break;
        case '@': put("At_"); break;
        case '_': put("_"); break;
        default: break;
      }
      continue;
    }
    switch (c) {
      case '#': put("Number_"); break;
      case '$': put("Dollar_"); break;
      case '%': put("Percent_"); break;
      case '&': put("And_"); break;
      case '*': put("Wildcard_"); break;
      case '+': put("Plus_"); break;
      case '<': put("LessThan_"); break;
      case '=': put("Equal_"); break;
      case '>': put("GreaterThan_"); break;
      case '@': put("At_"); break;
      default: put("_"); break;
    }
  }
  std::unique_lock lock(mu);
  if (cache->size() < 100000) cache->emplace(std::string(name), out);
  return out;
}

std::string HumanizeMediaType(std::string_view mediaType) {
  std::string text;
  for (char c : mediaType) {
    if (c == '*') continue;
    text += c == '+' ? '_' : c;
  }
  std::string main, sub;
  if (auto slash = text.find('/'); slash != std::string::npos) {
    main = text.substr(0, slash);
    sub = text.substr(slash + 1);
  } else {
    main = text;
  }
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string lmain = lower(main), lsub = lower(sub);
  if (lmain == "application" || lmain == "text") main.clear();
  for (std::string_view drop : {"json", "ld+json", "x-ndjson", "json-seq", "problem_json", "vnd.api_json", "ld_json"}) {
    if (lsub == drop) sub.clear();
  }
  if (lsub == "x-www-form-urlencoded") {
    sub = "FormEncoded";
  } else if (lmain == "multipart" && sub == "form-data") {
    sub = "FormEncoded";
    main.clear();
  }
  if (sub.starts_with("x-")) sub.erase(0, 2);
  if (sub.starts_with("vnd.")) sub.erase(0, 4);
  return ToInitialismPascal(main + "_" + sub);
}

std::string HumanizeStatusCode(std::string_view statusCode) {
  std::string code = Upper(TrimSpace(statusCode));
  if (code == "DEFAULT" || code.starts_with("2")) return "";
  if (code == "1XX") return "Informational";
  if (code == "3XX") return "Redirect";
  if (code == "4XX") return "ClientError";
  if (code == "5XX") return "ServerError";
  if (code.empty() || code.size() > 3) return "";
  for (char c : code)
    if (!IsDigit(c)) return "";
  static const std::unordered_map<int, std::string_view> kReasons = {
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
      {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Request Entity Too Large"},
      {414, "Request URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
      {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"}, {425, "Too Early"},
      {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
      {510, "Not Extended"}, {511, "Network Authentication Required"}};
  auto it = kReasons.find(std::stoi(code));
  if (it == kReasons.end()) return "";
  std::string out;
  for (char c : it->second)
    if (c != ' ') out += c;
  return out;
}

namespace {
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Whether `sub` matches `([^+]+\+)*word` at its start, followed by a word boundary when asked.
bool SegmentPrefix(std::string_view sub, std::string_view word, bool boundary) {
  auto at = [&](std::size_t pos) {
    if (sub.substr(pos, word.size()) != word) return false;
    if (!boundary) return true;
    std::size_t end = pos + word.size();
    return end >= sub.size() || !IsWordChar(sub[end]);
  };
  if (at(0)) return true;
  std::size_t segStart = 0;
  for (std::size_t i = 0; i < sub.size(); ++i) {
    if (sub[i] != '+') continue;
    if (i == segStart) return false;  // an empty segment stops the pattern
    segStart = i + 1;
    if (at(segStart)) return true;
  }
  return false;
}

bool TypeMatches(std::string_view t, std::string_view word, bool boundary, bool applicationOnly = false) {
  std::string_view sub;
  if (t.starts_with("application/")) sub = t.substr(12);
  else if (!applicationOnly && t.starts_with("text/")) sub = t.substr(5);
  else return false;
  return SegmentPrefix(sub, word, boundary);
}

bool IsJSON(std::string_view t) {
  if (!TypeMatches(t, "json", false)) return false;
  if (TypeMatches(t, "jsonl", true) || TypeMatches(t, "x-ndjson", true)) return false;
  if (TypeMatches(t, "json-seq", true, true)) return false;
  return true;
}
bool IsYAML(std::string_view t) { return TypeMatches(t, "yaml", false) || TypeMatches(t, "yml", false); }
bool IsCSV(std::string_view t) { return TypeMatches(t, "csv", false); }
bool IsPlain(std::string_view t) { return t.starts_with("text/plain"); }

bool AcceptBefore(const std::string& a, const std::string& b) {
  if (a == "*/*") return false;
  const bool aj = IsJSON(a), bj = IsJSON(b);
  if (b == "*/*" || (aj && !bj)) return true;
  if (bj && !aj) return false;
  if (!(aj && bj)) {
    const bool ay = IsYAML(a), by = IsYAML(b);
    if (ay && !by) return true;
    if (by && !ay) return false;
    if (!ay && !by) {
      const bool ac = IsCSV(a), bc = IsCSV(b);
      if (ac && !bc) return true;
      if (bc && !ac) return false;
      if (!ac && !bc) {
        const bool ap = IsPlain(a), bp = IsPlain(b);
        if (ap && !bp) return true;
        if (bp && !ap) return false;
      }
    }
  }
  const bool aw = a.ends_with("/*"), bw = b.ends_with("/*");
  if (aw && !bw) return false;
  if (bw && !aw) return true;
  if (aw && bw) return true;
  if (a.find(';') != std::string::npos) return true;
  if (b.find(';') != std::string::npos) return false;
  if (a == b) return false;
  return a < b;
}
}  // namespace

void SortAcceptTypes(std::vector<std::string>& types) {
  // An insertion sort: stable, and safe with a comparison that is not a strict weak order.
  for (std::size_t i = 1; i < types.size(); ++i) {
    for (std::size_t j = i; j > 0 && AcceptBefore(types[j], types[j - 1]); --j) std::swap(types[j], types[j - 1]);
  }
}

}  // namespace generator::ast
