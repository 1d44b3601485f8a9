/*
 * Runs small patches through the applier in direct and merge mode and compares the exact content
 * and error text that come back. `Patch` puts a fixed one-file header in front of the given hunk
 * lines, `Direct` applies the result with default options, and the merge cases call
 * `ApplyFileWithConflicts` or pass their own options. The tests share only the constant `kAddX`,
 * so they can run in any order. Error messages are compared word for word, so a change of wording
 * in the applier shows up here.
 */
#include "gitdiff/apply.h"

#include <gtest/gtest.h>

#include "gitdiff/testlines_test.h"

namespace apply_test {
namespace {

using gitdiff::applyError;
using gitdiff::applyFileWithOptions;
using gitdiff::applyOptions;
using gitdiff::ApplyFileWithConflicts;
using gitdiff::ErrPatchConflict;

using gitdiff_test::Join;

// `Join` ends every line, the last one too, with a line break. That lets a test append a second
// file's diff directly to the returned text.
std::string Patch(std::initializer_list<std::string_view> lines) {
  return "diff --git a/f b/f\n--- a/f\n+++ b/f\n" + Join(lines);
}

gitdiff::ApplyResult Direct(std::string_view content, std::string_view patch) {
  return applyFileWithOptions(content, patch, applyOptions{});
}

// Three context lines and one added line give the counts 3 and 4 in the header; a line added here
// must be counted there too.
const std::string kAddX = Patch({"@@ -1,3 +1,4 @@", " a", "+x", " b", " c"});

TEST(GitdiffApply, AddsALineAndRefusesToAddItTwice) {
  auto r = Direct("a\nb\nc\n", kAddX);
  ASSERT_FALSE(r.Err) << r.Err.Message();
  EXPECT_EQ(r.Content, "a\nx\nb\nc\n");

  // After the first run the content is a, x, b, c. The old lines a, b, c are no longer adjacent,
  // and the hunk's result is already there, so the second run must miss.
  auto again = Direct(r.Content, kAddX);
  EXPECT_EQ(again.Err.Message(), "patch miss in 1 hunk");
  EXPECT_TRUE(support::Is(again.Err, ErrPatchConflict));
  EXPECT_EQ(again.Content, r.Content);
}

TEST(GitdiffApply, HunkAtLineOneMustMatchAtTheBeginning) {
  auto r = Direct("top\na\nb\nc\n", kAddX);
  EXPECT_EQ(r.Err.Message(), "patch miss in 1 hunk");
}

TEST(GitdiffApply, HunkWithoutTrailingContextMustEndAtTheEnd) {
  std::string patch = Patch({"@@ -2,2 +2,2 @@", " b", "-c", "+C"});
  auto atEnd = Direct("a\nb\nc\n", patch);
  ASSERT_FALSE(atEnd.Err) << atEnd.Err.Message();
  EXPECT_EQ(atEnd.Content, "a\nb\nC\n");
  EXPECT_EQ(Direct("a\nb\nc\nd\n", patch).Err.Message(), "patch miss in 1 hunk");
}

TEST(GitdiffApply, SearchesOutwardAndPrefersTheUpperPosition) {
  std::string patch = Patch({"@@ -5,3 +5,3 @@", " p", "-q", "+Q", " r"});
  // Found two lines above the expected start and nowhere nearer.
  auto above = Direct(Join({"1", "2", "p", "q", "r", "6", "7", "8", "9"}), patch);
  ASSERT_FALSE(above.Err) << above.Err.Message();
  EXPECT_EQ(above.Content, Join({"1", "2", "p", "Q", "r", "6", "7", "8", "9"}));
  // Found two above and two below: the upper one wins.
  auto both = Direct(Join({"1", "2", "p", "q", "r", "6", "p", "q", "r", "10"}), patch);
  ASSERT_FALSE(both.Err) << both.Err.Message();
  EXPECT_EQ(both.Content, Join({"1", "2", "p", "Q", "r", "6", "p", "q", "r", "10"}));
}

TEST(GitdiffApply, SecondHunkCannotMatchBeforeTheFirstOnesEnd) {
  std::string content = Join({"k", "x", "k", "y", "k", "z", "k"});
  std::string patch = Patch({"@@ -3,3 +3,3 @@", " k", "-y", "+Y", " k", "@@ -2,1 +2,1 @@", "-x", "+X"});
  auto r = Direct(content, patch);
  EXPECT_EQ(r.Err.Message(), "patch miss in 1 hunk");
  EXPECT_EQ(r.Content, content);
}

TEST(GitdiffApply, MissingFinalNewline) {
  std::string withMarker = Patch({"@@ -1,2 +1,2 @@", " a", "-b", "\\ No newline at end of file", "+B",
                                  "\\ No newline at end of file"});
  auto r = Direct("a\nb", withMarker);
  ASSERT_FALSE(r.Err) << r.Err.Message();
  EXPECT_EQ(r.Content, "a\nB");

  // Without the marker the old line is b with a line break, which differs from the unterminated b
  // in the content.
  std::string withoutMarker = Patch({"@@ -1,2 +1,2 @@", " a", "-b", "+B"});
  EXPECT_EQ(Direct("a\nb", withoutMarker).Err.Message(), "patch miss in 1 hunk");

  // Adding the missing line break.
  std::string addBreak = Patch({"@@ -1,2 +1,2 @@", " a", "-b", "\\ No newline at end of file", "+b"});
  // The marker follows only the removed line, so the old side matches b without a break while the
  // new side is written with one.
  auto added = Direct("a\nb", addBreak);
  ASSERT_FALSE(added.Err) << added.Err.Message();
  EXPECT_EQ(added.Content, "a\nb\n");
}

TEST(GitdiffApply, MergeModeWritesConflictBlocks) {
  std::string patch = Patch({"@@ -2,2 +2,3 @@", " two", "+inserted", " three"});
  auto r = ApplyFileWithConflicts(Join({"one", "TWO", "THREE", "four", "five"}), patch);
  EXPECT_EQ(r.Err.Message(), "patch conflict in 1 hunk");
  EXPECT_TRUE(support::Is(r.Err, ErrPatchConflict));
  const applyError* payload = support::As<applyError>(r.Err);
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload->MergeConflicts, 1);
  EXPECT_EQ(payload->ConflictingHunks, 1);
  EXPECT_EQ(payload->DirectMisses, 0);
  EXPECT_EQ(r.Content, Join({"one", "<<<<<<< Current", "TWO", "THREE", "=======", "two", "inserted", "three",
                             ">>>>>>> Incoming patch", "four", "five"}));

  // Placeable hunks are still applied around the conflict; labels can be chosen.
  std::string two = Patch({"@@ -1,2 +1,2 @@", "-one", "+ONE", " TWO", "@@ -4,2 +4,2 @@", " nope", "-five", "+FIVE"});
  applyOptions options;
  options.Mode = gitdiff::applyModeMerge;
  options.ConflictLabels = {"ours", "theirs"};
  auto mixed = applyFileWithOptions(Join({"one", "TWO", "THREE", "four", "five"}), two, options);
  EXPECT_EQ(mixed.Err.Message(), "patch conflict in 1 hunk");
  EXPECT_EQ(mixed.Content, Join({"ONE", "TWO", "THREE", "<<<<<<< ours", "four", "five", "=======", "nope", "FIVE",
                                 ">>>>>>> theirs"}));

  // A conflict on content without a final line break still ends its lines.
  auto unterminated = ApplyFileWithConflicts("x\ny", Patch({"@@ -2 +2 @@", "-z", "+Z"}));
  // The content ends in y without a break. One is added, since the separator would otherwise be
  // glued to y and no longer stand on its own line.
  EXPECT_EQ(unterminated.Content, "x\n<<<<<<< Current\ny\n=======\nZ\n>>>>>>> Incoming patch\n");
}

TEST(GitdiffApply, DirectModeMissesLeaveContentUnchanged) {
  std::string patch = Patch({"@@ -1,2 +1,2 @@", "-p", "+P", " q", "@@ -3,2 +3,2 @@", " r", "-s", "+S"});
  auto r = Direct("a\nb\nc\nd\n", patch);
  EXPECT_EQ(r.Err.Message(), "patch miss in 2 hunks");
  EXPECT_TRUE(support::Is(r.Err, ErrPatchConflict));
  EXPECT_EQ(r.Content, "a\nb\nc\nd\n");
  EXPECT_FALSE(support::Is(r.Err, support::New("patch conflict")));  // identity, not text
  // The fields are filled in declaration order, so 3 is `ConflictingHunks`. With no direct misses
  // the message takes the conflict wording.
  EXPECT_EQ((applyError{0, 0, 3}.Message()), "patch conflict in 3 hunks");
}

TEST(GitdiffApply, ValidationErrors) {
  struct Case {
    std::string name, patch, error;
  } cases[] = {
      {"two files", Patch({"@@ -1 +1 @@", "-a", "+b"}) + "diff --git a/g b/g\n@@ -1 +1 @@\n-a\n+b\n",
       "expected exactly 1 file diff, found 2"},
      {"no hunks", "--- a/f\n+++ b/f\n", "patch contains no hunks"},
      {"context only", Patch({"@@ -1,2 +1,2 @@", " a", " b"}), "patch contains no effective changes"},
      {"preamble", "Subject: fix\n\ndiff --git a/f b/f\n@@ -1 +1 @@\n-a\n+b\n",
       "unsupported patch syntax: unhandled git diff syntax: Subject: fix"},
      {"binary", "diff --git a/f b/f\nGIT binary patch\nliteral 1\nzz\n", "binary patches are not supported"},
      {"new file", "diff --git a/f b/f\nnew file mode 100644\n@@ -0,0 +1 @@\n+a\n",
       "file mode changes are not supported"},
      {"mode change", "diff --git a/f b/f\nold mode 100644\nnew mode 100755\n", "file mode changes are not supported"},
      {"delete", "diff --git a/f b/f\ndeleted file mode 100644\n@@ -1 +0,0 @@\n-a\n",
       "patches may only modify existing files"},
      {"rename", "diff --git a/f b/g\nrename from f\nrename to g\n@@ -1 +1 @@\n-a\n+b\n",
       "unsupported patch syntax: copy and rename headers are not supported"},
      {"bad hunk line", Patch({"@@ -1 +1 @@", "-a", "?"}), "unsupported patch syntax: unexpected hunk line \"?\""},
  };
  for (const Case& c : cases) {
    // Merge mode is used on purpose: a hunk that merely fails to fit would return a conflict
    // block, whereas these patches are refused outright.
    auto r = ApplyFileWithConflicts("a\nb\n", c.patch);
    EXPECT_EQ(r.Err.Message(), c.error) << c.name;
    EXPECT_FALSE(support::Is(r.Err, ErrPatchConflict)) << c.name;
    // Unlike a conflict, these errors return no content, so a caller must check the error before
    // storing the result over a file.
    EXPECT_EQ(r.Content, "") << c.name;
  }
}

TEST(GitdiffApply, BareHunkWithoutHeaders) {
  std::string bare = "@@ -2,1 +2,1 @@\n-b\n+B\n";
  auto r = Direct("a\nb\n", bare);
  ASSERT_FALSE(r.Err) << r.Err.Message();
  EXPECT_EQ(r.Content, "a\nB\n");
  EXPECT_EQ(Direct("a\nb\nc\n", bare).Err.Message(), "patch miss in 1 hunk");
}

TEST(GitdiffApply, EmptyContentAndEmptyLines) {
  // Creating content in an empty file through a plain hunk.
  auto fromEmpty = Direct("", Patch({"@@ -0,0 +1,2 @@", "+a", "+b"}));
  ASSERT_FALSE(fromEmpty.Err) << fromEmpty.Err.Message();
  EXPECT_EQ(fromEmpty.Content, "a\nb\n");
  // Removing every line.
  auto toEmpty = Direct("a\nb\n", Patch({"@@ -1,2 +0,0 @@", "-a", "-b"}));
  ASSERT_FALSE(toEmpty.Err) << toEmpty.Err.Message();
  EXPECT_EQ(toEmpty.Content, "");
  // An empty last line of the file stays apart from the end of the content.
  auto blankTail = Direct("a\n\n", Patch({"@@ -1,2 +1,2 @@", "-a", "+A", " "}));
  ASSERT_FALSE(blankTail.Err) << blankTail.Err.Message();
  // The content has two lines, a and an empty one. The closing context line matches the empty one
  // as a real line, so both breaks survive.
  EXPECT_EQ(blankTail.Content, "A\n\n");
  // CRLF content: the "\r" is part of the line text.
  auto crlf = Direct("a\r\nb\r\n", Patch({"@@ -1,2 +1,2 @@", " a\r", "-b\r", "+B\r"}));
  ASSERT_FALSE(crlf.Err) << crlf.Err.Message();
  // The added line brings its own carriage return; no line endings are converted.
  EXPECT_EQ(crlf.Content, "a\r\nB\r\n");
}

// A blank line that closes a hunk may stand for the end of the content; in a diff written by git
// it is a real line, and it must apply as one.
TEST(GitdiffApply, BlankLinesThatCloseAHunk) {
  struct Case {
    std::string name, content, patch, want;
  } cases[] = {
      {"CRLF blank context mid-file", "x\r\n\r\ny\r\nz\r\n", Patch({"@@ -1,2 +1,2 @@", "-x\r", "+X\r", " \r"}),
       "X\r\n\r\ny\r\nz\r\n"},
      {"blank line appended at the end", "a\n", Patch({"@@ -1 +1,2 @@", " a", "+"}), "a\n\n"},
      {"blank last line removed", "a\nb\n\n", Patch({"@@ -2,2 +2 @@", " b", "-"}), "a\nb\n"},
      {"second of two blank last lines removed", "a\n\n\n", Patch({"@@ -2,2 +2 @@", " ", "-"}), "a\n\n"},
      {"blank line removed before the end", "a\n\nb\n", Patch({"@@ -1,2 +1 @@", " a", "-"}), ""},
      // A diff that writes a line for the empty remainder after the final line break.
      {"remainder line", "a\n", Patch({"@@ -1,2 +1,3 @@", " a", "+b", " "}), "a\nb\n"},
  };
  // In the remainder case the old lines are a and a blank, but the content has only the line a.
  // Read as a real line the blank fits nowhere, so it stands for the end and adds no empty line to
  // the result.
  for (const Case& c : cases) {
    auto r = Direct(c.content, c.patch);
    // An empty `want` marks a case that must miss, so this table cannot express a patch that
    // succeeds with empty content.
    if (c.want.empty()) {
      EXPECT_EQ(r.Err.Message(), "patch miss in 1 hunk") << c.name;  // no trailing context: must end there
      continue;
    }
    ASSERT_FALSE(r.Err) << c.name << ": " << r.Err.Message();
    EXPECT_EQ(r.Content, c.want) << c.name;
  }
  // Applying the appended blank line again is refused as already applied.
  EXPECT_EQ(Direct("a\n\n", Patch({"@@ -1 +1,2 @@", " a", "+"})).Err.Message(), "patch miss in 1 hunk");
  // The incoming side of a conflict keeps its blank last line.
  auto merged = ApplyFileWithConflicts("q\n", Patch({"@@ -1 +1,2 @@", " p", "+"}));
  EXPECT_EQ(merged.Content, "<<<<<<< Current\nq\n=======\np\n\n>>>>>>> Incoming patch\n");
}

TEST(GitdiffApply, OptionsNormalizeAndWhitespace) {
  applyOptions o;
  o.Mode = 7;
  o.normalize();
  EXPECT_EQ(o.Mode, gitdiff::applyModeDirect);
  // The default of 0 would permit dropping all context. While `MinContextSet` is false,
  // normalising raises it to the largest value, which no hunk's context can exceed, so nothing is
  // dropped.
  EXPECT_EQ(o.MinContext, INT64_MAX);
  EXPECT_EQ(o.ConflictLabels.Current, "");
  applyOptions m;
  m.Mode = gitdiff::applyModeMerge;
  m.normalize();
  EXPECT_EQ(m.ConflictLabels.Current, "Current");
  EXPECT_EQ(m.ConflictLabels.Incoming, "Incoming patch");

  std::string patch = Patch({"@@ -1,2 +1,2 @@", " a  b", "-c", "+C"});
  // The patch has two spaces between a and b, the content only one, so exact comparison misses.
  EXPECT_TRUE(Direct("a b\nc\n", patch).Err);
  applyOptions ws;
  ws.IgnoreWhitespace = true;
  auto r = applyFileWithOptions("a b\nc\n", patch, ws);
  ASSERT_FALSE(r.Err) << r.Err.Message();
  EXPECT_EQ(r.Content, "a  b\nC\n");  // context is written with the patch's text
}

TEST(GitdiffApply, MinContextDropsContext) {
  // The leading context no longer matches; with one line of context allowed to go, it fits.
  std::string patch = Patch({"@@ -2,3 +2,3 @@", " gone", "-b", "+B", " c"});
  std::string content = Join({"a", "changed", "b", "c", "d"});
  EXPECT_EQ(Direct(content, patch).Err.Message(), "patch miss in 1 hunk");
  applyOptions o;
  o.MinContext = 0;
  // The 0 above equals the field's default; this flag is what makes it count.
  o.MinContextSet = true;
  auto r = applyFileWithOptions(content, patch, o);
  ASSERT_FALSE(r.Err) << r.Err.Message();
  // The dropped context line is not written either: changed stays as it was, and only b is
  // replaced.
  EXPECT_EQ(r.Content, Join({"a", "changed", "B", "c", "d"}));

  // A negative minimum on a hunk that cannot be placed ends instead of looping.
  o.MinContext = -1;
  // A hunk cannot have fewer than zero context lines, so reducing context never reaches -1; the
  // search has to stop once none is left. A regression would show as a hang, not as a failed
  // check.
  EXPECT_TRUE(applyFileWithOptions("x\n", Patch({"@@ -1,2 +1,2 @@", " q", "-r", "+R", " s"}), o).Err);
}

}  // namespace
}  // namespace apply_test
