// The order in which templates meet an operation's sub-responses and content types: exact
// status codes before ranges, "default" last, and wildcard media ranges after specific ones.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/operation.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "support/errors.h"
#include "support/format.h"
#include "support/mime/media_type.h"

namespace generator::generate {

namespace response_ordering_detail {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool HasDefault(const ast::SubResponse& s) {
  return std::find(s.Code.begin(), s.Code.end(), "default") != s.Code.end();
}

// The place of a media range: 0 for a specific type, 1 for a wildcard subtype ("text/*"), 2
// for "*/*" with a specific raw subtype (parameters attached) and 3 for a bare "*/*". The
// comparison of two ranges is the comparison of their places, so the sort has a strict weak
// order.
int MediaRangeRank(std::string_view mediaType, std::string_view contentType) {
  std::string_view subtype;
  if (std::size_t slash = contentType.find('/'); slash != std::string_view::npos) {
    subtype = contentType.substr(slash + 1);
    if (std::size_t next = subtype.find('/'); next != std::string_view::npos) subtype = subtype.substr(0, next);
  }
  return (mediaType == "*/*" ? 2 : 0) + (subtype == "*" ? 1 : 0);
}

}  // namespace response_ordering_detail

namespace rod = response_ordering_detail;

std::vector<ast::SubResponse> addSubResponse(std::vector<ast::SubResponse> list, ast::SubResponse s) {
  for (ast::SubResponse& e : list) {
    if (ast::SubResponse::IsEqualExceptExactCode(&e, &s)) {
      e.Code.insert(e.Code.end(), s.Code.begin(), s.Code.end());
      return list;
    }
  }
  list.push_back(std::move(s));
  return list;
}

std::vector<ast::SubResponse>& sortSubResponses(std::vector<ast::SubResponse>& list) {
  std::stable_sort(list.begin(), list.end(), [](const ast::SubResponse& a, const ast::SubResponse& b) {
    if (rod::HasDefault(a)) return false;
    if (rod::HasDefault(b)) return true;
    return CompareCodePredicates(a.Code, b.Code) < 0;
  });
  return list;
}

std::int64_t scoreCode(std::string_view code) {
  if (code == "DEFAULT") return 1000;
  if (code.size() == 3 && code.substr(1) == "XX") return 999;
  std::string_view digits = code;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A sign alone, a second sign or trailing text is not a number; neither is an overflow.
  if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() &&
      !(code.front() == '+' && digits.front() == '-'))
    return value;
  // Anything else, the empty code included, scores like a range.
  return 999;
}

std::pair<std::int64_t, std::string> scoreCodePredicate(const std::vector<std::string>& codes) {
  std::int64_t score = 0;
  std::string greatest;
  bool first = true;
  for (const std::string& code : codes) {
    std::string upper = rod::Upper(code);
    std::int64_t s = scoreCode(upper);
    if (first || s > score) score = s;
    if (first || upper > greatest) greatest = upper;
    first = false;
  }
  return {score, greatest};
}

int CompareCodePredicates(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  auto [scoreA, greatestA] = scoreCodePredicate(a);
  auto [scoreB, greatestB] = scoreCodePredicate(b);
  if (scoreA != scoreB) return scoreA < scoreB ? -1 : 1;
  if (int c = greatestA.compare(greatestB); c != 0) return c < 0 ? -1 : 1;
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

support::Result<int> CompareMediaRanges(std::string_view a, std::string_view b) {
  auto parsedA = support::mime::ParseMediaTypeWithSubtype(a);
  if (!parsedA) return std::unexpected(support::Errorf("%s: invalid content type: %w", a, parsedA.error()));
  auto parsedB = support::mime::ParseMediaTypeWithSubtype(b);
  if (!parsedB) return std::unexpected(support::Errorf("%s: invalid content type: %w", b, parsedB.error()));
  const int rankA = rod::MediaRangeRank(parsedA->Type, a);
  const int rankB = rod::MediaRangeRank(parsedB->Type, b);
  return rankA == rankB ? 0 : (rankA < rankB ? -1 : 1);
}

support::Error sortContentsByMediaRange(std::vector<ast::ResponseBodyContent>& contents,
                                        const std::function<support::yaml::NodePtr(std::string_view)>& locate) {
  // A single content type is never compared, so it is never checked either.
  if (contents.size() < 2) return {};
  std::vector<int> ranks;
  ranks.reserve(contents.size());
  for (const ast::ResponseBodyContent& c : contents) {
    auto parsed = support::mime::ParseMediaTypeWithSubtype(c.ContentType);
    if (!parsed) {
      return errors::MakeError(errors::ValidationError{
          .Message = support::Sprintf("%s: invalid content type", c.ContentType),
          .Node = locate ? locate(c.ContentType) : nullptr,
          .Cause = parsed.error(),
          .Severity = errors::SeverityError});
    }
    ranks.push_back(rod::MediaRangeRank(parsed->Type, c.ContentType));
  }
  std::vector<std::pair<int, ast::ResponseBodyContent>> ranked;
  ranked.reserve(contents.size());
  for (std::size_t i = 0; i < contents.size(); ++i) ranked.emplace_back(ranks[i], std::move(contents[i]));
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (std::size_t i = 0; i < ranked.size(); ++i) contents[i] = std::move(ranked[i].second);
  return {};
}

}  // namespace generator::generate
