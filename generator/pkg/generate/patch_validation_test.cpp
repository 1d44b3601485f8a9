/*
 * Checks which patches may touch the generated output. The path tests feed single paths to a
 * patchValidator that knows just an output directory, the mode tests call free functions, and the
 * operation tests run whole operations against a fake project. Project builds that setting from an
 * in-memory file system, a lock file and a tracker, and its V() makes a fresh validator over the
 * same three on each call. Refusals are compared by their text, so a changed message breaks a test
 * as surely as a changed rule. Steps of the guard test share one Project, and files written early
 * are used again later.
 */
#include "generator/pkg/generate/patch_validation.h"

#include <gtest/gtest.h>

#include "config/lockfile/normalized_sha1_hasher.h"

namespace generator::generate {
namespace {

namespace fs = support::fs;
namespace lf = config::lockfile;
using gitdiff::PatchOperation;

PatchOperation Op(std::string type, std::string source, std::string target) {
  PatchOperation op;
  op.Type = std::move(type);
  op.SourcePath = std::move(source);
  op.TargetPath = std::move(target);
  return op;
}

TEST(PatchPaths, OutputPathTable) {
  patchValidator v{.OutDir = "/work/sdk"};
  for (auto p : {"src/a.ts", "./src/../src/a.ts"}) {
    auto r = v.validatePatchOutputPath(p);
    ASSERT_TRUE(r) << p << ": " << r.error().Message();
    EXPECT_EQ(*r, "src/a.ts");
  }
  // A name may begin with two dots; only a whole ".." segment climbs, so a plain prefix test would
  // wrongly refuse this one.
  EXPECT_EQ(*v.validatePatchOutputPath("..foo"), "..foo");
  // Windows forms are refused on whatever platform the test runs, including "C:x", which has a
  // drive but no slash after it.
  for (auto p : {"/etc/passwd", "\\tmp\\x", "C:\\x", "c:/x", "C:x"}) {
    auto r = v.validatePatchOutputPath(p);
    ASSERT_FALSE(r) << p;
    EXPECT_NE(r.error().Message().find("is absolute"), std::string::npos) << r.error().Message();
  }
  for (auto p : {"../x", "a/../../x", ".."}) {
    auto r = v.validatePatchOutputPath(p);
    ASSERT_FALSE(r) << p;
    EXPECT_NE(r.error().Message().find("resolves outside the output directory"), std::string::npos);
  }
  EXPECT_EQ(v.validatePatchOutputPath("../x").error().Message(),
            "patch path \"../x\" resolves outside the output directory (/work/x); patch files can only target generated "
            "files inside /work/sdk");
  for (auto p : {".", "a/.."}) {
    auto r = v.validatePatchOutputPath(p);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().Message().find("resolves to the output directory"), std::string::npos);
  }
  // The explicit length 3 keeps the NUL and the "b" in the string; built from the literal alone it
  // would end after "a".
  EXPECT_NE(v.validatePatchOutputPath(std::string("a\0b", 3)).error().Message().find("NUL byte"), std::string::npos);
  // Relative output directories are resolved against the working directory.
  patchValidator rel{.OutDir = "sdk"};
  EXPECT_EQ(*rel.validatePatchOutputPath("x/y"), "x/y");
}

// A folder of the path that is a link leading out of the output directory is refused, though
// the path reads as inside; links that stay inside are fine.
TEST(PatchPaths, LinksOfExistingFoldersAreFollowed) {
  auto dir = fs::OS().MkdirTemp("", "vantorel-patch-links-*");
  ASSERT_TRUE(dir.has_value());
  const std::string out = *dir + "/sdk";
  ASSERT_FALSE(fs::OS().MkdirAll(out + "/src"));
  ASSERT_FALSE(fs::OS().MkdirAll(*dir + "/elsewhere"));
  ASSERT_FALSE(fs::OS().Symlink(*dir + "/elsewhere", out + "/escape"));
  ASSERT_FALSE(fs::OS().Symlink("src", out + "/inner"));
  // This target is never created, so the refusal must also work for a link that points at nothing,
  // and for a link in the last segment.
  ASSERT_FALSE(fs::OS().Symlink(*dir + "/elsewhere/file.txt", out + "/file-link.txt"));
  patchValidator v{.OutDir = out};
  for (auto p : {"escape/x.ts", "escape/deeper/x.ts", "file-link.txt"}) {
    auto r = v.validatePatchOutputPath(p);
    ASSERT_FALSE(r) << p;
    EXPECT_NE(r.error().Message().find("leads through a link outside the output directory"), std::string::npos)
        << r.error().Message();
  }
  EXPECT_EQ(*v.validatePatchOutputPath("inner/a.ts"), "inner/a.ts");
  // The folder src/new does not exist yet; a patch may create it, so missing segments are no
  // reason to refuse.
  EXPECT_EQ(*v.validatePatchOutputPath("src/new/a.ts"), "src/new/a.ts");
  (void)fs::OS().RemoveAll(*dir);
}

TEST(PatchPaths, Protected) {
  // The first segment is compared without regard to case, because on a case-insensitive file
  // system .GIT is the same folder as .git.
  for (auto p : {".vantorel/gen.yaml", ".vantorel", ".git/config", ".git", ".GIT/config", ".Git", ".VANTOREL/gen.yaml"})
    EXPECT_TRUE(isProtectedPatchPath(p)) << p;
  // Just a whole first segment counts: a nested .git and a name that merely starts with .vantorel
  // pass.
  for (auto p : {"sub/.git/x", ".vantorel2/x"}) EXPECT_FALSE(isProtectedPatchPath(p)) << p;
  patchValidator v{.OutDir = "/sdk"};
  auto err = v.validatePatchOperations({Op("modify", ".git/config", ".git/config")}, {});
  EXPECT_EQ(err.Message(), "patch references protected path \".git/config\"");
}

TEST(PatchModes, Table) {
  // For a refused mode, bits and present are not read, as the loop goes on after checking the
  // message. An empty mode is accepted but reported as absent, which differs from a mode of 0.
  struct Case {
    const char* mode;
    std::uint32_t bits;
    bool present;
    bool ok;
  } cases[] = {{"100644", 0644, true, true}, {"100755", 0755, true, true}, {"644", 0644, true, true}, {"", 0, false, true},
               {"100664", 0, false, false}, {"120000", 0, false, false}, {"7", 0, false, false}, {"040000", 0, false, false}};
  for (const auto& c : cases) {
    auto r = patchMode(c.mode);
    ASSERT_EQ(r.has_value(), c.ok) << c.mode;
    if (!c.ok) {
      EXPECT_EQ(r.error().Message(), support::Sprintf("unsupported git mode %q: only regular files are currently supported (modes 100644/100755)", std::string(c.mode)));
      continue;
    }
    EXPECT_EQ(r->Mode, c.bits);
    EXPECT_EQ(r->Present, c.present);
  }
  PatchOperation op = Op("modify", "src/a.ts", "src/a.ts");
  op.IndexMode = "120000";
  EXPECT_EQ(validatePatchOperationModes(op).Message(),
            "unsupported git mode \"120000\": only regular files are currently supported (modes 100644/100755) for \"src/a.ts\"");
  PatchOperation first = Op("create", "", "x.sh"), second = Op("create", "", "./x.sh");
  first.NewMode = "100644";
  second.NewMode = "100755";
  // Both operations target one file once "./" is cleaned away, and the later one decides: 0755
  // wins over 0644. A path that no operation names gives 0.
  EXPECT_EQ(*patchModeForPath({first, second}, "x.sh"), 0755u);
  EXPECT_EQ(*patchModeForPath({first}, "y.sh"), 0u);
}

// The tracker is given a raw pointer to mem, and members are destroyed in reverse order of
// declaration, so mem must stay declared before tracker. Validators from V() borrow the same
// objects and must not outlive the Project.
struct Project {
  std::unique_ptr<fs::FS> mem = fs::NewMemFS();
  std::shared_ptr<lf::LockFile> lock = lf::New();
  std::unique_ptr<filetracking::Tracker> tracker;
  Project() {
    EXPECT_FALSE(mem->MkdirAll("/sdk/src"));
    tracker = std::make_unique<filetracking::Tracker>(support::Context(), filetracking::Options{.OutDir = "/sdk", .GenLockId = "x", .FS = mem.get(), .SkipTempLockFile = true});
  }
  void Disk(const std::string& p, const std::string& data) { ASSERT_FALSE(mem->WriteFile("/sdk/" + p, data)); }
  void Tracked(const std::string& p, const std::string& written, bool deleted = false, std::string movedTo = "") {
    lf::TrackedFile tf;
    if (!written.empty()) tf.LastWriteChecksum = "sha1:" + *lf::HashNormalizedSHA1(written);
    tf.Deleted = deleted;
    tf.MovedTo = std::move(movedTo);
    lock->TrackedFiles->Set(p, tf);
  }
  patchValidator V(std::optional<std::string> edits = std::nullopt) {
    return patchValidator{.OutDir = "/sdk", .LockFile = lock.get(), .FileTracker = tracker.get(), .PersistentEdits = edits, .FS = mem.get()};
  }
};

TEST(PatchOperations, OverwriteAndRemovalGuards) {
  Project p;
  p.Disk("README.md", "hand written\n");
  const std::string overwrite =
      "patch would write \"README.md\", but a non-generated file already exists there; remove or rename that file before applying this patch";
  // README.md is on disk yet neither tracked nor in the snapshot, so a rename onto it is refused,
  // while a create of the same path passes.
  EXPECT_EQ(p.V().validatePatchOperations({Op("rename", "src/a.ts", "README.md")}, {}).Message(), overwrite);
  EXPECT_FALSE(p.V().validatePatchOperations({Op("create", "", "README.md")}, {}));  // an untracked-pattern file
  p.Disk("notes.txt", "mine\n");
  EXPECT_EQ(p.V().validatePatchOperations({Op("copy", "src/a.ts", "notes.txt")}, {}).Message(),
            "patch would write \"notes.txt\", but a non-generated file already exists there; remove or rename that file before applying this patch");
  // In the run's virtual files, or a tracked generated file: allowed.
  merge::VirtualFileMap snapshot{{"notes.txt", {"notes.txt", "x", 0644, false}}};
  EXPECT_FALSE(p.V().validatePatchOperations({Op("copy", "src/a.ts", "notes.txt")}, snapshot));
  p.Disk("src/gen.ts", "generated\n");
  p.Tracked("src/gen.ts", "generated\n");
  EXPECT_FALSE(p.V().validatePatchOperations({Op("create", "", "src/gen.ts")}, {}));
  // Deleted or moved elsewhere: not a tracked generated file at that path.
  p.Disk("src/del.ts", "x\n");
  p.Tracked("src/del.ts", "x\n", true);
  EXPECT_FALSE(p.V().isTrackedGeneratedFile("src/del.ts"));
  p.Tracked("src/moved.ts", "x\n", false, "lib/moved.ts");
  EXPECT_FALSE(p.V().isTrackedGeneratedFile("src/moved.ts"));
  EXPECT_TRUE(p.V().isTrackedGeneratedFile("lib/moved.ts"));
  // Lock entries stay keyed by the original path, so the moved file's new path has to be mapped
  // back to find its entry.
  EXPECT_EQ(p.V().trackingPathForVirtualFile("lib/moved.ts"), "src/moved.ts");

  // Removal of a user-modified file, only with persistent edits on.
  p.Disk("src/edited.ts", "changed by user\n");
  p.Tracked("src/edited.ts", "generated\n");
  // The disk text no longer hashes to the checksum recorded for the generated text, which is what
  // marks the file as edited.
  EXPECT_EQ(p.V("true").validatePatchOperations({Op("delete", "src/edited.ts", "")}, {}).Message(),
            "patch would remove user-modified file \"src/edited.ts\"");
  EXPECT_FALSE(p.V().validatePatchOperations({Op("delete", "src/edited.ts", "")}, {}));
  p.Tracked("src/nosum.ts", "");
  p.Disk("src/nosum.ts", "whatever\n");
  // Without a recorded checksum there is nothing to compare the disk text with, so the file does
  // not count as modified.
  EXPECT_FALSE(p.V("true").validatePatchOperations({Op("delete", "src/nosum.ts", "")}, {}));
  EXPECT_FALSE(p.V("true").validatePatchOperations({Op("delete", "src/gen.ts", "")}, {}));
  // A `moved_to` from the lock file that leaves the output folder is never read: it counts as
  // modified, so the removal is refused even though the file outside holds the generated text.
  ASSERT_FALSE(p.mem->WriteFile("/outside.ts", "generated\n"));
  p.Tracked("src/escape.ts", "generated\n", false, "../outside.ts");
  EXPECT_TRUE(p.V().isUserModifiedTrackedFile("../outside.ts"));
}

TEST(PatchOperations, KindsRefused) {
  Project p;
  PatchOperation bin = Op("modify", "a.png", "a.png");
  bin.IsBinary = true;
  EXPECT_EQ(p.V().validatePatchOperations({bin}, {}).Message(), "binary patches are not supported for \"a.png\"");
  // Binary is recognised by the flag above and by the type here, and with an empty source the
  // message names the target.
  EXPECT_EQ(p.V().validatePatchOperations({Op("binary", "", "b.png")}, {}).Message(), "binary patches are not supported for \"b.png\"");
  EXPECT_EQ(p.V().validatePatchOperations({Op("mode_change", "run.sh", "run.sh")}, {}).Message(),
            "mode-only patches are not supported for \"run.sh\"");
  EXPECT_NE(p.V().validatePatchOperations({Op("modify", "src/a.ts", "../../etc/x")}, {}).Message().find("outside"), std::string::npos);
}

}  // namespace
}  // namespace generator::generate
