/*
 * Takes the changelog's latest version and drops one leading "v", so "v1.2.3" becomes "1.2.3".
 */
#include "cli/internal/ci/versioninfo/versioninfo.h"

#include "generator/changelog/changelog.h"

namespace cli::ci::versioninfo {

std::string GetGenerationVersion() {
  std::string version = generator::changelog::GetLatestVersion();
  if (version.starts_with("v")) version.erase(0, 1);
  return version;
}

}  // namespace cli::ci::versioninfo
