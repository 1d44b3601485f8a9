/*
 * Picks a release directory by scanning the changed paths in list order and stopping at the first
 * one that names a generation file. With no match, the caller's directory and flag come back
 * unchanged.
 */
#include "cli/internal/ci/actions/release_dir.h"

#include <filesystem>

#include "cli/internal/ci/logging/logging.h"

namespace cli::ci::actions {
namespace {

// The directory part of a slash-separated path, cleaned; "." when there is none.
std::string ParentDir(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  std::string dir = path.substr(0, slash);
  // A slash at index 0 leaves nothing before it, so "/gen.lock" gives the root and not ".".
  if (dir.empty()) return "/";
  // Normalizing works on the text alone and can leave a trailing slash: "sdk/x/.." becomes "sdk/",
  // which the loop below strips.
  std::string clean = std::filesystem::path(dir).lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean.empty() ? "." : clean;
}

}  // namespace

std::pair<std::string, bool> GetDirAndShouldUseReleasesMD(const std::vector<std::string>& files,
                                                          const std::string& dir, bool usingReleasesMD) {
  for (const std::string& file : files) {
    if (file.find("gen.lock") != std::string::npos) {
      std::string found = ParentDir(file);
      // "sdk/.vantorel/gen.lock" gives "sdk/.vantorel" first and "sdk" after this second step.
      if (found.find(".vantorel") != std::string::npos) found = ParentDir(found);
      logging::Info("Found gen.lock in %s\n", found);
      return {found, usingReleasesMD};
    }
    if (file.find("RELEASES.md") != std::string::npos) {
      std::string found = ParentDir(file);
      logging::Info("Found RELEASES.md in %s\n", found);
      return {found, true};
    }
  }
  return {dir, usingReleasesMD};
}

}  // namespace cli::ci::actions
