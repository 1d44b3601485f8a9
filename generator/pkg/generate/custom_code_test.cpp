/*
 * Exercises the snapshot, flush, restore, sync and absorb steps of Generator one by one on a
 * folder on disk, without running a compile. A test fills the virtual file map with Put, where
 * needed gives the disk a different state with OnDisk, then calls the steps directly and checks
 * the files, the map, the log or the tracker. Failures are provoked by a file where a folder is
 * needed, or a folder where a file is expected.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/lockfile/lockfile.h"
#include "generator/pkg/filetracking/tracker.h"
#include "generator/pkg/generate/generate_test_util.h"

namespace generator::generate {
namespace {

using testutil::GenerateTest;
namespace fs = support::fs;

class CustomCodeSteps : public GenerateTest {
 protected:
  // Two generators from one test share out_ but have a tracker each.
  std::shared_ptr<Generator> Prepared() {
    auto g = Make();
    g->outDir = out_;
    filetracking::Options options;
    options.OutDir = out_;
    options.SkipTempLockFile = true;
    g->subsystem->FileTracker = filetracking::NewTracker(ctx_, options);
    return g;
  }
  static void Put(Generator& g, const std::string& path, const std::string& content, std::uint32_t mode = 0644) {
    g.virtualFiles.Set(path, merge::VirtualFile{.Path = path, .Content = content, .Mode = mode, .IsBinary = false});
  }
  // Tests make the parent folder first. A failed ASSERT here ends this helper only, not the test
  // that called it.
  void OnDisk(const std::string& rel, const std::string& content) {
    ASSERT_FALSE(fs::OS().WriteFile(out_ + "/" + rel, content));
  }
  static std::string Checksum(Generator& g, const std::string& key) {
    auto result = g.subsystem->FileTracker->GetResult();
    auto [entry, found] = result.NewFiles->Get(key);
    return found ? entry.LastWriteChecksum : "<untracked>";
  }
};

TEST_F(CustomCodeSteps, SnapshotFlushAndRestorePutTheUsersFilesBack) {
  auto g = Prepared();
  Put(*g, "src/a.ts", "pristine a\n");
  Put(*g, "src/new.ts", "pristine new\n");
  Put(*g, "bin/run.sh", "#!/bin/sh\necho pristine\n", 0755);
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/src"));
  OnDisk("src/a.ts", "user's a\n");
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/bin"));
  OnDisk("bin/run.sh", "#!/bin/sh\necho user\n");
  ASSERT_EQ(::chmod((out_ + "/bin/run.sh").c_str(), 0755), 0);

  UserSnapshot snapshot = g->snapshotUserFiles();
  // src/new.ts is missing because no user file was there to read.
  EXPECT_EQ(snapshot, (UserSnapshot{{"bin/run.sh", "#!/bin/sh\necho user\n"}, {"src/a.ts", "user's a\n"}}));
  ASSERT_FALSE(g->flushGeneratedFilesToDisk());
  EXPECT_EQ(Read("src/a.ts"), "pristine a\n");
  EXPECT_EQ(Read("src/new.ts"), "pristine new\n");

  ASSERT_FALSE(g->restoreUserFilesFromSnapshot(snapshot));
  EXPECT_EQ(Read("src/a.ts"), "user's a\n");
  EXPECT_EQ(Read("bin/run.sh"), "#!/bin/sh\necho user\n");
  struct stat st{};
  ASSERT_EQ(::stat((out_ + "/bin/run.sh").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // A path with no user file before the flush keeps the pristine content.
  EXPECT_EQ(Read("src/new.ts"), "pristine new\n");
}

TEST_F(CustomCodeSteps, FlushGoesOnPastAFailureAndReportsTheFirst) {
  auto g = Prepared();
  // In path order: a/blocked/x.ts fails because a is a file, b.ts must still be written, and
  // c/../../escape.ts climbs out of c and then out of out_, so it must not be written.
  Put(*g, "a/blocked/x.ts", "x");
  Put(*g, "b.ts", "b");
  Put(*g, "c/../../escape.ts", "no");
  OnDisk("a", "a file where a folder must be");
  support::Error err = g->flushGeneratedFilesToDisk();
  ASSERT_TRUE(err);
  EXPECT_EQ(Read("b.ts"), "b");
  EXPECT_FALSE(fs::OS().Exists(out_ + "/../escape.ts"));
}

// tryRestoreUserFiles returns nothing, so the log text is what shows its outcome.
TEST_F(CustomCodeSteps, RestoreFailureAfterAFailureIsAWarning) {
  auto g = Prepared();
  Put(*g, "a/x.ts", "x");
  UserSnapshot snapshot{{"a/x.ts", "user"}};
  OnDisk("a", "a file where a folder must be");
  g->tryRestoreUserFiles(ctx_, std::nullopt);  // no snapshot: nothing, no warning
  EXPECT_EQ(LogText().find("failed to restore user files"), std::string::npos);
  g->tryRestoreUserFiles(ctx_, snapshot);
  EXPECT_NE(LogText().find("failed to restore user files after compile failure: "), std::string::npos) << LogText();
}

TEST_F(CustomCodeSteps, SyncReadsTheCompiledFilesBack) {
  auto g = Prepared();
  Put(*g, "src/a.ts", "before\n");
  // In the map but never on disk, like a file the compile removed: it keeps its content and gets
  // no checksum.
  Put(*g, "src/gone.ts", "kept\n");
  Put(*g, "src/moved.ts", "before\n");
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/src"));
  OnDisk("src/a.ts", "compiled a\n");
  OnDisk("src/moved.ts", "compiled moved\n");
  // The user moved lib/orig.ts to src/moved.ts: its checksum stays under the generated path.
  g->lockFile = std::make_shared<config::lockfile::LockFile>();
  g->lockFile->TrackedFiles = std::make_shared<config::lockfile::TrackedFiles>();
  config::lockfile::TrackedFile moved;
  moved.MovedTo = "src/moved.ts";
  g->lockFile->TrackedFiles->Set("lib/orig.ts", moved);

  ASSERT_FALSE(g->syncPristineFromCompiledFiles());
  EXPECT_EQ(g->virtualFiles.Get("src/a.ts")->Content, "compiled a\n");
  EXPECT_EQ(g->virtualFiles.Get("src/gone.ts")->Content, "kept\n");
  EXPECT_EQ(g->virtualFiles.Get("src/moved.ts")->Content, "compiled moved\n");
  // Computes the expected checksum with a fresh tracker, so the test does not depend on the hash
  // used.
  auto sum = [](std::string_view text) {
    filetracking::Options options;
    options.SkipTempLockFile = true;
    auto t = filetracking::NewTracker(support::Context(), options);
    t->UpdateTrackedFileChecksum("x", text);
    return t->GetResult().NewFiles->Get("x").first.LastWriteChecksum;
  };
  auto result = g->subsystem->FileTracker->GetResult();
  EXPECT_EQ(result.NewFiles->Get("src/a.ts").first.LastWriteChecksum, sum("compiled a\n"));
  EXPECT_EQ(result.NewFiles->Get("lib/orig.ts").first.LastWriteChecksum, sum("compiled moved\n"));
  // A second entry under the moved path would track one file twice.
  EXPECT_FALSE(result.NewFiles->Get("src/moved.ts").second);
  EXPECT_FALSE(result.NewFiles->Get("src/gone.ts").second);
}

TEST_F(CustomCodeSteps, SyncFailsOnAnExistingFileItCannotRead) {
  auto g = Prepared();
  // Reading a folder fails although Stat finds it, which tells this case from a removed file. z.ts
  // sorts after src, so it is reached only once the failure has happened.
  Put(*g, "src", "a folder on disk, so reading it fails");
  Put(*g, "z.ts", "before");
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/src"));
  OnDisk("z.ts", "after");
  ASSERT_TRUE(g->syncPristineFromCompiledFiles());
  // The walk went on past the failure.
  EXPECT_EQ(g->virtualFiles.Get("z.ts")->Content, "after");
}

TEST_F(CustomCodeSteps, AbsorbingAnotherMapReplacesEqualPaths) {
  auto g = Prepared();
  auto mock = Prepared();
  Put(*g, "a.go", "ours");
  Put(*g, "b.go", "ours");
  Put(*mock, "a.go", "theirs");
  Put(*mock, "mock/c.go", "theirs");
  g->absorbVirtualFiles(*mock);
  auto all = g->virtualFileSnapshot();
  // Two paths on each side with a.go in common leave three.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all["a.go"].Content, "theirs");
  EXPECT_EQ(all["b.go"].Content, "ours");
  EXPECT_EQ(all["mock/c.go"].Content, "theirs");
  EXPECT_EQ(all.begin()->first, "a.go");  // walked in path order
}

}  // namespace
}  // namespace generator::generate
