/*
 * Sorts a reference into URL, file path or fragment, then joins other references onto it according
 * to that kind. Classification parses the text through the shared URL cache and keeps the parsed
 * form for URLs, which a later join uses as its base. Joins with an empty or fragment-only
 * reference are settled before the kind matters. File joins work on the text alone and pick the
 * slash convention from the base.
 */
#include "openapi/internal/utils/references.h"

#include <vector>

#include "openapi/internal/utils/url_cache.h"
#include "support/fs/fs.h"

namespace openapi::utils {
namespace {

// Gives at least one part, and keeps empty ones: "a//b" yields "a", "" and "b". The views point
// into s, which must outlive them.
std::vector<std::string_view> SplitPathParts(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t i = s.find(sep);
    parts.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return parts;
    s.remove_prefix(i + 1);
  }
}

bool IsAbsoluteFilePath(std::string_view p) {
  if (p.starts_with('/') || p.starts_with("\\\\")) return true;
  return p.size() >= 3 && p[1] == ':' && (p[2] == '\\' || p[2] == '/');
}

// An absolute URL in the usual sense: a scheme of two letters or more (a one-letter scheme is
// a drive letter as often as not).
bool IsAbsoluteURL(std::string_view ref) {
  auto u = GetURLCache().Parse(ref);
  return u && u->Scheme.size() > 1;
}

std::string JoinWindows(std::string_view base, std::string_view ref) {
  std::string_view dir = base.substr(0, base.rfind('\\'));
  std::vector<std::string_view> parts = SplitPathParts(dir, '\\');
  // A reference with any '/' is split on that alone, so "common/pet.yaml" gains backslashes when
  // joined onto a Windows base.
  for (std::string_view part : SplitPathParts(ref, ref.find('/') != std::string_view::npos ? '/' : '\\')) {
    if (part == ".") continue;
    if (part == "..") {
      // With base "C:\specs\api.yaml" and "..\..\x.yaml", the first ".." drops "specs", the second
      // finds just "C:" and does nothing, giving "C:\x.yaml".
      if (parts.size() > 1) parts.pop_back();  // the first part (the drive) stays
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  return out;
}

std::string JoinFilePath(std::string_view base, std::string_view ref) {
  // Absolute references must leave before any lexical join, which would put the base's directory
  // in front of them.
  if (IsAbsoluteFilePath(ref) || IsAbsoluteURL(ref)) return std::string(ref);
  if (base.find('\\') != std::string_view::npos && base.find('/') == std::string_view::npos) {
    return JoinWindows(base, ref);
  }
  std::string joined = support::fs::Join(support::fs::Dir(base), ref);
  // Backslashes from the reference are turned round after the join: "specs/api.yaml" with
  // "sub\pet.yaml" gives "specs/sub/pet.yaml".
  for (char& c : joined) {
    if (c == '\\') c = '/';
  }
  return joined;
}

}  // namespace

support::Result<ReferenceClassification> ClassifyReference(std::string_view ref) {
  if (ref.empty()) return std::unexpected(support::New("empty reference"));
  auto parsed = GetURLCache().Parse(ref);
  if (!parsed) return std::unexpected(support::Errorf("invalid reference format: %w", parsed.error()));
  ReferenceClassification c;
  c.Original = std::string(ref);
  if (!parsed->Scheme.empty()) {
    if (parsed->Scheme.size() == 1 && ref.find('\\') != std::string_view::npos) {
      c.Type = ReferenceType::FilePath;
    } else {
      c.Type = ReferenceType::URL;
      // The parsed URL is moved out here, so its scheme has to be tested before this point.
      c.ParsedURL = std::move(*parsed);
    }
  } else if (ref.starts_with('#')) {
    c.Type = ReferenceType::Fragment;
  } else {
    c.Type = ReferenceType::FilePath;
  }
  c.IsURL = c.Type == ReferenceType::URL;
  c.IsFile = c.Type == ReferenceType::FilePath;
  c.IsFragment = c.Type == ReferenceType::Fragment;
  return c;
}

support::Result<std::string> ReferenceClassification::JoinWith(std::string_view ref) const {
  if (ref.empty()) return Original;
  // The base's own fragment is replaced, not extended: "a.yaml#/x" with "#/y" gives "a.yaml#/y".
  // Without a '#' find returns npos and the whole base is kept.
  if (ref.starts_with('#')) return Original.substr(0, Original.find('#')) + std::string(ref);
  if (IsURL) {
    support::url::URL base;
    if (ParsedURL) {
      base = *ParsedURL;
    } else {
      // Reached when a classification was filled in by hand with IsURL set but no parsed form.
      auto b = GetURLCache().Parse(Original);
      if (!b) return std::unexpected(support::Errorf("invalid base URL: %w", b.error()));
      base = std::move(*b);
    }
    auto r = GetURLCache().Parse(ref);
    if (!r) return std::unexpected(support::Errorf("invalid relative URL: %w", r.error()));
    return base.ResolveReference(*r).String();
  }
  // A bare fragment names no document to resolve against, so the reference stands unchanged.
  if (IsFragment && !IsFile) return std::string(ref);
  return JoinFilePath(Original, ref);
}

}  // namespace openapi::utils
