#include "generator/internal/contenttypes/contenttypes.h"

#include <re2/re2.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace generator::contenttypes {
namespace {

struct Patterns {
  re2::RE2 json{R"(^(application|text)\/([^+]+\+)*json.*)"};
  re2::RE2 xml{R"(^(application|text)\/([^+]+\+)*xml.*)"};
  re2::RE2 yaml{R"(^(application|text)\/([^+]+\+)*ya?ml.*)"};
  re2::RE2 csv{R"(^(application|text)\/([^+]+\+)*csv.*)"};
  re2::RE2 multipart{R"(^multipart\/.*)"};
  re2::RE2 urlEncoded{R"(^application\/x-www-form-urlencoded.*)"};
  re2::RE2 textPlain{R"(^text\/plain(\+.+)?)"};
  re2::RE2 eventStream{R"(^text\/event-stream(\+.+)?)"};
  re2::RE2 jsonL{R"(^(application|text)\/(([^+]+\+)*jsonl\b.*|([^+]+\+)*x-ndjson\b.*))"};
  re2::RE2 jsonSeq{R"(^application\/([^+]+\+)*json-seq\b.*)"};
};

const Patterns& P() {
  static const Patterns* patterns = new Patterns();  // never destroyed: used by workers at exit
  return *patterns;
}

bool Matches(const re2::RE2& re, std::string_view text) { return re2::RE2::PartialMatch(text, re); }

// The family rank of the Accept order: JSON 0, YAML 1, CSV 2, plain text 3, the rest 4, "*/*" 5.
// The first family that holds decides, as the pairwise rules do (a type that is both JSON and
// YAML sorts as JSON).
int Rank(std::string_view t) {
  if (t == "*/*") return 5;
  if (IsJSON(t)) return 0;
  if (IsYAML(t)) return 1;
  if (IsCSV(t)) return 2;
  if (IsTextPlain(t)) return 3;
  return 4;
}

}  // namespace

bool IsJSON(std::string_view t) { return Matches(P().json, t) && !IsJsonL(t) && !IsJsonSeq(t); }
bool IsXML(std::string_view t) { return Matches(P().xml, t); }
bool IsYAML(std::string_view t) { return Matches(P().yaml, t); }
bool IsCSV(std::string_view t) { return Matches(P().csv, t); }
bool IsMultipart(std::string_view t) { return Matches(P().multipart, t); }
bool IsURLEncoded(std::string_view t) { return Matches(P().urlEncoded, t); }
bool IsTextPlain(std::string_view t) { return Matches(P().textPlain, t); }
bool IsEventStream(std::string_view t) { return Matches(P().eventStream, t); }
bool IsJsonL(std::string_view t) { return Matches(P().jsonL, t); }
bool IsJsonSeq(std::string_view t) { return Matches(P().jsonSeq, t); }

int compareContentTypeSpecifity(std::string_view a, std::string_view b) {
  // Two wildcard subtypes, or two types with parameters, go on to the next step, so that the
  // order is the same whichever of the two is asked about first.
  const bool aWild = a.ends_with("/*"), bWild = b.ends_with("/*");
  if (aWild != bWild) return aWild ? 1 : -1;
  const bool aParams = a.find(';') != std::string_view::npos, bParams = b.find(';') != std::string_view::npos;
  if (aParams != bParams) return aParams ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<std::string>& SortAcceptTypes(std::vector<std::string>& types) {
  if (types.size() < 2) return types;
  // The family of each type is found once; the comparison is then a strict weak order:
  // rank, then the specificity stage.
  std::vector<std::pair<int, std::string>> keyed;
  keyed.reserve(types.size());
  for (std::string& t : types) keyed.emplace_back(Rank(t), std::move(t));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.first == 5) return false;  // "*/*" and "*/*"
    return compareContentTypeSpecifity(a.second, b.second) < 0;
  });
  for (std::size_t i = 0; i < types.size(); ++i) types[i] = std::move(keyed[i].second);
  return types;
}

std::vector<std::string> DeDupeAcceptTypes(const std::vector<std::string>& types) {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  for (const std::string& t : types)
    if (seen.insert(t).second) out.push_back(t);
  return out;
}

}  // namespace generator::contenttypes
