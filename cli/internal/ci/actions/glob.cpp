/*
 * Expands a shell-like pattern against the file system, one segment at a time. expandGlob cuts the
 * pattern at "/", lets validGlobPattern reject it before any directory is read, then keeps a list
 * of candidate paths that each segment replaces with the longer paths it matches. Candidates stay
 * text, so "./" in a pattern survives into the results; FSPath makes them openable. The helpers
 * turn file system failures into "no match", which leaves ErrBadPattern as the only error
 * returned.
 */
#include "cli/internal/ci/actions/glob.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace cli::ci::actions {

namespace stdfs = std::filesystem;

const support::Error ErrBadPattern = support::New("syntax error in pattern");

namespace {

// A backslash counts as well, because only fnmatch removes escapes: "a\[1\].yaml" taken literally
// would look for a name with backslashes in it.
bool HasMeta(std::string_view segment) { return segment.find_first_of("*?[\\") != std::string_view::npos; }

// The end of the bracket expression that opens at `open`, or npos when it is not closed.
std::size_t BracketEnd(std::string_view s, std::size_t open) {
  std::size_t i = open + 1;
  if (i < s.size() && (s[i] == '!' || s[i] == '^')) ++i;
  if (i < s.size() && s[i] == ']') ++i;  // a "]" first is a member
  while (i < s.size()) {
    if (s[i] == ']') return i;
    // A class such as "[:alpha:]" holds a "]" that does not close the expression. In "[[:alpha:]]"
    // the ":]" is found at 8, the scan resumes at 10, and that "]" is the end.
    if (s[i] == '[' && i + 1 < s.size() && (s[i + 1] == ':' || s[i + 1] == '.' || s[i + 1] == '=')) {
      const char kind = s[i + 1];
      const std::size_t close = s.find(std::string{kind, ']'}, i + 2);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close + 2;
      continue;
    }
    // Steps over the escaped character too, so "\]" does not close the expression.
    if (s[i] == '\\') ++i;
    ++i;
  }
  return std::string_view::npos;
}

bool ValidSegment(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      if (i + 1 == s.size()) return false;
      ++i;
    } else if (s[i] == '[') {
      const std::size_t end = BracketEnd(s, i);
      if (end == std::string_view::npos) return false;
      i = end;
    }
  }
  return true;
}

// Adds one separator at most: "" and "a" give "a", "/" and "a" give "/a", "a" and "b" give "a/b".
std::string Join(const std::string& written, std::string_view name) {
  if (written.empty()) return std::string(name);
  if (written.back() == '/') return written + std::string(name);
  return written + "/" + std::string(name);
}

// The empty string is where a relative pattern starts. It is opened as "." but never written as
// such, so results carry no "./" of their own.
stdfs::path FSPath(const std::string& written) { return written.empty() ? stdfs::path(".") : stdfs::path(written); }

// Follows links, unlike IsRealDir; a path that cannot be examined is no directory.
bool IsDir(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_directory(p, ec);
}

// A directory below which "**" may go on: a real directory, not a link to one.
bool IsRealDir(const stdfs::directory_entry& e) {
  std::error_code ec;
  return !e.is_symlink(ec) && e.is_directory(ec);
}

// Calls `fn(name, entry)` for every entry of `dir` whose name does not begin with ".", or for
// every entry when `hidden` is set.
template <class F>
void Entries(const stdfs::path& dir, bool hidden, F&& fn) {
  std::error_code ec;
  stdfs::directory_iterator it(dir, stdfs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (!hidden && name.starts_with('.')) continue;
    fn(name, *it);
  }
}

// Every directory below `written` that "**" reaches.
void WalkDirs(const std::string& written, std::vector<std::string>& out) {
  Entries(FSPath(written), false, [&](const std::string& name, const stdfs::directory_entry& e) {
    // Not following links also keeps a link to a parent directory from making the recursion
    // endless.
    if (!IsRealDir(e)) return;
    const std::string p = Join(written, name);
    out.push_back(p);
    WalkDirs(p, out);
  });
}

// Every entry below `written` that "**" reaches.
void WalkAll(const std::string& written, std::vector<std::string>& out) {
  Entries(FSPath(written), false, [&](const std::string& name, const stdfs::directory_entry& e) {
    const std::string p = Join(written, name);
    out.push_back(p);
    if (IsRealDir(e)) WalkAll(p, out);
  });
}

}  // namespace

// Cuts at every "/" before looking at brackets, so "[a/b]" is invalid: its first segment "[a" is
// never closed. Empty segments are valid.
bool validGlobPattern(std::string_view pattern) {
  std::size_t start = 0;
  while (start <= pattern.size()) {
    std::size_t slash = pattern.find('/', start);
    if (slash == std::string_view::npos) slash = pattern.size();
    if (!ValidSegment(pattern.substr(start, slash - start))) return false;
    start = slash + 1;
  }
  return true;
}

// FNM_PERIOD makes a leading "." match only a written one, but ".*" would still match "." and
// "..", hence the check before it.
bool matchGlobSegment(std::string_view segment, std::string_view name) {
  if (name == "." || name == "..") return false;
  return ::fnmatch(std::string(segment).c_str(), std::string(name).c_str(), FNM_PERIOD) == 0;
}

support::Result<std::vector<std::string>> expandGlob(std::string_view pattern) {
  std::vector<std::string> segments;
  std::string start;
  std::string_view rest = pattern;
  if (rest.starts_with('/')) {
    start = "/";
    while (rest.starts_with('/')) rest.remove_prefix(1);
  }
  bool trailingSlash = false;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    if (!seg.empty()) segments.emplace_back(seg);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
    trailingSlash = rest.empty();
  }
  // Checked before the walk, so a bad pattern is an error even where no directory would have
  // matched.
  if (!validGlobPattern(pattern)) return std::unexpected(ErrBadPattern);
  if (segments.empty()) {
    if (!start.empty()) return std::vector<std::string>{start};
    return std::vector<std::string>{};
  }

  std::vector<std::string> cands{start};
  // Whether the last segment is "**": its own directory then appears with a trailing "/".
  std::vector<std::string> selves;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string& seg = segments[i];
    const bool last = i + 1 == segments.size();
    std::vector<std::string> next;
    for (const std::string& c : cands) {
      // A candidate that is not a directory cannot contain the next segment. The empty start is
      // exempt, as it stands for the current directory.
      if (!c.empty() && !IsDir(FSPath(c))) continue;
      if (seg == "**") {
        if (last) {
          if (!c.empty()) selves.push_back(c);
          WalkAll(c, next);
        } else {
          next.push_back(c);
          WalkDirs(c, next);
        }
      } else if (!HasMeta(seg)) {
        const std::string p = Join(c, seg);
        std::error_code ec;
        // As the last segment a name only has to exist, and symlink_status lets a dangling link
        // count. Earlier segments must be directories, reached through links or not.
        const bool there = last ? stdfs::exists(stdfs::symlink_status(FSPath(p), ec)) : IsDir(FSPath(p));
        if (there) next.push_back(p);
      } else {
        const bool hidden = seg.starts_with('.');
        Entries(FSPath(c), hidden, [&](const std::string& name, const stdfs::directory_entry& e) {
          if (!matchGlobSegment(seg, name)) return;
          std::error_code ec;
          if (!last && !e.is_directory(ec)) return;
          next.push_back(Join(c, name));
        });
      }
    }
    cands = std::move(next);
  }

  std::vector<std::string> out;
  if (trailingSlash) {
    for (const std::string& s : selves) out.push_back(s.back() == '/' ? s : s + "/");
    for (const std::string& c : cands) {
      // IsDir follows links, so a link to a directory passes here although "**" does not descend
      // into it.
      if (IsDir(FSPath(c))) out.push_back(c.back() == '/' ? c : c + "/");
    }
  } else {
    for (const std::string& s : selves) out.push_back(s.back() == '/' ? s : s + "/");
    out.insert(out.end(), cands.begin(), cands.end());
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace cli::ci::actions
