/*
 * Exercises the tracker from construction to `Close`, mostly on an in-memory file system and once
 * on the real disk for symbolic links and descriptor writes. The tests feed files in, call
 * `GetResult` to drain the threads, and then compare the record map and the text of the lock file.
 * That call has to come before any look at the lock file, whose lines are written in the
 * background. The last test puts eight sender threads on one queue.
 */
#include "generator/pkg/filetracking/tracker.h"

#include <gtest/gtest.h>

#include <thread>

#include "config/lockfile/normalized_sha1_hasher.h"

namespace generator::filetracking {
namespace {

namespace fs = support::fs;

// Owns the file system that `Opts` passes on as a bare pointer, so it has to be declared before
// the tracker and outlive it.
struct Fixture {
  std::unique_ptr<fs::FS> mem = fs::NewMemFS();
  Options Opts(std::string id = "abc") { return Options{.OutDir = "/out", .GenLockId = std::move(id), .FS = mem.get()}; }
  std::string LockPath(std::string id = "abc") { return "/out/.vantorel/generated-files-" + id + ".lock"; }
};

// Returning true from the callback lets the iteration go on to the next key.
std::vector<std::string> Keys(const TrackedFiles& m) {
  std::vector<std::string> keys;
  m.Keys()([&](const std::string& k) {
    keys.push_back(k);
    return true;
  });
  return keys;
}

std::string Sum(std::string_view content) { return "sha1:" + *config::lockfile::HashNormalizedSHA1(content); }

TEST(Tracker, RecordsInFirstOrderWithLatestChecksumAndLockLines) {
  Fixture f;
  Tracker t(support::Context(), f.Opts());
  t.TrackFile("b.ts", "one");
  t.TrackFile("a.ts", "x");
  // The second write of `b.ts` replaces the checksum but keeps the first position in the map,
  // while the lock file gets a line per call and so lists the path twice.
  t.TrackFile("b.ts", "two");
  t.TrackFile("README.md", "untracked");
  t.TrackFile("internal/sdk/.gitignore", "untracked");
  auto result = t.GetResult();
  EXPECT_EQ(Keys(*result.NewFiles), (std::vector<std::string>{"b.ts", "a.ts"}));
  EXPECT_EQ(result.NewFiles->GetOrZero("b.ts").LastWriteChecksum, Sum("two"));
  EXPECT_EQ(*f.mem->ReadFile(f.LockPath()), "b.ts\na.ts\nb.ts\n");
  // The same map is handed out again, and later updates are visible to holders.
  auto again = t.GetResult();
  EXPECT_EQ(again.NewFiles, result.NewFiles);
  // The queue is gone after `GetResult`, so this takes the direct deletion and is visible at once.
  t.UntrackFile("a.ts");
  EXPECT_FALSE(result.NewFiles->Has("a.ts"));
  t.Close(support::Context());
  EXPECT_FALSE(f.mem->Exists(f.LockPath()));
  t.Close(support::Context());
  EXPECT_THROW(t.TrackFile("c.ts", "late"), std::logic_error);
}

TEST(Tracker, UntrackBeforeResultIsOrderedAfterTrack) {
  Fixture f;
  Tracker t(support::Context(), f.Opts());
  t.TrackFile("a.ts", "x");
  // Sent through the same queue after the track has been taken, so the task handles it second and
  // the map ends up empty.
  t.UntrackFile("a.ts");
  EXPECT_EQ(t.GetResult().NewFiles->Len(), 0);
}

TEST(Tracker, ResultRightAfterCreationWhileTheTaskStarts) {
  Fixture f;
  // The checksum task may first run after `GetResult` has dropped the tracker's channel.
  for (int i = 0; i < 200; ++i) {
    Tracker t(support::Context(), f.Opts());
    // Creates the entry on this thread without using the queue, so the count of 1 does not depend
    // on when the task starts.
    t.UpdateTrackedFileChecksum("a.ts", "x");
    EXPECT_EQ(t.GetResult().NewFiles->Len(), 1);
  }
}

TEST(Tracker, UpdatesKeepOtherFields) {
  Fixture f;
  Tracker t(support::Context(), f.Opts());
  t.TrackFile("a.ts", "x");
  auto r = t.GetResult();
  t.UpdateTrackedFile("a.ts", "id1", "blob1");
  t.UpdateTrackedFile("new.ts", "id2", "blob2");
  // Matches a default pattern and has no entry yet, so nothing is created.
  t.UpdateTrackedFile("README.md", "id3", "blob3");
  auto a = r.NewFiles->GetOrZero("a.ts");
  EXPECT_EQ(a.LastWriteChecksum, Sum("x"));
  EXPECT_EQ(a.ID, "id1");
  EXPECT_EQ(r.NewFiles->GetOrZero("new.ts").LastWriteChecksum, "");
  EXPECT_FALSE(r.NewFiles->Has("README.md"));
  t.UpdateTrackedFileChecksum("a.ts", "y");
  EXPECT_EQ(r.NewFiles->GetOrZero("a.ts").LastWriteChecksum, Sum("y"));
  EXPECT_EQ(r.NewFiles->GetOrZero("a.ts").PristineGitObject, "blob1");
  // An `Error` that converts to false means success. The queue is already closed here, which does
  // not matter to the immediate call.
  ASSERT_FALSE(t.TrackFileImmediate("c.ts", "z"));
  EXPECT_EQ(r.NewFiles->GetOrZero("c.ts").LastWriteChecksum, Sum("z"));
}

TEST(Tracker, SkipModes) {
  Fixture f;
  ASSERT_FALSE(f.mem->MkdirAll("/out/.vantorel"));
  // One line ends in `\r\n` and one in `\n`; both have to come back without their line ending.
  ASSERT_FALSE(f.mem->WriteFile(f.LockPath(), "old/one.ts\r\nold/two.ts\n"));
  Options o = f.Opts();
  o.SkipChecksums = true;
  o.SkipTempLockFile = true;
  Tracker t(support::Context(), o);
  t.TrackFile("a.ts", "x");
  auto r = t.GetResult();
  EXPECT_EQ(r.PreviousFiles, (std::vector<std::string>{"old/one.ts", "old/two.ts"}));
  EXPECT_EQ(r.NewFiles->GetOrZero("a.ts").LastWriteChecksum, "");
  t.UpdateTrackedFileChecksum("a.ts", "y");
  EXPECT_EQ(r.NewFiles->GetOrZero("a.ts").LastWriteChecksum, "");
  EXPECT_EQ(*f.mem->ReadFile(f.LockPath()), "old/one.ts\r\nold/two.ts\n");  // nothing appended
  t.Close(support::Context());
  // Reading the leftover already marked it as open, so `Close` removes it although the skip option
  // kept new lines out.
  EXPECT_FALSE(f.mem->Exists(f.LockPath()));  // a leftover is still removed
}

TEST(Tracker, LeftoverLinesComeFirstThenNewOnes) {
  Fixture f;
  ASSERT_FALSE(f.mem->MkdirAll("/out/.vantorel"));
  ASSERT_FALSE(f.mem->WriteFile(f.LockPath(), "x\ny\n"));
  Tracker t(support::Context(), f.Opts());
  t.TrackFile("z", "1");
  EXPECT_EQ(t.GetResult().PreviousFiles, (std::vector<std::string>{"x", "y"}));
  // The leftover content is kept and `z` is added after it, so a second run that dies would still
  // leave the older paths to the next one.
  EXPECT_EQ(*f.mem->ReadFile(f.LockPath()), "x\ny\nz\n");
}

TEST(Tracker, HeaderPatternsLastMatchDecides) {
  Fixture f;
  Tracker t(support::Context(), f.Opts());
  EXPECT_FALSE(t.AddHeaderToFile("a.ts"));
  t.AddHeaderPatterns.push_back({*CompilePattern(".*"), false});
  t.AddHeaderPatterns.push_back({*CompilePattern(R"(\.md$)"), true});
  EXPECT_FALSE(t.AddHeaderToFile("docs/x.md"));
  EXPECT_TRUE(t.AddHeaderToFile("src/x.ts"));
  // The unclosed group fails to compile, and here true means that an error came back. The pattern
  // is not added.
  EXPECT_TRUE(t.AddUntrackedPattern("(bad"));
  ASSERT_FALSE(t.AddUntrackedPattern("^gen/"));
  EXPECT_TRUE(t.IsUntrackedPatternFile("gen/a"));
}

// A lock id that is not a plain file name gets no temporary lock file: it could name a file
// anywhere.
TEST(Tracker, UnsafeLockIdGetsNoTemporaryLockFile) {
  for (std::string id : {"../../escape", "a/b", "..", "."}) {
    Fixture f;
    std::vector<std::string> lines;
    auto log = logging::NewWriterLogger(logging::Level::Info, [&](std::string_view s) { lines.emplace_back(s); }, {});
    Tracker t(logging::WithLogger(support::Context(), log), f.Opts(id));
    t.TrackFile("a.ts", "x");
    EXPECT_EQ(t.GetResult().NewFiles->Len(), 1);
    // The single line comes from the constructor. Tracking adds none, because without a lock file
    // `Process` skips the append.
    ASSERT_EQ(lines.size(), 1u) << id;
    EXPECT_TRUE(lines[0].starts_with("ERROR\tFailed to parse lock file\t{\"error\": ")) << lines[0];
    EXPECT_FALSE(f.mem->Exists("/out/.vantorel"));
    EXPECT_FALSE(f.mem->Exists("/escape"));
  }
}

// A planted link in place of the lock file (or of its folder) is never written through.
TEST(Tracker, LockFileIsNotOpenedThroughALink) {
  std::string dir = testing::TempDir() + "tracker_link_" + std::to_string(::getpid());
  fs::FS& os = fs::OS();
  (void)os.RemoveAll(dir);
  ASSERT_FALSE(os.MkdirAll(dir + "/out/.vantorel"));
  ASSERT_FALSE(os.WriteFile(dir + "/victim", "precious\n"));
  // The link sits exactly where the lock file belongs, so the open fails with `O_NOFOLLOW` and the
  // tracker runs without a lock file. `Close` then has nothing to remove.
  ASSERT_FALSE(os.Symlink(dir + "/victim", dir + "/out/.vantorel/generated-files-abc.lock"));
  {
    Tracker t(support::Context(), Options{.OutDir = dir + "/out", .GenLockId = "abc", .FS = &os});
    t.TrackFile("a.ts", "x");
    (void)t.GetResult();
    t.Close(support::Context());
  }
  EXPECT_EQ(*os.ReadFile(dir + "/victim"), "precious\n");
  // On disk, lines are appended with the real file.
  ASSERT_FALSE(os.Remove(dir + "/out/.vantorel/generated-files-abc.lock"));
  {
    // With the link gone the path does not exist, so the first written line creates a regular file
    // through the descriptor branch.
    Tracker t(support::Context(), Options{.OutDir = dir + "/out", .GenLockId = "abc", .FS = &os});
    t.TrackFile("a.ts", "x");
    t.TrackFile("b.ts", "y");
    (void)t.GetResult();
    EXPECT_EQ(*os.ReadFile(dir + "/out/.vantorel/generated-files-abc.lock"), "a.ts\nb.ts\n");
  }
  (void)os.RemoveAll(dir);
}

TEST(Tracker, ManyThreadsTrackConcurrently) {
  // Every sender reuses one buffer, overwritten as soon as `TrackFile` returns: the task hashes
  // its own copy. Half of the files are untracked again by their sender.
  Fixture f;
  Tracker t(support::Context(), f.Opts());
  auto content = [](int i, int j) { return "content " + std::to_string(i) + "/" + std::to_string(j) + "\r\n"; };
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&t, &content, i] {
      std::string buffer;
      for (int j = 0; j < 50; ++j) {
        const std::string path = "f" + std::to_string(i) + "_" + std::to_string(j);
        buffer = content(i, j);
        t.TrackFile(path, buffer);
        // Overwrites the characters in place, so a task that still read the sender's buffer would
        // hash `#` characters and fail the checksum comparison below.
        buffer.assign(buffer.size(), '#');
        if (j % 2 == 1) t.UntrackFile(path);
      }
    });
  }
  for (auto& th : threads) th.join();
  auto result = t.GetResult();
  // 8 threads with 50 files each make 400, and the 25 odd numbers per thread are untracked again,
  // which leaves 200.
  ASSERT_EQ(result.NewFiles->Len(), 200);
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 50; j += 2) {
      const std::string path = "f" + std::to_string(i) + "_" + std::to_string(j);
      EXPECT_EQ(result.NewFiles->GetOrZero(path).LastWriteChecksum, Sum(content(i, j))) << path;
    }
  }
  // The lock file lists the tracked paths in the order the task took them, which is the
  // order of the records (the untracked ones being left out there).
  std::vector<std::string> lines, tracked;
  std::string text = *f.mem->ReadFile(f.LockPath());
  for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::string line = text.substr(at, nl - at);
    // The number after the underscore decides: `f3_14` gives 14, which is even and still tracked,
    // while `f3_15` was untracked by its sender.
    if ((std::stoi(line.substr(line.find('_') + 1)) % 2) == 0) tracked.push_back(line);
    lines.push_back(std::move(line));
  }
  // Untracking deletes only the record, so the lock file still has a line for each of the 400
  // tracked files.
  EXPECT_EQ(lines.size(), 400u);
  EXPECT_EQ(tracked, Keys(*result.NewFiles));
}

}  // namespace
}  // namespace generator::filetracking
