/*
 * Checks the path keys of an OpenAPI document in two independent rules. The first masks the
 * template placeholders of a key, tests what is left as a URI reference, and lists the characters
 * that need encoding. The second walks the indexed path items, compares paths with their
 * placeholder names removed, and matches placeholders against the path parameters of the item and
 * its operations. The rules keep no state between runs; the compiled patterns they use are
 * function-local statics, built on first use and read-only afterwards.
 */
#include "generator/internal/validation/path_rules.h"

#include <re2/re2.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "openapi/openapi/index.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "support/format.h"
#include "support/text/strings.h"
#include "support/text/utf8.h"
#include "support/url/url.h"

namespace generator::validation {

namespace {

namespace oas = ::openapi::openapi;
using ::openapi::validation::SeverityError;
using ::openapi::validation::SeverityWarning;

constexpr RuleTexts kValidatePathsTexts{
    .ID = "generator-validate-paths",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Validate paths use RFC 3986 and valid URI templates.",
    .Description = "Validate paths conform to RFC 3986 and use valid URI template syntax. This prevents illegal "
                   "characters and ambiguous route matching.",
    .HowToFix = "Update path strings to be valid RFC 3986 URIs and correct URI template syntax, removing unencoded "
                "characters and invalid templates.",
};
// The default severity is error, yet the rule passes a severity with each finding: equivalent
// paths are reported as a warning, mismatched parameters as errors.
constexpr RuleTexts kPathParamsRuleTexts{
    .ID = "generator-path-params",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Ensure path parameters match and appear in the path template.",
    .Description = "Path parameters must be defined on the operation and used in the path template. This prevents "
                   "mismatches between URI templates and parameter lists.",
    .HowToFix = "Define all path template parameters in the operation or path parameters list, and remove parameters "
                "that are not used in the path.",
};

// Matches from an opening brace to the nearest closing one, with no `#`, `/` or `?` between. The
// lazy `+?` matters with two placeholders in one segment: in `/{a} {b}` a greedy match would
// swallow the space between them and hide it from the character check.
const re2::RE2& PlaceholderPattern() {
  static const re2::RE2 re(R"(({[^#/?]+?}))");
  return re;
}
// Narrower than the masking pattern in its characters, but it takes the operators `;` and `?`
// before the name and `*` after it, as in `{;id*}` or `{?q}`. The outer group captures the
// placeholder with its braces, which TemplateNames relies on.
const re2::RE2& PathTemplatePattern() {
  static const re2::RE2 re(R"((\{;?\??[\.a-zA-Z0-9_-]+\*?\}))");
  return re;
}
// Removes the braces and operators but not a dot: `{;id*}` becomes `id`, while `{.fmt}` becomes
// `.fmt` and is matched against parameters under that name.
const re2::RE2& PathTemplateStrip() {
  static const re2::RE2 re(R"([{}?*;])");
  return re;
}

// The path characters of RFC 3986 except the percent sign, which the caller handles because it is
// valid only as part of an escape. The argument is an unsigned char because std::isalnum is
// undefined for negative values.
bool IsPchar(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=': case ':': case '@':
      return true;
    default:
      return false;
  }
}

// The characters of `s` that must be encoded, each byte as the character of that code point.
void validateSegment(std::string_view s, std::vector<std::string>& out) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (IsPchar(c)) continue;
    // An escape is skipped as a whole, so `%2F` adds nothing. Otherwise the percent sign alone is
    // reported and the scan goes on with the next byte: `%zz` yields just `%`. The bound is tested
    // first so that both digits can be read.
    if (c == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      i += 2;
      continue;
    }
    std::string ch;
    support::text::AppendRune(ch, static_cast<char32_t>(c));
    out.push_back(std::move(ch));
  }
}

// Whether the percent signs of `s` are each followed by two hexadecimal digits.
bool ValidEscapes(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // Two more bytes must follow: in `/a%2` the percent sign is at index 2 and the size is 4, so 2
    // + 2 >= 4 and the escape is cut short.
    if (i + 2 >= s.size()) return false;
    if (!std::isxdigit(static_cast<unsigned char>(s[i + 1])) || !std::isxdigit(static_cast<unsigned char>(s[i + 2])))
      return false;
    i += 2;
  }
  return true;
}

// Returns the bare names in path order, repeats included: `/a/{id}/b/{;v*}` gives `id` and `v`.
// Each FindAndConsume moves `rest` past the match, which is what ends the loop.
std::vector<std::string> TemplateNames(const std::string& path) {
  std::vector<std::string> out;
  re2::StringPiece rest(path);
  std::string match;
  while (re2::RE2::FindAndConsume(&rest, PathTemplatePattern(), &match)) {
    re2::RE2::GlobalReplace(&match, PathTemplateStrip(), "");
    out.push_back(match);
  }
  return out;
}

// Adds to `out` without clearing it, so path-level and operation-level names can be gathered in
// one set. Null references and references without an object are skipped, so such a parameter
// counts as not defined.
void PathParamNames(const std::vector<std::shared_ptr<oas::ReferencedParameter>>& params, std::set<std::string, std::less<>>& out) {
  for (const auto& ref : params) {
    auto p = ref ? ref->GetObject() : nullptr;
    if (p && p->GetIn().str() == "path") out.insert(p->GetName());
  }
}

}  // namespace

// Sets either `invalid` or `unencoded`, not both: a path that does not parse returns before its
// characters are examined. `/a b` parses and yields a space, whereas `users` is invalid for lack
// of a leading slash.
PathProblems validatePath(std::string_view path) {
  PathProblems out;
  std::string masked(path);
  re2::RE2::GlobalReplace(&masked, PlaceholderPattern(), "test");
  // The URI-reference parse: no control characters, and well-formed escapes outside the query.
  const std::size_t q = masked.find('?');
  const std::size_t h = masked.find('#');
  bool parses = true;
  for (unsigned char c : masked)
    if (c < 0x20 || c == 0x7f) parses = false;
  // npos is the largest size_t, so the minimum picks whichever delimiter comes first, and without
  // either the whole string is taken.
  const std::string_view beforeQuery = std::string_view(masked).substr(0, std::min(q, h));
  if (!ValidEscapes(beforeQuery)) parses = false;
  if (h != std::string::npos && !ValidEscapes(std::string_view(masked).substr(h + 1))) parses = false;
  // The query is left unexamined by the parse; its characters are checked below.
  if (parses) {
    std::string unqueried = masked.substr(0, q);
    // Only the query is cut out and a fragment after it is kept, so `/a?x=1#f` is parsed as
    // `/a#f`. When `#` comes first, the `?` belongs to the fragment and nothing is appended.
    if (q != std::string::npos && h != std::string::npos && h > q) unqueried += masked.substr(h);
    if (!support::url::Parse(unqueried)) parses = false;
  }
  // The test for empty must stay ahead of front(), which is undefined on an empty string.
  if (!parses || masked.empty() || masked.front() != '/') {
    out.invalid = true;
    return out;
  }
  const std::string_view pathPart = std::string_view(masked).substr(0, std::min(q, h));
  // Splitting first keeps the separating slashes out of the result, since validateSegment would
  // report them. The leading slash produces an empty segment, which is skipped.
  for (const std::string& seg : support::text::Split(pathPart, "/"))
    if (!seg.empty()) validateSegment(seg, out.unencoded);
  // A `?` starts a query only if no `#` precedes it. The query is passed on unsplit, so a slash in
  // it is reported: `/a?x=1/2` yields `/`.
  if (q != std::string::npos && (h == std::string::npos || q < h)) {
    const std::string_view query = std::string_view(masked).substr(q + 1, h == std::string::npos ? std::string::npos : h - q - 1);
    if (!query.empty()) validateSegment(query, out.unencoded);
  }
  if (h != std::string::npos) validateSegment(std::string_view(masked).substr(h + 1), out.unencoded);
  return out;
}

ValidatePaths::ValidatePaths() : GenerationRule(kValidatePathsTexts) {}

std::vector<support::Error> ValidatePaths::Run(const support::Context&, const DocumentInfo& info,
                                               const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Document->Paths || !info.Document->Paths->Map) return out;
  info.Document->Paths->Map->All()([&](const std::string& key, const std::shared_ptr<oas::ReferencedPathItem>& ref) {
    // Extension keys sit beside the paths in the same map and need not look like paths.
    if (key.starts_with("x-")) return true;
    PathProblems p = validatePath(key);
    if (!p.invalid && p.unencoded.empty()) return true;
    // The finding is placed on the value of the path entry, not on its key; the node is null when
    // the entry holds no reference.
    NodePtr node = ref ? ref->GetRootNode() : nullptr;
    if (p.invalid) {
      out.push_back(Finding(SeverityError, "path is invalid unable to be parsed", node));
    } else {
      out.push_back(Finding(SeverityError,
                            support::Sprintf("path contains unencoded characters [ `%s` ]", support::text::Join(p.unencoded, " ")),
                            node));
    }
    return true;
  });
  return out;
}

PathParams::PathParams() : GenerationRule(kPathParamsRuleTexts) {}

std::vector<support::Error> PathParams::Run(const support::Context&, const DocumentInfo& info,
                                            const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  const bool v32 = info.Document->GetOpenAPI().starts_with("3.2");
  // Maps each normalised path to the first path that produced it. Later equivalents are reported
  // against that first one and are not added themselves.
  std::map<std::string, std::string, std::less<>> normalised;
  for (const auto* e : info.Index->InlinePathItems) {
    if (!e || !e->Node) continue;
    const std::string pointer = e->Location.ToJSONPointer();
    // Webhook names are not URL templates, and callback keys are expressions, so neither is held
    // to the placeholder rules.
    if (pointer.starts_with("/webhooks/") || pointer.find("/callbacks/") != std::string::npos) continue;
    const std::string path = e->Location.ParentKey();
    auto item = e->Node->GetObject();
    if (path.empty() || !item) continue;
    std::string norm = path;
    // The whole placeholder is replaced, so names and operators stop mattering: `/users/{id}` and
    // `/users/{userId}` both become `/users/%`. Text around a placeholder stays, so `/a/{id}.json`
    // remains distinct from `/a/{id}`.
    re2::RE2::GlobalReplace(&norm, PathTemplatePattern(), "%");
    if (auto it = normalised.find(norm); it != normalised.end()) {
      out.push_back(Finding(SeverityWarning,
                            support::Sprintf("paths `%s` and `%s` must not be equivalent, paths must be unique", it->second, path),
                            e->Node->GetRootNode()));
    } else {
      normalised.emplace(norm, path);
    }
    const std::vector<std::string> templ = TemplateNames(path);
    // The set drops repeats, so a placeholder used twice in a path is reported once per operation
    // if undefined.
    const std::set<std::string, std::less<>> templSet(templ.begin(), templ.end());
    std::set<std::string, std::less<>> pathLevel;
    PathParamNames(item->GetParameters(), pathLevel);

    // Compares both ways: placeholders without a parameter first, then parameters without a
    // placeholder. It runs per operation, so a path item without operations reports no mismatch,
    // and an unused path-level parameter is reported for each operation.
    auto check = [&](const std::string& method, const oas::Operation& op) {
      // A copy, so that parameters of one operation do not count as defined for the next.
      std::set<std::string, std::less<>> defined = pathLevel;
      PathParamNames(op.GetParameters(), defined);
      std::string upper = method;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const NodePtr node = op.GetRootNode();
      // Sorted within each pass, so reports are stable.
      for (const std::string& n : templSet)
        if (!defined.contains(n))
          out.push_back(Finding(SeverityError,
                                support::Sprintf("`%s` must define parameter `%s` as expected by path `%s`", upper, n, path), node));
      for (const std::string& n : defined)
        if (!templSet.contains(n))
          out.push_back(Finding(SeverityError, support::Sprintf("parameter `%s` must be used in path `%s`", n, path), node));
    };
    if (item->Map) {
      item->Map->All()([&](const oas::HTTPMethod& m, const std::shared_ptr<oas::Operation>& op) {
        if (op) check(m.str(), *op);
        return true;
      });
    }
    // Additional operations are looked at only when the document's version starts with 3.2; in
    // other documents they are passed over without a finding.
    if (v32 && item->GetAdditionalOperations()) {
      item->GetAdditionalOperations()->All()([&](const auto& name, const std::shared_ptr<oas::Operation>& op) {
        if (op) check(std::string(name), *op);
        return true;
      });
    }
  }
  return out;
}

}  // namespace generator::validation
