// Version-bump labels: the known bump types (one pull-request label each) and the reading of a
// person's choice from a generation pull request's labels and body marker.
//
//   auto bump = versionbumps::GetLabelBasedVersionBump(pr);   // "minor", or "none"
//   if (bump != versioning::BumpNone) info.ManualBump = true;
//
// Thread-safety: pure functions over constant tables.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "cli/internal/github/github.h"
#include "support/errors.h"
#include "versioning/version_report.h"

namespace cli::ci::versionbumps {

// The REST client, named so even where the CI's own presentation package (cli::ci::github) is
// declared too.
namespace github = ::cli::github;

inline constexpr std::string_view BumpMajor = "major";
inline constexpr std::string_view BumpMinor = "minor";
inline constexpr std::string_view BumpPatch = "patch";
inline constexpr std::string_view BumpGraduate = "graduate";
inline constexpr std::string_view BumpPrerelease = "prerelease";
inline constexpr std::string_view BumpCustom = "custom";

// Marker signs: a bump chosen by a person, and one chosen automatically.
inline constexpr std::string_view ModeManual = "\xF0\x9F\x91\xA4";     // U+1F464
inline constexpr std::string_view ModeAutomated = "\xF0\x9F\xA4\x96";  // U+1F916

struct BumpTypeInfo {
  std::string_view Type;
  std::string_view Description;
};
// The known bump types in table order; "none" is not among them.
std::span<const BumpTypeInfo> BumpTypes();
bool IsKnownBumpType(std::string_view type);

struct VersioningInfo {
  bool ManualBump = false;
  std::optional<versioning::MergedVersionReport> VersionReport{};
};

// The bump a person chose through a label, or "none" (no pull request, no bump label, no
// readable marker, or the label is the one the automation set itself).
versioning::BumpType GetLabelBasedVersionBump(const github::PullRequest* pr);

// The bump type and mode sign of the body's marker. Errors: "failed to parse bump type and mode
// from PR body", "invalid bump type: %s".
support::Result<std::pair<std::string, std::string>> parseBumpFromPRBody(std::string_view body);

}  // namespace cli::ci::versionbumps
