/*
 * Runs both clean-up routines and the empty-folder pass on an in-memory file system, so nothing on
 * the real disk is touched. Each test lays out files below "/out", calls one routine with a
 * callback that records what it reports, and then checks the record as well as what is left. The
 * record shows order and repeats, which the remaining files alone would not.
 */
#include "generator/pkg/filetracking/cleanup.h"

#include <gtest/gtest.h>

#include "generator/pkg/filetracking/tracker.h"

namespace generator::filetracking {
namespace {

namespace fs = support::fs;

// Paths given to the helpers are relative to "/out". A failed ASSERT inside `Write` returns from
// `Write` only, so the calling test carries on and is still marked as failed.
struct Tree {
  std::unique_ptr<fs::FS> mem = fs::NewMemFS();
  void Write(const std::string& path) {
    ASSERT_FALSE(mem->MkdirAll(fs::Dir("/out/" + path)));
    ASSERT_FALSE(mem->WriteFile("/out/" + path, "x"));
  }
  bool Has(const std::string& path) { return mem->Exists("/out/" + path); }
};

// The patterns are read from a real `Tracker` rather than copied here. "README.md" in the first
// test is neither generated nor listed in `.genignore`, so its survival rests on them.
UntrackedPatternList Defaults() {
  Tracker t(support::Context(), Options{.OutDir = "/nowhere", .GenLockId = "x", .SkipTempLockFile = true});
  return t.UntrackedPatterns();
}

TEST(CleanOrphanedFiles, RemovesOnlyOrphans) {
  Tree t;
  for (auto p : {"old.ts", "keep.ts", "README.md", "custom.ts", "moved/new.ts", "gen.ts"}) t.Write(p);
  t.Write(".genignore");
  ASSERT_FALSE(t.mem->WriteFile("/out/.genignore", "custom.ts\ngen.ts\n"));
  auto ig = *Ignore::NewIgnoreFromRoot("/out", *t.mem);
  std::vector<std::string> removed;
  support::Error err = CleanOrphanedFiles(
      support::Context(), "/out", {"keep.ts", "moved/new.ts", "gen.ts"}, ig.get(),
      [&](const std::string& p) { removed.push_back(p); },
      {"old.ts", "keep.ts", "README.md", "custom.ts", "gone.ts", "moved/new.ts", "gen.ts", "old.ts"}, Defaults(), *t.mem);
  ASSERT_FALSE(err) << err.Message();
  // "gone.ts" was never written and the second "old.ts" is already deleted. Both count as removed,
  // so the callback runs three times, in candidate order.
  EXPECT_EQ(removed, (std::vector<std::string>{"old.ts", "gone.ts", "old.ts"}));
  EXPECT_FALSE(t.Has("old.ts"));
  for (auto p : {"keep.ts", "README.md", "custom.ts", "moved/new.ts", "gen.ts"}) EXPECT_TRUE(t.Has(p)) << p;
}

// Candidates come from gen.lock and the temporary lock file: one that leads out of the
// output directory, or through a linked folder, is kept and reported.
TEST(CleanOrphanedFiles, KeepsCandidatesOutsideTheOutputDirectory) {
  Tree t;
  ASSERT_FALSE(t.mem->MkdirAll("/elsewhere"));
  ASSERT_FALSE(t.mem->WriteFile("/elsewhere/secret", "s"));
  ASSERT_FALSE(t.mem->WriteFile("/victim", "v"));
  ASSERT_FALSE(t.mem->MkdirAll("/out"));
  // "link/secret" looks harmless as text, so only the symbolic link check on "/out/link" can
  // refuse it.
  ASSERT_FALSE(t.mem->Symlink("/elsewhere", "/out/link"));
  t.Write("a/ok.ts");
  std::vector<std::string> lines;
  auto log = logging::NewWriterLogger(logging::Level::Warn, [&](std::string_view s) { lines.emplace_back(s); }, {});
  std::vector<std::string> removed;
  support::Error err = CleanOrphanedFiles(logging::WithLogger(support::Context(), log), "/out", {}, nullptr,
                                          [&](const std::string& p) { removed.push_back(p); },
                                          {"../victim", "/victim", "link/secret", "a/../../victim", "a/./ok.ts", ".", ""},
                                          {}, *t.mem);
  ASSERT_FALSE(err);
  // The callback gets the candidate as it was spelled, "a/./ok.ts", although the file deleted is
  // "/out/a/ok.ts".
  EXPECT_EQ(removed, std::vector<std::string>{"a/./ok.ts"});
  EXPECT_TRUE(t.mem->Exists("/victim"));
  EXPECT_TRUE(t.mem->Exists("/elsewhere/secret"));
  // Seven candidates less the one removed give six warnings, "." and the empty path included. The
  // logger starts at Warn, so the debug line for the removal does not count.
  EXPECT_EQ(lines.size(), 6u);
}

TEST(CleanOrphanedFiles, StopsWhenCancelled) {
  Tree t;
  t.Write("a.ts");
  auto [ctx, cancel] = support::WithCancel(support::Context());
  cancel();
  // The context is already cancelled, and it is checked ahead of the first removal, so the file
  // must survive.
  support::Error err = CleanOrphanedFiles(ctx, "/out", {}, nullptr, {}, {"a.ts"}, {}, *t.mem);
  EXPECT_TRUE(support::Is(err, support::ErrCanceled));
  EXPECT_TRUE(t.Has("a.ts"));
}

TEST(CleanOrphanedFilesByDirWalk, CleansSubdirectoryAndEmptyFolders) {
  Tree t;
  for (auto p : {"mock/gen.go", "mock/old.go", "mock/deep/er/x.go", "mock/testdata/fixture.json", "mock/custom.go", "top.go"}) {
    t.Write(p);
  }
  ASSERT_FALSE(t.mem->MkdirAll("/out/mock/testdata/empty"));
  ASSERT_FALSE(t.mem->MkdirAll("/out/mock/empty/nested"));
  ASSERT_FALSE(t.mem->WriteFile("/out/.genignore", "mock/custom.go\n"));
  auto ig = *Ignore::NewIgnoreFromRoot("/out", *t.mem);
  std::vector<std::string> removed;
  // The generated path is relative to "/out", while the protected "testdata" is relative to
  // "mock".
  support::Error err = CleanOrphanedFilesByDirWalk(support::Context(), "/out", "mock", {"mock/gen.go"}, ig.get(),
                                                   [&](const std::string& p) { removed.push_back(p); }, {"testdata"},
                                                   {}, *t.mem);
  ASSERT_FALSE(err) << err.Message();
  // This order relies on the walk going by name: "deep" comes before "old.go".
  EXPECT_EQ(removed, (std::vector<std::string>{"mock/deep/er/x.go", "mock/old.go"}));
  EXPECT_TRUE(t.Has("mock/gen.go"));
  EXPECT_TRUE(t.Has("mock/custom.go"));
  EXPECT_TRUE(t.Has("mock/testdata/fixture.json"));
  // An empty folder below a protected one stays, whereas "mock/empty" goes in the same pass as the
  // "nested" folder inside it.
  EXPECT_TRUE(t.Has("mock/testdata/empty"));
  EXPECT_FALSE(t.Has("mock/deep"));
  EXPECT_FALSE(t.Has("mock/empty"));
  EXPECT_TRUE(t.Has("top.go"));
  // A missing root is fine; the root stays even when it ends up empty.
  EXPECT_FALSE(CleanOrphanedFilesByDirWalk(support::Context(), "/out", "nothere", {}, nullptr, {}, {}, {}, *t.mem));
  ASSERT_FALSE(t.mem->MkdirAll("/out/m2/e"));
  EXPECT_FALSE(CleanOrphanedFilesByDirWalk(support::Context(), "/out", "m2", {}, nullptr, {}, {}, {}, *t.mem));
  EXPECT_TRUE(t.Has("m2"));
  EXPECT_FALSE(t.Has("m2/e"));
}

}  // namespace
}  // namespace generator::filetracking
