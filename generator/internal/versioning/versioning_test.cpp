/*
 * Checks the version decision from end to end and its parts separately: parsing and ordering, the
 * override variable, the mock server check and the telemetry. The main table starts from inputs in
 * which nothing changed, edits them for each case and compares the version, the bump and sometimes
 * a log line. `Env` fixes the override variable for a scope and `Logged` supplies a context whose
 * log lines can be searched, so results do not depend on the caller's environment.
 */
#include "generator/internal/versioning/versioning.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/events/keys.h"
#include "generator/pkg/logging/logging.h"
#include "platform-client/pkg/models/shared/cli_event.h"

namespace generator::versioning {
namespace {

// Sets the override variable for one scope, or clears it when given null, and puts the earlier
// state back on destruction. The variable belongs to the whole process, so a value left behind
// would change the bumps in later tests.
class Env {
 public:
  explicit Env(const char* value) {
    // Copies the old value into a string, because the pointer from `getenv` may stop being valid
    // once the variable is set again. `had_` separates a variable that was empty from one that was
    // unset.
    if (const char* old = std::getenv("VANTOREL_BUMP_OVERRIDE")) saved_ = old, had_ = true;
    if (value) setenv("VANTOREL_BUMP_OVERRIDE", value, 1);
    else unsetenv("VANTOREL_BUMP_OVERRIDE");
  }
  ~Env() {
    if (had_) setenv("VANTOREL_BUMP_OVERRIDE", saved_.c_str(), 1);
    else unsetenv("VANTOREL_BUMP_OVERRIDE");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

struct Logged {
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
  support::Context ctx;
  Logged() {
    // The logger's callback holds its own share of the vector and no reference to this object, so
    // the context can outlive the `Logged` it came from. The telemetry test depends on that.
    auto sink = lines;
    ctx = logging::WithLogger(support::Context(),
                              logging::NewWriterLogger(logging::Level::Debug,
                                                       [sink](std::string_view l) { sink->emplace_back(l); }, {}));
  }
  // Looks for part of a line, so cases can name a fragment of a message and needn't know how the
  // logger lays out its lines.
  bool Has(std::string_view text) const {
    for (const auto& l : *lines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// The baseline: the current and previous values match in every pair set here, so unedited inputs
// give the bump "none". An edit to one side is then the sole cause of a bump.
VersionInputs Same(std::string version) {
  VersionInputs in;
  in.ConfiguredVersion = version;
  in.PreviousReleaseVersion = version;
  in.DocVersion = in.PreviousDocVersion = "1.0.0";
  in.DocChecksum = in.PreviousDocChecksum = "doc";
  in.ConfigChecksum = in.PreviousConfigChecksum = "cfg";
  in.UsedFeatures = in.PreviousFeatures = {{"core", "2.1.0"}, {"retries", "1.0.0"}};
  return in;
}

TEST(SDKVersion, Cases) {
  // `override` is the value of the environment variable, with null for unset, and a null `message`
  // skips the log check.
  struct Case {
    const char* name;
    std::function<void(VersionInputs&)> edit;
    const char* target = "typescript";
    bool forced = false;
    bool skip = false;
    const char* override = nullptr;
    std::string want;
    std::string bump;
    const char* message = nullptr;
  };
  // Changes both versions together. Setting only the configured one would make it look
  // hand-written and skip the logic that the case is meant to reach.
  auto version = [](const char* v) { return [v](VersionInputs& in) { in.ConfiguredVersion = in.PreviousReleaseVersion = v; }; };
  // Worked through, "major below 1.0.0" starts at "0.9.3" and raises core from "2.1.0" to "3.0.0";
  // the major is lowered to minor, giving "0.10.0". In "build metadata dropped" the result is put
  // together from the three numbers alone, so "v1.2.3+build.7" loses both its "v" and its build
  // part and becomes "1.2.4".
  std::vector<Case> cases = {
      {"first generation", [](VersionInputs& in) { in = VersionInputs{}; }, "typescript", false, false, nullptr, "0.0.1", "custom"},
      {"first with a version", [](VersionInputs& in) { in = VersionInputs{}; in.ConfiguredVersion = "1.0.0"; }, "typescript",
       false, false, nullptr, "1.0.0", "custom"},
      {"hand-written major", [](VersionInputs& in) { in.ConfiguredVersion = "2.0.0"; in.DocChecksum = "x"; }, "typescript",
       false, false, nullptr, "2.0.0", "major", "versioning: custom SDK version detected, using custom version"},
      {"hand-written lower", [](VersionInputs& in) { in.ConfiguredVersion = "1.4.1"; }, "typescript", false, false, nullptr,
       "1.4.1", "custom"},
      {"hand-written prerelease", [](VersionInputs& in) { in.ConfiguredVersion = "1.5.0-beta"; }, "typescript", false, false,
       nullptr, "1.5.0-beta", "prerelease"},
      {"nothing changed", [](VersionInputs&) {}, "typescript", false, false, nullptr, "1.4.2", "none"},
      {"config checksum", [](VersionInputs& in) { in.ConfigChecksum = "new"; }, "typescript", false, false, nullptr, "1.4.3",
       "patch", "versioning: config checksum changed detected"},
      {"document minor", [](VersionInputs& in) { in.DocVersion = "1.1.0"; in.DocChecksum = "x"; }, "typescript", false, false,
       nullptr, "1.5.0", "minor"},
      {"document lower with checksum", [](VersionInputs& in) { in.PreviousDocVersion = "1.1.0"; in.DocVersion = "1.0.9"; in.DocChecksum = "x"; },
       "typescript", false, false, nullptr, "1.4.3", "patch", "versioning: OpenAPI document checksum changed but version did not"},
      {"document not semver", [](VersionInputs& in) { in.DocVersion = "v-next"; in.DocChecksum = "x"; }, "typescript", false,
       false, nullptr, "1.4.3", "patch", "versioning: document doesn't use semver, falling back to checksum"},
      {"new feature", [](VersionInputs& in) { in.UsedFeatures["uuid"] = "0.1.0"; }, "typescript", false, false, nullptr,
       "1.5.0", "minor"},
      {"removed feature", [](VersionInputs& in) { in.UsedFeatures.erase("retries"); }, "typescript", false, false, nullptr,
       "1.5.0", "minor", "versioning: feature removal detected, bumping minor version"},
      {"feature major", [](VersionInputs& in) { in.UsedFeatures["core"] = "3.0.0"; }, "typescript", false, false, nullptr,
       "2.0.0", "major", "versioning: breaking change detected, bumping major version"},
      {"feature lower", [](VersionInputs& in) { in.UsedFeatures["core"] = "2.0.0"; }, "typescript", false, false, nullptr,
       "1.4.2", "none"},
      {"major below 1.0.0", [&](VersionInputs& in) { version("0.9.3")(in); in.UsedFeatures["core"] = "3.0.0"; }, "typescript",
       false, false, nullptr, "0.10.0", "minor", "but pre v1, bumping minor version"},
      {"major for go", [&](VersionInputs& in) { version("1.2.3")(in); in.UsedFeatures["core"] = "3.0.0"; }, "go", false, false,
       nullptr, "1.3.0", "minor", "but only bumping minor version"},
      {"major for typescript", [&](VersionInputs& in) { version("1.2.3")(in); in.UsedFeatures["core"] = "3.0.0"; },
       "typescript", false, false, nullptr, "2.0.0", "major"},
      {"override major below 1.0.0", [&](VersionInputs& in) { version("0.9.3")(in); in.DocChecksum = "x"; }, "typescript",
       false, false, "major", "1.0.0", "major"},
      {"override patch beats a major change", [](VersionInputs& in) { in.UsedFeatures["core"] = "3.0.0"; }, "typescript",
       false, false, "patch", "1.4.3", "patch"},
      {"override with another word", [](VersionInputs& in) { in.ConfigChecksum = "x"; }, "typescript", false, false, "MAJOR",
       "1.4.3", "patch"},
      {"prerelease counter", [&](VersionInputs& in) { version("1.2.3-beta.4")(in); in.DocChecksum = "x"; }, "typescript",
       false, false, nullptr, "1.2.3-beta.5", "prerelease"},
      {"prerelease without counter", [&](VersionInputs& in) { version("1.2.3-rc1")(in); in.DocChecksum = "x"; }, "typescript",
       false, false, nullptr, "1.2.3-rc1.1", "prerelease"},
      {"graduate", [&](VersionInputs& in) { version("1.2.3-beta.4")(in); in.DocChecksum = "x"; }, "typescript", false, false,
       "graduate", "1.2.3", "graduate"},
      {"graduate alone", [&](VersionInputs& in) { version("1.2.3-beta.4")(in); }, "typescript", false, false, "graduate",
       "1.2.3-beta.4", "none"},
      {"build metadata dropped", [&](VersionInputs& in) { version("v1.2.3+build.7")(in); in.ConfigChecksum = "x"; },
       "typescript", false, false, nullptr, "1.2.4", "patch"},
      {"v prefix by hand", [](VersionInputs& in) { in.ConfiguredVersion = "v1.4.2"; }, "typescript", false, false, nullptr,
       "v1.4.2", "none"},
      {"forced", [](VersionInputs&) {}, "typescript", true, false, nullptr, "1.4.3", "patch",
       "versioning: generation forced, bumping patch version"},
      {"skip with empty version", [](VersionInputs& in) { in.ConfiguredVersion = in.PreviousReleaseVersion = ""; },
       "typescript", false, true, nullptr, "", "custom"},
      {"skip keeps the version", [](VersionInputs& in) { in.DocChecksum = "x"; }, "typescript", false, true, nullptr, "1.4.2",
       "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created for each case, so an override ends with its own iteration, and a null one also hides
    // a value set outside the test run.
    Env env(c.override);
    Logged log;
    VersionInputs in = Same("1.4.2");
    c.edit(in);
    auto got = GetNewSDKVersion(log.ctx, c.forced, c.target, c.skip, in);
    // Stops the whole test at the first error result, since reading the version from a failed
    // result would be invalid. The trace above names the case.
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->Version, c.want);
    EXPECT_EQ(got->BumpType, c.bump);
    if (c.message) {
      EXPECT_TRUE(log.Has(c.message)) << c.message;
    }
  }
}

TEST(SDKVersion, UnparsableVersionsAreErrors) {
  Env env(nullptr);
  Logged log;
  // Both versions hold the same bad text. If they differed, the configured one would be returned
  // unparsed as a custom version and no error would arise.
  VersionInputs in = Same("one.two");
  auto bad = GetNewSDKVersion(log.ctx, false, "go", false, in);
  ASSERT_FALSE(bad);
  // `rfind` with position 0 matches only at the start, so this is a prefix check. The text of the
  // inner parse error after it is left open.
  EXPECT_EQ(bad.error().Message().rfind("error parsing sdk version one.two: ", 0), 0u) << bad.error().Message();
  in = Same("1.0.0");
  in.UsedFeatures["core"] = "two";
  auto feature = GetNewSDKVersion(log.ctx, false, "go", false, in);
  ASSERT_FALSE(feature);
  EXPECT_EQ(feature.error().Message().rfind("failed to parse current feature version two for feature core: ", 0), 0u)
      << feature.error().Message();
  in = Same("1.0.0");
  // The current "2.1.0" parses, so the error has to come from the previous version. The two texts
  // must differ, as equal ones are not parsed at all.
  in.PreviousFeatures["core"] = "x.y";
  feature = GetNewSDKVersion(log.ctx, false, "go", false, in);
  ASSERT_FALSE(feature);
  EXPECT_EQ(feature.error().Message().rfind("failed to parse previous feature version x.y for feature core: ", 0), 0u);
}

// The "custom" rows cover separate reasons: a lower version, an empty previous one that cannot be
// parsed, and texts with two or four numbers instead of three. "1.2.3" to "v1.2.3" is "none"
// because the prefix plays no part in the comparison.
TEST(SDKBumpType, Determine) {
  struct Case {
    const char* previous;
    const char* current;
    const char* want;
  } cases[] = {
      {"1.2.3", "1.2.3", "none"},   {"1.2.3", "v1.2.3", "none"},       {"1.2.3", "1.2.2", "custom"},
      {"", "1.0.0", "custom"},      {"1.2.3", "2.0.0", "major"},       {"1.2.3", "1.3.0", "minor"},
      {"1.2.3", "1.2.4", "patch"},  {"1.2.3", "1.3.0-rc.1", "prerelease"}, {"1.3.0-rc.1", "1.3.0", "graduate"},
      {"1.2", "1.3", "custom"},     {"1.2.3.4", "1.2.3.5", "custom"},  {"1.0.0-beta", "1.0.0-alpha", "custom"},
  };
  for (const Case& c : cases) EXPECT_EQ(DetermineBumpType(c.previous, c.current), c.want) << c.previous << " → " << c.current;
}

TEST(SDKBumpType, OverrideVariable) {
  for (const char* v : {"major", "minor", "patch", "graduate"}) {
    Env env(v);
    EXPECT_EQ(envVarBumpType(), v);
  }
  // "prerelease" and "custom" are bump types that the code can return, but they are not accepted
  // as overrides; neither is a different case or an empty value.
  for (const char* v : {"Major", "prerelease", "custom", ""}) {
    Env env(v);
    EXPECT_EQ(envVarBumpType(), "none") << v;
  }
}

// `want` can be compared exactly because the result is limited to -1, 0 and 1. The "beta.2" and
// "beta.11" row fails if numeric identifiers are compared as text, where "11" would come first.
TEST(SDKVersionParse, ParsingAndOrder) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"1.0.0-beta", "1.0.0", -1}, {"1.0.0-alpha", "1.0.0-alpha.1", -1}, {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1}, {"1.0.0-rc.1", "1.0.0", -1}, {"2", "2.0.0", 0},
      {"1.2.3+a", "1.2.3+b", 0},    {"1.2.3rc1", "1.2.3-rc1", 0},      {"0.10.0", "0.9.9", 1},
  };
  for (const Case& c : cases) {
    auto a = ParseVersion(c.a);
    auto b = ParseVersion(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(CompareVersions(*a, *b), c.want) << c.a << " vs " << c.b;
  }
  // "99999999999999999999" has 20 digits and exceeds the 64-bit maximum of 18446744073709551615,
  // so it reaches the overflow check. The other texts fail on a missing number, an empty
  // identifier or a stray character.
  for (const char* bad : {"", "v", "1.", "1..2", "x1", "1.2.3-", "1.2.3+", "1.2.3-a..b", "1.2.3 ", "99999999999999999999"}) {
    EXPECT_FALSE(ParseVersion(bad)) << bad;
  }
}

TEST(SDKVersionMockServer, RegeneratesOnAnyFeatureBump) {
  // No `Env` is needed, because the feature comparison does not read the override variable.
  Logged log;
  subsystem::FeatureVersions used{{"core", "1.0.0"}};
  EXPECT_FALSE(*ShouldMockServerRegenerate(log.ctx, used, used));
  EXPECT_TRUE(*ShouldMockServerRegenerate(log.ctx, used, {}));
  EXPECT_TRUE(*ShouldMockServerRegenerate(log.ctx, used, {{"core", "0.9.0"}}));
  EXPECT_FALSE(*ShouldMockServerRegenerate(log.ctx, used, {{"core", "1.1.0"}}));  // a lower version is no change
  EXPECT_TRUE(*ShouldMockServerRegenerate(log.ctx, {}, used));                     // a removed feature
  // Without the `*` this tests the result itself: an unparsable version must give an error,
  // whereas the lines above look at the value inside a successful result.
  EXPECT_FALSE(ShouldMockServerRegenerate(log.ctx, {{"core", "bad"}}, used));
}

TEST(SDKVersionTelemetry, TheEventGetsTheInputsAndTheBump) {
  Env env(nullptr);
  auto event = std::make_shared<platform_client::shared::CliEvent>();
  // The temporary `Logged` is gone after this statement, but the log callback in the context still
  // shares its vector.
  support::Context ctx = support::WithValue(Logged().ctx, core::events::CliEventContextKey, event);
  VersionInputs in = Same("1.4.2");
  in.ConfigChecksum = "new";
  // Besides leaving its event field unset, the empty previous version cannot be parsed, so the
  // document check falls back to the checksums. These are equal, which leaves the config change as
  // the only cause of the "patch" expected below.
  in.PreviousDocVersion = "";
  in.AvailableFeatures = {{"core", "true"}};
  auto got = GetNewSDKVersion(ctx, false, "typescript", false, in);
  ASSERT_TRUE(got);
  ASSERT_TRUE(event->GenerateBumpType);
  EXPECT_EQ(event->GenerateBumpType->text(), "patch");
  EXPECT_EQ(event->GenerateConfigPreChecksum, "cfg");
  EXPECT_EQ(event->GenerateConfigPostChecksum, "new");
  EXPECT_EQ(event->GenerateGenLockPreVersion, "1.4.2");
  EXPECT_FALSE(event->GenerateGenLockPreDocVersion);  // empty values are left out
  ASSERT_TRUE(event->GenerateGenLockPostFeatures);
  EXPECT_EQ(*event->GenerateGenLockPostFeatures, "core: 2.1.0\nretries: 1.0.0\n");
  ASSERT_TRUE(event->GenerateEligibleFeatures);
  // The input was the text "true"; the event shows a plain YAML boolean because the flags are
  // converted before encoding.
  EXPECT_EQ(*event->GenerateEligibleFeatures, "core: true\n");

  auto quiet = std::make_shared<platform_client::shared::CliEvent>();
  ctx = support::WithValue(support::Context(), core::events::CliEventContextKey, quiet);
  // The `Env` at the top still has to be in force here, since an override of "patch" would cause a
  // bump and so fill the field that must stay empty.
  ASSERT_TRUE(GetNewSDKVersion(ctx, false, "typescript", false, Same("1.4.2")));
  EXPECT_FALSE(quiet->GenerateBumpType);  // "none" is not recorded
}

}  // namespace
}  // namespace generator::versioning
