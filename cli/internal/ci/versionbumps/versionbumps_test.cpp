/*
 * Checks the bump table, the choice made from labels and body together, and the marker parser by
 * itself. The label cases go through GetLabelBasedVersionBump, which turns every parse failure
 * into "none". The parser is therefore also called directly, where its two error messages can be
 * told apart.
 */
#include "cli/internal/ci/versionbumps/versionbumps.h"

#include <gtest/gtest.h>

namespace cli::ci::versionbumps {
namespace {

github::PullRequest PR(std::vector<std::string> labels, std::string body) {
  github::PullRequest pr;
  for (auto& l : labels) {
    github::Label label;
    label.Name = std::move(l);
    pr.Labels.push_back(std::move(label));
  }
  pr.Body = std::move(body);
  return pr;
}

// The signs are typed as characters here, so a match also shows that the escaped bytes of
// ModeManual and ModeAutomated spell the same UTF-8 text.
const std::string kAutoPatch = "Version Bump Type: [patch] - 🤖 (automated)";
const std::string kAutoMinor = "x\nVersion Bump Type: [minor] - 🤖 (automated)";
const std::string kManualMinor = "**Version Bump Type: [minor] - 👤 (manual)**";

TEST(VersionBumps, Table) {
  ASSERT_EQ(BumpTypes().size(), 6u);
  EXPECT_EQ(BumpTypes()[3].Type, "graduate");
  EXPECT_EQ(BumpTypes()[3].Description, "Graduate prerelease to stable");
  EXPECT_FALSE(IsKnownBumpType("none"));
}

TEST(VersionBumps, LabelBasedBump) {
  struct Case {
    std::vector<std::string> labels;
    std::string body, want;
  };
  // The first rows test precedence and labels that choose nothing; the "minor" rows keep the label
  // fixed and vary the marker.
  const Case cases[] = {
      {{"major", "minor"}, kAutoPatch, "major"},
      {{"patch", "graduate", "major"}, kAutoPatch, "graduate"},
      {{"prerelease"}, kAutoPatch, "none"},
      {{"custom"}, kManualMinor, "none"},
      {{"bug", ""}, kAutoPatch, "none"},
      {{"minor"}, kAutoPatch, "minor"},
      {{"minor"}, kAutoMinor, "none"},
      {{"minor"}, kManualMinor, "minor"},
      {{"minor"}, "no marker", "none"},
      {{"minor"}, "Version Bump Type: [huge] - 👤 (manual)", "none"},
      {{"minor"}, "", "none"},
  };
  for (const auto& c : cases) {
    auto pr = PR(c.labels, c.body);
    EXPECT_EQ(GetLabelBasedVersionBump(&pr), c.want) << c.body;
  }
  EXPECT_EQ(GetLabelBasedVersionBump(nullptr), "none");
}

TEST(VersionBumps, MarkerParsing) {
  auto ok = parseBumpFromPRBody("a\nVersion Bump Type:\n [minor]\n-\t" + std::string(ModeManual) + " b");
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(ok->first, "minor");
  EXPECT_EQ(ok->second, ModeManual);
  // With two markers in the body the leftmost one wins, here the automated patch.
  auto first = parseBumpFromPRBody(kAutoPatch + "\n" + kManualMinor);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first, "patch");
  EXPECT_EQ(first->second, ModeAutomated);

  // Each body breaks one part of the pattern: spaces inside the brackets, no dash, no sign, no
  // text at all.
  for (const std::string& body : {std::string("Version Bump Type: [ minor ] - 👤"), std::string("Version Bump Type: [minor] 👤"),
                                 std::string("Version Bump Type: [minor] - (manual)"), std::string()}) {
    auto r = parseBumpFromPRBody(body);
    ASSERT_FALSE(r) << body;
    EXPECT_EQ(r.error().Message(), "failed to parse bump type and mode from PR body");
  }
  // This marker matches the pattern; it is the table lookup that rejects "none".
  auto bad = parseBumpFromPRBody("Version Bump Type: [none] - 🤖");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "invalid bump type: none");
}

}  // namespace
}  // namespace cli::ci::versionbumps
