// Semantic versions (semver.org 2.0.0): parse, order, bump and print.
//
// The grammar is semver.org's, strictly: exactly three numbers MAJOR.MINOR.PATCH without
// leading zeros, an optional pre-release after "-" and optional build metadata after "+",
// both dot-separated non-empty identifiers of ASCII letters, digits and "-"; a numeric
// pre-release identifier has no leading zeros. One addition: a single leading lower-case "v"
// is accepted, because release tags and user input commonly carry one ("v1.2.3"). The "v" is
// not kept: `String()` never prints it, so "v1.2.3" and "1.2.3" are the same version with
// the same text. Nothing else is tolerated (no "V", no spaces, no missing parts).
//
// A permissive mode reads the looser versions that package registries and tags carry: one to
// three numbers (missing ones are 0, leading zeros allowed), and a pre-release after "-" or
// starting directly with a letter ("1.0.0rc1" has the pre-release "rc1"); identifiers and build
// metadata follow the strict rules. A parsed value prints in the strict form ("1.0.0-rc1").
//
// Order is semver.org's precedence (§11): numbers numerically, then a version with a
// pre-release before the same version without; pre-release identifiers pairwise, numeric
// ones numerically and before alphanumeric ones, alphanumeric ones in ASCII order, and a
// longer list after its own prefix. Build metadata plays no part, so `==` and `<=>` compare
// precedence: 1.0.0+a == 1.0.0+b, and `String()` tells them apart.
//
//   auto v = support::text::ParseSemVer("v1.4.2-rc.1");
//   if (!v) return std::unexpected(v.error());
//   if (*v < support::text::SemVer(2, 0, 0)) ...
//   auto next = v->BumpMinor();   // 1.5.0; an error only when the number cannot grow
//
// Thread-safety: a plain value; const use from several threads is safe.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/errors.h"

namespace support::text {

// Every parse failure wraps this, so callers can test `support::Is(err, ErrInvalidSemVer)`.
extern const support::Error ErrInvalidSemVer;

struct SemVer {
  // Building a value checks nothing: outside text comes in through ParseSemVer.
  SemVer() = default;
  explicit SemVer(std::uint64_t major, std::uint64_t minor, std::uint64_t patch,
                  std::vector<std::string> pre_release = {}, std::vector<std::string> build = {})
      : Major(major), Minor(minor), Patch(patch), PreRelease(std::move(pre_release)), Build(std::move(build)) {}

  std::uint64_t Major = 0;
  std::uint64_t Minor = 0;
  std::uint64_t Patch = 0;
  std::vector<std::string> PreRelease;  // identifiers, without the dots
  std::vector<std::string> Build;       // identifiers, without the dots

  // "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]", without a "v".
  std::string String() const;

  // The next versions. Each drops the pre-release and the build metadata and orders after
  // this one: 1.2.3-rc.1 → major 2.0.0, minor 1.3.0, patch 1.2.4. A number at its largest
  // value cannot be raised: the result is an error.
  support::Result<SemVer> BumpMajor() const;
  support::Result<SemVer> BumpMinor() const;
  support::Result<SemVer> BumpPatch() const;
  // The next pre-release, ordering after this version, build metadata dropped:
  //   with a pre-release, its last identifier raised when numeric ("1.2.3-rc.1" → "1.2.3-rc.2"),
  //   else a numeric identifier 1 appended ("1.2.3-rc" → "1.2.3-rc.1"); `label` is not used;
  //   without one, the first pre-release of the next patch: "1.2.3" → "1.2.4-<label>.1",
  //   or "1.2.4-1" with an empty label. A label that is not a valid pre-release is an error.
  support::Result<SemVer> BumpPreRelease(std::string_view label = "") const;

  friend std::weak_ordering operator<=>(const SemVer& a, const SemVer& b) noexcept;
  friend bool operator==(const SemVer& a, const SemVer& b) noexcept { return (a <=> b) == 0; }
};

enum class SemVerMode { Strict, Permissive };

// Parses a version as described above; errors wrap ErrInvalidSemVer and name the fault.
support::Result<SemVer> ParseSemVer(std::string_view text, SemVerMode mode = SemVerMode::Strict);

// Negative, zero or positive as `a` has lower, equal or higher precedence than `b`.
int CompareSemVer(const SemVer& a, const SemVer& b) noexcept;

}  // namespace support::text
