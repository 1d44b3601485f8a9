// The SDK version bump of a generation: what the previous generation recorded in gen.lock
// (release version, document version and checksum, gen.yaml checksum, feature versions)
// against the current run decides the new semantic version and the kind of change.
//
//   - a version written into gen.yaml by hand (it differs from gen.lock's release version) is
//     used as it is, its bump judged by `DetermineBumpType`;
//   - a newer major feature version or document version is a major change (a minor one below
//     1.0.0, and always for the "go" target); new or removed features and newer minor versions
//     a minor change; fix-level feature changes, document or gen.yaml changes without a
//     version change, and forced generations a patch;
//   - a prerelease version raises its counter instead ("1.2.3-beta.4" → "1.2.3-beta.5");
//   - `VANTOREL_BUMP_OVERRIDE` = "major", "minor", "patch" or "graduate" overrides the bump.
//
//   auto v = versioning::GetNewSDKVersion(ctx, forced, "typescript", false, inputs);
//   if (!v) ...;           // only an unparsable configured or feature version
//   v->Version, v->BumpType;
//
// The CLI event of the context (core/events), when there is one, gets the version inputs and
// the bump.
//
// Thread-safety: pure functions of their arguments and the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/subsystem/services.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::versioning {

// "major", "minor", "patch", "graduate", "prerelease", "custom" or "none".
using BumpType = std::string;
inline constexpr std::string_view BumpMajor = "major";
inline constexpr std::string_view BumpMinor = "minor";
inline constexpr std::string_view BumpPatch = "patch";
inline constexpr std::string_view BumpGraduate = "graduate";
inline constexpr std::string_view BumpPrerelease = "prerelease";
inline constexpr std::string_view BumpCustom = "custom";
inline constexpr std::string_view BumpNone = "none";

inline constexpr std::string_view initialVersion = "0.0.1";
inline constexpr std::string_view stableVersion = "1.0.0";

// A version as the bump reads it: an optional "v", one or more dot-separated numbers (fewer
// than three are padded with zeros), an optional prerelease after "-" (or directly after the
// numbers when it begins with a letter) and optional build metadata after "+".
struct Version {
  std::vector<std::uint64_t> Numbers;  // at least three
  std::size_t Given = 0;              // how many numbers the text had
  std::string Prerelease;
  std::string Build;
};
support::Result<Version> ParseVersion(std::string_view text);
// Numbers first, then prerelease (a version with one sorts before the same without); build
// metadata plays no part.
int CompareVersions(const Version& a, const Version& b);

using VersionInputs = subsystem::VersionInputs;
using NewVersion = subsystem::NewVersion;

support::Result<NewVersion> GetNewSDKVersion(const support::Context& ctx, bool forced, std::string_view targetName,
                                             bool skipVersioning, const VersionInputs& inputs);
BumpType DetermineBumpType(std::string_view previous, std::string_view current);
// Whether the mock server must be rendered again: the feature bump from its locked features.
support::Result<bool> ShouldMockServerRegenerate(const support::Context& ctx, const subsystem::FeatureVersions& used,
                                                 const subsystem::FeatureVersions& previous);

// Package internals, declared for the tests.
BumpType envVarBumpType();
support::Result<BumpType> getFeatureVersionBump(const support::Context& ctx, const subsystem::FeatureVersions& current,
                                                const subsystem::FeatureVersions& previous);
BumpType getDocumentVersionBump(const support::Context& ctx, std::string_view version, std::string_view previousVersion,
                                std::string_view checksum, std::string_view previousChecksum);
BumpType getConfigVersionBump(const support::Context& ctx, std::string_view checksum, std::string_view previousChecksum);
void enrichTelemetryWithVersionInfo(const support::Context& ctx, const VersionInputs& inputs);
void enrichTelemetryWithBump(const support::Context& ctx, std::string_view bump);

}  // namespace generator::versioning
