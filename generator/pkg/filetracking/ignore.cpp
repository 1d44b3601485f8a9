/*
 * Turns the lines of `.genignore` files into regular expressions and decides from them whether a
 * path is ignored. Loading walks the root, splits each file found into lines, translates and
 * compiles them, and stores one ordered list per folder. A query asks the root's list first, then
 * the lists of the folders along the path, and consults the overrides only once some list has
 * ignored the path.
 */
#include "generator/pkg/filetracking/ignore.h"

#include <re2/re2.h>

#include "support/text/strings.h"

namespace generator::filetracking {

namespace fs = support::fs;

namespace {

constexpr std::size_t kMaxLine = 64 * 1024;
// Stands for a star that must survive the translation of "*" (never in a path).
constexpr std::string_view kStar = "\x01";

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  // An empty `from` would be found at the same position again and again, and the loop would not
  // end.
  if (from.empty()) return;
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = s.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(s, pos, hit - pos);
    out += to;
    // The search resumes behind the hit in the source text, so inserted text is not scanned again
    // and "." can become "\." without looping.
    pos = hit + from.size();
  }
  out.append(s, pos, std::string::npos);
  s = std::move(out);
}

// A folder followed later by a wildcard extension ("dir/*.ts"): anchored.
bool LooksAnchoredWildcard(std::string_view line) {
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] == '/' || line[i] == '+' || line[i + 1] != '/') continue;
    if (line.find("*.", i + 2) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string ignoreLineExpression(std::string_view raw, bool& negate) {
  negate = false;
  std::string line(raw);
  while (!line.empty() && line.back() == '\r') line.pop_back();
  // Tested before spaces are trimmed, so "  #hash.ts" is a pattern; its "#" is dropped further
  // down, leaving "hash.ts".
  if (line.starts_with("#")) return {};
  std::size_t b = line.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  std::size_t e = line.find_last_not_of(' ');
  line = line.substr(b, e - b + 1);
  if (line[0] == '!') {
    negate = true;
    line.erase(0, 1);
  }
  if (!line.empty() && (line[0] == '#' || line[0] == '!')) line.erase(0, 1);
  // Must run before dots are escaped, because "*." would by then read "*\." and not be found.
  if (LooksAnchoredWildcard(line) && !line.starts_with("/")) line.insert(0, "/");
  ReplaceAll(line, ".", "\\.");
  if (line.starts_with("/**/")) line.erase(0, 1);
  const std::string star(kStar);
  ReplaceAll(line, "/**/", "(/|/.+/)");
  // The marker stands in for "*" here because the single-star rule below would otherwise turn ".*"
  // into ".([^/]*)". It becomes a star again in the last replacement.
  ReplaceAll(line, "**/", "(|." + star + "/)");
  ReplaceAll(line, "/**", "(|/." + star + ")");
  ReplaceAll(line, "\\*", "\\" + star);
  ReplaceAll(line, "*", "([^/]*)");
  ReplaceAll(line, "?", "\\?");
  ReplaceAll(line, star, "*");
  std::string expr = line.ends_with("/") ? line + "(|.*)$" : line + "(|/.*)$";
  if (expr.starts_with("/")) return "^(|/)" + expr.substr(1);
  return "^(|.*/)" + expr;
}

support::Result<std::optional<ignorePattern>> compileIgnoreLine(std::string_view line) {
  bool negate = false;
  std::string expr = ignoreLineExpression(line, negate);
  if (expr.empty()) return std::optional<ignorePattern>();
  RE2::Options opts;
  opts.set_log_errors(false);
  auto re = std::make_shared<const re2::RE2>(expr, opts);
  if (!re->ok()) return std::unexpected(support::Errorf("invalid pattern %q: %s", std::string(line), re->error()));
  return std::optional<ignorePattern>(ignorePattern{std::move(re), negate});
}

support::Result<std::shared_ptr<Ignore>> Ignore::NewIgnoreFromRoot(std::string_view rootArg, fs::FS& files) {
  auto ig = std::make_shared<Ignore>();
  const std::string root = fs::Clean(rootArg);
  // A root that cannot be examined gives an empty rule set instead of an error, and `ShouldIgnore`
  // is then false for every path.
  if (!files.Stat(root)) return ig;
  support::Error err = fs::Walk(files, root, [&](const std::string& path, const fs::FileInfo& info, const support::Error& walkErr) -> support::Error {
    if (walkErr) return walkErr;
    if (info.IsDir() || info.Name != ".genignore") return {};
    // With root "/out" five characters are cut, so "/out/sub/.genignore" becomes "sub/.genignore".
    // Root "/" already ends in its slash and loses one character; root "." loses none.
    std::string rel = path == root ? std::string(".") : path.substr(root == "." ? 0 : root.size() + (root.ends_with("/") ? 0 : 1));
    return ig->AddGenIgnoreFile(root, rel, files);
  });
  if (err) return std::unexpected(err);
  return ig;
}

support::Error Ignore::AddGenIgnoreFile(std::string_view root, std::string_view relativePath, fs::FS& files) {
  const std::string path = fs::Join(root, relativePath);
  auto file = files.Open(path);
  if (!file) return file.error();
  // Content that cannot be read after the open counts as ended: the lines so far are used.
  std::string data;
  char buf[32 * 1024];
  for (;;) {
    auto n = (*file)->Read(std::span<char>(buf, sizeof buf));
    if (!n || *n == 0) break;
    data.append(buf, *n);
  }
  ignoreList list;
  std::size_t start = 0;
  int lineNo = 0;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    std::string_view line = std::string_view(data).substr(start, end == std::string::npos ? std::string::npos : end - start);
    ++lineNo;
    // An overlong line ends the reading without an error, and the rules before it still apply.
    if (line.size() > kMaxLine) break;
    auto compiled = compileIgnoreLine(line);
    if (!compiled) return support::Errorf("%s:%d: %w", path, lineNo, compiled.error());
    if (*compiled) list.push_back(std::move(**compiled));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Stored only after every line read has compiled, so a bad line leaves no partial list. The key
  // for "sub/.genignore" is "sub", and for the root file ".". A file of comments stores an empty
  // list.
  ignores_[fs::Dir(fs::Clean(relativePath))] = std::move(list);
  return {};
}

bool Ignore::ShouldIgnore(std::string_view pathArg) const {
  std::string path(pathArg);
  ReplaceAll(path, "\\", "/");
  // This is a view into `path`, so it is made after the backslashes are replaced, and `path` must
  // not change afterwards.
  const re2::StringPiece text(path);
  auto test = [&](const ignoreList& list) {
    bool matched = false;
    for (const auto& p : list) {
      // No early exit: "docs/" sets the result for "docs/keep.md" to true, and a later
      // "!docs/keep.md" sets it back to false.
      if (RE2::PartialMatch(text, *p.Pattern)) matched = !p.Negate;
    }
    return matched;
  };
  bool ignored = false;
  if (auto it = ignores_.find("."); it != ignores_.end()) ignored = test(it->second);
  if (!ignored) {
    std::string key;
    // For "sub/x/a.ts" the keys tried are "sub", "sub/x" and "sub/x/a.ts". Each list is tested
    // against the full path, not the rest below its folder.
    for (const std::string& part : support::text::Split(path, "/")) {
      key = key.empty() ? fs::Clean(part) : fs::Join(key, part);
      if (key == ".") continue;
      if (auto it = ignores_.find(key); it != ignores_.end() && test(it->second)) {
        ignored = true;
        break;
      }
    }
  }
  if (!ignored) return false;
  for (const auto& re : overrideCompiled_) {
    if (RE2::PartialMatch(text, *re)) return false;
  }
  return true;
}

void Ignore::AddIgnoreOverride(std::string pattern) {
  // A repeated pattern stops here, so it is compiled once. One that RE2 rejects is remembered but
  // un-ignores nothing.
  if (!override_.insert(pattern).second) return;
  RE2::Options opts;
  opts.set_log_errors(false);
  auto re = std::make_shared<const re2::RE2>(pattern, opts);
  if (re->ok()) overrideCompiled_.push_back(std::move(re));
}

}  // namespace generator::filetracking
