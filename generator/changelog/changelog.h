// The generator's release history: an embedded Markdown changelog (CHANGELOG.md beside this
// file), newest version first, each version a section "## [vX.Y.Z] - YYYY-MM-DD", then, after
// two blank lines, one link definition per version ("[vX.Y.Z]: …").
//
//   std::string v = changelog::GetLatestVersion();                          // "v1.0.0"
//   std::string notes = changelog::GetChangeLog({changelog::WithTargetVersion("v1.2.0"),
//                                                changelog::WithPreviousVersion("v1.0.0")});
//
// `GetChangeLog` joins the chosen sections (each with its link line when the list has one) by
// one blank line: from the target version (or the newest) down to, not including, the
// previous version; or the specific version alone. Nothing chosen gives "".
//
// Thread-safety: pure functions of the embedded text.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace generator::changelog {

struct Options {
  std::string previousVersion{};
  std::string targetVersion{};
  std::string specificVersion{};
};
using Option = std::function<void(Options&)>;
Option WithPreviousVersion(std::string version);
Option WithTargetVersion(std::string version);
Option WithSpecificVersion(std::string version);

std::string GetLatestVersion();
std::string GetChangeLog(std::span<const Option> options = {});
inline std::string GetChangeLog(std::initializer_list<Option> options) {
  return GetChangeLog(std::span<const Option>(options.begin(), options.size()));
}

// The same over a given changelog text.
using VersionMap = std::vector<std::pair<std::string, std::string>>;  // version → section, file order
VersionMap versionMap(std::string_view text);
std::string getLatestVersion(std::string_view text);
std::string getChangeLog(std::string_view text, const Options& options);

}  // namespace generator::changelog
