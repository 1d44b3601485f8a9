/*
 * Turns a tracked key into a real path in two stages: checks on the key's text, then a walk that
 * follows links one component at a time. The root takes the same walk, so both sides are resolved
 * when they are compared, and a root that is itself reached through a link still matches.
 */
#include "config/lockfile/paths.h"

#include <vector>

#include "config/workspace/workspace.h"
#include "support/text/strings.h"

namespace config::lockfile {

namespace fs = support::fs;

const support::Error ErrUnsafePath = support::New("path is not inside the target directory");

namespace {

support::Error Refuse(std::string_view key, std::string_view why) {
  return support::Errorf("tracked file %q: %s: %w", std::string(key), why, ErrUnsafePath);
}

// `path` (absolute) with every link on the way followed; a missing tail stays as written.
support::Result<std::string> Resolve(fs::FS& files, const std::string& path) {
  std::vector<std::string> rest = support::text::Split(fs::Clean(path), "/");
  std::string cur = "/";
  // Counts links over the whole walk and is not reset when it starts over, so a cycle of links
  // ends in ELOOP.
  int hops = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i].empty() || rest[i] == ".") continue;
    if (rest[i] == "..") {
      cur = fs::Dir(cur);
      continue;
    }
    const std::string next = fs::Join(cur, rest[i]);
    auto info = files.Lstat(next);
    if (!info) {
      // Only a missing entry lets the rest stand as written; after another error a link there
      // cannot be ruled out.
      if (!support::Is(info.error(), fs::ErrNotExist)) return std::unexpected(info.error());
      std::string tail = next;
      for (std::size_t j = i + 1; j < rest.size(); ++j) tail = fs::Join(tail, rest[j]);
      return fs::Clean(tail);
    }
    if (!info->IsSymlink()) {
      cur = next;
      continue;
    }
    if (++hops > fs::kMaxLinkHops) return std::unexpected(fs::MakePathError("resolve", path, ELOOP));
    auto target = files.Readlink(next);
    if (!target) return std::unexpected(target.error());
    // A relative target counts from the directory that holds the link: `/out/sdk/inside` pointing
    // to `models` gives `/out/sdk/models`, and the components still to come are added behind it.
    std::string joined = target->starts_with("/") ? *target : fs::Join(cur, *target);
    for (std::size_t j = i + 1; j < rest.size(); ++j) joined = fs::Join(joined, rest[j]);
    rest = support::text::Split(fs::Clean(joined), "/");
    cur.assign(1, '/');  // not `= "/"`: g++ 12 reports a false -Wrestrict on that when inlined
    // The loop's increment wraps this largest value round to 0.
    i = static_cast<std::size_t>(-1);  // start over on the new path
  }
  return cur;
}

bool Within(std::string_view path, std::string_view root) {
  // "/" already ends in the slash that the test below looks for after the root.
  if (root == "/") return true;
  // The slash keeps `/out/sdk2` from counting as inside `/out/sdk`.
  return path == root || (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/');
}

}  // namespace

support::Result<std::string> TrackedFilePath(fs::FS& files, std::string_view root, std::string_view key) {
  if (key.empty()) return std::unexpected(Refuse(key, "empty path"));
  if (key.find('\0') != std::string_view::npos) return std::unexpected(Refuse(key, "NUL byte"));
  if (key.find('\\') != std::string_view::npos) return std::unexpected(Refuse(key, "backslash"));
  if (key.starts_with("/")) return std::unexpected(Refuse(key, "absolute path"));
  if (key.size() >= 2 && key[1] == ':' && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= 'A' && key[0] <= 'Z'))) {
    return std::unexpected(Refuse(key, "drive letter"));
  }
  // Runs on the key as written, before joining can fold such elements away; "a/../b" is refused
  // although it would stay inside, while "..a" passes.
  for (const std::string& part : support::text::Split(key, "/"))
    if (part == "..") return std::unexpected(Refuse(key, "\"..\" element"));
  auto abs_root = workspace::Abs(root);
  if (!abs_root) return std::unexpected(abs_root.error());
  auto real_root = Resolve(files, *abs_root);
  if (!real_root) return std::unexpected(real_root.error());
  auto real = Resolve(files, fs::Join(*abs_root, key));
  if (!real) return std::unexpected(real.error());
  if (!Within(*real, *real_root) || *real == *real_root) return std::unexpected(Refuse(key, "leads out of the target directory"));
  return *real;
}

}  // namespace config::lockfile
