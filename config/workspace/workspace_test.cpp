/*
 * Exercises directory creation, the upward search and the temp path on in-memory file systems.
 * Each case or test fills its own file system with Put and passes it in. The starting paths are
 * absolute, so the process's working directory plays no part.
 */
#include "config/workspace/workspace.h"

#include <gtest/gtest.h>

#include "config/internal/testing/memfs_test.h"

namespace {

namespace ws = config::workspace;
using config::testing::Get;
using config::testing::Put;

TEST(EnsureVantorelDir, GitIgnoreLines) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::string after;
  };
  // Added lines keep the order of the built-in list and skip those present: with "temp/" there,
  // only "logs/" and "reports/" follow.
  const Case cases[] = {
      {"missing file", std::nullopt, "logs/\ntemp/\nreports/\n"},
      {"line without final break", std::string("custom"), "custom\nlogs/\ntemp/\nreports/\n"},
      {"spaced line counts", std::string("  temp/  \n"), "  temp/  \nlogs/\nreports/\n"},
      {"complete file untouched", std::string("reports/\nlogs/\ntemp/"), "reports/\nlogs/\ntemp/"},
  };
  for (const auto& c : cases) {
    auto fs = support::fs::NewMemFS();
    if (c.before) Put(*fs, "/p/.vantorel/.gitignore", *c.before);
    // Holds an error in the missing-file case; it is dereferenced only under the check below,
    // which requires an earlier file.
    const auto before = fs->Stat("/p/.vantorel/.gitignore");
    ASSERT_FALSE(ws::EnsureVantorelDir("/p", fs.get())) << c.name;
    EXPECT_EQ(Get(*fs, "/p/.vantorel/.gitignore"), c.after) << c.name;
    // Equal content alone would not reveal a needless rewrite, so the modification time must stay
    // the same too.
    if (c.before && c.after == *c.before) {
      EXPECT_EQ(fs->Stat("/p/.vantorel/.gitignore")->ModTimeUnixNano, before->ModTimeUnixNano);
    }
  }
}

TEST(FindWorkspace, PlacesInOrder) {
  auto fs = support::fs::NewMemFS();
  Put(*fs, "/a/.vantorel/gen.yaml", "parent");
  Put(*fs, "/a/b/.vantorel/gen.yaml", "child");
  Put(*fs, "/a/b/gen.yaml", "outside");
  Put(*fs, "/x/.gen/workflow.yaml", "gen dir");

  // Both the parent's file and the plain /a/b/gen.yaml exist, yet the start's own `.vantorel` is
  // examined first.
  auto nearest = ws::FindWorkspace("/a/b", {.FindFile = "gen.yaml", .Recursive = true, .FS = fs.get()});
  ASSERT_TRUE(nearest.has_value());
  EXPECT_EQ(nearest->Path, "/a/b/.vantorel/gen.yaml");
  EXPECT_EQ(nearest->Data, "child");

  auto outside = ws::FindWorkspace("/a/b", {.FindFile = "gen.yaml", .AllowOutsideWorkspace = true, .Recursive = true, .FS = fs.get()});
  EXPECT_EQ(outside->Path, "/a/b/gen.yaml");

  // /a/c/d does not exist; the walk works on path text and reaches /a/.vantorel as its fifth
  // place.
  auto up = ws::FindWorkspace("/a/c/d", {.FindFile = "gen.yaml", .Recursive = true, .FS = fs.get()});
  EXPECT_EQ(up->Path, "/a/.vantorel/gen.yaml");

  // The sixth place is the match: two each for /x/y/z and /x/y, then /x/.vantorel, then /x/.gen.
  auto gen = ws::FindWorkspace("/x/y/z", {.FindFile = "workflow.yaml", .Recursive = true, .FS = fs.get()});
  EXPECT_EQ(gen->Path, "/x/.gen/workflow.yaml");

  // The start already ends in `.gen`, so nothing is appended to it.
  auto dir = ws::FindWorkspace("/x/.gen", {.FindFile = "", .FS = fs.get()});
  EXPECT_EQ(dir->Path, "/x/.gen");
  EXPECT_EQ(dir->Data, "");
}

TEST(FindWorkspace, NotFoundAndFailures) {
  auto fs = support::fs::NewMemFS();
  // Without Recursive, /p/.vantorel/gen.lock is the one place examined.
  auto lock = ws::FindWorkspace("/p", {.FindFile = "gen.lock", .FS = fs.get()});
  ASSERT_FALSE(lock.has_value());
  EXPECT_TRUE(lock.error().Message().starts_with("could not find gen.lock: ")) << lock.error().Message();
  EXPECT_TRUE(support::Is(lock.error(), support::fs::ErrNotExist));

  // Reaching the root ends the walk.
  auto none = ws::FindWorkspace("/deep/er/still", {.FindFile = "x.yaml", .Recursive = true, .FS = fs.get()});
  EXPECT_TRUE(support::Is(none.error(), support::fs::ErrNotExist));

  // A place that exists but cannot be examined stops the search.
  Put(*fs, "/q/.vantorel", "a file where a folder belongs");
  // The stat error here is not ErrNotExist, so the search stops before /q/.gen.
  auto blocked = ws::FindWorkspace("/q", {.FindFile = "gen.yaml", .Recursive = true, .FS = fs.get()});
  ASSERT_FALSE(blocked.has_value());
  EXPECT_TRUE(blocked.error().Message().starts_with("failed to stat /q/.vantorel/gen.yaml: ")) << blocked.error().Message();

  // The search fails here, so the path is built from the starting directory.
  EXPECT_EQ(ws::FindWorkspaceTempDir("/none", {.FindFile = "", .FS = fs.get()}), "/none/.vantorel/temp");
  Put(*fs, "/w/.vantorel/x", "");
  EXPECT_EQ(ws::FindWorkspaceTempDir("/w", {.FindFile = "", .FS = fs.get()}), "/w/.vantorel/temp");
}

}  // namespace
