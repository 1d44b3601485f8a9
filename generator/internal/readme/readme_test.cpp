/*
 * Checks the README functions against literal inputs and outputs, so the expected strings here fix
 * the exact bytes, line feeds included, that a regenerated README gets. Most tests walk a table of
 * cases; the round-trip tests instead feed what ReplaceBlock wrote back into ReplaceBlock,
 * ParseBlockWithID, ParseBlockIDs and IsBlockDisabled, so that writer and readers must agree on
 * the marker form. The table of contents tests build on the header tests, since their links depend
 * on the same levels and slugs. The tests share no state and can run in any order.
 */
#include "generator/internal/readme/readme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace generator::readme {
namespace {

// One ReplaceBlock call and its outcome. The title and id are what is searched for, while newTitle
// only goes into the markers that are written. The want field holds the whole text after the call,
// which equals contents when found is false.
struct ReplaceCase {
  const char* name;
  std::string title, id, contents, newTitle, newContents;
  std::string want;
  bool found;
};

// The rows cover the search order (ID first, then a title marker without brackets), insertion, and
// removal. Removal takes one character on each side: in "para one\n<block>\npara two" both line
// feeds go, leaving "para onepara two". With two adjacent blocks the first removal uses up the
// line feed between them, and the second must still match without one before it.
TEST(ReadmeReplaceBlock, Table) {
  const std::vector<ReplaceCase> cases = {
      {"empty contents make a new block", "T", "i", "", "T", "body",
       "<!-- Start T [i] -->\nbody\n<!-- End T [i] -->", true},
      {"empty contents without id", "T", "", "", "T", "body", "<!-- Start T -->\nbody\n<!-- End T -->", true},
      {"found by id, rewritten with the new title", "Usage", "usage",
       "intro\n<!-- Start Old Title [usage] -->\nold\n<!-- End Old Title [usage] -->\noutro", "SDK Example Usage",
       "new", "intro\n<!-- Start SDK Example Usage [usage] -->\nnew\n<!-- End SDK Example Usage [usage] -->\noutro",
       true},
      {"a title with & is not found by id and falls back to the title", "A & B", "ab",
       "x\n<!-- Start A & B -->\nold\n<!-- End A & B -->\ny", "A and B", "new",
       "x\n<!-- Start A and B [ab] -->\nnew\n<!-- End A and B [ab] -->\ny", true},
      {"id markers under a title with & are found by id", "A & B", "ab",
       "x\n<!-- Start A & B [ab] -->\nold\n<!-- End A & B [ab] -->\ny", "A and B", "new",
       "x\n<!-- Start A and B [ab] -->\nnew\n<!-- End A and B [ab] -->\ny", true},
      {"a title with . found by its title-only markers", "v1.0", "ver",
       "x\n<!-- Start v1.0 -->\nold\n<!-- End v1.0 -->\ny", "Version", "new",
       "x\n<!-- Start Version [ver] -->\nnew\n<!-- End Version [ver] -->\ny", true},
      {"old title-only markers rewritten with id markers", "Usage", "usage",
       "a\n<!-- Start Usage -->\nold\n<!-- End Usage -->\nb", "SDK Usage", "new",
       "a\n<!-- Start SDK Usage [usage] -->\nnew\n<!-- End SDK Usage [usage] -->\nb", true},
      {"neither search matches", "Usage", "usage", "just text\n", "Usage", "new", "just text\n", false},
      {"every matching block replaced", "U", "u",
       "<!-- Start U [u] -->\n1\n<!-- End U [u] -->\nmid\n<!-- Start U [u] -->\n2\n<!-- End U [u] -->", "U", "n",
       "<!-- Start U [u] -->\nn\n<!-- End U [u] -->\nmid\n<!-- Start U [u] -->\nn\n<!-- End U [u] -->", true},
      {"the shortest content up to the next end marker", "U", "u",
       "<!-- Start U [u] -->\na\n<!-- End U [u] -->\n<!-- End U [u] -->", "U", "b",
       "<!-- Start U [u] -->\nb\n<!-- End U [u] -->\n<!-- End U [u] -->", true},
      {"empty new content removes the block and one line feed each side", "U", "u",
       "para one\n<!-- Start U [u] -->\nx\n<!-- End U [u] -->\npara two", "U", "", "para onepara two", true},
      {"removal at the very start and end keeps the rest", "U", "u", "<!-- Start U [u] -->\nx\n<!-- End U [u] -->",
       "U", "", "", true},
      {"removal at the start drops the character after", "U", "u", "<!-- Start U [u] -->\nx\n<!-- End U [u] -->\nrest",
       "U", "", "rest", true},
      {"removal of two adjacent blocks shares the line feed", "U", "u",
       "a\n<!-- Start U [u] -->\n1\n<!-- End U [u] -->\n<!-- Start U [u] -->\n2\n<!-- End U [u] -->\nb", "U", "",
       "ab", true},
      {"regex characters in the id match literally", "T", "a.b", "<!-- Start T [axb] -->\n1\n<!-- End T [axb] -->",
       "T", "n", "<!-- Start T [axb] -->\n1\n<!-- End T [axb] -->", false},
  };
  for (const auto& c : cases) {
    // The trace adds the row's name to a failure of either check below, as the loop itself gives
    // no hint of the row.
    SCOPED_TRACE(c.name);
    auto [got, found] = ReplaceBlock("<!--", c.title, c.id, "-->", c.contents, c.newTitle, c.newContents);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(found, c.found);
  }
}

// Whatever the title, a block written by `ReplaceBlock` is found by the next regeneration, by
// its ID and (without one) by its title, and replaced in place rather than inserted again.
TEST(ReadmeReplaceBlock, EveryTitleRoundTrips) {
  // Each title holds something that could upset a marker or a pattern: regex characters, the
  // suffix "-->" itself, a line feed, a tab, or text outside ASCII.
  const std::vector<std::string> titles = {"A.B", "Q & A", "v1.0 (beta)", "a [b] c", "x --> y", "two\nlines",
                                           "100%", "\u00dcber", "tab\there", "*stars*_and_$igns^"};
  for (const std::string& title : titles) {
    // The empty ID yields markers without brackets, which leaves the title as the only way to find
    // the block again.
    for (const std::string id : {"sec", ""}) {
      SCOPED_TRACE(title + " / id '" + id + "'");
      // Empty contents return just the new block, which gives the test a block exactly as the
      // writer spells it.
      const std::string first = ReplaceBlock("<!--", title, id, "-->", "", title, "one").first;
      const std::string readme = "intro\n" + first + "\noutro";
      // The markers stay one line each and keep the comment closed until their end.
      for (std::string_view marker : {"<!-- Start ", "<!-- End "}) {
        // The first match is the real marker, because neither "intro" nor the body "one" contains
        // marker text.
        const auto at = readme.find(marker);
        ASSERT_NE(at, std::string::npos);
        const auto close = readme.find("-->", at);
        ASSERT_NE(close, std::string::npos);
        EXPECT_EQ(readme.substr(at, close - at).find('\n'), std::string::npos);
        // The first "-->" after the marker's start must be followed at once by the line feed, 3
        // being the length of "-->". For the title "x --> y" this fails if the title is written
        // unchanged, since the comment would then close in the middle of the title.
        EXPECT_EQ(readme.find("\n", at) , close + 3) << readme;
      }
      // The search is given the raw title, not the form found in the marker, so the lookup has to
      // apply the same changes to a title as the writer does.
      auto [again, found] = ReplaceBlock("<!--", title, id, "-->", readme, title, "two");
      EXPECT_TRUE(found) << readme;
      // The expected text comes from a fresh block, so the test holds whatever form the title
      // takes in the marker. It also shows that the text around the block is untouched.
      EXPECT_EQ(again, "intro\n" + ReplaceBlock("<!--", title, id, "-->", "", title, "two").first + "\noutro");
      if (!id.empty()) {
        // The line feeds that frame the body belong to the content, hence "\ntwo\n" and not "two".
        EXPECT_EQ(ParseBlockWithID("<!--", id, "-->", again), "\ntwo\n");
        EXPECT_EQ(ParseBlockIDs("<!--", "-->", again), id);
      }
      // Removal finds it too.
      EXPECT_EQ(ReplaceBlock("<!--", title, id, "-->", readme, title, "").first, "introoutro");
      // A no-action marker written the same way is honoured.
      const std::string off = "<!-- No " + ReplaceBlock("<!--", title, id, "-->", "", title, "x")
                                               .first.substr(std::string_view("<!-- Start ").size());
      // Cutting at the first line feed keeps only the opening marker, whose "Start" has become
      // "No". For an empty ID the call passes "none", which no marker here carries, so only the
      // title can match.
      EXPECT_TRUE(IsBlockDisabled("<!--", title, id.empty() ? "none" : id, "-->", off.substr(0, off.find('\n'))));
    }
  }
}

// An ID match ignores the title, as the "Anything" row shows. A title match needs a marker without
// brackets: "No Usage [other]" does not disable Usage when its ID is "usage". The title must also
// match in full, so "Usages" does not count.
TEST(ReadmeIsBlockDisabled, Table) {
  struct Case {
    std::string title, id, contents;
    bool want;
  };
  const std::vector<Case> cases = {
      {"Usage", "usage", "x <!-- No Anything [usage] --> y", true},
      {"Usage", "other", "<!-- No Usage -->", true},
      {"Usage", "", "<!-- No Usage -->", true},
      {"Usage", "usage", "<!-- No Usage [other] -->", false},
      {"Usage", "usage", "<!-- Start Usage [usage] -->", false},
      {"Usage", "usage", "<!-- No Usages -->", false},
      {"a.b", "a.b", "<!-- No Thing [axb] -->", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contents);
    EXPECT_EQ(IsBlockDisabled("<!--", c.title, c.id, "-->", c.contents), c.want);
  }
}

// Start markers count even without an end marker, and end markers alone give nothing. In the
// second row "Usage" and "v2" are passed over, for the capital letter and the digit, while the
// hyphen in "ok-id" is accepted.
TEST(ReadmeParseBlockIDs, Table) {
  struct Case {
    std::string contents, want;
  };
  const std::vector<Case> cases = {
      {"<!-- Start A [usage] -->\n<!-- End A [usage] -->\n<!-- Start B [installation] -->\n"
       "<!-- Start C [usage] -->",
       "usage,installation"},
      {"<!-- Start A [Usage] --> <!-- Start B [v2] --> <!-- Start C [ok-id] -->", "ok-id"},
      {"no markers", ""},
      {"<!-- End A [usage] -->", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseBlockIDs("<!--", "-->", c.contents), c.want) << c.contents;
}

// When two blocks share an ID the first one wins.
TEST(ReadmeParseBlockWithID, Table) {
  const std::string readme =
      "top\n<!-- Start Usage Guide [usage] -->\nfirst\n<!-- End Usage Guide [usage] -->\n"
      "<!-- Start Other [usage] -->\nsecond\n<!-- End Other [usage] -->";
  EXPECT_EQ(ParseBlockWithID("<!--", "usage", "-->", readme), "\nfirst\n");
  EXPECT_EQ(ParseBlockWithID("<!--", "missing", "-->", readme), "");
  // The dot would match the "a" of "usage" if the ID were used as a pattern without escaping.
  EXPECT_EQ(ParseBlockWithID("<!--", "us.ge", "-->", readme), "");
}

// A README need not be valid UTF-8: ids, titles and markers with any bytes are found by their
// bytes, and non-ASCII text matches as before.
TEST(ReadmeBlocks, BytesThatAreNotUTF8) {
  // The literal is split because a hex escape takes in every hex digit that follows: written as
  // one piece, the "a" of "age" would become part of the escape.
  const std::string id = "us\xff" "age";
  // Byte C3 opens a two-byte UTF-8 sequence that "(" cannot complete, so the title is malformed.
  // The parenthesis would also open a group in an unescaped pattern.
  const std::string title = "T\xc3(";
  const std::string doc = "a\n<!-- Start X [" + id + "] -->\nold\n<!-- End X [" + id + "] -->\nb\n<!-- Start " + title +
                          " -->\nt\n<!-- End " + title + " -->\n<!-- No Y [" + id + "] -->\n";
  EXPECT_EQ(ParseBlockWithID("<!--", id, "-->", doc), "\nold\n");
  // No marker has the title "nothing", so a hit here can only come from the ID.
  auto [byID, found] = ReplaceBlock("<!--", "nothing", id, "-->", doc, "X", "new");
  EXPECT_TRUE(found);
  EXPECT_NE(byID.find("<!-- Start X [" + id + "] -->\nnew\n<!-- End X [" + id + "] -->"), std::string::npos) << byID;
  auto [byTitle, foundTitle] = ReplaceBlock("<!--", title, "", "-->", doc, title, "fresh");
  EXPECT_TRUE(foundTitle);
  EXPECT_NE(byTitle.find("<!-- Start " + title + " -->\nfresh\n"), std::string::npos) << byTitle;
  EXPECT_TRUE(IsBlockDisabled("<!--", "Y", id, "-->", doc));
  // The malformed ID is left out, and neither it nor the stray byte at the end stops the valid ID
  // from being listed.
  EXPECT_EQ(ParseBlockIDs("<!--", "-->", "<!-- Start Usage [usage] -->\n<!-- Start A [x\xff] -->\xff"), "usage");
  // Valid UTF-8 outside ASCII is matched as before.
  const std::string utf8 = "<!-- Start Uber [uber] -->\n\u00e4\n<!-- End Uber [uber] -->\n<!-- Start \u00dcber -->\n"
                           "\u00e4\n<!-- End \u00dcber -->";
  EXPECT_EQ(ParseBlockWithID("<!--", "uber", "-->", utf8), "\n\u00e4\n");
  auto [replaced, ok] = ReplaceBlock("<!--", "\u00dcber", "", "-->", utf8, "\u00dcber", "x");
  EXPECT_TRUE(ok);
  EXPECT_TRUE(replaced.ends_with("<!-- Start \u00dcber -->\nx\n<!-- End \u00dcber -->")) << replaced;
}

// Punctuation vanishes without leaving a gap, so "SDK_Usage" becomes "sdkusage" and "2.0" becomes
// "20". "C++ / C#" first gives "c--c", one hyphen for each space, and then collapses to "c-c". A
// header with no letter or number gives an empty slug, and a malformed byte is dropped like
// punctuation.
TEST(ReadmeHeaderSlug, Table) {
  struct Case {
    std::string header, want;
  };
  const std::vector<Case> cases = {
      {"Getting Started: SDK_Usage!", "getting-started-sdkusage"},
      {"  Hello   World  ", "hello-world"},
      {"Über Ärger", "über-ärger"},
      {"Προσαρμογή SDK", "προσαρμογή-sdk"},
      {"日本語 ガイド", "日本語-ガイド"},
      {"C++ / C#", "c-c"},
      {"--Already--dashed--", "already-dashed"},
      {"Version 2.0 (beta)", "version-20-beta"},
      {"Emoji 🚀 launch", "emoji-launch"},
      {"!!!", ""},
      {"bad \xff byte", "bad-byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(HeaderSlug(c.header), c.want) << c.header;

  std::set<std::string> used{"b", "b-1"};
  // Both "b" and "b-1" are taken, so the count goes on to 2. A free slug such as "c" gets no
  // number.
  EXPECT_EQ(HeaderSlug("B", &used), "b-2");
  EXPECT_EQ(HeaderSlug("C", &used), "c");
}

// The hashes must be followed by a space: "##E", a lone "#" and a tab after "##" are all refused.
// Levels outside the range give no value instead of being moved to the nearest bound.
TEST(ReadmeParseHeader, Table) {
  struct Case {
    std::string line;
    std::int64_t min, max;
    std::optional<std::int64_t> want;
  };
  const std::vector<Case> cases = {
      {"# A", 2, 3, std::nullopt}, {"## B", 2, 3, 2},           {"### C", 2, 3, 3},
      {"#### D", 2, 3, std::nullopt}, {"##E", 2, 3, std::nullopt}, {"# A", 1, 1, 1},
      {"#", 1, 1, std::nullopt},  {"text", 1, 6, std::nullopt}, {"##\tTab", 2, 2, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHeader(c.line, c.min, c.max), c.want) << c.line;
}

// Only the ends are stripped, so the hash inside "C# Notes" stays, and a line made of nothing but
// hashes and spaces becomes empty.
TEST(ReadmeSanitizeHeader, Table) {
  EXPECT_EQ(SanitizeHeader("## Title ##  "), "Title");
  EXPECT_EQ(SanitizeHeader("### C# Notes"), "C# Notes");
  EXPECT_EQ(SanitizeHeader("#  #"), "");
}

// Expected to be absent are "# A" and "#### D", outside levels 2 to 3, "##E", which has no space,
// and the header-like lines in both fences, with and without a language name. The carriage return
// after "Last One" must not reach the link.
TEST(ReadmeTableOfContents, Golden) {
  const std::string readme =
      "# A\n## B\n### C\n#### D\n##E\n## B\n"
      "```bash\n## Not A Header\n```\n"
      "```\n### Also Not\n```\n"
      "## Last One\r\n";
  EXPECT_EQ(GenerateTableOfContents(readme, 2, 3, {}),
            "* [B](#b)\n"
            "  * [C](#c)\n"
            "* [B](#b-1)\n"
            "* [Last One](#last-one)\n");
  // Excluded lines are compared as read, before any clean-up.
  EXPECT_EQ(GenerateTableOfContents(readme, 2, 3, {"## B", "### C"}), "* [Last One](#last-one)\n");
  // "B" is the header's text but not its line, "## B", so nothing is excluded.
  EXPECT_EQ(GenerateTableOfContents(readme, 2, 3, {"B"}),
            "* [B](#b)\n  * [C](#c)\n* [B](#b-1)\n* [Last One](#last-one)\n");
  EXPECT_EQ(GenerateTableOfContents("no headers\n", 1, 6, {}), "");
}

TEST(ReadmeTableOfContents, LevelBounds) {
  const std::string readme = "# Top\n## Sub\n";
  // A minimum below 1 behaves as 1; a maximum below the minimum as the minimum.
  EXPECT_EQ(GenerateTableOfContents(readme, 0, 2, {}), GenerateTableOfContents(readme, 1, 2, {}));
  // The indent is counted from the corrected minimum: counted from 0, "Top" would start with two
  // spaces.
  EXPECT_EQ(GenerateTableOfContents(readme, 0, 2, {}), "* [Top](#top)\n  * [Sub](#sub)\n");
  // The maximum of -5 is raised to 2, which leaves level 2 as the whole range.
  EXPECT_EQ(GenerateTableOfContents(readme, 2, -5, {}), "* [Sub](#sub)\n");
}

// A line of 65537 characters ends the scan without an error: headers before it are kept and later
// ones are missing. The second half pins the limit, as 65536 characters, not counting the line
// feed, still pass.
TEST(ReadmeTableOfContents, OverlongLineEndsTheReading) {
  const std::string readme = "## Before\n" + std::string(65537, 'x') + "\n## After\n";
  EXPECT_EQ(GenerateTableOfContents(readme, 2, 2, {}), "* [Before](#before)\n");
  const std::string fits = "## Before\n" + std::string(65536, 'x') + "\n## After\n";
  EXPECT_EQ(GenerateTableOfContents(fits, 2, 2, {}), "* [Before](#before)\n* [After](#after)\n");
}

// Level 4 under a minimum of 2 is two levels deep and so gets four spaces. A given slug replaces
// the one made from the header.
TEST(ReadmeTableOfContentsEntry, Table) {
  EXPECT_EQ(GenerateTableOfContentsEntry("Hello World", 2, 2), "* [Hello World](#hello-world)\n");
  EXPECT_EQ(GenerateTableOfContentsEntry("Deep", 4, 2), "    * [Deep](#deep)\n");
  EXPECT_EQ(GenerateTableOfContentsEntry("Given", 3, 2, "custom"), "  * [Given](#custom)\n");
}

// A README the user edited inside and outside the generated blocks, regenerated: the user's
// text outside blocks stays, the blocks take the new content, and the table of contents lists
// every heading once.
TEST(ReadmeRoundTrip, UserTextOutsideBlocksSurvives) {
  // Builds a block on its own by replacing in empty contents, so the starting README has the same
  // markers as a later regeneration.
  auto block = [](std::string_view title, std::string_view id, std::string_view body) {
    return ReplaceBlock("<!--", title, id, "-->", "", title, body).first;
  };
  std::string generated = "# My SDK\n\n" + block("Summary", "summary", "## Summary\n\nAn API.") + "\n\n" +
                          block("SDK Installation", "installation", "## SDK Installation\n\nnpm add my-sdk") +
                          "\n\n" + block("SDK Example Usage", "usage", "## SDK Example Usage\n\ncall()") + "\n";
  ASSERT_EQ(ParseBlockIDs("<!--", "-->", generated), "summary,installation,usage");

  // The user adds a section of their own and edits inside a block.
  std::string edited = generated;
  // Inserting right before the start marker puts the user's section outside both neighbouring
  // blocks.
  edited.insert(edited.find("<!-- Start SDK Example Usage"), "## Notes From Us\n\nKeep this.\n\n");
  const auto at = edited.find("npm add my-sdk");
  // This edit lies inside a generated block, so the next regeneration is expected to discard it.
  edited.replace(at, std::string_view("npm add my-sdk").size(), "hand edit");

  std::string regenerated = edited;
  bool found = false;
  // The text is passed as a view of the very string that receives the result. That works because
  // the call returns a new string, and the assignment happens only after the view was last read.
  std::tie(regenerated, found) = ReplaceBlock("<!--", "SDK Installation", "installation", "-->", regenerated,
                                              "SDK Installation", "## SDK Installation\n\nnpm add my-sdk@2");
  ASSERT_TRUE(found);
  std::tie(regenerated, found) = ReplaceBlock("<!--", "SDK Example Usage", "usage", "-->", regenerated,
                                              "SDK Example Usage", "## SDK Example Usage\n\ncall(2)");
  ASSERT_TRUE(found);

  // The match runs up to the following marker, so the blank line the user left before the block
  // must survive too.
  EXPECT_NE(regenerated.find("## Notes From Us\n\nKeep this.\n\n<!-- Start SDK Example Usage"), std::string::npos);
  EXPECT_EQ(regenerated.find("hand edit"), std::string::npos);
  EXPECT_EQ(ParseBlockWithID("<!--", "installation", "-->", regenerated), "\n## SDK Installation\n\nnpm add my-sdk@2\n");
  // The summary block was not regenerated, so it must come through the other two replacements
  // unchanged.
  EXPECT_EQ(ParseBlockWithID("<!--", "summary", "-->", regenerated), "\n## Summary\n\nAn API.\n");

  // The level 1 title is below the minimum and stays out, while the user's own heading is listed
  // in its place between the generated ones.
  EXPECT_EQ(GenerateTableOfContents(regenerated, 2, 3, {}),
            "* [Summary](#summary)\n"
            "* [SDK Installation](#sdk-installation)\n"
            "* [Notes From Us](#notes-from-us)\n"
            "* [SDK Example Usage](#sdk-example-usage)\n");

  // Regenerating again changes nothing.
  auto again = ReplaceBlock("<!--", "SDK Example Usage", "usage", "-->", regenerated, "SDK Example Usage",
                            "## SDK Example Usage\n\ncall(2)");
  EXPECT_EQ(again.first, regenerated);
}

}  // namespace
}  // namespace generator::readme
