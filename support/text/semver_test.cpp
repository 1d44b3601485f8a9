/*
 * Checks parsing, printing, ordering and bumping of versions, mostly through tables of inputs and
 * expected text. Valid inputs are parsed and printed back, while invalid ones are matched against
 * the full error message, so a change of wording or of the order of checks in the parser shows up
 * here. The ordering and bump tests build their values with MustParse and therefore depend on
 * strict parsing working. The last test covers the permissive mode, comparing each loose input
 * with the strict text it should print as.
 */
#include "support/text/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace text = support::text;

// Records a failure without stopping the test, then returns 0.0.0 so that a failed result is not
// dereferenced. The streamed message is evaluated only on failure, so error() is not called on a
// success.
text::SemVer MustParse(std::string_view s) {
  auto v = text::ParseSemVer(s);
  EXPECT_TRUE(v) << s << ": " << v.error().Message();
  return v ? *v : text::SemVer{};
}

TEST(SemVer, ParsesValidVersionsAndPrintsThemBack) {
  // The grammar's own valid examples, printed back unchanged.
  const std::vector<std::string> valid = {
      "0.0.4",
      "1.2.3",
      "10.20.30",
      "1.1.2-prerelease+meta",
      "1.1.2+meta",
      "1.1.2+meta-valid",
      "1.0.0-alpha",
      "1.0.0-alpha.beta.1",
      "1.0.0-alpha0.valid",
      "1.0.0-alpha.0valid",
      "1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay",
      "1.0.0-rc.1+build.1",
      "10.2.3-DEV-SNAPSHOT",
      "1.2.3----RC-SNAPSHOT.12.9.1--.12+788",
      "1.0.0+0.build.1-rc.10000aaa-kk-0.1",
      "1.0.0-0A.is.legal",
      "1.0.0-0",
      "1.0.0+001",  // leading zeros are allowed in build metadata
      "18446744073709551615.0.0",
  };
  // Only the first hyphen separates: in the row with four in a row, the first pre-release
  // identifier is "---RC-SNAPSHOT". The last row is the largest number that fits in 64 bits.
  for (const auto& s : valid) {
    auto v = text::ParseSemVer(s);
    // The fatal form is needed because the next line dereferences v.
    ASSERT_TRUE(v) << s << ": " << v.error().Message();
    EXPECT_EQ(v->String(), s);
  }
  // Checks the fields themselves, since a round trip alone would not show whether the text was
  // split into the right parts.
  text::SemVer v = MustParse("1.2.3-rc.1+build.7");
  EXPECT_EQ(v.Major, 1u);
  EXPECT_EQ(v.Minor, 2u);
  EXPECT_EQ(v.Patch, 3u);
  EXPECT_EQ(v.PreRelease, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v.Build, (std::vector<std::string>{"build", "7"}));
  EXPECT_EQ(text::SemVer(1, 2, 3, {"rc", "1"}, {"build", "7"}).String(), "1.2.3-rc.1+build.7");
  // Holds although v has build metadata and the other value has none, because equality looks at
  // precedence only.
  EXPECT_EQ(text::SemVer(1, 2, 3, {"rc", "1"}), v);
}

TEST(SemVer, LeadingVIsAcceptedAndDropped) {
  text::SemVer v = MustParse("v1.2.3-beta+x");
  EXPECT_EQ(v.String(), "1.2.3-beta+x");
  EXPECT_EQ(v, MustParse("1.2.3-beta"));
  // One "v" is removed and the rest must be strict: "vv1.2.3" leaves "v1.2.3", "v" leaves nothing,
  // and "v.1.2.3" starts with an empty number. The leading space hides the "v" from the parser,
  // which looks only at the first character.
  for (std::string_view bad : {"V1.2.3", "vv1.2.3", "v", "v.1.2.3", " v1.2.3"}) {
    EXPECT_FALSE(text::ParseSemVer(bad)) << bad;
  }
}

TEST(SemVer, RejectsInvalidVersionsWithTheReason) {
  struct Case {
    std::string input;
    std::string reason;
  };
  // The reasons depend on the order of the parser's steps. In "-1.0.3-gamma+b7718" the build part
  // is valid, the hyphen at index 0 makes "1.0.3-gamma" a valid pre-release, and no text is left
  // for the numbers, hence the MAJOR.MINOR.PATCH reason. "1.2.3.DEV" fails for the dot after its
  // third number, before "DEV" is looked at.
  const std::vector<Case> cases = {
      {"", "want MAJOR.MINOR.PATCH"},
      {"1", "want MAJOR.MINOR.PATCH"},
      {"1.2", "want MAJOR.MINOR.PATCH"},
      {"1.2.3.4", "want MAJOR.MINOR.PATCH"},
      {"1.2.3.DEV", "want MAJOR.MINOR.PATCH"},
      {"1.2-SNAPSHOT", "want MAJOR.MINOR.PATCH"},
      {"01.1.1", "version number has a leading zero"},
      {"1.01.1", "version number has a leading zero"},
      {"1.1.01", "version number has a leading zero"},
      {"1..3", "empty version number"},
      {"-1.0.3-gamma+b7718", "want MAJOR.MINOR.PATCH"},
      {"a.b.c", "version number is not a decimal number"},
      {" 1.2.3", "version number is not a decimal number"},
      {"1.2.3 ", "version number is not a decimal number"},
      {"18446744073709551616.0.0", "version number is too large"},
      {"1.2.3-0123", "numeric pre-release identifier has a leading zero"},
      {"1.2.3-0123.0123", "numeric pre-release identifier has a leading zero"},
      {"1.2.3-", "empty pre-release identifier"},
      {"1.0.0-alpha..1", "empty pre-release identifier"},
      {"1.0.0-alpha.", "empty pre-release identifier"},
      {"1.0.0-alpha_beta", "invalid character in pre-release"},
      {"1.0.0-\xc3\xa9", "invalid character in pre-release"},
      {"1.1.2+.123", "empty build identifier"},
      {"1.1.2+", "empty build identifier"},
      {"+justmeta", "want MAJOR.MINOR.PATCH"},
      {"9.8.7+meta+meta", "invalid character in build metadata"},
      {"9.8.7-whatever+meta+meta", "invalid character in build metadata"},
  };
  for (const auto& c : cases) {
    auto v = text::ParseSemVer(c.input);
    ASSERT_FALSE(v) << c.input;
    // Compares the whole message, so the quoted input and the prefix from ErrInvalidSemVer are
    // checked along with the reason.
    EXPECT_EQ(v.error().Message(), "invalid semantic version " + support::Quote(c.input) + ": " + c.reason);
    EXPECT_TRUE(support::Is(v.error(), text::ErrInvalidSemVer));
  }
}

TEST(SemVer, PrecedenceFollowsTheRules) {
  // Each version orders strictly before the next one.
  const std::vector<std::string> ascending = {
      "0.0.0",
      "0.0.1",
      "0.1.0",
      "0.10.0",
      "1.0.0-0",
      "1.0.0-2",
      "1.0.0-10",  // numeric identifiers compare as numbers
      "1.0.0-99999999999999999999999",  // however long
      "1.0.0-100000000000000000000000",
      "1.0.0-A",  // numeric before alphanumeric; ASCII order puts capitals first
      "1.0.0-alpha",
      "1.0.0-alpha.1",  // a longer list after its prefix
      "1.0.0-alpha.beta",
      "1.0.0-beta",
      "1.0.0-beta.2",
      "1.0.0-beta.11",
      "1.0.0-rc.1",
      "1.0.0",  // a release after its pre-releases
      "1.0.1-alpha",
      "1.0.1",
      "2.0.0",
      "2.1.0",
      "2.1.1",
      "10.0.0",
      "18446744073709551615.0.0",
  };
  // Compares each version with every other in both directions and with itself, so an order that
  // only holds between neighbours, or only one way round, fails.
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      text::SemVer a = MustParse(ascending[i]);
      text::SemVer b = MustParse(ascending[j]);
      // Expects exactly -1, 0 or 1, which is stricter than the sign that the header promises.
      int want = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(text::CompareSemVer(a, b), want) << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(a < b, i < j) << ascending[i] << " < " << ascending[j];
      EXPECT_EQ(a == b, i == j) << ascending[i] << " == " << ascending[j];
    }
  }
}

TEST(SemVer, BuildMetadataDoesNotCountForPrecedence) {
  EXPECT_EQ(MustParse("1.0.0+a"), MustParse("1.0.0+b"));
  EXPECT_EQ(text::CompareSemVer(MustParse("1.0.0-rc.1+zzz"), MustParse("1.0.0-rc.1")), 0);
  // The build parts would order the other way round, 999 against 1, so this fails if they ever
  // count.
  EXPECT_LT(MustParse("1.0.0-rc.1+999"), MustParse("1.0.0-rc.2+1"));
  // The text still tells apart two versions that compare equal.
  EXPECT_NE(MustParse("1.0.0+a").String(), MustParse("1.0.0+b").String());
}

TEST(SemVer, BumpsRaiseTheRightPartAndOrderAfter) {
  struct Case {
    // The last two are the results of BumpPreRelease without a label and with "rc". They are the
    // same in rows that start from a pre-release, where the label is ignored.
    std::string from, major, minor, patch, pre, preLabelled;
  };
  // The row of nines must gain a digit, and its value does not fit in 64 bits, so it passes only
  // if the identifier is raised as text. "rc.9" to "rc.10" checks the same carry on a short one.
  const std::vector<Case> cases = {
      {"1.2.3", "2.0.0", "1.3.0", "1.2.4", "1.2.4-1", "1.2.4-rc.1"},
      {"0.0.0", "1.0.0", "0.1.0", "0.0.1", "0.0.1-1", "0.0.1-rc.1"},
      {"1.2.3+build.5", "2.0.0", "1.3.0", "1.2.4", "1.2.4-1", "1.2.4-rc.1"},
      {"1.2.3-rc.1", "2.0.0", "1.3.0", "1.2.4", "1.2.3-rc.2", "1.2.3-rc.2"},
      {"1.2.3-rc.9+b", "2.0.0", "1.3.0", "1.2.4", "1.2.3-rc.10", "1.2.3-rc.10"},
      {"1.2.3-rc", "2.0.0", "1.3.0", "1.2.4", "1.2.3-rc.1", "1.2.3-rc.1"},
      {"1.2.3-alpha.1.beta", "2.0.0", "1.3.0", "1.2.4", "1.2.3-alpha.1.beta.1", "1.2.3-alpha.1.beta.1"},
      {"1.2.3-99999999999999999999", "2.0.0", "1.3.0", "1.2.4", "1.2.3-100000000000000000000",
       "1.2.3-100000000000000000000"},
  };
  for (const auto& c : cases) {
    text::SemVer v = MustParse(c.from);
    auto major = v.BumpMajor();
    auto minor = v.BumpMinor();
    auto patch = v.BumpPatch();
    auto pre = v.BumpPreRelease();
    auto labelled = v.BumpPreRelease("rc");
    ASSERT_TRUE(major && minor && patch && pre && labelled) << c.from;
    EXPECT_EQ(major->String(), c.major) << c.from;
    EXPECT_EQ(minor->String(), c.minor) << c.from;
    EXPECT_EQ(patch->String(), c.patch) << c.from;
    EXPECT_EQ(pre->String(), c.pre) << c.from;
    EXPECT_EQ(labelled->String(), c.preLabelled) << c.from;
    // Taking the address of each value gives the list one element type and avoids copying the
    // versions.
    for (const auto* next : {&*major, &*minor, &*patch, &*pre, &*labelled}) {
      EXPECT_GT(*next, v) << next->String() << " after " << c.from;
      // What a bump prints must itself be a valid strict version.
      EXPECT_TRUE(text::ParseSemVer(next->String())) << next->String();
    }
  }
}

TEST(SemVer, BumpsRefuseToOverflowAndBadLabels) {
  const std::string max = "18446744073709551615";
  // Each number is tested at its largest value in turn, and the pre-release bump of a release
  // fails too because it has to raise Patch.
  EXPECT_FALSE(MustParse(max + ".0.0").BumpMajor());
  EXPECT_FALSE(MustParse("0." + max + ".0").BumpMinor());
  EXPECT_FALSE(MustParse("0.0." + max).BumpPatch());
  EXPECT_FALSE(MustParse("0.0." + max).BumpPreRelease());
  EXPECT_TRUE(MustParse("0.0." + max + "-rc").BumpPreRelease());  // raises the pre-release only
  // Only the number being raised matters: Major is at its largest value here but stays unchanged.
  EXPECT_TRUE(MustParse(max + ".0.0").BumpMinor());

  auto bad = MustParse("1.2.3").BumpPreRelease("beta_1");
  ASSERT_FALSE(bad);
  // A label error has its own text, without the "invalid semantic version" prefix of parse errors.
  EXPECT_EQ(bad.error().Message(), "invalid pre-release label \"beta_1\": invalid character in pre-release");
  // "01" is a numeric identifier with a leading zero, which the label check refuses as parsing
  // does.
  EXPECT_FALSE(MustParse("1.2.3").BumpPreRelease("01"));
  // The label's own trailing number is not raised; a new 1 is appended after it.
  EXPECT_EQ(MustParse("1.2.3").BumpPreRelease("beta.2")->String(), "1.2.4-beta.2.1");
}

}  // namespace

namespace {

TEST(SemVer, PermissiveModeReadsLooseVersions) {
  struct Case {
    std::string input;
    std::string want;  // the strict text of the value
  };
  // In "2b3" the numbers end at the letter, so Major is 2, the missing numbers are 0 and "b3" is
  // the pre-release.
  const std::vector<Case> cases = {
      {"1.2.0", "1.2.0"},
      {"v1.2.0-beta.1", "1.2.0-beta.1"},
      {"1.0.0rc1", "1.0.0-rc1"},
      {"1.2", "1.2.0"},
      {"3", "3.0.0"},
      {"2b3", "2.0.0-b3"},
      {"01.002.0003", "1.2.3"},
      {"1.2.3-rc.1+build.7", "1.2.3-rc.1+build.7"},
      {"1.2rc.1+b", "1.2.0-rc.1+b"},
  };
  for (const Case& c : cases) {
    auto v = text::ParseSemVer(c.input, text::SemVerMode::Permissive);
    ASSERT_TRUE(v) << c.input << ": " << v.error().Message();
    EXPECT_EQ(v->String(), c.want) << c.input;
  }
  // The strict mode refuses the loose forms.
  for (std::string_view loose : {"1.0.0rc1", "1.2", "01.2.3"}) EXPECT_FALSE(text::ParseSemVer(loose)) << loose;

  // "not-a-version" begins with a letter, so all of it is taken as a valid pre-release and the
  // empty number part is what fails. "1.2.3_x" fails earlier, since "_" can neither continue the
  // numbers nor begin a pre-release.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"not-a-version", "empty version number"},
      {"", "empty version number"},
      {"1.2.3.4", "want at most three version numbers"},
      {"1.2.", "empty version number"},
      {"1.2.3_x", "invalid character in version"},
      {"1.2.3-", "empty pre-release identifier"},
      {"1.2.3-01", "numeric pre-release identifier has a leading zero"},
      {"1.2.3+", "empty build identifier"},
  };
  for (const auto& [input, reason] : bad) {
    auto v = text::ParseSemVer(input, text::SemVerMode::Permissive);
    ASSERT_FALSE(v) << input;
    EXPECT_EQ(v.error().Message(), "invalid semantic version " + support::Quote(input) + ": " + reason);
  }
}

}  // namespace
