/*
 * Implements the non-template helpers for names, references, extensions, text and folders. Each
 * works from its arguments alone, and most answer bad input with a fallback value, such as the
 * unchanged text or a shorter list. The folder listing checks each root and then recurses through
 * a private helper. The regular-expression replacement keeps two positions, where to search next
 * and where the last match ended, because empty matches make them differ.
 */
#include "generator/internal/utils/utils.h"

#include <re2/re2.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "openapi/extensions/extensions.h"
#include "support/reflect/codec.h"
#include "support/yaml/node.h"

namespace generator::utils {

std::string_view ParamTypeSuffix(std::string_view paramType) {
  if (paramType == "pathParam") return "PathParameter";
  if (paramType == "queryParam") return "QueryParameter";
  return {};
}

std::string IncrementName(std::string_view name) {
  std::size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  if (start == name.size()) return std::string(name) + "1";
  const std::string_view digits = name.substr(start);
  std::int64_t value = 0;
  // Parsing drops leading zeros and they are not put back: "Pet007" becomes "Pet8".
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  std::string out(name.substr(0, start));
  // Past a signed 64-bit integer (the largest one included: its successor does not fit) the
  // digits start again at 1.
  if (ec != std::errc() || end != digits.data() + digits.size() || value == std::numeric_limits<std::int64_t>::max())
    return out + "1";
  return out + std::to_string(value + 1);
}

std::string GetSimplifiedRef(std::string_view ref) {
  if (ref.empty()) return {};
  const std::size_t last = ref.rfind("#/");
  // A reference without "#/" is kept whole behind the prefix, so "Pet" gives "#/Pet".
  return "#/" + std::string(last == std::string_view::npos ? ref : ref.substr(last + 2));
}

std::map<std::string, support::reflect::AnyValue> ExtensionsToPlainMap(const ::openapi::extensions::Extensions* ext) {
  std::map<std::string, support::reflect::AnyValue> out;
  if (ext == nullptr || ext->Len() == 0) return out;
  ext->All()([&](const std::string& key, const support::yaml::NodePtr& node) {
    if (!node) return true;
    support::reflect::AnyValue value;
    // A set error means the node did not decode; returning true skips that key and lets the walk
    // go on.
    if (support::reflect::DecodeNode(*node, support::reflect::AnyRef::Of(value))) return true;
    out[key] = std::move(value);
    return true;
  });
  return out;
}

std::pair<std::string, support::Error> InsertBefore(std::string_view text, std::string_view marker,
                                                    std::string_view insertion) {
  const std::size_t at = text.find(marker);
  // An empty marker is found at position 0, so the insertion then goes in front of the text
  // without an error.
  if (at == std::string_view::npos) return {std::string(text), support::New("no match found")};
  std::string out;
  out.reserve(text.size() + insertion.size());
  out.append(text.substr(0, at)).append(insertion).append(text.substr(at));
  return {std::move(out), support::Error()};
}

namespace {

namespace fs = std::filesystem;

// The root joined with a relative path and cleaned ("a/" and "." give "a", "./x" gives "x").
std::string Joined(const fs::path& root, const fs::path& rel) {
  // Normalising works on the text alone, without touching the disk, and can leave a trailing slash
  // ("a/b/.." gives "a/"). The loop below strips it but keeps a lone "/".
  std::string s = (rel.empty() ? root : root / rel).lexically_normal().generic_string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? "." : s;
}

void ListInto(const fs::path& root, const fs::path& rel, std::vector<std::string>& out) {
  // Added before the folder is opened, so one that cannot be opened is still listed, just without
  // its children.
  out.push_back(Joined(root, rel));
  std::error_code ec;
  fs::directory_iterator it(rel.empty() ? root : root / rel, ec);
  if (ec) return;
  std::vector<std::string> names;
  for (const fs::directory_entry& e : it) {
    std::error_code sec;
    // The status of the link itself is read, not of its target, so a link back to a parent folder
    // cannot cause endless recursion.
    const fs::file_status st = e.symlink_status(sec);
    if (sec || !fs::is_directory(st)) continue;
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no specified order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) ListInto(root, rel / name, out);
}

}  // namespace

std::vector<std::string> RecursivelyListDirectories(const std::vector<std::string>& roots) {
  std::vector<std::string> out;
  for (const std::string& root : roots) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(root, ec);
    // A root that is missing, a plain file or a symbolic link adds nothing, and the remaining
    // roots are still listed.
    if (ec || !fs::is_directory(st)) continue;
    ListInto(fs::path(root), fs::path(), out);
  }
  return out;
}

std::string ReplaceAllStringSubmatchFunc(const re2::RE2& expression, std::string_view text,
                                         const std::function<std::string(const std::vector<std::string>&)>& replace) {
  const int groups = expression.NumberOfCapturingGroups();
  // RE2 reports -1 groups for an expression that did not compile; the text then comes back
  // unchanged.
  if (groups < 0) return std::string(text);
  std::vector<re2::StringPiece> match(static_cast<std::size_t>(groups) + 1);
  std::string out;
  std::size_t searchPos = 0;
  std::size_t lastMatchEnd = 0;
  // The end position itself is searched too, so an empty match after the last character, or in an
  // empty text, is found.
  while (searchPos <= text.size()) {
    // The whole text is passed with a start offset, not a cut-off tail, so "^" and "\b" still see
    // what precedes the search position.
    if (!expression.Match(re2::StringPiece(text.data(), text.size()), searchPos, text.size(), re2::RE2::UNANCHORED,
                          match.data(), static_cast<int>(match.size())))
      break;
    const std::size_t begin = static_cast<std::size_t>(match[0].data() - text.data());
    const std::size_t end = begin + match[0].size();
    out.append(text.substr(lastMatchEnd, begin - lastMatchEnd));
    // An empty match right after the previous match is no match of its own.
    if (end > lastMatchEnd || begin == 0) {
      std::vector<std::string> parts;
      parts.reserve(match.size());
      for (const re2::StringPiece& g : match) parts.emplace_back(g.data() ? std::string(g.data(), g.size()) : std::string());
      out.append(replace(parts));
    }
    // Moved even when the match was not replaced; the text before it has already been copied out.
    lastMatchEnd = end;
    // Advance past the match, and always by at least one character.
    std::size_t width = 1;
    if (searchPos < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[searchPos]);
      // The lead byte gives the length of the UTF-8 character, so an empty match never moves the
      // search into the middle of one. For "é" the next search starts at 2, not 1.
      width = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      width = std::min(width, text.size() - searchPos);
    }
    if (searchPos + width > end) searchPos += width;
    else if (searchPos + 1 > end) ++searchPos;
    else searchPos = end;
  }
  // Copies what follows the last match, which is the whole text when nothing matched.
  out.append(text.substr(std::min(lastMatchEnd, text.size())));
  return out;
}

}  // namespace generator::utils
