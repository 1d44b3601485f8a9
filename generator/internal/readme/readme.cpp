#include "generator/internal/readme/readme.h"

#include <re2/re2.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include <fmt/format.h>

#include "generator/internal/utils/utils.h"
#include "support/text/utf8.h"

namespace generator::readme {

namespace {

namespace text = support::text;

std::string Escape(std::string_view s) { return RE2::QuoteMeta(re2::StringPiece(s.data(), s.size())); }

// The block patterns match bytes: markers, ids and titles may hold any bytes (a README need not
// be valid UTF-8), and every non-ASCII part of a pattern is a literal, so byte matching finds
// exactly what character matching finds in valid text. No pattern error is printed.
const RE2::Options& BytePatterns() {
  static const RE2::Options options = [] {
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    o.set_log_errors(false);
    return o;
  }();
  return options;
}

// What a marker may hold as its title when markers are searched by ID: anything but the
// brackets that frame the ID and line ends. (Titles are written with those escaped, so every
// title written is found again; an older marker whose title holds "." or "&" is found too.)
constexpr std::string_view kTitleClass = R"([^\[\]\r\n]+)";

// A title as a marker holds it: the characters that would end the marker, the comment or the
// line, or open the ID's brackets, percent-escaped ("%" too, so the form is unambiguous).
std::string MarkerTitle(std::string_view title) {
  static constexpr std::string_view kEscaped = "%[]<>\r\n";
  std::string out;
  out.reserve(title.size());
  for (char c : title) {
    if (kEscaped.find(c) == std::string_view::npos) {
      out += c;
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
    out += kHex[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

// The working record of one `ReplaceBlock` call.
struct Block {
  std::string id;
  std::string title;  // the title written
  std::string contents;
  std::string startPrefix, startSuffix, startPattern;
  std::string endPrefix, endSuffix, endPattern;

  Block(std::string_view prefix, std::string_view id_, std::string_view suffix, std::string_view contents_,
        std::string_view newTitle)
      : id(id_),
        title(MarkerTitle(newTitle)),
        contents(contents_),
        startPrefix(std::string(prefix) + " Start "),
        startSuffix(" " + std::string(suffix)),
        endPrefix(std::string(prefix) + " End "),
        endSuffix(" " + std::string(suffix)) {}

  void UpdateRegexWithID() {
    startPattern = Escape(startPrefix) + std::string(kTitleClass) + R"(\[)" + Escape(id) + R"(\])" + Escape(startSuffix);
    endPattern = Escape(endPrefix) + std::string(kTitleClass) + R"(\[)" + Escape(id) + R"(\])" + Escape(endSuffix);
  }
  // The old title as this code writes it, or as written before titles were escaped.
  void UpdateRegexWithTitle(std::string_view oldTitle) {
    std::string forms = Escape(MarkerTitle(oldTitle));
    if (MarkerTitle(oldTitle) != oldTitle) forms = "(?:" + forms + "|" + Escape(oldTitle) + ")";
    startPattern = Escape(startPrefix) + forms + Escape(startSuffix);
    endPattern = Escape(endPrefix) + forms + Escape(endSuffix);
  }

  std::string Format(std::string_view newContents) const {
    const std::string body = fmt::format("\n{}\n", newContents);
    if (!id.empty()) {
      return fmt::format("{}{} [{}]{}{}{}{} [{}]{}", startPrefix, title, id, startSuffix, body, endPrefix, title, id,
                         endSuffix);
    }
    return fmt::format("{}{}{}{}{}{}{}", startPrefix, title, startSuffix, body, endPrefix, title, endSuffix);
  }

  // Replaces (or, with empty new content, removes) every block the patterns match.
  bool ReplaceContent(std::string_view newContents) {
    RE2 pattern("(?s)" + startPattern + "(.*?)" + endPattern, BytePatterns());
    if (!pattern.ok()) return false;  // unreachable: every piece is escaped
    re2::StringPiece input(contents);
    if (!RE2::PartialMatch(input, pattern)) return false;
    if (!newContents.empty()) {
      const std::string formatted = Format(newContents);
      contents = utils::ReplaceAllStringSubmatchFunc(pattern, contents,
                                                     [&](const std::vector<std::string>&) { return formatted; });
      return true;
    }
    // Removal: each block goes with the character before its start marker and the one after
    // its end marker, where those exist (a block at either end of the text has none there).
    std::string out;
    std::size_t cursor = 0;
    re2::StringPiece rest(contents);
    re2::StringPiece match;
    const RE2 whole("(" + pattern.pattern() + ")", BytePatterns());
    while (RE2::FindAndConsume(&rest, whole, &match)) {
      const auto start = static_cast<std::size_t>(match.data() - contents.data());
      const std::size_t end = start + match.size();
      const std::size_t keepTo = start > 0 ? start - 1 : 0;
      if (keepTo > cursor) out.append(contents, cursor, keepTo - cursor);
      cursor = std::max(cursor, std::min(contents.size(), end + 1));
      if (match.empty()) break;  // cannot happen: markers are never empty
    }
    if (cursor < contents.size()) out.append(contents, cursor, std::string::npos);
    contents = std::move(out);
    return true;
  }
};

// Go-style `\s` of the patterns: the ASCII five.
bool IsPatternSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

utf8proc_category_t Category(char32_t r) {
  if (r > 0x10FFFF) return UTF8PROC_CATEGORY_CN;
  return utf8proc_category(static_cast<utf8proc_int32_t>(r));
}
bool IsLetterOrNumber(char32_t r) {
  const auto c = Category(r);
  return (c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO) || c == UTF8PROC_CATEGORY_ND ||
         c == UTF8PROC_CATEGORY_NL || c == UTF8PROC_CATEGORY_NO;
}
bool IsUnicodeSpace(char32_t r) {
  if (r < 0x80) return r == ' ' || (r >= '\t' && r <= '\r');
  if (r == 0x85) return true;
  const auto c = Category(r);
  return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}
char32_t Lower(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
  if (r > 0x10FFFF) return r;
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r)));
}

// The longest line the table of contents reads; a longer one ends the reading.
constexpr std::size_t kMaxLine = 65536;

}  // namespace

std::pair<std::string, bool> ReplaceBlock(std::string_view prefix, std::string_view title, std::string_view id,
                                          std::string_view suffix, std::string_view contents,
                                          std::string_view newTitle, std::string_view newContents) {
  Block b(prefix, id, suffix, contents, newTitle);
  if (contents.empty()) return {b.Format(newContents), true};
  if (!id.empty()) {
    b.UpdateRegexWithID();
    if (b.ReplaceContent(newContents)) return {std::move(b.contents), true};
  }
  b.UpdateRegexWithTitle(title);
  if (b.ReplaceContent(newContents)) return {std::move(b.contents), true};
  return {std::string(contents), false};
}

bool IsBlockDisabled(std::string_view prefix, std::string_view title, std::string_view id, std::string_view suffix,
                     std::string_view contents) {
  const std::string markerPrefix = std::string(prefix) + " No ";
  const std::string markerSuffix = " " + std::string(suffix);
  RE2 byID(Escape(markerPrefix) + std::string(kTitleClass) + R"(\[)" + Escape(id) + R"(\])" + Escape(markerSuffix),
           BytePatterns());
  if (byID.ok() && RE2::PartialMatch(re2::StringPiece(contents.data(), contents.size()), byID)) return true;
  for (const std::string& form : {std::string(title), MarkerTitle(title)}) {
    if (contents.find(markerPrefix + form + markerSuffix) != std::string_view::npos) return true;
  }
  return false;
}

std::string ParseBlockIDs(std::string_view prefix, std::string_view suffix, std::string_view contents) {
  RE2 pattern(Escape(prefix) + " Start " + std::string(kTitleClass) + R"(\[([a-z\-]+)\] )" + Escape(suffix),
              BytePatterns());
  if (!pattern.ok()) return "";
  std::vector<std::string> ids;
  re2::StringPiece rest(contents.data(), contents.size());
  std::string id;
  while (RE2::FindAndConsume(&rest, pattern, &id)) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ',';
    out += ids[i];
  }
  return out;
}

std::string ParseBlockWithID(std::string_view prefix, std::string_view id, std::string_view suffix,
                             std::string_view contents) {
  const std::string start = Escape(prefix) + " Start " + std::string(kTitleClass) + R"(\[)" + Escape(id) + R"(\] )" +
                            Escape(suffix);
  const std::string end =
      Escape(prefix) + " End " + std::string(kTitleClass) + R"(\[)" + Escape(id) + R"(\] )" + Escape(suffix);
  RE2 pattern("(?s)" + start + "(.*?)" + end, BytePatterns());
  std::string content;
  if (!pattern.ok() || !RE2::PartialMatch(re2::StringPiece(contents.data(), contents.size()), pattern, &content)) {
    return "";
  }
  return content;
}

std::optional<std::int64_t> ParseHeader(std::string_view line, std::int64_t minLevel, std::int64_t maxLevel) {
  for (std::int64_t level = minLevel; level <= maxLevel; ++level) {
    if (level < 0) continue;
    const auto n = static_cast<std::size_t>(level);
    if (line.size() < n || line.substr(0, n).find_first_not_of('#') != std::string_view::npos) break;
    if (line.size() > n && line[n] == ' ') return level;
  }
  return std::nullopt;
}

std::string SanitizeHeader(std::string_view line) {
  auto trimmed = [](char c) { return c == '#' || IsPatternSpace(c); };
  std::size_t b = 0, e = line.size();
  while (b < e && trimmed(line[b])) ++b;
  while (e > b && trimmed(line[e - 1])) --e;
  return std::string(line.substr(b, e - b));
}

std::string HeaderSlug(std::string_view header, const std::set<std::string>* used) {
  std::string kept;
  kept.reserve(header.size());
  for (std::size_t pos = 0; pos < header.size();) {
    const text::DecodedRune d = text::DecodeRune(header, pos);
    pos += d.Size > 0 ? d.Size : 1;
    if (!d.Valid) continue;  // an invalid byte
    const char32_t r = Lower(d.Rune);
    if (IsUnicodeSpace(r) || r == '-') {
      kept += '-';
    } else if (IsLetterOrNumber(r)) {
      text::AppendRune(kept, r);
    }
  }
  // Trim "-" from both ends and collapse the runs inside.
  std::string slug;
  slug.reserve(kept.size());
  for (char c : kept) {
    if (c == '-' && (slug.empty() || slug.back() == '-')) continue;
    slug += c;
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  if (used == nullptr || !used->contains(slug)) return slug;
  for (std::int64_t n = 1;; ++n) {
    std::string candidate = fmt::format("{}-{}", slug, n);
    if (!used->contains(candidate)) return candidate;
  }
}

std::string GenerateTableOfContentsEntry(std::string_view header, std::int64_t level, std::int64_t minLevel,
                                         const std::optional<std::string>& slug) {
  std::string indent;
  for (std::int64_t i = minLevel; i < level; ++i) indent += "  ";
  return fmt::format("{}* [{}](#{})\n", indent, header, slug ? *slug : HeaderSlug(header));
}

std::string GenerateTableOfContents(std::string_view contents, std::int64_t minLevel, std::int64_t maxLevel,
                                    const std::vector<std::string>& excluded) {
  static const RE2 fence("(?s)```(?:[a-z]+)?\n.*?\n```");
  std::string text(contents);
  RE2::GlobalReplace(&text, fence, "");
  if (minLevel < 1) minLevel = 1;
  if (maxLevel < minLevel) maxLevel = minLevel;

  std::string out;
  std::set<std::string> used;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    const std::size_t end = nl == std::string::npos ? text.size() : nl;
    std::string_view line(text.data() + pos, end - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLine) break;
    if (std::find(excluded.begin(), excluded.end(), line) != excluded.end()) continue;
    const auto level = ParseHeader(line, minLevel, maxLevel);
    if (!level) continue;
    const std::string header = SanitizeHeader(line);
    std::string slug = HeaderSlug(header, &used);
    used.insert(slug);
    out += GenerateTableOfContentsEntry(header, *level, minLevel, slug);
  }
  return out;
}

}  // namespace generator::readme
