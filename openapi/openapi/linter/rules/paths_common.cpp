/*
 * Provides the text analysis that the path rules share: finding template variables, splitting a
 * path into segments, and judging those segments for verbs and kebab case. Patterns are compiled
 * on first use and kept for the life of the process. The segment checks work on views into the
 * path of the caller but return strings of their own.
 */
#include "openapi/openapi/linter/rules/paths_common.h"

#include <re2/re2.h>

#include <array>
#include <memory>

#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"

namespace openapi::openapi::linter::rules {

namespace {

const re2::RE2& Compiled(const char* pattern) {
  // Leaked on purpose: the tables are read by rule threads up to process exit.
  return *new re2::RE2(pattern);
}

// Kept in lower case because segments are lowered before they are compared.
constexpr std::array<std::string_view, 10> kVerbs = {"get",     "post",  "put",     "patch", "delete",
                                                     "head",    "options", "trace", "connect", "query"};

// Empty segments are kept: /users/ gives users and an empty one, and / gives a single empty one.
// Text before the first slash is dropped, and a path without a slash gives nothing. The views are
// valid only as long as the path is.
std::vector<std::string_view> SegmentsAfterFirst(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = path.find('/');
  if (start == std::string_view::npos) return out;
  ++start;
  while (true) {
    std::size_t end = path.find('/', start);
    out.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

const re2::RE2& TemplateVariablePattern() {
  static const re2::RE2& p = Compiled(R"(\{[^}]+\})");
  return p;
}
// The group yields the name without braces. An empty {} does not match, because at least one
// character is required.
const re2::RE2& CapturingTemplateVariablePattern() {
  static const re2::RE2& p = Compiled(R"(\{([^}]+)\})");
  return p;
}
const re2::RE2& KebabPattern() {
  static const re2::RE2& p = Compiled(R"(^[{}a-z\d\-.]+$)");
  return p;
}
// Lets a segment that begins with a parameter through whatever its case, for example {userId} or
// {id}.json, which the kebab pattern would refuse for the capital in the first.
const re2::RE2& ParameterSegmentPattern() {
  static const re2::RE2& p = Compiled(R"(^\{(\w.*)}\.?.*$)");
  return p;
}

// Names come back in path order with repeats, so /a/{id}/b/{id} gives id twice.
std::vector<std::string> extractParamsFromPath(std::string_view path) {
  std::vector<std::string> out;
  re2::StringPiece input(path.data(), path.size());
  std::string name;
  while (re2::RE2::FindAndConsume(&input, CapturingTemplateVariablePattern(), &name)) out.push_back(name);
  return out;
}

std::set<std::string> getPathParameters(const std::vector<std::shared_ptr<ReferencedParameter>>& params) {
  std::set<std::string> out;
  for (const auto& ref : params) {
    if (!ref) continue;
    // A reference that yields no object is skipped, so its parameter counts as undeclared.
    auto p = ref->GetObject();
    if (p && p->In.str() == "path") out.insert(p->Name);
  }
  return out;
}

std::pair<std::string, std::string> inferPathParamType(std::string_view name) {
  const std::string lower = Lower(name);
  // Must come before the suffix test, since uuid and guid both end in id and would be taken for
  // integers.
  if (lower.find("uuid") != std::string::npos || lower.find("guid") != std::string::npos) return {"string", "uuid"};
  if (lower.ends_with("id")) return {"integer", ""};
  return {"string", ""};
}

// Returns the whole first offending segment in its original case, or an empty string. A verb
// counts when it is the entire segment or touches a hyphen or underscore.
std::string checkPathForVerbs(std::string_view path) {
  for (std::string_view seg : SegmentsAfterFirst(path)) {
    const std::string lower = Lower(seg);
    for (std::string_view v : kVerbs) {
      const std::string verb(v);
      if (lower == verb || lower.find(verb + "-") != std::string::npos || lower.find(verb + "_") != std::string::npos ||
          lower.find("-" + verb) != std::string::npos || lower.find("_" + verb) != std::string::npos)
        return std::string(seg);
    }
  }
  return {};
}

std::vector<std::string> checkPathKebabCase(std::string_view path) {
  std::vector<std::string> out;
  for (std::string_view seg : SegmentsAfterFirst(path)) {
    // Neither pattern matches an empty segment, so doubled or trailing slashes would be reported
    // without this.
    if (seg.empty()) continue;
    re2::StringPiece piece(seg.data(), seg.size());
    if (re2::RE2::FullMatch(piece, ParameterSegmentPattern()) || re2::RE2::FullMatch(piece, KebabPattern())) continue;
    out.emplace_back(seg);
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
