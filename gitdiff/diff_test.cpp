/*
 * Feeds small diff texts, written out as literals, through the parser and checks the resulting
 * model, the error list, the predicate walk and the source-literal printing. Helpers flatten
 * errors, change lists and hunk lines into plain values, so one comparison pins content, order and
 * flags together. Inputs are sensitive to their last character: a final line break adds an empty
 * change to an open hunk. Hunk headers must also announce the right number of lines, or the parser
 * records an extra error. Tests therefore check the error list before they index into files or
 * hunks.
 */
#include "gitdiff/diff.h"

#include <gtest/gtest.h>

#include "gitdiff/testlines_test.h"

namespace diff_test {
namespace {

using gitdiff::contentChange;
using gitdiff::fileDiff;
using gitdiff::parse;

using gitdiff_test::Join;

// Keeps the order in which the parser recorded the errors, so a comparison with a list checks
// order and number as well as wording.
std::vector<std::string> Messages(const gitdiff::parseResult& r) {
  std::vector<std::string> out;
  for (const auto& e : r.Errors) out.push_back(e.Message());
  return out;
}

// Writes each change as [Type|From|To], with an empty type for unchanged text. Context lines keep
// their leading space in the change list while added and deleted ones lose their sign, so " a"
// gives "[| a| a]" but "-a" gives "[delete|a|]".
std::string Changes(const gitdiff::hunk& h) {
  std::string out;
  for (const contentChange& c : h.ChangeList) {
    out += "[" + c.Type + "|" + c.From + "|" + c.To + "]";
  }
  return out;
}

// Writes each line as its kind character, its text and a tag for each exceptional state, closed by
// ";". A missing line break is tagged rather than a present one, so ordinary lines stay short:
// "-a;".
std::string Lines(const gitdiff::hunk& h) {
  std::string out;
  for (const auto& l : h.Lines) {
    out += l.Kind;
    out += l.Text;
    if (!l.HasNewline) out += "<nonl>";
    if (l.OldEOF) out += "<oldeof>";
    if (l.NewEOF) out += "<neweof>";
    out += ";";
  }
  return out;
}

TEST(GitdiffParse, EmptyTextHasNoFilesAndNoErrors) {
  auto r = parse("");
  EXPECT_TRUE(r.Files.empty());
  EXPECT_TRUE(r.Errors.empty());
}

TEST(GitdiffParse, SimpleModification) {
  // No trailing line break: the hunk holds exactly its lines.
  auto r = parse("diff --git a/x b/x\n@@ -1,1 +1,1 @@\n-a\n+b");
  // The streamed message is evaluated only when the assertion fails, so index 0 is not read from
  // an empty error list.
  ASSERT_TRUE(r.Errors.empty()) << Messages(r)[0];
  ASSERT_EQ(r.Files.size(), 1u);
  const fileDiff& f = r.Files[0];
  EXPECT_EQ(f.FromFile, "x");
  EXPECT_EQ(f.ToFile, "x");
  EXPECT_EQ(f.Type, "");
  ASSERT_EQ(f.Hunks.size(), 1u);
  const auto& h = f.Hunks[0];
  EXPECT_EQ(h.StartLineNumberOld, 1);
  EXPECT_EQ(h.CountOld, 1);
  EXPECT_EQ(h.StartLineNumberNew, 1);
  EXPECT_EQ(h.CountNew, 1);
  // The last piece of the text has no "\n", so "+b" is stored with HasNewline false even without a
  // marker line in the diff.
  EXPECT_EQ(Lines(h), "-a;+b<nonl>;");
  EXPECT_EQ(Changes(h), "[modify|a|b]");

  // A final line break adds one unchanged empty change and no hunk line.
  auto withBreak = parse("diff --git a/x b/x\n@@ -1,1 +1,1 @@\n-a\n+b\n");
  // After a final "\n" the parser visits one more empty line flagged as having no line break. The
  // count check skips such a line, so the 1,1 header still matches.
  ASSERT_TRUE(withBreak.Errors.empty());
  EXPECT_EQ(Lines(withBreak.Files[0].Hunks[0]), "-a;+b;");
  EXPECT_EQ(Changes(withBreak.Files[0].Hunks[0]), "[modify|a|b][||]");
}

TEST(GitdiffParse, DeleteThenAddsMergeIntoOneModify) {
  auto r = parse("diff --git a/x b/x\n@@ -1,2 +1,1 @@\n-a\n-b\n+c");
  ASSERT_TRUE(r.Errors.empty());
  // An added line looks only at the last entry of the change list. "+c" finds the delete of "b"
  // there and turns it into a modify, while the delete of "a" stays as it is.
  EXPECT_EQ(Changes(r.Files[0].Hunks[0]), "[delete|a|][modify|b|c]");
}

TEST(GitdiffParse, HunkHeaderNumbers) {
  struct Case {
    std::string header;
    std::int64_t startOld, countOld, startNew, countNew;
  } cases[] = {
      {"@@ -0,0 +1,3 @@", 0, 0, 1, 3},
      {"@@ -5 +5,2 @@", 5, 1, 5, 2},
      {"@@ -7,2 +8 @@ int main(void) {", 7, 2, 8, 1},
      {"@@ -1, +1,99999999999999999999 @@", 1, 1, 1, 1},  // count absent or unreadable: 1
  };
  for (const Case& c : cases) {
    std::string body;  // as many lines of each side as the header says
    // Each piece starts with its line break, which ends the header or the line before it and
    // leaves the text without a final one. For "@@ -5 +5,2 @@" the body is one "-o" and two "+n".
    for (std::int64_t i = 0; i < c.countOld; ++i) body += "\n-o";
    for (std::int64_t i = 0; i < c.countNew; ++i) body += "\n+n";
    auto r = parse("diff --git a/x b/x\n" + c.header + body);
    ASSERT_TRUE(r.Errors.empty()) << c.header << ": " << Messages(r)[0];
    const auto& h = r.Files[0].Hunks[0];
    EXPECT_EQ(h.StartLineNumberOld, c.startOld) << c.header;
    EXPECT_EQ(h.CountOld, c.countOld) << c.header;
    EXPECT_EQ(h.StartLineNumberNew, c.startNew) << c.header;
    EXPECT_EQ(h.CountNew, c.countNew) << c.header;
  }
}

TEST(GitdiffParse, MalformedInputGivesTheErrors) {
  struct Case {
    std::string name;
    std::string text;
    // The complete list expected, in order.
    std::vector<std::string> errors;
  } cases[] = {
      {"preamble", "From: someone\ndiff --git a/x b/x\n@@ -1 +1 @@\n-a\n+b\n",
       {"unhandled git diff syntax: From: someone"}},
      {"header junk", "diff --git a/x b/x\nwhatever\n@@ -1 +1 @@\n-a\n+b\n",
       {"unhandled git diff syntax: whatever"}},
      {"invalid hunk header", "diff --git a/x b/x\n@@ -a,1 +1 @@\n-a\n", {"invalid hunk header: \"@@ -a,1 +1 @@\""}},
      {"start too large", "diff --git a/x b/x\n@@ -99999999999999999999,1 +1 @@\n-a\n",
       {"failed to parse start line number old: parsing \"99999999999999999999\": value out of range"}},
      {"both starts too large", "diff --git a/x b/x\n@@ -99999999999999999999 +99999999999999999999 @@\n",
       {"failed to parse start line number old: parsing \"99999999999999999999\": value out of range",
        "failed to parse start line number new: parsing \"99999999999999999999\": value out of range"}},
      {"unexpected hunk line", "diff --git a/x b/x\n@@ -1 +1 @@\n-a\n?b\n", {"unexpected hunk line \"?b\""}},
      {"marker first", "diff --git a/x b/x\n@@ -1 +1 @@\n\\ No newline at end of file\n",
       {"unexpected no-newline marker without a preceding patch line"}},
      {"several, in line order", "junk\ndiff --git a/x b/x\n@@ -1 +1 @@\n?1\n?2\n",
       {"unhandled git diff syntax: junk", "unexpected hunk line \"?1\"", "unexpected hunk line \"?2\""}},
      {"short diff line", "diff --git\n", {"unhandled git diff syntax: diff --git"}},
      {"one path", "diff --git a/x\n", {"unhandled git diff syntax: diff --git a/x"}},
      {"field too short", "diff --git a/x y\n", {"unhandled git diff syntax: diff --git a/x y"}},
      {"quoted path unclosed", "diff --git \"a/x b/y\n", {"unhandled git diff syntax: diff --git \"a/x b/y"}},
      {"carriage return stays", "diff --git a/x b/x\n@@ -1 +1 @@\n-a\r\n?b\r\n", {"unexpected hunk line \"?b\\r\""}},
  };
  for (const Case& c : cases) {
    auto r = parse(c.text);
    // Comparing whole lists also proves that one fault gives no follow-on error. In "unexpected
    // hunk line" the hunk holds 1 old and 0 new lines against a header of 1 and 1, yet no "ends
    // early" is added, because a hunk that already has an error is not counted.
    EXPECT_EQ(Messages(r), c.errors) << c.name;
  }
  auto r = parse("junk\n");
  ASSERT_EQ(r.Errors.size(), 1u);
  // The message text alone would not show that the sentinel is still reachable through the "%w"
  // wrapping.
  EXPECT_TRUE(support::Is(r.Errors[0], gitdiff::ErrUnhandledSyntax));
}

TEST(GitdiffParse, DiffLinePaths) {
  struct Case {
    std::string line, from, to;
  } cases[] = {
      {"diff --git a/src/x.c b/src/y.c", "src/x.c", "src/y.c"},
      {"diff --git a/x b/y z", "x", "y"},  // unquoted paths are cut at a space...
      {"diff --git a/sp ace b/sp ace", "sp ace", "sp ace"},  // ...unless both halves name one path
      // Quoted paths as git writes them, C escapes and octal bytes decoded.
      {"diff --git a/x \"b/t\\tab\"", "x", "t\tab"},
      {"diff --git \"a/t\\tab\" b/x", "t\tab", "x"},
      {"diff --git \"a/sp ace\" \"b/sp ace\"", "sp ace", "sp ace"},
      {"diff --git \"a/\\303\\251\" \"b/\\303\\251\"", "\xc3\xa9", "\xc3\xa9"},
      {"diff --git \"a/q\\\"uote\\\\b\" \"b/q\\\"uote\\\\b\"", "q\"uote\\b", "q\"uote\\b"},
  };
  // For "a/sp ace b/sp ace" the parser tries each space in turn: the first leaves "sp" against "e
  // b/sp ace", the second leaves "sp ace" on both sides and wins. For "a/x b/y z" no split agrees,
  // so the first two fields are taken and "z" is dropped.
  for (const Case& c : cases) {
    // The empty line that follows the break is ignored while the parser is still among header
    // lines.
    auto r = parse(c.line + "\n");
    ASSERT_TRUE(r.Errors.empty()) << c.line << ": " << Messages(r)[0];
    ASSERT_EQ(r.Files.size(), 1u);
    EXPECT_EQ(r.Files[0].FromFile, c.from) << c.line;
    EXPECT_EQ(r.Files[0].ToFile, c.to) << c.line;
  }
}

// The paths of the header lines are decoded too, and a path git would never write stays as
// written or is refused.
TEST(GitdiffParse, QuotedHeaderPaths) {
  auto r = parse(Join({
      "diff --git \"a/caf\\303\\251.txt\" \"b/th\\303\\251.txt\"",
      "similarity index 90%",
      "rename from \"caf\\303\\251.txt\"",
      "rename to \"th\\303\\251.txt\"",
      "--- \"a/caf\\303\\251.txt\"",
      "+++ \"b/th\\303\\251.txt\"",
      "@@ -1 +1 @@",
      "-a",
      "+b",
  }));
  ASSERT_TRUE(r.Errors.empty()) << Messages(r)[0];
  ASSERT_EQ(r.Files.size(), 1u);
  // Octal escapes become single bytes: \303 is 3*64 + 0*8 + 3 = 195 (0xc3) and \251 is 2*64 + 5*8
  // + 1 = 169 (0xa9). Rename values carry no "a/" or "b/", so nothing is cut from them, unlike the
  // "---" and "+++" paths below.
  EXPECT_EQ(r.Files[0].RenameFrom, "caf\xc3\xa9.txt");
  EXPECT_EQ(r.Files[0].RenameTo, "th\xc3\xa9.txt");
  EXPECT_EQ(r.Files[0].oldFileHeaderPath, "caf\xc3\xa9.txt");
  EXPECT_EQ(r.Files[0].newFileHeaderPath, "th\xc3\xa9.txt");
  // "\q" is not an escape the decoder knows, and on a "diff " line that rejects the whole line.
  EXPECT_FALSE(parse("diff --git \"a/bad\\q\" b/x\n").Errors.empty());
  EXPECT_FALSE(parse("diff --git \"a/unterminated b/x\n").Errors.empty());
}

// A hunk must hold as many lines of each side as its header says.
TEST(GitdiffParse, HunkLineCountsMustMatchTheHeader) {
  const std::string head = "diff --git a/f b/f\n--- a/f\n+++ b/f\n";
  struct Case {
    std::string body;
    // Otherwise a part of the first message.
    const char* error;  // nullptr: fine
  } cases[] = {
      {"@@ -1,2 +1,2 @@\n a\n-b\n+c\n", nullptr},
      {"@@ -1,2 +1,2 @@\n a\n-b\n+c\n\n", nullptr},          // a blank line after the patch
      {"@@ -1,2 +1,3 @@\n a\n-b\n+c\n", "ends early"},        // cut short
      {"@@ -1,1 +1,1 @@\n a\n-b\n+c\n", "holds more lines"},  // more than announced
      {"@@ -1,3 +1,3 @@\n a\n-b\n+c\n@@ -9 +9 @@\n-x\n+y\n", "ends early"},
      {"@@ -1,2 +1,2 @@\n a\n\n-b\n+c\n", "holds more lines"},
  };
  // In the second case the extra blank line raises the tally to 3 and 3 but is also held as a
  // trailing blank, and 3 - 1 = 2 fits the header. In the last case "-b" follows the blank and
  // resets the trailing count to 0, so 3 old lines stand against 2. The fifth case is caught when
  // the second "@@" line closes the first hunk.
  for (const Case& c : cases) {
    auto r = parse(head + c.body);
    if (!c.error) {
      EXPECT_TRUE(r.Errors.empty()) << c.body << ": " << Messages(r)[0];
      // Skips the checks below, which read the first message and need a non-empty list.
      continue;
    }
    ASSERT_FALSE(r.Errors.empty()) << c.body;
    EXPECT_NE(Messages(r)[0].find(c.error), std::string::npos) << Messages(r)[0];
  }
}

TEST(GitdiffParse, HeaderLines) {
  auto r = parse(Join({
      "diff --git a/old.txt b/new.txt",
      "old mode 100644",
      "new mode 100755",
      "similarity index 90%",
      "dissimilarity index 7%",
      "rename from old.txt",
      "rename to new.txt",
      "index 1a2b3c4..5d6e7f8 100755",
      "--- \"a/old.txt\"\t2024-01-01",
      "+++ b/new.txt\t2024-01-02 10:00",
      "@@ -1 +1 @@",
      "-x",
      "+y",
      "diff --git a/gone b/gone",
      "deleted file mode 100644",
      "index 1111111..0000000",
      "--- a/gone",
      "+++ /dev/null",
      "diff --git a/made b/made",
      "new file mode 100644",
      "copy from c1",
      "copy to c2",
      "similarity junk",
      "Binary files a/made and b/made differ",
  }));
  ASSERT_TRUE(r.Errors.empty()) << Messages(r)[0];
  ASSERT_EQ(r.Files.size(), 3u);
  const fileDiff& a = r.Files[0];
  EXPECT_EQ(a.Type, "modify");
  EXPECT_EQ(a.OldMode, "100644");
  EXPECT_EQ(a.NewMode, "100755");
  EXPECT_EQ(a.SimilarityIndex, 90);
  EXPECT_EQ(a.DissimilarityIndex, 7);
  EXPECT_EQ(a.RenameFrom, "old.txt");
  EXPECT_EQ(a.RenameTo, "new.txt");
  EXPECT_EQ(a.IndexOld, "1a2b3c4");
  EXPECT_EQ(a.IndexNew, "5d6e7f8");
  EXPECT_EQ(a.IndexMode, "100755");
  // The quoted token ends at its closing quote, so the tab and date after it are not part of the
  // path.
  EXPECT_EQ(a.oldFileHeaderPath, "old.txt");
  EXPECT_EQ(a.newFileHeaderPath, "new.txt");
  const fileDiff& b = r.Files[1];
  EXPECT_EQ(b.Type, "delete");
  // The mode of a deleted file is stored as the old mode, since there is no new side.
  EXPECT_EQ(b.OldMode, "100644");
  EXPECT_EQ(b.IndexMode, "");
  EXPECT_EQ(b.oldFileHeaderPath, "gone");
  // "/dev/null" is stored as an empty path.
  EXPECT_EQ(b.newFileHeaderPath, "");
  const fileDiff& c = r.Files[2];
  EXPECT_EQ(c.Type, "modify");
  EXPECT_EQ(c.NewMode, "100644");
  EXPECT_EQ(c.CopyFrom, "c1");
  EXPECT_EQ(c.CopyTo, "c2");
  EXPECT_FALSE(c.IsBinary);  // "Binary files ... differ" carries no data

  // A percentage that does not parse becomes 0.
  EXPECT_EQ(parse("diff --git a/x b/x\nsimilarity index abc\n").Files[0].SimilarityIndex, 0);
  // A name with a space ends at git's tab; without a tab the first field is the name.
  EXPECT_EQ(parse("diff --git a/x b/x\n--- a/sp ace\t\n").Files[0].oldFileHeaderPath, "sp ace");
  EXPECT_EQ(parse("diff --git a/x b/x\n--- a/x 2024-01-01\n").Files[0].oldFileHeaderPath, "x");
  // An unclosed quote keeps the rest without its quotes.
  EXPECT_EQ(parse("diff --git a/x b/x\n--- \"a/x y\n").Files[0].oldFileHeaderPath, "x y");
}

TEST(GitdiffParse, HunkLinesThatLookLikeHeaders) {
  auto r = parse("diff --git a/x b/x\n@@ -1,2 +1,1 @@\n--- a/x\n-+++ b/x\n+index\n");
  ASSERT_TRUE(r.Errors.empty()) << Messages(r)[0];
  ASSERT_EQ(r.Files.size(), 1u);
  // Once a hunk is open, only a line starting with "diff " is still read as a header. "--- a/x" is
  // therefore a deletion of "-- a/x", and the first character printed here is its kind.
  EXPECT_EQ(Lines(r.Files[0].Hunks[0]), "--- a/x;-+++ b/x;+index;");
  EXPECT_EQ(r.Files[0].oldFileHeaderPath, "");
}

TEST(GitdiffParse, NoNewlineMarkerAndEmptyContext) {
  auto r = parse("diff --git a/x b/x\n@@ -1,3 +1,3 @@\n a\n\n-b\n+c\n\\ No newline at end of file\n");
  ASSERT_TRUE(r.Errors.empty()) << Messages(r)[0];
  const auto& h = r.Files[0].Hunks[0];
  // The marker clears HasNewline on the line before it, here "+c". The empty line counts for both
  // sides, which gives 3 old (a, empty, b) and 3 new (a, empty, c) as announced.
  EXPECT_EQ(Lines(h), " a;-b;+c<nonl>;");
  EXPECT_EQ(Changes(h), "[| a| a][||][modify|b|c][|\\ No newline at end of file|\\ No newline at end of file][||]");
}

TEST(GitdiffParse, EndOfFileMarkers) {
  // A context line made of a single space at the last old and new position of its hunk.
  auto r = parse("diff --git a/x b/x\n@@ -1,2 +1,3 @@\n a\n+b\n \n");
  ASSERT_TRUE(r.Errors.empty());
  // The blank line is the 2nd old and the 3rd new line, which equals both counts of the header.
  // The flags are set when the hunk is closed, not while its lines are read.
  EXPECT_EQ(Lines(r.Files[0].Hunks[0]), " a;+b; <oldeof><neweof>;");
  // The same line in mid-hunk is not marked.
  auto mid = parse("diff --git a/x b/x\n@@ -1,3 +1,4 @@\n a\n+b\n \n c\n");
  ASSERT_TRUE(mid.Errors.empty());
  EXPECT_EQ(Lines(mid.Files[0].Hunks[0]), " a;+b; ; c;");
  // A "\r" alone counts as blank; only the side whose count is reached is marked.
  auto cr = parse("diff --git a/x b/x\n@@ -1,1 +1,2 @@\n a\n+\r\n");
  ASSERT_TRUE(cr.Errors.empty());
  // " a" does reach the old count of 1 but is not blank. "+\r" is the 2nd of 2 new lines and has
  // no old side, so it gets the new flag alone.
  EXPECT_EQ(Lines(cr.Files[0].Hunks[0]), " a;+\r<neweof>;");
}

TEST(GitdiffParse, WordDiffPorcelain) {
  auto r = parse("diff --git a/x b/x\n@@ -1,3 +1,3 @@\n a\n~\n-b\n+c\n~\n d\n~\n");
  ASSERT_TRUE(r.Errors.empty()) << Messages(r)[0];
  const auto& h = r.Files[0].Hunks[0];
  // The first "~" comes before any "+" or "-", so it moves both starts from 1 to 2, lowers both
  // counts from 3 to 2 and clears the change list. Later "~" lines follow a typed change and shift
  // nothing.
  EXPECT_EQ(h.StartLineNumberOld, 2);
  EXPECT_EQ(h.StartLineNumberNew, 2);
  EXPECT_EQ(h.CountOld, 2);
  EXPECT_EQ(h.CountNew, 2);
  // Clearing the change list leaves the hunk lines alone, so " a" is still here although it is
  // gone from the changes below.
  EXPECT_EQ(Lines(h), " a;-b;+c; d;");
  EXPECT_EQ(Changes(h), "[|\n|\n][modify|b|c][|\n|\n][| d| d][|\n|\n][||]");

  // Many leading "~" lines never overflow the numbers.
  std::string many = "diff --git a/x b/x\n@@ -9223372036854775807 +9223372036854775807 @@\n";
  for (int i = 0; i < 3; ++i) many += "~\n";
  auto sat = parse(many);
  ASSERT_TRUE(sat.Errors.empty());
  // The start is already the largest value, so each added 1 saturates instead of wrapping.
  EXPECT_EQ(sat.Files[0].Hunks[0].StartLineNumberOld, INT64_MAX);
}

TEST(GitdiffParse, BinaryPatches) {
  auto r = parse(Join({
      "diff --git a/img b/img",
      "index 1234567..89abcde 100644",
      "GIT binary patch",
      "literal 5",
      "MhbVm<Z~|E",
      "Mz3ka",
      "",
      "literal 0",
      "HcmV?d00001",
      "",
      "@@ -1 +1 @@",
      "diff --git a/t b/t",
      "@@ -1 +1 @@",
      "-a",
      "+b",
  }));
  ASSERT_TRUE(r.Errors.empty()) << Messages(r)[0];
  ASSERT_EQ(r.Files.size(), 2u);
  const fileDiff& f = r.Files[0];
  EXPECT_TRUE(f.IsBinary);
  EXPECT_EQ(f.Type, "modify");
  EXPECT_TRUE(f.Hunks.empty());  // no hunk headers inside a binary block
  ASSERT_EQ(f.BinaryPatch.size(), 2u);
  EXPECT_EQ(f.BinaryPatch[0].Type, "literal");
  EXPECT_EQ(f.BinaryPatch[0].Count, 5);
  EXPECT_EQ(f.BinaryPatch[0].Content, "MhbVm<Z~|EMz3ka");
  EXPECT_EQ(f.BinaryPatch[1].Count, 0);
  // Inside a binary block, lines that are neither "literal " nor "delta " are appended to the
  // latest patch, even one that looks like a hunk header. A "diff " line is what ends the block.
  EXPECT_EQ(f.BinaryPatch[1].Content, "HcmV?d00001@@ -1 +1 @@");
  EXPECT_EQ(r.Files[1].Hunks.size(), 1u);

  auto delta = parse("diff --git a/b b/b\nGIT binary patch\ndelta x\nzzz\ndelta 12\nabc\n");
  ASSERT_TRUE(delta.Errors.empty());
  ASSERT_EQ(delta.Files[0].BinaryPatch.size(), 1u);  // "delta x" is no number: ignored
  EXPECT_EQ(delta.Files[0].BinaryPatch[0].Type, "delta");
  // "zzz" came before any patch had been opened, so it was dropped rather than kept for this one.
  EXPECT_EQ(delta.Files[0].BinaryPatch[0].Content, "abc");
}

TEST(GitdiffSignificantChange, WalkOrderAndStop) {
  std::string diff = Join({"diff --git a/a b/a", "new file mode 100644", "diff --git a/x b/x", "@@ -1,2 +1,2 @@",
                           " keep", "-old", "+new"});
  std::vector<std::string> seen;
  auto r = gitdiff::SignificantChange(diff, [&](fileDiff& f, contentChange& c) {
    seen.push_back(f.ToFile + ":" + c.Type + ":" + c.From + ">" + c.To);
    c.Type = "clobbered";  // a scratch copy: the parsed list is not affected
    return gitdiff::significance{};
  });
  EXPECT_FALSE(r.Significant);
  EXPECT_FALSE(r.Err);
  // Each file is asked about first with an empty change, giving "a::>" and "x::>". The last "x::>"
  // is a real entry of the hunk, the empty change that a final line break adds.
  EXPECT_EQ(seen, (std::vector<std::string>{"a::>", "x::>", "x:: keep> keep", "x:modify:old>new", "x::>"}));

  int calls = 0;
  auto stop = gitdiff::SignificantChange(diff, [&](fileDiff& f, contentChange& c) {
    ++calls;
    if (c.Type == "modify") return gitdiff::significance{true, "changed " + f.ToFile};
    return gitdiff::significance{};
  });
  EXPECT_TRUE(stop.Significant);
  EXPECT_EQ(stop.Reason, "changed x");
  // The calls are file a, file x, " keep" and the modify. The trailing empty change is not asked
  // about.
  EXPECT_EQ(calls, 4);

  auto empty = gitdiff::SignificantChange("", [](fileDiff&, contentChange&) { return gitdiff::significance{true, ""}; });
  // With no files the predicate is not called, so its yes has no effect.
  EXPECT_FALSE(empty.Significant);
  EXPECT_FALSE(empty.Err);

  auto bad = gitdiff::SignificantChange("junk", [](fileDiff&, contentChange&) { return gitdiff::significance{}; });
  // Unparsable input counts as significant without asking the predicate, which would have said no
  // here.
  EXPECT_TRUE(bad.Significant);
  EXPECT_EQ(bad.Err.Message(), "failed to parse diff: unhandled git diff syntax: junk");
  EXPECT_TRUE(support::Is(bad.Err, gitdiff::ErrUnhandledSyntax));
}

TEST(GitdiffGoString, FileDiffAndHunkForms) {
  // Leaving out the final line break keeps the change list at one entry. The quotes in the added
  // text exercise the escaping.
  auto r = parse("diff --git a/x b/x\n@@ -1 +1 @@\n-a\n+\"b\"");
  ASSERT_TRUE(r.Errors.empty());
  // Only part of the model is printed: hunk lines, the old mode, index values and rename or copy
  // paths do not appear. An empty list prints as a typed nil.
  EXPECT_EQ(gitdiff::GoString(r.Files[0]),
            "&gitdiff.FileDiff{FromFile:\"x\", ToFile:\"x\", Type:\"\", IsBinary:false, NewMode:\"\", "
            "Hunks:[]gitdiff.Hunk{gitdiff.Hunk{ChangeList:gitdiff.changeList{gitdiff.contentChange{Type:\"modify\", "
            "From:\"a\", To:\"\\\"b\\\"\"}}, StartLineNumberOld:1, CountOld:1, StartLineNumberNew:1, CountNew:1}}, "
            "BinaryPatch:[]gitdiff.binaryPatch(nil)}");
  auto bin = parse("diff --git a/y b/y\nnew file mode 100644\nGIT binary patch\nliteral 1\nabc\n");
  EXPECT_EQ(gitdiff::GoString(bin.Files[0]),
            "&gitdiff.FileDiff{FromFile:\"y\", ToFile:\"y\", Type:\"modify\", IsBinary:true, NewMode:\"100644\", "
            "Hunks:[]gitdiff.Hunk(nil), BinaryPatch:[]gitdiff.binaryPatch{gitdiff.binaryPatch{Type:\"literal\", "
            "Count:1, Content:\"abc\"}}}");
}

}  // namespace
}  // namespace diff_test
