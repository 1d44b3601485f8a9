/*
 * Decides whether a pull request's label overrides the automatic version bump. The labels are
 * searched first, by precedence, and the body's marker then tells whether the chosen label came
 * from a person. Without a readable marker the result is "none", so a label alone is not enough.
 */
#include "cli/internal/ci/versionbumps/versionbumps.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>

#include "support/format.h"

namespace cli::ci::versionbumps {
namespace {

constexpr std::array<BumpTypeInfo, 6> kBumpTypes{{
    {BumpMajor, "Major version bump"},
    {BumpMinor, "Minor version bump"},
    {BumpPatch, "Patch version bump"},
    {BumpGraduate, "Graduate prerelease to stable"},
    {BumpPrerelease, "Bump by a prerelease version"},
    {BumpCustom, "A custom version was applied"},
}};

}  // namespace

std::span<const BumpTypeInfo> BumpTypes() { return kBumpTypes; }

bool IsKnownBumpType(std::string_view type) {
  return std::any_of(kBumpTypes.begin(), kBumpTypes.end(), [&](const BumpTypeInfo& b) { return b.Type == type; });
}

support::Result<std::pair<std::string, std::string>> parseBumpFromPRBody(std::string_view body) {
  // Whitespace, line breaks included, may surround the dash but not the word inside the brackets.
  // The pattern is compiled once, on the first call.
  static const RE2 marker("Version Bump Type:\\s*\\[(\\w+)\\]\\s*-\\s*(" + RE2::QuoteMeta(std::string(ModeManual)) + "|" +
                          RE2::QuoteMeta(std::string(ModeAutomated)) + ")");
  std::string type, mode;
  if (!RE2::PartialMatch(re2::StringPiece(body.data(), body.size()), marker, &type, &mode)) {
    return std::unexpected(support::New("failed to parse bump type and mode from PR body"));
  }
  if (!IsKnownBumpType(type)) return std::unexpected(support::Errorf("invalid bump type: %s", type));
  return std::pair{type, mode};
}

versioning::BumpType GetLabelBasedVersionBump(const github::PullRequest* pr) {
  if (pr == nullptr) return versioning::BumpNone;
  auto has = [&](std::string_view type) {
    return std::any_of(pr->Labels.begin(), pr->Labels.end(), [&](const github::Label& l) { return l.Name == type; });
  };
  std::string chosen;
  // The order is the precedence, whatever order the labels have: "patch" with "graduate" gives
  // "graduate". "prerelease" and "custom" are known types but cannot be chosen by label.
  for (std::string_view type : {BumpGraduate, BumpMajor, BumpMinor, BumpPatch}) {
    if (has(type)) {
      chosen = std::string(type);
      break;
    }
  }
  if (chosen.empty()) return versioning::BumpNone;
  auto parsed = parseBumpFromPRBody(pr->Body);
  if (!parsed) return versioning::BumpNone;
  // A label that differs from the marker counts as a person's change even under the automated
  // sign: label "minor" over an automated "patch" gives "minor".
  if (parsed->first != chosen) return chosen;
  if (parsed->second == ModeManual) return chosen;
  return versioning::BumpNone;
}

}  // namespace cli::ci::versionbumps
