// `vantorel orphaned` through the built executable, over fixture trees of its own.
#include "cli/cmd/orphaned.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "generator/pkg/generate/generated_marker.h"
#include "support/fs/fs.h"
#include "support/testing/binary.h"

namespace orphaned_test {
namespace {

namespace fs = support::fs;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kMarked = "/*\n * " + std::string(generator::generate::kGeneratedFileMarker) + ". DO NOT EDIT.\n */\nexport {};\n";

// Sets or clears the immutable flag of a file; false when the file system or our rights refuse.
bool SetImmutable(const std::string& path, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

struct Orphaned : ::testing::Test {
  std::string root, tree, outside;
  std::vector<std::string> immutable;

  void SetUp() override {
    auto dir = fs::OS().MkdirTemp("", "orphaned-test-*");
    ASSERT_TRUE(dir);
    root = *dir;
    tree = root + "/tree";
    outside = root + "/outside";
    // One SDK with its lock file in .vantorel (paths relative to sdk), one with it beside the
    // files, and one whose lock lists its files only under trackedFiles (so it tracks nothing).
    Write("sdk/.vantorel/gen.lock", "lockVersion: 2.0.0\ngeneratedFiles:\n  - src/index.ts\n  - src/models/a.ts\n  - ./src/models/b.ts\n");
    Write("sdk/src/index.ts", kMarked);
    Write("sdk/src/models/a.ts", kMarked);
    Write("sdk/src/models/b.ts", kMarked);
    Write("sdk/src/models/old/stale.ts", kMarked);  // orphan: its folder goes with it
    Write("sdk/src/gone/only.ts", kMarked);         // orphan
    Write("sdk/src/handwritten.ts", "export const mine = 1;\n");
    Write("sdk/src/long.ts", std::string(cli::cmd::kOrphanedMaxLineBytes + 10, 'x') + "\n" + kMarked);  // search ends at the long line
    Write("sdk/README.md", kMarked);
    Write("sdk/docs/page.txt", kMarked);
    for (const char* hidden : {"sdk/hooks/h.ts", "sdk/node_modules/m/x.ts", "sdk/vendor/v.ts", "sdk/dist/d.ts",
                               "sdk/.github/w.ts", "sdk/__pycache__/c.py", "sdk/src/compiled.pyc", "sdk/src/compiled.pyo"}) {
      Write(hidden, kMarked);
    }
    Write("py/gen.lock", "generatedFiles:\n  - lib/a.py\n");
    Write("py/lib/a.py", "# " + std::string(generator::generate::kGeneratedFileMarker) + "\n");
    Write("legacy/.vantorel/gen.lock", "trackedFiles:\n  main.go:\n    id: abc\n");
    Write("legacy/main.go", "// " + std::string(generator::generate::kGeneratedFileMarker) + "\n");  // orphan
    Write("broken/gen.lock", "generatedFiles: [unclosed\n");
    // Links to generated files outside the tree are neither reported nor followed, and a FIFO
    // (which would block a reader) is never opened.
    ASSERT_FALSE(fs::OS().MkdirAll(outside));
    ASSERT_FALSE(fs::OS().WriteFile(outside + "/target.ts", kMarked));
    ASSERT_FALSE(fs::OS().Symlink(outside + "/target.ts", tree + "/sdk/src/link.ts"));
    ASSERT_FALSE(fs::OS().Symlink(outside, tree + "/sdk/src/linkdir"));
    ASSERT_EQ(::mkfifo((tree + "/sdk/src/pipe.ts").c_str(), 0644), 0);
  }
  void TearDown() override {
    for (const std::string& p : immutable) (void)SetImmutable(p, false);
    (void)::chmod((tree + "/sdk/src/locked").c_str(), 0755);
    (void)fs::OS().RemoveAll(root);
  }
  void Write(const std::string& rel, const std::string& text) {
    ASSERT_FALSE(fs::OS().MkdirAll(fs::Dir(tree + "/" + rel)));
    ASSERT_FALSE(fs::OS().WriteFile(tree + "/" + rel, text));
  }
  bool Exists(const std::string& rel) { return static_cast<bool>(fs::OS().Lstat(tree + "/" + rel)); }
  support::process::Output Run(std::vector<std::string> args, const std::string& dir) {
    args.insert(args.begin(), "orphaned");
    return support::testing::RunBinary(std::move(args), {"HOME=" + root, "VANTOREL_API_KEY=", "NO_COLOR=1", "GITHUB_ACTIONS="},
                                       dir);
  }
  // The paths listed between "Orphaned files:" and the hint.
  static std::vector<std::string> Listed(const std::string& err, const std::string& bullet) {
    std::vector<std::string> out;
    std::size_t at = err.find("Orphaned files:\n");
    std::size_t end = err.find("\nTo delete these files, run with --delete flag\n");
    if (at == std::string::npos || end == std::string::npos) return out;
    std::string body = err.substr(at + 16, end - at - 16);
    for (std::size_t i = 0; i < body.size();) {
      std::size_t nl = body.find('\n', i);
      std::string line = body.substr(i, nl - i);
      if (line.starts_with(bullet)) out.push_back(line.substr(bullet.size()));
      if (nl == std::string::npos) break;
      i = nl + 1;
    }
    return out;
  }
};

TEST_F(Orphaned, ListsUntrackedGeneratedFilesAndFails) {
  auto out = Run({}, tree);
  EXPECT_EQ(out.ExitCode, 1) << out.Stderr;
  const std::vector<std::string> want = {"legacy/main.go", "sdk/src/gone/only.ts", "sdk/src/models/old/stale.ts"};
  EXPECT_EQ(Listed(out.Stderr, ""), want) << out.Stderr;
  EXPECT_THAT(out.Stderr, HasSubstr("found 3 orphaned files"));
  EXPECT_THAT(out.Stderr, Not(HasSubstr("Deleting")));
  for (const std::string& rel : want) EXPECT_TRUE(Exists(rel)) << rel;

  // Markdown files and docs folders are looked at on request.
  auto md = Run({"--skip-md=false"}, tree);
  EXPECT_EQ(md.ExitCode, 1);
  const std::vector<std::string> withDocs = {"legacy/main.go", "sdk/README.md", "sdk/docs/page.txt", "sdk/src/gone/only.ts",
                                             "sdk/src/models/old/stale.ts"};
  EXPECT_EQ(Listed(md.Stderr, ""), withDocs) << md.Stderr;
}

TEST_F(Orphaned, VerboseNamesTheLockFilesAndCounts) {
  auto out = Run({"--verbose", "--directory", tree}, root);
  EXPECT_EQ(out.ExitCode, 1) << out.Stderr;
  EXPECT_THAT(out.Stderr, HasSubstr("Found 4 gen.lock file(s):"));
  for (const char* lock : {"  - broken/gen.lock", "  - legacy/.vantorel/gen.lock", "  - py/gen.lock", "  - sdk/.vantorel/gen.lock"}) {
    EXPECT_THAT(out.Stderr, HasSubstr(lock));
  }
  EXPECT_THAT(out.Stderr, HasSubstr("warning: failed to parse broken/gen.lock: failed to parse gen.lock:"));
  EXPECT_THAT(out.Stderr, HasSubstr("warning: failed to parse legacy/.vantorel/gen.lock: no generatedFiles entries found in gen.lock"));
  EXPECT_THAT(out.Stderr, HasSubstr("Summary:\nFiles in gen.lock: 4\nOrphaned files: 3\n"));
  EXPECT_EQ(Listed(out.Stderr, "  - "),
            (std::vector<std::string>{"legacy/main.go", "sdk/src/gone/only.ts", "sdk/src/models/old/stale.ts"}));
}

TEST_F(Orphaned, DeleteRemovesOrphansAndTheFoldersTheyLeftEmpty) {
  auto out = Run({"--delete", "-v"}, tree);
  EXPECT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_THAT(out.Stderr, HasSubstr("Deleting orphaned files...\n"));
  EXPECT_THAT(out.Stderr, HasSubstr("Deleted: sdk/src/models/old/stale.ts"));
  EXPECT_THAT(out.Stderr, HasSubstr("\nDeleted 3 of 3 orphaned files\n"));
  EXPECT_THAT(out.Stderr, HasSubstr("Removed empty directory: sdk/src/models/old"));
  EXPECT_THAT(out.Stderr, HasSubstr("Removed 2 empty directories"));
  EXPECT_THAT(out.Stderr, HasSubstr("✓ Cleanup complete"));
  for (const char* gone : {"legacy/main.go", "sdk/src/gone", "sdk/src/models/old"}) EXPECT_FALSE(Exists(gone)) << gone;
  for (const char* kept : {"legacy", "sdk/src/models/a.ts", "sdk/src/handwritten.ts", "sdk/src/long.ts", "sdk/README.md",
                           "sdk/hooks/h.ts", "sdk/src/link.ts", "sdk/src/linkdir", "sdk/src/pipe.ts"}) {
    EXPECT_TRUE(Exists(kept)) << kept;
  }
  EXPECT_TRUE(fs::OS().Lstat(outside + "/target.ts"));

  auto again = Run({}, tree);
  EXPECT_EQ(again.ExitCode, 0) << again.Stderr;
  EXPECT_THAT(again.Stderr, HasSubstr("No orphaned files found\n"));
}

TEST_F(Orphaned, PruningStopsAtTheStartingFolder) {
  // The scanned folder's only files are orphans (its lock file carries the marker itself and
  // lists only a file that is gone): once they are deleted it is empty, and it stays.
  const std::string start = root + "/start";
  ASSERT_FALSE(fs::OS().MkdirAll(start + "/a/b"));
  ASSERT_FALSE(fs::OS().WriteFile(start + "/gen.lock", "# " + std::string(generator::generate::kGeneratedFileMarker) +
                                                           "\ngeneratedFiles:\n  - removed.ts\n"));
  ASSERT_FALSE(fs::OS().WriteFile(start + "/a/b/c.ts", kMarked));
  auto out = Run({"--delete", "--directory", "start"}, root);
  EXPECT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_THAT(out.Stderr, HasSubstr("Deleted 2 of 2 orphaned files"));
  auto entries = fs::OS().ReadDir(start);
  ASSERT_TRUE(entries) << "the starting folder was removed";
  EXPECT_TRUE(entries->empty());
}

TEST_F(Orphaned, AFileThatCannotBeDeletedFailsTheCommandAfterTheOthers) {
  Write("sdk/src/locked/held.ts", kMarked);
  const std::string held = tree + "/sdk/src/locked/held.ts";
  // Root removes files from read-only folders, but not immutable files; others are stopped by
  // a read-only folder. Either way the trick is tried on a probe first.
  if (::geteuid() == 0) {
    if (!SetImmutable(held, true)) GTEST_SKIP() << "the file system does not keep immutable files";
    immutable.push_back(held);
  } else {
    ASSERT_EQ(::chmod((tree + "/sdk/src/locked").c_str(), 0555), 0);
  }
  if (::unlink(held.c_str()) == 0) GTEST_SKIP() << "no way to make a file undeletable here";

  auto out = Run({"--delete"}, tree);
  EXPECT_EQ(out.ExitCode, 1) << out.Stderr;
  EXPECT_THAT(out.Stderr, HasSubstr("Deleted 3 of 4 orphaned files"));
  EXPECT_THAT(out.Stderr, HasSubstr("Failed to delete 1 files:"));
  EXPECT_THAT(out.Stderr, HasSubstr("  sdk/src/locked/held.ts: remove sdk/src/locked/held.ts: "));
  EXPECT_THAT(out.Stderr, HasSubstr("failed to delete 1 of 4 orphaned files"));
  EXPECT_THAT(out.Stderr, Not(HasSubstr("Cleanup complete")));
  for (const char* gone : {"legacy/main.go", "sdk/src/gone", "sdk/src/models/old"}) EXPECT_FALSE(Exists(gone)) << gone;
  EXPECT_TRUE(Exists("sdk/src/locked/held.ts"));
}

TEST_F(Orphaned, StartingFolderProblems) {
  struct Case {
    std::string dir;
    int code;
    std::string want;
  };
  ASSERT_FALSE(fs::OS().MkdirAll(root + "/empty/sub"));
  ASSERT_FALSE(fs::OS().MkdirAll(root + "/vendor/.vantorel"));
  ASSERT_FALSE(fs::OS().WriteFile(root + "/vendor/.vantorel/gen.lock", "generatedFiles: [a.ts]\n"));
  ASSERT_FALSE(fs::OS().WriteFile(root + "/vendor/a.ts", kMarked));
  for (const Case& c : std::vector<Case>{
           {"empty", 1, "no gen.lock files found in empty"},
           {"missing", 1, "no gen.lock files found in missing"},
           // A starting folder is entered whatever its name.
           {"vendor", 0, "No orphaned files found"},
       }) {
    auto out = Run({"-d", c.dir}, root);
    EXPECT_EQ(out.ExitCode, c.code) << c.dir << "\n" << out.Stderr;
    EXPECT_THAT(out.Stderr, HasSubstr(c.want)) << c.dir;
  }
}

TEST(OrphanedMarker, TheTypeScriptHeaderCarriesTheMarker) {
  auto features = fs::OS().ReadFile(support::testing::SourcePath("generator/templates/typescriptv2/features.ts").string());
  if (!features) GTEST_SKIP() << "the source tree is not at hand";
  const std::string_view marker = generator::generate::kGeneratedFileMarker;
  std::size_t header = features->find("function getAutoGeneratedHeader");
  ASSERT_NE(header, std::string::npos);
  EXPECT_NE(features->find(marker, header), std::string::npos);
}

}  // namespace
}  // namespace orphaned_test
