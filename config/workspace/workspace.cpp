/*
 * Finds a project's `.vantorel` or `.gen` directory, or a file in one, and prepares a new
 * `.vantorel` with its ignore list. The search keeps a single current path: each turn examines one
 * candidate and, on a miss, rewrites that path into the next place to look. The temp directory is
 * derived from the same search. File access goes through the caller's FS, except that Abs asks the
 * process for its working directory.
 */
#include "config/workspace/workspace.h"

#include <unistd.h>

#include <array>

#include "support/fs/regular_file.h"
#include "support/text/strings.h"

namespace config::workspace {
namespace {

namespace fs = support::fs;

constexpr std::array<std::string_view, 3> kIgnoreLines = {"logs/", "temp/", "reports/"};

FS& Use(FS* given) { return given ? *given : fs::OS(); }

// Both sides are trimmed and then compared whole, so "  temp/  " counts as "temp/" while "temp" or
// "/temp/" does not.
bool ContainsLine(std::string_view text, std::string_view line) {
  const std::string_view want = support::text::TrimSpace(line);
  for (const std::string& l : support::text::Split(text, "\n"))
    if (support::text::TrimSpace(l) == want) return true;
  return false;
}

support::Error EnsureGitIgnore(FS& files, const std::string& dir) {
  const std::string path = fs::Join(dir, ".gitignore");
  std::string text;
  // A missing file leaves `text` empty, so all the lines are added and the file is created. Any
  // other read error returns before the write, so content that could not be read is not replaced.
  if (auto data = files.ReadFile(path)) {
    text = std::move(*data);
  } else if (!support::Is(data.error(), fs::ErrNotExist)) {
    return support::Errorf("failed to read %s: %w", path, data.error());
  }
  std::vector<std::string_view> missing;
  for (auto line : kIgnoreLines)
    if (!ContainsLine(text, line)) missing.push_back(line);
  if (missing.empty()) return {};
  // Without this break, a file ending in "custom" would gain the line "customlogs/" and lose both
  // entries.
  if (!text.empty() && text.back() != '\n') text += '\n';
  for (auto line : missing) (text += line) += '\n';
  if (auto err = files.WriteFileAtomic(path, text, 0644)) return support::Errorf("failed to write %s: %w", path, err);
  return {};
}

}  // namespace

support::Result<std::string> Abs(std::string_view path) {
  if (path.starts_with("/")) return fs::Clean(path);
  // The buffer holds a path of up to 4095 bytes and its terminator; a longer one makes getcwd fail
  // and is returned as an error.
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return std::unexpected(fs::ErrnoError(errno));
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  return fs::Clean(fs::Join(cwd, path));
}

support::Error EnsureVantorelDir(std::string_view dir, FS* given) {
  FS& files = Use(given);
  const std::string path = fs::Join(dir, ".vantorel");
  if (auto err = files.MkdirAll(path, 0755)) return support::Errorf("failed to create %s directory: %w", ".vantorel", err);
  return EnsureGitIgnore(files, path);
}

support::Result<FindWorkspaceResult> FindWorkspace(std::string_view dir, const FindWorkspaceOptions& options) {
  FS& files = Use(options.FS);
  auto abs = Abs(dir);
  if (!abs) return std::unexpected(support::Errorf("failed to get absolute path: %w", abs.error()));
  std::string cur = *abs;
  support::Error last;
  for (;;) {
    const std::string base = fs::Base(cur);
    // Applies on every turn, so after moving up to /a the next place is /a/.vantorel, not /a
    // itself.
    if (!options.AllowOutsideWorkspace && base != ".vantorel" && base != ".gen") cur = fs::Join(cur, ".vantorel");
    const std::string candidate = options.FindFile.empty() ? cur : fs::Join(cur, options.FindFile);
    auto info = files.Stat(candidate);
    if (info) {
      if (options.FindFile.empty()) return FindWorkspaceResult{"", candidate};
      // A checked-out project can hold a link to a device or a FIFO in the file's place.
      auto data = fs::ReadRegularFile(files, candidate);
      if (!data) return std::unexpected(support::Errorf("failed to read file %s: %w", candidate, data.error()));
      return FindWorkspaceResult{std::move(*data), candidate};
    }
    if (!support::Is(info.error(), fs::ErrNotExist)) {
      return std::unexpected(support::Errorf("failed to stat %s: %w", candidate, info.error()));
    }
    last = info.error();
    if (!options.Recursive) break;
    const std::string name = fs::Base(cur);
    if (name == ".vantorel") {
      // From /a/b the places are /a/b/.vantorel, /a/b/.gen, /a/.vantorel, /a/.gen and so on. A
      // start inside `.gen` goes straight to the grandparent, without a look at the `.vantorel`
      // beside it.
      cur = fs::Join(fs::Dir(cur), ".gen");
    } else if (name == ".gen") {
      const std::string holder = fs::Dir(cur);
      const std::string parent = fs::Dir(holder);
      if (parent == holder) break;  // the root: nothing above it
      cur = parent;
    } else {
      cur = fs::Join(cur, ".vantorel");
    }
  }
  // The directory search returns the last stat error as it is; the file search wraps it, so
  // support::Is still matches.
  if (options.FindFile.empty()) return std::unexpected(last);
  return std::unexpected(support::Errorf("could not find %s: %w", options.FindFile, last));
}

std::string FindWorkspaceTempDir(std::string_view dir, const FindWorkspaceOptions& options) {
  if (auto found = FindWorkspace(dir, options)) return fs::Join(found->Path, "temp");
  return fs::Join(fs::Join(dir, ".vantorel"), "temp");
}

}  // namespace config::workspace
