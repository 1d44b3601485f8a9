/*
 * Checks which sections of a changelog are chosen and what malformed histories give, then reads
 * the embedded changelog through the public functions. The first two tests pass their own text, so
 * a new release cannot change their results; the last one asserts only facts that hold whichever
 * version is the newest.
 */
#include "generator/changelog/changelog.h"

#include <gtest/gtest.h>

#include <string>

namespace generator::changelog {
namespace {

// The first section ends its lines in CRLF and the others in LF, while the expected texts hold LF
// alone, so line endings have to be normalised before the comparison can succeed.
const std::string kLog =
    "# Changelog\r\n\r\nIntro.\r\n\r\n"
    "## [v1.2.0] - 2026-03-01\r\n\r\n### Added\r\n\r\n- c\r\n\r\n"
    "## [v1.1.0] - 2026-02-01\n\n### Fixed\n\n- b\n\n"
    "## [v1.0.0] - 2026-01-01\n\n### Added\n\n- a\n\n\n"
    "[v1.0.0]: links/v1.0.0\n[v1.2.0]: links/v1.1.0...v1.2.0\n";
const std::string k120 = "## [v1.2.0] - 2026-03-01\n\n### Added\n\n- c\n\n[v1.2.0]: links/v1.1.0...v1.2.0";
const std::string k110 = "## [v1.1.0] - 2026-02-01\n\n### Fixed\n\n- b";  // no link line in the list
const std::string k100 = "## [v1.0.0] - 2026-01-01\n\n### Added\n\n- a\n\n[v1.0.0]: links/v1.0.0";

TEST(Changelog, SelectionsFollowTheOptions) {
  struct Case {
    const char* name;
    Options options;
    std::string want;
  };
  // With no target the walk starts at the newest section. A previous version equal to that one
  // therefore stops it before anything is taken, which is why the last case gives "".
  const Case cases[] = {
      {"everything", {}, k120 + "\n\n" + k110 + "\n\n" + k100},
      {"target down to previous", {.previousVersion = "v1.0.0", .targetVersion = "v1.2.0"}, k120 + "\n\n" + k110},
      {"from an older target", {.targetVersion = "v1.1.0"}, k110 + "\n\n" + k100},
      {"specific wins", {.previousVersion = "v1.2.0", .targetVersion = "v1.0.0", .specificVersion = "v1.1.0"}, k110},
      {"unknown specific", {.specificVersion = "v9.9.9"}, ""},
      {"unknown target", {.targetVersion = "v9.9.9"}, ""},
      {"previous is the newest", {.previousVersion = "v1.2.0"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(getChangeLog(kLog, c.options), c.want) << c.name;
  EXPECT_EQ(getLatestVersion(kLog), "v1.2.0");
}

TEST(Changelog, MalformedHistoriesGiveNothing) {
  EXPECT_EQ(getLatestVersion("# Changelog\n\n## [v1.0.0] - 2026-01-01\n\n- a\n"), "") << "no link list";
  EXPECT_EQ(getLatestVersion("## [v1.0.0]\n\n\n[v1.0.0]: a\n\n\n[x]: b\n"), "") << "two link lists";
  EXPECT_EQ(getLatestVersion(""), "");
  // A version twice keeps its first place and takes the later text.
  auto map = versionMap("# T\n\n## [v2.0.0] - a\n\n## [v1.0.0] - b\n\n## [v2.0.0] - c\n\n\n[v1.0.0]: x\n");
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map[0].first, "v2.0.0");
  EXPECT_EQ(map[0].second, "## [v2.0.0] - c");
  EXPECT_EQ(map[1].second, "## [v1.0.0] - b\n\n[v1.0.0]: x");
}

TEST(Changelog, TheEmbeddedHistoryHasALatestVersion) {
  const std::string latest = GetLatestVersion();
  ASSERT_FALSE(latest.empty());
  EXPECT_EQ(latest.front(), 'v');
  // `rfind(prefix, 0) == 0` looks at position 0 only, so this is a starts-with test.
  EXPECT_EQ(GetChangeLog({WithSpecificVersion(latest)}).rfind("## [" + latest + "]", 0), 0u);
  // Target and previous are the same version here: the excluded end wins over the included start.
  EXPECT_EQ(GetChangeLog({WithTargetVersion(latest), WithPreviousVersion(latest)}), "");
}

}  // namespace
}  // namespace generator::changelog
