/*
 * Runs small git patches through the public parse and apply functions and compares whole file maps
 * and exact error messages. The patches are built with Join, which ends each line with a newline,
 * so two of them can be concatenated into a multi-file set with the second header at a line start.
 * Most tests parse through Ops, which records a test failure if reading fails, and then apply the
 * list to a literal map. The rest check reading errors, operations built by hand and paths that
 * must be refused.
 */
#include "gitdiff/patchset.h"

#include <gtest/gtest.h>

#include "gitdiff/testlines_test.h"

#include "gitdiff/apply.h"

namespace patchset_test {
namespace {

using gitdiff::ApplyPatchOperations;
using gitdiff::FileSet;
using gitdiff::ParsePatchOperations;
using gitdiff::PatchOperation;

using gitdiff_test::Join;

const std::string kCreate = Join({"diff --git a/new.txt b/new.txt", "new file mode 100644", "index 0000000..3b18e51",
                                  "--- /dev/null", "+++ b/new.txt", "@@ -0,0 +1,2 @@", "+one", "+two"});
// Fits only a file whose one line is "old"; a hunk range without a count, as in "-1", means one
// line.
const std::string kDeleteNew = Join({"diff --git a/new.txt b/new.txt", "deleted file mode 100644", "--- a/new.txt",
                                     "+++ /dev/null", "@@ -1 +0,0 @@", "-old"});
// Has no hunks, so the content must move over unchanged.
const std::string kRenameAB = Join({"diff --git a/a.txt b/b.txt", "similarity index 100%", "rename from a.txt",
                                    "rename to b.txt"});
// Turns "x1" into "x2". Other tests put it first in a set to see how later files treat a path that
// has already changed.
const std::string kModifyX = Join({"diff --git a/x b/x", "--- a/x", "+++ b/x", "@@ -1 +1 @@", "-x1", "+x2"});

std::vector<PatchOperation> Ops(std::string_view patch) {
  auto ops = ParsePatchOperations(patch);
  // The message is only evaluated when the check fails, so error() is not called on a successful
  // result.
  EXPECT_TRUE(ops.has_value()) << ops.error().Message();
  // EXPECT_TRUE does not stop the test, so a failed parse has to yield an empty list instead of
  // being dereferenced.
  return ops ? *ops : std::vector<PatchOperation>{};
}

TEST(GitdiffPatchset, CreateAddsAFileUnlessItExists) {
  auto ops = Ops(kCreate);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Type, "create");
  EXPECT_EQ(ops[0].SourcePath, "");
  EXPECT_EQ(ops[0].TargetPath, "new.txt");
  EXPECT_EQ(ops[0].NewMode, "100644");
  // The only header is at the very start, so the chunk is the whole input, with its final newline.
  EXPECT_EQ(ops[0].Patch, kCreate);
  EXPECT_TRUE(ops[0].MutatesFileSet());

  FileSet files{{"other", "o\n"}};
  auto r = ApplyPatchOperations(files, ops);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*r, (FileSet{{"new.txt", "one\ntwo\n"}, {"other", "o\n"}}));
  EXPECT_EQ(files, (FileSet{{"other", "o\n"}}));  // the caller's map is untouched

  // Nothing in this set deletes or renames the file away, so its presence is a clash.
  auto exists = ApplyPatchOperations(FileSet{{"new.txt", "old\n"}}, ops);
  ASSERT_FALSE(exists);
  EXPECT_EQ(exists.error().Message(), "cannot create existing file \"new.txt\"");

  // Deleted earlier in the same set: the path is free again.
  auto replaced = ApplyPatchOperations(FileSet{{"new.txt", "old\n"}}, Ops(kDeleteNew + kCreate));
  ASSERT_TRUE(replaced) << replaced.error().Message();
  // The old text is removed before the queued write is replayed, so only the new text remains.
  EXPECT_EQ(*replaced, (FileSet{{"new.txt", "one\ntwo\n"}}));
}

TEST(GitdiffPatchset, DeleteChecksTheRemovedLines) {
  auto ops = Ops(kDeleteNew);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Type, "delete");
  EXPECT_EQ(ops[0].SourcePath, "new.txt");
  EXPECT_EQ(ops[0].TargetPath, "");
  // The extra entry "k" shows that a deletion touches no other path.
  auto r = ApplyPatchOperations(FileSet{{"new.txt", "old\n"}, {"k", "k"}}, ops);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*r, (FileSet{{"k", "k"}}));

  // The hunk removes "old" but the file holds "changed". The error from the patch step comes
  // through without a prefix and still matches ErrPatchConflict.
  auto differs = ApplyPatchOperations(FileSet{{"new.txt", "changed\n"}}, ops);
  ASSERT_FALSE(differs);
  EXPECT_EQ(differs.error().Message(), "patch miss in 1 hunk");
  EXPECT_TRUE(support::Is(differs.error(), gitdiff::ErrPatchConflict));

  // The missing file is reported before any hunk is tried.
  EXPECT_EQ(ApplyPatchOperations(FileSet{}, ops).error().Message(), "cannot delete missing file \"new.txt\"");
}

TEST(GitdiffPatchset, RenameCopyAndModeChange) {
  auto ops = Ops(kRenameAB);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Type, "rename");
  EXPECT_EQ(ops[0].SourcePath, "a.txt");
  EXPECT_EQ(ops[0].TargetPath, "b.txt");
  auto r = ApplyPatchOperations(FileSet{{"a.txt", "A\n"}}, ops);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*r, (FileSet{{"b.txt", "A\n"}}));
  EXPECT_EQ(ApplyPatchOperations(FileSet{}, ops).error().Message(), "cannot rename missing file \"a.txt\"");
  // Empty contents are enough here, because the occupied target is refused before anything is
  // patched.
  EXPECT_EQ(ApplyPatchOperations(FileSet{{"a.txt", ""}, {"b.txt", ""}}, ops).error().Message(),
            "cannot create existing file \"b.txt\"");

  // Both mode lines are present, so this is a mode change and not a creation. The public type is
  // spelled with an underscore.
  auto mode = Ops(Join({"diff --git a/run.sh b/run.sh", "old mode 100644", "new mode 100755"}));
  ASSERT_EQ(mode.size(), 1u);
  EXPECT_EQ(mode[0].Type, "mode_change");
  EXPECT_EQ(mode[0].OldMode, "100644");
  EXPECT_EQ(mode[0].NewMode, "100755");
  EXPECT_FALSE(mode[0].MutatesFileSet());
  // The file set stores contents only, so applying a mode change gives back an equal map.
  auto same = ApplyPatchOperations(FileSet{{"run.sh", "echo\n"}}, mode);
  ASSERT_TRUE(same) << same.error().Message();
  EXPECT_EQ(*same, (FileSet{{"run.sh", "echo\n"}}));
  // A mode change shares the modify branch of the applier, hence the word "modify" in the message.
  EXPECT_EQ(ApplyPatchOperations(FileSet{}, mode).error().Message(), "cannot modify missing file \"run.sh\"");

  // A "new mode" line without an "old mode" line reads as a creation.
  EXPECT_EQ(Ops("diff --git a/n b/n\nnew mode 100755\n")[0].Type, "create");

  // A copy reads its source from before the patch set, even after a modification.
  std::string copy = Join({"diff --git a/x b/y", "similarity index 100%", "copy from x", "copy to y"});
  auto copied = ApplyPatchOperations(FileSet{{"x", "x1\n"}}, Ops(kModifyX + copy));
  ASSERT_TRUE(copied) << copied.error().Message();
  EXPECT_EQ(*copied, (FileSet{{"x", "x2\n"}, {"y", "x1\n"}}));
  // The copy patch is valid by itself; it fails only because the map is empty.
  EXPECT_EQ(ApplyPatchOperations(FileSet{}, Ops(copy)).error().Message(), "cannot copy missing file \"x\"");
}

TEST(GitdiffPatchset, ReadingErrors) {
  // Each patch must fail while it is being read. The expected text is the prefix added by
  // ParsePatchOperations followed by the first error found. One header line is enough to set a
  // kind: "copy to b" alone counts as a copy, and "new file mode" alone as a creation, so the two
  // together conflict.
  struct Case {
    std::string name, patch, error;
  } cases[] = {
      {"other diff form", kModifyX + Join({"diff -u a/y.txt b/y.txt", "--- a/y.txt", "+++ b/y.txt"}),
       "unsupported patch syntax: parsed 2 file diffs but split 1 patch fragments"},
      {"copy and rename", Join({"diff --git a/a b/b", "copy from a", "rename from a"}),
       "unsupported patch syntax: invalid patch operation: copy and rename cannot be combined"},
      {"create and copy", Join({"diff --git a/a b/b", "new file mode 100644", "copy to b"}),
       "unsupported patch syntax: invalid patch operation: create and copy cannot be combined"},
      {"create and rename", Join({"diff --git a/a b/b", "new file mode 100644", "rename to b"}),
       "unsupported patch syntax: invalid patch operation: create and rename cannot be combined"},
      {"delete and copy", Join({"diff --git a/a b/b", "copy from a", "deleted file mode 100644"}),
       "unsupported patch syntax: invalid patch operation: delete and copy cannot be combined"},
      {"delete and rename", Join({"diff --git a/a b/b", "rename from a", "deleted file mode 100644"}),
       "unsupported patch syntax: invalid patch operation: delete and rename cannot be combined"},
      {"rename with other old path",
       Join({"diff --git a/a b/b", "rename from a", "rename to b", "--- a/c", "+++ b/b", "@@ -1 +1 @@", "-1", "+2"}),
       "unsupported patch syntax: inconsistent old filename: \"c\" != \"a\""},
      {"other new path", Join({"diff --git a/a b/a", "--- a/a", "+++ b/z", "@@ -1 +1 @@", "-1", "+2"}),
       "unsupported patch syntax: inconsistent new filename: \"z\" != \"a\""},
      {"no old name", Join({"diff --git a/a b/a", "+++ b/a", "@@ -1 +1 @@", "-1", "+2"}),
       "unsupported patch syntax: patch lacks old filename information for \"a\""},
      {"no new name", Join({"diff --git a/a b/a", "--- a/a", "@@ -1 +1 @@", "-1", "+2"}),
       "unsupported patch syntax: patch lacks new filename information for \"a\""},
      {"parse error first", "junk\n" + kModifyX, "unsupported patch syntax: unhandled git diff syntax: junk"},
  };
  for (const Case& c : cases) {
    auto r = ParsePatchOperations(c.patch);
    // ASSERT stops the test here, before error() could be called on a patch that was read
    // successfully.
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Message(), c.error) << c.name;
  }
  // A deletion may name no new file; a creation needs no old one.
  EXPECT_EQ(Ops(Join({"diff --git a/d b/d", "deleted file mode 100644", "--- a/d", "@@ -1 +0,0 @@", "-1"}))[0].Type,
            "delete");
  // Empty text gives zero files and zero chunks. The counts agree, so the result is an empty list
  // and not an error.
  EXPECT_EQ(ParsePatchOperations("").value().size(), 0u);
}

TEST(GitdiffPatchset, BinaryIsListedButNotApplied) {
  std::string bin = Join({"diff --git a/img.png b/img.png", "index 1234567..89abcde 100644", "GIT binary patch",
                          "literal 3", "Kcmb=X", "", "literal 0", "KcmV?d00001", ""});
  auto ops = Ops(bin);
  // Reading a binary patch succeeds, so a caller can still list its path and mode.
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Type, "binary");
  EXPECT_TRUE(ops[0].IsBinary);
  EXPECT_EQ(ops[0].IndexMode, "100644");
  // The file is present in the map, which shows that the refusal comes from the operation kind and
  // not from a missing file.
  auto r = ApplyPatchOperations(FileSet{{"img.png", "xyz"}}, ops);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "binary patches are not supported for \"img.png\"");
  // The cause can be recovered as a typed value, so callers need not compare message text.
  const auto* payload = support::As<gitdiff::unsupportedPatchError>(r.error());
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload->Operation, "binary");
  // Built directly to check the wording used when there is no path.
  EXPECT_EQ((gitdiff::unsupportedPatchError{"binary", ""}.Message()), "binary patches are not supported");
}

TEST(GitdiffPatchset, OperationsBuiltByHand) {
  // `file` stays null in the operations of this test, so the applier has to read `Patch`; with no
  // bytes there is nothing to read.
  PatchOperation empty;
  empty.Type = "modify";
  EXPECT_EQ(ApplyPatchOperations(FileSet{}, {empty}).error().Message(), "patch operation has no patch data");

  PatchOperation fromBytes;
  fromBytes.Type = "delete";  // not consulted: the patch bytes decide
  fromBytes.Patch = kModifyX;
  auto r = ApplyPatchOperations(FileSet{{"x", "x1\n"}}, {fromBytes});
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->at("x"), "x2\n");

  // Both files are valid, but one operation may hold only one. The empty map does not matter,
  // since the count is checked before any file is looked up.
  PatchOperation two;
  two.Patch = kModifyX + kRenameAB;
  EXPECT_EQ(ApplyPatchOperations(FileSet{}, {two}).error().Message(),
            "patch operation contains 2 file diffs, expected 1");
  // Bytes that cannot be parsed give the same prefix here as they do in ParsePatchOperations.
  PatchOperation bad;
  bad.Patch = "nonsense";
  EXPECT_EQ(ApplyPatchOperations(FileSet{}, {bad}).error().Message(),
            "unsupported patch syntax: unhandled git diff syntax: nonsense");
}

TEST(GitdiffPatchset, FailureLeavesNothingApplied) {
  // The second file does not fit: no result at all, and the first file's change is not kept.
  std::string patch = kModifyX + Join({"diff --git a/y b/y", "--- a/y", "+++ b/y", "@@ -1 +1 @@", "-nope", "+y2"});
  // The change to "x" fits, while the hunk for "y" expects "nope" and finds "y1", so the failure
  // comes after a successful step.
  FileSet files{{"x", "x1\n"}, {"y", "y1\n"}};
  auto r = ApplyPatchOperations(files, Ops(patch));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "patch miss in 1 hunk");
  EXPECT_EQ(files, (FileSet{{"x", "x1\n"}, {"y", "y1\n"}}));
}

TEST(GitdiffPatchset, ModifiedThenDeletedFileIsGone) {
  // The deletion removes "x2", the line left by kModifyX. It passes only if the applier reads the
  // current text; against the starting "x1" the hunk would not fit.
  std::string deleteX = Join({"diff --git a/x b/x", "deleted file mode 100644", "--- a/x", "+++ /dev/null",
                              "@@ -1 +0,0 @@", "-x2"});
  auto r = ApplyPatchOperations(FileSet{{"x", "x1\n"}, {"k", ""}}, Ops(kModifyX + deleteX));
  ASSERT_TRUE(r) << r.error().Message();
  // "x" was written before it was deleted, so this also checks that its queued write is dropped.
  EXPECT_EQ(*r, (FileSet{{"k", ""}}));
}

TEST(GitdiffPatchset, PathsMustStayInsideTheTree) {
  // The cases cover a creation, a rename, a modification and copies, so both source and target
  // paths are tried, with either separator and with a drive letter.
  struct Case {
    std::string patch, error;
  } cases[] = {
      {Join({"diff --git a/../evil b/../evil", "new file mode 100644", "--- /dev/null", "+++ b/../evil",
             "@@ -0,0 +1 @@", "+x"}),
       "patch path \"../evil\" resolves outside the tree; patches may only name paths inside the tree they are "
       "applied to"},
      {Join({"diff --git a/ok b/ok", "similarity index 100%", "rename from ok", "rename to sub/../../up"}),
       "patch path \"sub/../../up\" resolves outside the tree; patches may only name paths inside the tree they are "
       "applied to"},
      {Join({"diff --git a//etc/passwd b//etc/passwd", "--- a//etc/passwd", "+++ b//etc/passwd", "@@ -1 +1 @@",
             "-root", "+owned"}),
       "patch path \"/etc/passwd\" is absolute; patches may only name paths inside the tree they are applied to"},
      {Join({"diff --git a/x b/C:\\\\x", "copy from x", "copy to C:\\x"}),
       "patch path \"C:\\\\x\" is absolute; patches may only name paths inside the tree they are applied to"},
      {Join({"diff --git a/x b/x", "copy from x", "copy to a\\..\\..\\x"}),
       "patch path \"a\\\\..\\\\..\\\\x\" resolves outside the tree; patches may only name paths inside the tree "
       "they are applied to"},
  };
  // The map holds every source the cases name, even the absolute one, so each refusal must come
  // from the path check and not from a missing file.
  FileSet files{{"ok", "ok\n"}, {"x", "x\n"}, {"/etc/passwd", "root\n"}};
  for (const Case& c : cases) {
    // Reading accepts these paths, because they are checked only when the operations are applied.
    auto ops = Ops(c.patch);
    auto r = ApplyPatchOperations(files, ops);
    ASSERT_FALSE(r) << c.patch;
    EXPECT_EQ(r.error().Message(), c.error);
  }
  // Dots that stay inside are fine, and so is a name that merely begins with two dots.
  auto inside = ApplyPatchOperations(
      FileSet{{"x", "x\n"}},
      Ops(Join({"diff --git a/x b/x", "copy from x", "copy to a/../..y"})));
  ASSERT_TRUE(inside) << inside.error().Message();
  // For "a/../..y" the depth goes 1, 0, 1, so it passes. The key keeps the path exactly as
  // written, since the check does not normalize it.
  EXPECT_EQ(inside->at("a/../..y"), "x\n");
}

}  // namespace
}  // namespace patchset_test
