/*
 * Compares the reported version with the changelog's own latest entry rather than a fixed number,
 * so a new changelog entry needs no change here.
 */
#include "cli/internal/ci/versioninfo/versioninfo.h"

#include <gtest/gtest.h>

#include "generator/changelog/changelog.h"

namespace cli::ci::versioninfo {
namespace {

TEST(CIGenerationVersion, LatestChangelogVersionWithoutItsV) {
  const std::string latest = generator::changelog::GetLatestVersion();
  const std::string got = GetGenerationVersion();
  ASSERT_FALSE(got.empty());
  EXPECT_FALSE(got.starts_with("v"));
  EXPECT_TRUE(latest == got || latest == "v" + got) << latest << " " << got;
}

}  // namespace
}  // namespace cli::ci::versioninfo
