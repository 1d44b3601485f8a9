/*
 * Checks the `.genignore` dialect from four sides: a table of rule files with expected verdicts,
 * overrides and faulty input, random lines, and a comparison with git itself. The table and
 * override tests load their rules through `Load` into an in-memory file system; the git comparison
 * needs a real folder, since a separate process has to read it. Both random tests use fixed seeds,
 * so a failure comes back on the next run.
 */
#include "generator/pkg/filetracking/ignore.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include <re2/re2.h>

#include "support/process/process.h"

namespace generator::filetracking {
namespace {

namespace fs = support::fs;

// Uses EXPECT throughout because ASSERT cannot be used in a function that returns a value. A
// failed load gives null, which callers have to check before use.
std::shared_ptr<Ignore> Load(fs::FS& mem, const std::map<std::string, std::string>& files) {
  for (const auto& [path, content] : files) {
    EXPECT_FALSE(mem.MkdirAll(fs::Dir("/out/" + path)));
    EXPECT_FALSE(mem.WriteFile("/out/" + path, content));
  }
  auto ig = Ignore::NewIgnoreFromRoot("/out", mem);
  EXPECT_TRUE(ig.has_value()) << ig.error().Message();
  return ig ? *ig : nullptr;
}

TEST(Ignore, DialectCases) {
  // Keys of `files` are paths below "/out"; each entry of `paths` pairs a queried path with
  // whether it should be ignored.
  struct Case {
    std::map<std::string, std::string> files;
    std::vector<std::pair<std::string, bool>> paths;
  } cases[] = {
      // A bare name at the root and below; a directory pattern covers its files.
      {{{".genignore", "custom.ts\nvendor/\n"}},
       {{"custom.ts", true}, {"a/b/custom.ts", true}, {"vendor/x/y.go", true}, {"vendorx/y.go", false}, {"other.ts", false}}},
      // Un-ignoring one file of an ignored directory with a later "!".
      {{{".genignore", "docs/\n!docs/keep.md\n"}}, {{"docs/a.md", true}, {"docs/keep.md", false}}},
      // Nested files: a bare name applies below the folder; an anchored one never applies
      // (matched from the output root); a nested file cannot un-ignore.
      {{{".genignore", "*.log\n"}, {"sub/.genignore", "local.ts\n/anch.ts\n!x.log\n"}},
       {{"sub/local.ts", true}, {"local.ts", false}, {"sub/anch.ts", false}, {"sub/x.log", true}}},
      // Comments, blanks, spaces before "#", escapes, "?" literal, "." literal.
      {{{".genignore", "# comment\n\n   \n  #hash.ts\n\\#lit\n\\!bang\nwhat?.ts\na.b\n!!neg\r\n"}},
       {{"hash.ts", true}, {"#lit", true}, {"!bang", true}, {"what?.ts", true}, {"whatx.ts", false},
        {"a.b", true}, {"axb", false}, {"# comment", false}}},
      // Other regular-expression characters keep their meaning; "dir/*.ext" is anchored.
      {{{".genignore", "(foo|bar).txt\nsrc/*.ts\n**/deep\nlib/**\n"}},
       {{"foo.txt", true}, {"bar.txt", true}, {"(foo|bar).txt", false}, {"src/a.ts", true}, {"x/src/a.ts", false},
        {"a/b/deep", true}, {"deep", true}, {"lib/x/y", true}}},
      // Departure from git: a slash inside a pattern does not anchor it.
      {{{".genignore", "sub/g.log\n"}}, {{"dir/sub/g.log", true}, {"sub/g.log", true}}},
      // Backslash separators are slashes.
      {{{".genignore", "gen/\n"}}, {{"gen\\a.ts", true}}},
      // A file of comments only ignores nothing.
      {{{".genignore", "# nothing\n"}}, {{"a", false}}},
  };
  for (const auto& c : cases) {
    // A new file system for each case keeps the rule files of one case out of the next.
    auto mem = fs::NewMemFS();
    auto ig = Load(*mem, c.files);
    ASSERT_TRUE(ig);
    // Holds for the comments-only case too, because its file still stores a list, though an empty
    // one.
    EXPECT_TRUE(ig->HasIgnoredFiles());
    for (const auto& [path, want] : c.paths) {
      EXPECT_EQ(ig->ShouldIgnore(path), want) << path << " with " << c.files.begin()->second;
    }
  }
}

TEST(Ignore, OverridesWinOnlyOverMatches) {
  auto mem = fs::NewMemFS();
  auto ig = Load(*mem, {{".genignore", "*.ts\n"}});
  ig->AddIgnoreOverride("^models/");
  // The repeat and the invalid expression after it must both be accepted quietly and change
  // nothing.
  ig->AddIgnoreOverride("^models/");
  ig->AddIgnoreOverride("(invalid");
  EXPECT_FALSE(ig->ShouldIgnore("models/a.ts"));
  EXPECT_TRUE(ig->ShouldIgnore("src/a.ts"));
  // "*.ts" does not match this path, so it is not ignored in the first place and the override
  // plays no part.
  EXPECT_FALSE(ig->ShouldIgnore("models/a.go"));
}

TEST(Ignore, MissingRootAndBadInput) {
  auto mem = fs::NewMemFS();
  auto empty = Ignore::NewIgnoreFromRoot("/nowhere", *mem);
  ASSERT_TRUE(empty);
  EXPECT_FALSE((*empty)->HasIgnoredFiles());
  EXPECT_FALSE((*empty)->ShouldIgnore("a"));
  ASSERT_FALSE(mem->MkdirAll("/out/sub"));
  ASSERT_FALSE(mem->WriteFile("/out/sub/.genignore", "ok\n[z-a]\n"));
  auto bad = Ignore::NewIgnoreFromRoot("/out", *mem);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().Message().find("/out/sub/.genignore:2: invalid pattern \"[z-a]\""), std::string::npos)
      << bad.error().Message();
}

// Lines of regular-expression characters either compile or fail with an error; never a crash.
TEST(Ignore, ArbitraryLinesCompileOrFail) {
  const std::string alphabet = "ab/*?.[]()|^${}+\\!# \r";
  std::mt19937 rng(18102);
  int failed = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    // Lengths run from 0 to 11, so empty lines are among the input.
    for (int n = static_cast<int>(rng() % 12); n > 0; --n) line += alphabet[rng() % alphabet.size()];
    auto p = compileIgnoreLine(line);
    if (!p) {
      ++failed;
      EXPECT_NE(p.error().Message().find("invalid pattern"), std::string::npos);
      continue;
    }
    // The verdict does not matter; matching only shows that a compiled pattern can also be run.
    if (*p) (void)RE2::PartialMatch("a/b/c.ts", *(*p)->Pattern);
  }
  // Proves that the alphabet does produce invalid patterns; without one, the error branch above
  // would go untested.
  EXPECT_GT(failed, 0);
}

// git's own matcher as the oracle, on generated rule sets from the forms where the dialect
// and git agree.
TEST(Ignore, AgreesWithGitCheckIgnore) {
  auto git = support::process::LookPath("git");
  if (!git) GTEST_SKIP() << "git not installed";
  // Patterns such as "sub/g.log" are left out because git anchors them at the root and this
  // dialect does not.
  const std::vector<std::string> pool = {"a.txt", "b", "*.log", "dir/", "/top.txt", "src/*.ts", "**/deep",
                                         "dir/**", "*.md", "!keep.md", "!e.log", "/x", "c*"};
  const std::vector<std::string> paths = {"a.txt", "b", "x/a.txt", "x/b/c.txt", "dir/f.txt", "dir/sub/g.log", "top.txt",
                                          "y/top.txt", "src/m.ts", "src/sub/n.ts", "y/deep", "deep/k", "keep.md",
                                          "y/keep.md", "readme.md", "e.log", "y/e.log", "cat", "y/cow/z", "x2/q"};
  // The process id keeps test runs at the same time from sharing a folder.
  std::string dir = testing::TempDir() + "genignore_oracle_" + std::to_string(::getpid());
  fs::FS& os = fs::OS();
  (void)os.RemoveAll(dir);
  ASSERT_FALSE(os.MkdirAll(dir));
  for (const auto& p : paths) {
    ASSERT_FALSE(os.MkdirAll(fs::Dir(dir + "/" + p)));
    ASSERT_FALSE(os.WriteFile(dir + "/" + p, "x"));
  }
  // `git check-ignore` works only inside a repository.
  ASSERT_TRUE(support::process::Run({.Program = "git", .Args = {"init", "-q"}, .Dir = dir}));
  std::mt19937 rng(2604);
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> lines;
    int n = 1 + static_cast<int>(rng() % 5);
    // One to five rules are drawn, with repeats possible. Their order matters, because a "!" rule
    // acts only on the rules before it.
    for (int i = 0; i < n; ++i) lines.push_back(pool[rng() % pool.size()]);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    // Both matchers get the same text: git reads `.gitignore`, and the loader picks up only
    // `.genignore`.
    ASSERT_FALSE(os.WriteFile(dir + "/.gitignore", text));
    ASSERT_FALSE(os.WriteFile(dir + "/.genignore", text));
    std::string input;
    for (const auto& p : paths) input += p + "\n";
    auto out = support::process::Run({.Program = "git", .Args = {"check-ignore", "--no-index", "--stdin"}, .Dir = dir, .Stdin = input});
    std::set<std::string> ignored;
    // git exits with 1 when none of the paths is ignored, which is a valid answer here, so the
    // output is also taken from the error when that carries one.
    std::string stdoutText = out ? out->Stdout : (support::As<support::process::Output>(out.error()) ? support::As<support::process::Output>(out.error())->Stdout : "");
    std::istringstream ss(stdoutText);
    for (std::string line; std::getline(ss, line);) ignored.insert(line);
    auto ig = Ignore::NewIgnoreFromRoot(dir, os);
    ASSERT_TRUE(ig);
    for (const auto& p : paths) {
      EXPECT_EQ((*ig)->ShouldIgnore(p), ignored.contains(p)) << "path " << p << " rules:\n" << text;
    }
  }
  (void)os.RemoveAll(dir);
}

}  // namespace
}  // namespace generator::filetracking
