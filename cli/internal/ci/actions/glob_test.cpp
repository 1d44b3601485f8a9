#include "cli/internal/ci/actions/glob.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/internal/ci/actions/actions_test_util.h"
#include "cli/internal/ci/actions/glob_test_util.h"
#include "support/testing/testdata.h"

namespace cli::ci::actions {
namespace {

namespace stdfs = std::filesystem;
using testing::BashGlob;

// Expands `pattern` inside `dir` and compares with what bash makes of it there (bash run in
// `dir` on the relative pattern, ours on the absolute one, its results made relative again).
void ExpectSameAsBash(const stdfs::path& dir, const std::string& pattern) {
  SCOPED_TRACE(pattern);
  auto want = BashGlob(dir.string(), pattern);
  if (!want) GTEST_SKIP() << "bash cannot be run";
  auto got = expandGlob(dir.string() + "/" + pattern);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  const std::string prefix = dir.string() + "/";
  for (std::string& path : *got) {
    ASSERT_TRUE(path.starts_with(prefix)) << path;
    path.erase(0, prefix.size());
  }
  // "dir/**" also names "dir/" itself, which the relative "**" has no word for.
  if (pattern.starts_with("**")) std::erase(*got, std::string());
  EXPECT_EQ(*got, *want);
}

TEST(CIValidateGlob, MatchesBashOnTheExampleDocuments) {
  const stdfs::path examples = support::testing::SharedSuite("oas-examples");
  if (examples.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  for (const char* pattern : {"**/*.yaml", "3.*/json/*.json", "**", "**/", "*/*/", "3.?/**/*.json",
                              "[23].*/yaml/petstore*.yaml", "**/openapi-workshop/*", "2.0/json/*.json",
                              "3.1/**", "**/json/**/*.json", "*", "3.[!0]/yaml/[a-c]*"}) {
    ExpectSameAsBash(examples, pattern);
  }
  auto all = expandGlob((examples / "**/*.yaml").string());
  ASSERT_TRUE(all.has_value());
  EXPECT_GT(all->size(), 50u);
}

TEST(CIValidateGlob, HiddenEntriesAndDirectoryLinksAsBashTreatsThem) {
  testing::TempDir tmp;
  const stdfs::path& d = tmp.path;
  for (const char* f : {"x.yaml", "a/y.yaml", "a/b/z.yaml", ".hid/h.yaml", "z/.dot.yaml", "z/w.yaml", "real/r.yaml",
                        "real/sub/s.yaml", ".top.yaml"}) {
    testing::Spit(d / f, "openapi: 3.1.0\n");
  }
  stdfs::create_directory_symlink("real", d / "link");
  stdfs::create_directory_symlink("missing", d / "dangling");
  // "**" neither enters hidden directories nor goes down a link; the link is an entry itself,
  // and a segment that names it goes through it.
  for (const char* pattern : {"**/*.yaml", "**", "**/", "*/*.yaml", ".*/*.yaml", "**/.*.yaml", "link/**",
                              "link/*.yaml", "**/sub/*.yaml", "**/**/*.yaml", "a/**", "a/**/", "*", "x.yaml",
                              "a/b/z.yaml", "d*"}) {
    ExpectSameAsBash(d, pattern);
  }
  auto viaLink = expandGlob((d / "**/r.yaml").string());
  ASSERT_TRUE(viaLink.has_value());
  EXPECT_EQ(*viaLink, (std::vector<std::string>{(d / "real/r.yaml").string()}));
}

TEST(CIValidateGlob, BadPatternsAndNoMatches) {
  testing::TempDir tmp;
  testing::Spit(tmp.path / "a[1].yaml", "x");
  for (const char* bad : {"specs/[abc.yaml", "x\\", "[[:alpha:].yaml"}) {
    auto got = expandGlob(bad);
    ASSERT_FALSE(got.has_value()) << bad;
    EXPECT_TRUE(support::Is(got.error(), ErrBadPattern)) << got.error().Message();
  }
  // Escaped and bracketed forms of a name that holds brackets.
  for (const char* pattern : {"a\\[1\\].yaml", "a[[]1].yaml"}) {
    auto got = expandGlob((tmp.path / pattern).string());
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, (std::vector<std::string>{(tmp.path / "a[1].yaml").string()})) << pattern;
  }
  auto none = expandGlob((tmp.path / "**/*.json").string());
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(CIValidateGlob, SegmentMatching) {
  struct Case {
    const char* segment;
    const char* name;
    bool match;
  };
  for (const Case& c : std::vector<Case>{{"*.yaml", "a.yaml", true},
                                         {"*.yaml", ".a.yaml", false},
                                         {".*.yaml", ".a.yaml", true},
                                         {"?a", ".a", false},
                                         {".*", ".", false},
                                         {".*", "..", false},
                                         {"[!x]*", "y1", true}}) {
    EXPECT_EQ(matchGlobSegment(c.segment, c.name), c.match) << c.segment << " " << c.name;
  }
}

}  // namespace
}  // namespace cli::ci::actions
