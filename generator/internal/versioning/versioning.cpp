/*
 * Works out the next SDK version by comparing what the last generation recorded with the current
 * run. `GetNewSDKVersion` drives it: it puts the inputs on the CLI event, returns a hand-edited
 * version as written, and otherwise merges the feature, document and config bumps into one
 * `Flags`. The environment override then acts on those flags, followed by the lowering of major to
 * minor, the prerelease rules and the increment, so this order decides which rule wins.
 * `ParseVersion` and `CompareVersions` supply the ordering behind the comparisons.
 */
#include "generator/internal/versioning/versioning.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "core/events/keys.h"
#include "generator/pkg/logging/logging.h"
#include "platform-client/pkg/models/shared/cli_event.h"
#include "support/yaml/encode.h"
#include "support/yaml/yaml.h"

namespace generator::versioning {

namespace lg = logging;

namespace {

// The cast matters: `std::isalnum` is undefined for negative values, which a plain `char` can hold
// for non-ASCII bytes.
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

// Dot-separated, non-empty identifiers of [0-9A-Za-z-].
bool ValidIdentifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('.', start);
    std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A leading, trailing or doubled dot gives an empty part here: "a..b" splits into "a", "" and
    // "b" and is refused.
    if (part.empty()) return false;
    for (char c : part) {
      if (!IsIdentChar(c)) return false;
    }
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Returns exactly -1, 0 or 1. An empty string means no prerelease and sorts last, so "1.0.0" comes
// after "1.0.0-rc.1"; that has to be settled before the loop, which would take an empty string for
// an empty identifier.
int ComparePrerelease(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  if (a.empty()) return 1;
  if (b.empty()) return -1;
  std::size_t ia = 0, ib = 0;
  while (true) {
    // After the last identifier the index becomes size + 1, hence `>` and not `>=`. The side that
    // runs out first is the lower one: "alpha" sorts before "alpha.1".
    bool endA = ia > a.size(), endB = ib > b.size();
    if (endA || endB) return endA == endB ? 0 : endA ? -1 : 1;
    std::size_t ja = a.find('.', ia), jb = b.find('.', ib);
    if (ja == std::string_view::npos) ja = a.size();
    if (jb == std::string_view::npos) jb = b.size();
    std::string_view pa = a.substr(ia, ja - ia), pb = b.substr(ib, jb - ib);
    bool na = AllDigits(pa), nb = AllDigits(pb);
    int cmp = 0;
    if (na && nb) {
      // Leading zeros go, but the last digit stays, so "000" becomes "0". With the zeros gone the
      // longer number is the larger, and equal lengths compare as text: "2" is below "11" because
      // it has fewer digits. Nothing is converted to an integer, so long identifiers cannot
      // overflow.
      std::string_view ta = pa.substr(std::min(pa.find_first_not_of('0'), pa.size() - 1));
      std::string_view tb = pb.substr(std::min(pb.find_first_not_of('0'), pb.size() - 1));
      cmp = ta.size() != tb.size() ? (ta.size() < tb.size() ? -1 : 1) : ta.compare(tb);
    } else if (na != nb) {
      // A numeric identifier ranks below one with letters or hyphens: "alpha.1" comes before
      // "alpha.beta".
      cmp = na ? -1 : 1;
    } else {
      cmp = pa.compare(pb);
    }
    if (cmp != 0) return cmp < 0 ? -1 : 1;
    ia = ja + 1;
    ib = jb + 1;
  }
}

// Null when the context carries no event; callers test for that and skip the telemetry.
std::shared_ptr<platform_client::shared::CliEvent> EventOf(const support::Context& ctx) {
  const auto* event = ctx.Value(core::events::CliEventContextKey);
  return event ? *event : nullptr;
}

// "major", "minor" or "patch" as the greater version `c` rose above `p`.
std::string_view RiseOf(const Version& c, const Version& p) {
  if (c.Numbers[0] > p.Numbers[0]) return BumpMajor;
  if (c.Numbers[1] > p.Numbers[1]) return BumpMinor;
  return BumpPatch;
}

// Collects bumps from several sources without ranking them. The ranking comes from the readers,
// which test major, then minor, then patch. `Set` ignores other words, so passing "none" changes
// nothing.
struct Flags {
  bool major = false, minor = false, patch = false, graduate = false;
  void Set(std::string_view bump) {
    if (bump == BumpMajor) major = true;
    else if (bump == BumpMinor) minor = true;
    else if (bump == BumpPatch) patch = true;
  }
};

// Gives no text when either encoding or emitting fails, so a telemetry field is left as it was and
// the generation carries on.
template <typename M>
std::optional<std::string> YAMLOf(const M& map) {
  auto node = support::yaml::Encode(map);
  if (!node) return std::nullopt;
  auto text = support::yaml::Emit(**node);
  if (!text) return std::nullopt;
  return *text;
}

}  // namespace

support::Result<Version> ParseVersion(std::string_view text) {
  std::string_view s = text;
  if (!s.empty() && s.front() == 'v') s.remove_prefix(1);
  Version v;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    std::uint64_t n = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      std::uint64_t d = static_cast<std::uint64_t>(s[i] - '0');
      // Tests before multiplying, so `n * 10 + d` cannot wrap. With n = 1844674407370955161 the
      // digit 5 still fits, giving the largest 64-bit value, while 6 is refused.
      if (n > (UINT64_MAX - d) / 10) return std::unexpected(support::Errorf("invalid version %q: number too large", std::string(text)));
      n = n * 10 + d;
      ++i;
    }
    // No digit was read where a number must stand. This catches "", "v", "1..2" and also "1.",
    // since the dot sends the loop round once more.
    if (i == start) return std::unexpected(support::Errorf("invalid version %q", std::string(text)));
    v.Numbers.push_back(n);
    if (i < s.size() && s[i] == '.') {
      ++i;
      continue;
    }
    break;
  }
  // Taken before the padding so that `DetermineBumpType` can tell "1.2" from "1.2.0": the first
  // has `Given` 2, yet both hold the numbers 1, 2, 0.
  v.Given = v.Numbers.size();
  while (v.Numbers.size() < 3) v.Numbers.push_back(0);
  std::string_view rest = s.substr(i);
  std::size_t plus = rest.find('+');
  std::string_view pre = rest.substr(0, plus);
  if (!pre.empty()) {
    // Removing the hyphen from "1.2.3-" leaves an empty text, which `ValidIdentifiers` refuses.
    // Without a hyphen a letter must follow, so "1.2.3rc1" reads like "1.2.3-rc1" and a trailing
    // space is an error.
    if (pre.front() == '-') pre.remove_prefix(1);
    else if (!std::isalpha(static_cast<unsigned char>(pre.front()))) {
      return std::unexpected(support::Errorf("invalid version %q", std::string(text)));
    }
    if (!ValidIdentifiers(pre)) return std::unexpected(support::Errorf("invalid prerelease in version %q", std::string(text)));
    v.Prerelease = std::string(pre);
  }
  if (plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    if (!ValidIdentifiers(build)) return std::unexpected(support::Errorf("invalid build metadata in version %q", std::string(text)));
    v.Build = std::string(build);
  }
  return v;
}

int CompareVersions(const Version& a, const Version& b) {
  std::size_t n = std::max(a.Numbers.size(), b.Numbers.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t x = i < a.Numbers.size() ? a.Numbers[i] : 0;
    std::uint64_t y = i < b.Numbers.size() ? b.Numbers[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return ComparePrerelease(a.Prerelease, b.Prerelease);
}

// The match is exact and case-sensitive. An unset variable, "MAJOR" or "prerelease" gives "none",
// which the caller takes as no override.
BumpType envVarBumpType() {
  const char* v = std::getenv("VANTOREL_BUMP_OVERRIDE");
  if (!v) return std::string(BumpNone);
  std::string_view s(v);
  if (s == BumpMajor || s == BumpMinor || s == BumpPatch || s == BumpGraduate) return std::string(s);
  return std::string(BumpNone);
}

void enrichTelemetryWithBump(const support::Context& ctx, std::string_view bump) {
  if (auto event = EventOf(ctx)) event->GenerateBumpType = platform_client::shared::GenerateBumpType(std::string(bump));
}

void enrichTelemetryWithVersionInfo(const support::Context& ctx, const VersionInputs& in) {
  auto event = EventOf(ctx);
  if (!event) return;
  // Empty inputs leave the slot untouched, so an absent value stays distinct from a recorded one.
  auto set = [](std::optional<std::string>& slot, const std::string& value) {
    if (!value.empty()) slot = value;
  };
  set(event->GenerateConfigPreChecksum, in.PreviousConfigChecksum);
  set(event->GenerateConfigPostChecksum, in.ConfigChecksum);
  set(event->GenerateGenLockPreDocChecksum, in.PreviousDocChecksum);
  set(event->ManagementDocChecksum, in.DocChecksum);
  set(event->ManagementDocVersion, in.DocVersion);
  set(event->GenerateGenLockPreDocVersion, in.PreviousDocVersion);
  set(event->GenerateGenLockPreVersion, in.PreviousReleaseVersion);
  if (auto y = YAMLOf(in.UsedFeatures)) event->GenerateGenLockPostFeatures = *y;
  std::map<std::string, bool> available;
  // The flags arrive as text; just the exact word "true" counts as available, and the YAML then
  // holds booleans.
  for (const auto& [name, flag] : in.AvailableFeatures) available[name] = flag == "true";
  if (auto y = YAMLOf(available)) event->GenerateEligibleFeatures = *y;
  if (auto y = YAMLOf(in.PreviousFeatures)) event->GenerateGenLockPreFeatures = *y;
}

support::Result<BumpType> getFeatureVersionBump(const support::Context& ctx, const subsystem::FeatureVersions& current,
                                                const subsystem::FeatureVersions& previous) {
  // Starts as a copy of the previous features and loses each one that is still used; what is left
  // at the end was removed.
  subsystem::FeatureVersions remaining = previous;
  Flags flags;
  for (const auto& [feature, c] : current) {
    auto it = previous.find(feature);
    if (it == previous.end()) {
      flags.minor = true;
      continue;
    }
    remaining.erase(feature);
    const std::string& p = it->second;
    // Equal texts are skipped before parsing, so an unparsable version is an error only once it
    // has changed. A newly added feature is not parsed either.
    if (c == p) continue;
    auto cv = ParseVersion(c);
    if (!cv) {
      return std::unexpected(
          support::Errorf("failed to parse current feature version %s for feature %s: %w", c, feature, cv.error()));
    }
    auto pv = ParseVersion(p);
    if (!pv) {
      return std::unexpected(
          support::Errorf("failed to parse previous feature version %s for feature %s: %w", p, feature, pv.error()));
    }
    // A lowered version sets no flag. A rise such as "2.1.0" to "3.0.0" sets major.
    if (CompareVersions(*cv, *pv) > 0) {
      std::string_view bump = RiseOf(*cv, *pv);
      flags.Set(bump);
      lg::From(ctx)->Info(fmt::format("versioning: feature version changed detected, bumping {} version", bump),
                          {lg::String("feature", feature), lg::String("previous", p), lg::String("current", c)});
    }
  }
  if (!remaining.empty()) lg::From(ctx)->Info("versioning: feature removal detected, bumping minor version");
  if (flags.major) return std::string(BumpMajor);
  if (!remaining.empty() || flags.minor) return std::string(BumpMinor);
  if (flags.patch) return std::string(BumpPatch);
  return std::string(BumpNone);
}

BumpType getDocumentVersionBump(const support::Context& ctx, std::string_view v, std::string_view pv, std::string_view k,
                                std::string_view pk) {
  Flags flags;
  bool raised = false;
  if (v != pv) {
    auto cur = ParseVersion(v);
    auto prev = ParseVersion(pv);
    if (!cur || !prev) {
      lg::From(ctx)->Info("versioning: document doesn't use semver, falling back to checksum",
                          {lg::String("previous", std::string(pv)), lg::String("current", std::string(v))});
    } else if (CompareVersions(*cur, *prev) > 0) {
      flags.Set(RiseOf(*cur, *prev));
      raised = true;
    }
  }
  // The checksum counts only when the version did not rise, since a rise already covers the
  // changed content. An unchanged, lower or unparsable version with a new checksum therefore gives
  // a patch, and with the same checksum gives "none".
  if (!raised && k != pk) {
    lg::From(ctx)->Info("versioning: OpenAPI document checksum changed detected, bumping patch version",
                        {lg::String("previousChecksum", std::string(pk)), lg::String("currentChecksum", std::string(k))});
    lg::From(ctx)->Warn("versioning: OpenAPI document checksum changed but version did not",
                        {lg::String("previousVersion", std::string(pv)), lg::String("currentVersion", std::string(v))});
    flags.patch = true;
  }
  if (flags.major) return std::string(BumpMajor);
  if (flags.minor) return std::string(BumpMinor);
  if (flags.patch) return std::string(BumpPatch);
  return std::string(BumpNone);
}

// A checksum shows that the config changed but not how much, so the bump stops at patch and the
// warning leaves a larger one to the user.
BumpType getConfigVersionBump(const support::Context& ctx, std::string_view k, std::string_view pk) {
  if (k == pk) return std::string(BumpNone);
  lg::From(ctx)->Warn(
      "versioning: config checksum changed detected, consider bumping major version if an interface change is noticed. "
      "Bumping patch",
      {lg::String("previousChecksum", std::string(pk)), lg::String("currentChecksum", std::string(k))});
  return std::string(BumpPatch);
}

BumpType DetermineBumpType(std::string_view previous, std::string_view current) {
  auto p = ParseVersion(previous);
  auto c = ParseVersion(current);
  if (!p || !c) return std::string(BumpCustom);
  int cmp = CompareVersions(*c, *p);
  if (cmp == 0) return std::string(BumpNone);
  if (cmp < 0) return std::string(BumpCustom);
  // The order of these tests matters. A prerelease target wins even when it follows another
  // prerelease, so "rc.1" to "rc.2" is "prerelease"; only a plain version after a prerelease is
  // "graduate". Both come before the check for three given numbers.
  if (!c->Prerelease.empty()) return std::string(BumpPrerelease);
  if (!p->Prerelease.empty()) return std::string(BumpGraduate);
  if (c->Given != 3 || p->Given != 3) return std::string(BumpCustom);
  return std::string(RiseOf(*c, *p));
}

support::Result<NewVersion> GetNewSDKVersion(const support::Context& ctx, bool forced, std::string_view targetName,
                                             bool skipVersioning, const VersionInputs& in) {
  // Runs before the first return, so the event has the inputs even if a version later fails to
  // parse.
  enrichTelemetryWithVersionInfo(ctx, in);
  const std::string& current = in.ConfiguredVersion;
  const std::string& previous = in.PreviousReleaseVersion;
  auto log = lg::From(ctx);
  // The texts are compared, not the parsed versions: "v1.4.2" against "1.4.2" takes this path, is
  // returned with its "v", and is judged "none". The configured version need not parse here; if it
  // doesn't, the bump is "custom".
  if (skipVersioning || current != previous) {
    log->Info("versioning: custom SDK version detected, using custom version",
              {lg::String("previous", previous), lg::String("current", current)});
    BumpType bump = DetermineBumpType(previous, current);
    enrichTelemetryWithBump(ctx, bump);
    return NewVersion{current, bump};
  }
  // Both versions are empty at this point, because a difference would have returned above. That is
  // a first generation without a configured version.
  if (current.empty()) {
    enrichTelemetryWithBump(ctx, BumpCustom);
    return NewVersion{std::string(initialVersion), std::string(BumpCustom)};
  }
  auto parsed = ParseVersion(current);
  if (!parsed) {
    return std::unexpected(support::Errorf("error parsing sdk version %s: %w", current, parsed.error()));
  }
  // The dereference relies on `stableVersion` being a constant that parses. "1.0.0-beta" also
  // counts as below stable, as it sorts before "1.0.0".
  bool belowStable = CompareVersions(*parsed, *ParseVersion(stableVersion)) < 0;

  Flags flags;
  auto featureBump = getFeatureVersionBump(ctx, in.UsedFeatures, in.PreviousFeatures);
  if (!featureBump) return std::unexpected(featureBump.error());
  flags.Set(*featureBump);
  flags.Set(getDocumentVersionBump(ctx, in.DocVersion, in.PreviousDocVersion, in.DocChecksum, in.PreviousDocChecksum));
  flags.Set(getConfigVersionBump(ctx, in.ConfigChecksum, in.PreviousConfigChecksum));

  bool overridden = false;
  BumpType override = envVarBumpType();
  if (override != BumpNone) {
    overridden = true;
    // "graduate" keeps the detected flags, whereas the other words replace them: "patch" turns a
    // detected major into a patch, and "major" bumps even when nothing changed.
    if (override == BumpGraduate) {
      flags.graduate = true;
    } else {
      flags.major = flags.minor = flags.patch = false;
      flags.Set(override);
    }
  }
  if (forced) log->Info("versioning: generation forced, bumping patch version");
  // `graduate` is not among the tests, so with no change and no forcing "1.2.3-beta.4" stays as it
  // is. This return leaves the event's bump unset.
  if (!flags.major && !flags.minor && !flags.patch && !forced) return NewVersion{current, std::string(BumpNone)};

  std::uint64_t x = parsed->Numbers[0], y = parsed->Numbers[1], z = parsed->Numbers[2];
  // A major asked for through the environment is not lowered: "0.9.3" goes to "1.0.0", while a
  // detected major gives "0.10.0".
  if (flags.major && !overridden) {
    if (belowStable) {
      log->Info("versioning: breaking change detected, but pre v1, bumping minor version, manually bump to major if needed");
      flags.major = false;
      flags.minor = true;
    } else if (targetName == "go") {
      log->Info("versioning: breaking change detected, but only bumping minor version, manually bump to major if needed");
      flags.major = false;
      flags.minor = true;
    }
  }
  if (!parsed->Prerelease.empty()) {
    if (!flags.graduate) {
      std::string_view pre = parsed->Prerelease;
      std::size_t dot = pre.find('.');
      std::string_view first = pre.substr(0, dot);
      std::uint64_t counter = 1;
      if (dot != std::string_view::npos) {
        std::string_view second = pre.substr(dot + 1);
        second = second.substr(0, second.find('.'));
        // "beta.4" becomes "beta.5". With no second identifier, or one that isn't a number, the
        // counter starts at 1, so "rc1" becomes "rc1.1". The length limit keeps the value and its
        // increment within 64 bits.
        if (AllDigits(second) && second.size() < 19) counter = std::strtoull(std::string(second).c_str(), nullptr, 10) + 1;
      }
      enrichTelemetryWithBump(ctx, BumpPrerelease);
      return NewVersion{fmt::format("{}.{}.{}-{}.{}", x, y, z, first, counter), std::string(BumpPrerelease)};
    }
    enrichTelemetryWithBump(ctx, BumpGraduate);
    return NewVersion{fmt::format("{}.{}.{}", x, y, z), std::string(BumpGraduate)};
  }
  std::string_view bump;
  if (flags.major) {
    log->Info("versioning: breaking change detected, bumping major version");
    ++x;
    y = 0;
    z = 0;
    bump = BumpMajor;
  } else if (flags.minor) {
    log->Info("versioning: feature level change detected, bumping minor version");
    ++y;
    z = 0;
    bump = BumpMinor;
  } else {
    // Also reached by a forced generation with no flag set, which is why this is the final `else`
    // and not a test of `flags.patch`.
    log->Info("versioning: fix level change detected, bumping patch version");
    ++z;
    bump = BumpPatch;
  }
  enrichTelemetryWithBump(ctx, bump);
  return NewVersion{fmt::format("{}.{}.{}", x, y, z), std::string(bump)};
}

// Reuses the feature comparison and its rules: an added, removed or raised feature gives true, a
// lowered one false. A version that fails to parse is passed on as an error, not as false.
support::Result<bool> ShouldMockServerRegenerate(const support::Context& ctx, const subsystem::FeatureVersions& used,
                                                 const subsystem::FeatureVersions& previous) {
  auto bump = getFeatureVersionBump(ctx, used, previous);
  if (!bump) return std::unexpected(bump.error());
  return *bump != BumpNone;
}

}  // namespace generator::versioning
