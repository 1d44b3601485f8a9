/*
 * Decides whether a path may be used below an output folder, and where it then lies on disk.
 * `CleanOutputRelative` judges the text alone; `SafeOutputPath` runs it first and then looks at
 * the file system, folder by folder, for symbolic links.
 */
#include "generator/pkg/filetracking/safe_path.h"

#include "support/text/strings.h"

namespace generator::filetracking {

namespace fs = support::fs;

const support::Error ErrUnsafeOutputPath = support::New("path is not inside the output directory");

namespace {

support::Error Refuse(std::string_view path, std::string_view why) {
  return support::Errorf("generated path %q: %s: %w", std::string(path), why, ErrUnsafeOutputPath);
}

}  // namespace

support::Result<std::string> CleanOutputRelative(std::string_view path) {
  if (path.empty()) return std::unexpected(Refuse(path, "empty path"));
  if (path.find('\0') != std::string_view::npos) return std::unexpected(Refuse(path, "NUL byte"));
  if (path.starts_with("/")) return std::unexpected(Refuse(path, "absolute path"));
  // Applies on every platform: "c:x" is refused, while "ab:c" passes because its second character
  // is not a colon.
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'))) {
    return std::unexpected(Refuse(path, "drive letter"));
  }
  std::string clean = fs::Clean(path);
  if (clean == ".") return std::unexpected(Refuse(path, "names the output directory itself"));
  // Cleaning has folded inner "..": "a/../b" is now "b" and passes, "a/../../victim" is
  // "../victim" and is refused. A name such as "..x" is allowed.
  if (clean == ".." || clean.starts_with("../")) return std::unexpected(Refuse(path, "leads out of the output directory"));
  return clean;
}

support::Result<std::string> SafeOutputPath(fs::FS& files, std::string_view root, std::string_view path,
                                            FinalElement final) {
  auto clean = CleanOutputRelative(path);
  if (!clean) return std::unexpected(clean.error());
  const std::vector<std::string> parts = support::text::Split(*clean, "/");
  std::string cur(root.empty() ? "." : root);
  // For "a/b/c.ts" this examines "a", then "a/b", and the file only with `NoLink`. `root` itself
  // is not examined.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    cur = fs::Join(cur, parts[i]);
    const bool last = i + 1 == parts.size();
    if (last && final == FinalElement::MayBeLink) break;
    // `Lstat` describes the link itself, where `Stat` would follow it and hide it.
    auto info = files.Lstat(cur);
    if (!info) {
      if (support::Is(info.error(), fs::ErrNotExist)) break;  // nothing below exists either
      return std::unexpected(info.error());
    }
    if (info->IsSymlink()) {
      return std::unexpected(Refuse(path, last ? "is a symbolic link" : "a folder on the way is a symbolic link"));
    }
  }
  return fs::Join(root.empty() ? "." : root, *clean);
}

}  // namespace generator::filetracking
