/*
 * Rewrites a Markdown page below docs/ as an MDX page: a path and its content go in, the new path
 * and text come out, and other files pass through unchanged. One-line HTML comments and old front
 * matter are stripped first, then the leading heading and the overview paragraph supply new front
 * matter. In the remaining body, links to .md files are pointed at .mdx, and characters MDX would
 * read as tags or expressions are escaped outside code. No state is kept between calls, but the
 * order matters: the title is found only if it comes first once the earlier removals are done.
 */
#include "generator/pkg/generate/mintlify.h"

#include <re2/re2.h>

#include <array>
#include <cctype>

#include "support/fs/fs.h"

namespace generator::generate {

namespace {

// Entries must be lower case, since looksLikeHTMLTag lowers the name before comparing. Adding a
// tag means raising the array size too.
constexpr std::array<std::string_view, 23> kAllowedTags{"a",  "b",  "br",    "code",  "em", "i",  "img", "li",
                                                        "ol", "p",  "pre",   "span",  "strong", "sub", "sup",
                                                        "table", "tbody", "td", "th", "thead", "tr", "u", "ul"};

const RE2& CommentLines() {
  // The dot does not match a newline, so only comments closed on their own line go; longer ones
  // are left for escapeMDXHazards. Text after the closing mark stays.
  static const RE2 re("(?m)^[ \\t]*<!--.*?-->[ \\t]*\\n?");
  return re;
}
const RE2& LeadingFrontMatter() {
  // Anchored at the very start of the text and lazy, so it ends at the first closing "---" line
  // and later horizontal rules survive.
  static const RE2 re("\\A---\\n[\\s\\S]*?\\n---\\n");
  return re;
}
const RE2& OverviewHeading() {
  static const RE2 re("(?i)^[ \\t]*##[ \\t]+Overview[ \\t]*$");
  return re;
}
const RE2& MarkdownLink() {
  // Group 1 is the path up to ".md", group 2 the optional anchor with its "#". Neither may hold a
  // blank, so a link with a title does not match.
  static const RE2 re("\\]\\(([^)\\s]+?\\.md)(#[^)\\s]*)?\\)");
  return re;
}
const RE2& URLScheme() {
  static const RE2 re("^[a-zA-Z][a-zA-Z0-9+.-]*:");
  return re;
}

std::string_view LeftTrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}
std::string_view TrimWhite(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}
std::string_view LeftTrimWhite(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  return s;
}

// An odd number of backslashes before `pos` escapes the character; an even number is only escaped
// backslashes. In `\\<` there are two, so the "<" counts as bare.
bool Escaped(std::string_view line, std::size_t pos) {
  std::size_t n = 0;
  while (pos > n && line[pos - n - 1] == '\\') ++n;
  return n % 2 == 1;
}

std::string Join(const std::vector<std::string>& lines, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += sep;
    out += lines[i];
  }
  return out;
}

// Copies the text between matches as it is and rebuilds each relative link: "](../a.md#b)" becomes
// "](../a.mdx#b)".
std::string RewriteLinks(const std::string& body) {
  std::string out;
  re2::StringPiece input(body);
  re2::StringPiece match[3];
  std::size_t pos = 0;
  while (pos <= body.size() &&
         MarkdownLink().Match(input, pos, body.size(), RE2::UNANCHORED, match, 3)) {
    const std::size_t start = static_cast<std::size_t>(match[0].data() - body.data());
    const std::size_t end = start + match[0].size();
    out.append(body, pos, start - pos);
    std::string target(match[1].data(), match[1].size());
    // A group that took no part in the match has a null data pointer, which means the link has no
    // anchor.
    std::string anchor = match[2].data() ? std::string(match[2].data(), match[2].size()) : std::string();
    // A target with a scheme, such as "https:", points outside the generated pages and keeps its
    // ".md".
    if (RE2::PartialMatch(target, URLScheme())) {
      out.append(body, start, end - start);
    } else {
      out += "](" + target + "x" + anchor + ")";
    }
    pos = end;
  }
  out.append(body, std::min(pos, body.size()), std::string::npos);
  return out;
}

}  // namespace

// Yields one more entry than there are newlines, so "a\n" gives "a" and "" and joining with "\n"
// restores the final newline. A "\r" at a line's end is dropped, so CRLF input comes out with LF.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

bool isDocumentationFile(std::string_view path) {
  if (!path.ends_with(".md")) return false;
  // Cleaning first lets "./docs/a.md" count as below docs; the caller's spelling of the path is
  // kept in the output.
  std::string clean = support::fs::Clean(std::string(path));
  return clean == "docs" || clean.starts_with("docs/");
}

std::string mintlifyOutputPath(std::string_view path) {
  if (!isDocumentationFile(path)) return std::string(path);
  return std::string(path.substr(0, path.size() - 3)) + ".mdx";
}

// Escapes backslashes and double quotes only, so the text must be a single line; the title and the
// joined description both are.
std::string yamlQuote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

std::string buildFrontmatter(std::string_view title, std::string_view description) {
  std::string out = "---\n";
  if (!title.empty()) out += "title: " + yamlQuote(title) + "\n";
  if (!description.empty()) out += "description: " + yamlQuote(description) + "\n";
  return out + "---\n\n";
}

// Takes the first paragraph after the first level-two "Overview" heading, in any letter case, and
// joins its lines with spaces. The paragraph stays in the body as well. The result is empty when
// there is no such heading or another heading follows directly.
std::string findOverviewDescription(const std::vector<std::string>& lines) {
  std::size_t i = 0;
  while (i < lines.size() && !RE2::PartialMatch(lines[i], OverviewHeading())) ++i;
  if (i >= lines.size()) return "";
  ++i;
  while (i < lines.size() && TrimWhite(lines[i]).empty()) ++i;
  std::vector<std::string> collected;
  for (; i < lines.size(); ++i) {
    if (TrimWhite(lines[i]).empty() || LeftTrimWhite(lines[i]).starts_with("#")) break;
    collected.emplace_back(TrimWhite(lines[i]));
  }
  return Join(collected, " ");
}

TitleAndDescription extractTitleAndDescription(std::string_view text) {
  std::vector<std::string> lines = splitLines(text);
  TitleAndDescription out;
  std::size_t first = 0;
  while (first < lines.size() && LeftTrimBlanks(lines[first]).empty()) ++first;
  // Only the first non-blank line can be the title; a "# " heading after other text stays in the
  // body and the title is empty.
  if (first < lines.size() && LeftTrimBlanks(lines[first]).starts_with("# ")) {
    std::string_view title = LeftTrimBlanks(lines[first]);
    title.remove_prefix(1);
    out.Title = std::string(TrimWhite(title));
    std::size_t last = first + 1;
    while (last < lines.size() && TrimWhite(lines[last]).empty()) ++last;
    // The heading goes together with the blank lines after it. `title` views into the erased line,
    // so it has to be copied to out.Title before this.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(last));
  }
  out.Description = findOverviewDescription(lines);
  out.Body = Join(lines, "\n");
  return out;
}

// Only a run of exactly `runLength` closes the span. For "``a`b``", searching from 2 for a run of
// two skips the single backtick at 3 and returns 5. Without a match the result is -1.
long findClosingBacktickRun(std::string_view line, std::size_t start, std::size_t runLength) {
  std::size_t i = start;
  while (i < line.size()) {
    if (line[i] != '`') {
      ++i;
      continue;
    }
    std::size_t runStart = i;
    while (i < line.size() && line[i] == '`') ++i;
    if (i - runStart == runLength && !Escaped(line, runStart)) return static_cast<long>(runStart);
  }
  return -1;
}

bool looksLikeHTMLTag(std::string_view line, std::size_t lt) {
  std::size_t i = lt + 1;
  while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '-')) ++i;
  if (i == lt + 1 || i >= line.size()) return false;
  const char next = line[i];
  if (next != ' ' && next != '\t' && next != '/' && next != '>') return false;
  std::string name(line.substr(lt + 1, i - lt - 1));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view tag : kAllowedTags) {
    if (tag == name) return true;
  }
  return false;
}

// Turns "a {b} `{c}` <T>" into "a \{b} `{c}` \<T>". The span in backticks is copied whole, and
// characters already escaped get no second backslash.
std::string escapeHazardsOutsideCode(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 8);
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '`') {
      if (Escaped(line, i)) {
        out += c;
        ++i;
        continue;
      }
      std::size_t runEnd = i;
      while (runEnd < line.size() && line[runEnd] == '`') ++runEnd;
      const std::size_t run = runEnd - i;
      long close = findClosingBacktickRun(line, runEnd, run);
      if (close >= 0) {
        const std::size_t end = static_cast<std::size_t>(close) + run;
        out.append(line.substr(i, end - i));
        i = end;
      } else {
        // An unclosed run is plain text: only the backticks are copied, and what follows is still
        // escaped.
        out.append(line.substr(i, run));
        i = runEnd;
      }
      continue;
    }
    // A "<" stays only where MDX reads no tag (a blank follows) or the tag is a known HTML
    // element (opening or closing); before anything else, and at the end of a line (where a
    // paragraph or list item may end), MDX would fail on it.
    if (c == '<' && !Escaped(line, i)) {
      const unsigned char next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
      const bool keep = next == ' ' || next == '\t' || (std::islower(next) && looksLikeHTMLTag(line, i)) ||
                        (next == '/' && looksLikeHTMLTag(line, i + 1));
      out += keep ? "<" : "\\<";
      ++i;
      continue;
    }
    // MDX would start an expression here; escaping the opening brace is enough to prevent that.
    if (c == '{' && !Escaped(line, i)) {
      out += "\\{";
      ++i;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// An HTML comment is no MDX: one that begins a line outside code and was not removed (it
// spans several lines) becomes an MDX comment, "{/*" to "*/}", its text kept and hidden.
std::string escapeMDXHazards(std::string_view text) {
  std::vector<std::string> lines = splitLines(text);
  bool fenced = false;
  bool comment = false;
  // Rewrites the comment text from `from` on and returns whether the comment ended on this line.
  // Whatever follows "-->" is ordinary text again and is escaped as such.
  auto closeComment = [](std::string& line, std::size_t from) -> bool {
    std::size_t end = line.find("-->", from);
    std::string inner = line.substr(from, end == std::string::npos ? std::string::npos : end - from);
    for (std::size_t p = inner.find("*/"); p != std::string::npos; p = inner.find("*/", p + 2)) inner.replace(p, 2, "* /");
    if (end == std::string::npos) {
      line = line.substr(0, from) + inner;
      return false;
    }
    line = line.substr(0, from) + inner + "*/}" + escapeHazardsOutsideCode(std::string_view(line).substr(end + 3));
    return true;
  };
  for (std::string& line : lines) {
    // Tested before the fence, so that "```" inside a comment does not toggle `fenced`.
    if (comment) {
      comment = !closeComment(line, 0);
      continue;
    }
    if (LeftTrimWhite(line).starts_with("```")) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    std::string_view trimmed = LeftTrimBlanks(line);
    if (trimmed.starts_with("<!--")) {
      const std::size_t at = line.size() - trimmed.size();
      line = line.substr(0, at) + "{/*" + line.substr(at + 4);
      comment = !closeComment(line, at + 3);
      continue;
    }
    line = escapeHazardsOutsideCode(line);
  }
  return Join(lines, "\n");
}

std::pair<std::string, std::string> applyMintlifyTransform(std::string_view path, std::string_view content) {
  if (!isDocumentationFile(path)) return {std::string(path), std::string(content)};
  std::string text(content);
  // Comments go first: one above the front matter would keep it from being at the start of the
  // text, where the next pattern needs it.
  RE2::GlobalReplace(&text, CommentLines(), "");
  // With the old front matter still there, its "---" would be the first non-blank line and the
  // title would not be found.
  RE2::Replace(&text, LeadingFrontMatter(), "");
  TitleAndDescription parts = extractTitleAndDescription(text);
  std::string body = escapeMDXHazards(RewriteLinks(parts.Body));
  // The new front matter already ends with a blank line, so the body's leading newlines are cut; a
  // body of nothing but newlines becomes empty.
  std::size_t lead = body.find_first_not_of('\n');
  body = lead == std::string::npos ? std::string() : body.substr(lead);
  return {mintlifyOutputPath(path), buildFrontmatter(parts.Title, parts.Description) + body};
}

}  // namespace generator::generate
