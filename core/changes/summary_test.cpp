/*
 * Builds change records by hand and checks what the summary code makes of them: the text of single
 * changes, the levelled items of the tree walk, and the final text with its table rows.
 * SampleDocument feeds the walk, the assembled text and the Markdown rendering, so an edit to it
 * alters the expected values of several tests. The remaining tests cover empty histories and
 * whether the counts agree with what the tree shows. The fixture selects the ASCII colour profile
 * before each test, which lets strings be compared without escape sequences.
 */
#include "core/changes/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/term/markdown.h"
#include "support/term/term.h"

namespace {

namespace ch = core::changes;
using K = ch::RecordKind;

// Fills in the new position only and leaves RuleId empty. A breaking change made here therefore
// ends in the mark and a trailing space, as in "[🔀] summary (12:7)❌ ".
ch::Change Mod(std::string prop, int line, int col, bool breaking = false) {
  return ch::Change{.Context = {.NewLine = line, .NewColumn = col}, .ChangeType = ch::Modified,
                    .Property = std::move(prop), .Breaking = breaking};
}

class SummaryTest : public ::testing::Test {
 protected:
  // Runs before every test body, so no test depends on the renderer an earlier one left behind.
  void SetUp() override { support::term::SetDefaultRenderer({.ColorProfile = support::term::Profile::Ascii}); }
};

TEST_F(SummaryTest, TreeStates) {
  struct Case {
    ch::Change change;
    bool marker;
    std::string want;
  };
  // The marker flag picks between [🔀] and [M] for a modification. A removal prefers the original
  // position (8:2 wins over 1:1), falls back to the new one (5:6), and prints -1:-1 when it has
  // neither. A rule id is printed for breaking changes and warnings but not at Info level, and an
  // unknown change type such as 9 yields an empty text.
  const std::vector<Case> cases = {
      {Mod("summary", 12, 7, true), true, "[🔀] summary (12:7)❌ "},
      {Mod("summary", 12, 7), false, "[M] summary (12:7)"},
      // The rule that judged a breaking change or a warning follows its mark.
      {{.Context = {.NewLine = 2, .NewColumn = 3}, .ChangeType = ch::ObjectRemoved, .Property = "get",
        .Breaking = true, .RuleId = "operation-removed", .Level = ch::Level::Breaking},
       true, "[-] get (2:3)❌ operation-removed"},
      {{.Context = {.NewLine = 2, .NewColumn = 3}, .ChangeType = ch::Modified, .Property = "operationId",
        .RuleId = "operation-id-changed", .Level = ch::Level::Warning},
       true, "[🔀] operationId (2:3)⚠ operation-id-changed"},
      {{.Context = {.NewLine = 2, .NewColumn = 3}, .ChangeType = ch::PropertyAdded, .Property = "q",
        .RuleId = "parameter-added", .Level = ch::Level::Info},
       true, "[+] q (2:3)"},
      {{.Context = {.NewLine = 3, .NewColumn = 4}, .ChangeType = ch::PropertyAdded, .Property = "x"}, true, "[+] x (3:4)"},
      {{.Context = {.NewLine = 3, .NewColumn = 4}, .ChangeType = ch::ObjectAdded, .Property = "y", .Breaking = true},
       true, "[+] y (3:4)❌ "},
      {{.Context = {.OriginalLine = 8, .OriginalColumn = 2, .NewLine = 1, .NewColumn = 1},
        .ChangeType = ch::ObjectRemoved, .Property = "get"},
       true, "[-] get (8:2)"},
      {{.Context = {.NewLine = 5, .NewColumn = 6}, .ChangeType = ch::PropertyRemoved, .Property = "z"}, true,
       "[-] z (5:6)"},
      {{.ChangeType = ch::ObjectRemoved, .Property = "w"}, true, "[-] w (-1:-1)"},
      {{.ChangeType = 9, .Property = "odd"}, true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ch::generateTreeState(c.change, c.marker), c.want) << c.want;
}

// A document with changes at several depths. The paths branch nests path item, operation and
// request body, with a change on each of the last two, so both indentation and summed counts are
// exercised.
ch::RecordPtr SampleDocument() {
  auto doc = ch::NewRecord(K::Document);
  auto info = ch::NewRecord(K::Info);
  info->PropertyChanges.Changes = {Mod("title", 3, 10), Mod("version", 4, 12), Mod("description", 5, 16)};
  doc->One("InfoChanges") = info;
  auto paths = ch::NewRecord(K::Paths);
  auto item = ch::NewRecord(K::PathItem);
  auto get = ch::NewRecord(K::Operation);
  get->PropertyChanges.Changes = {Mod("operationId", 9, 20, true)};
  auto body = ch::NewRecord(K::RequestBody);
  body->PropertyChanges.Changes = {{.Context = {.NewLine = 11, .NewColumn = 9}, .ChangeType = ch::PropertyAdded,
                                    .Property = "description"}};
  get->One("RequestBodyChanges") = body;
  item->One("GetChanges") = get;
  // The map key becomes the label of its entry. The path item adds no label of its own, so "/pets"
  // stands at level 1 and GET directly below it at level 2.
  paths->Map("PathItemsChanges").emplace_back("/pets", item);
  doc->One("PathsChanges") = paths;
  for (int i = 0; i < 3; ++i) {
    auto tag = ch::NewRecord(K::Tag);
    tag->PropertyChanges.Changes = {Mod("name", 20 + i, 5)};
    doc->List("TagChanges").push_back(tag);
  }
  return doc;
}

TEST_F(SummaryTest, ConsoleTree) {
  ch::LeveledList list;
  // The temporary document lives until the end of this statement, which is long enough for the raw
  // pointer passed to the walk.
  ch::buildConsoleTreeNode(list, SampleDocument().get(), 0, true);
  // Standard pairs can be compared and printed by gtest without operators for the item type.
  std::vector<std::pair<int, std::string>> got;
  for (const auto& item : list) got.emplace_back(item.Level, item.Text);
  // A record's own property changes come before its children, so operationId precedes Requestbody
  // at the same level 3. A list repeats its label for each record, which gives three Tags headings
  // instead of one.
  const std::vector<std::pair<int, std::string>> want = {
      {0, "Info"},        {1, "[🔀] title (3:10)"},        {1, "[🔀] version (4:12)"},
      {1, "[🔀] description (5:16)"},                        {0, "Paths"},
      {1, "/pets"},       {2, "GET"},                      {3, "[🔀] operationId (9:20)❌ "},
      {3, "Requestbody"}, {4, "[+] description (11:9)"},   {0, "Tags"},
      {1, "[🔀] name (20:5)"},                               {0, "Tags"},
      {1, "[🔀] name (21:5)"},                               {0, "Tags"},
      {1, "[🔀] name (22:5)"},
  };
  EXPECT_EQ(got, want);
}

TEST_F(SummaryTest, DetailsTextAndRows) {
  // The first commit is the newest and the only one with a change record; the second carries just
  // a hash.
  std::vector<ch::ChangeCommit> commits(2);
  commits[0].Hash = "abc123";
  commits[0].Changes = SampleDocument();
  commits[1].Hash = "def456";
  auto details = ch::GetSummaryDetails(commits);
  ASSERT_TRUE(details);
  EXPECT_TRUE(details->HasBreaking);
  // Totals include everything nested below an element: paths has 2, from operationId and the
  // request body's description, and only the first is breaking. The three tags add up to one row.
  const std::vector<std::vector<std::string>> rows = {{"info", "3", "0"}, {"paths", "2", "1"}, {"tags", "3", "0"}};
  EXPECT_EQ(details->Rows, rows);
  const std::string text = details->Text;
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // text begins with this string.
  EXPECT_EQ(text.rfind("\n\n```\n├─┬Info\n│ ├──[🔀] title (3:10)\n", 0), 0u) << text;
  EXPECT_NE(text.find("├─┬Paths\n│ └─┬/pets\n│   └─┬GET\n│     ├──[🔀] operationId (9:20)❌ \n"
                      "│     └─┬Requestbody\n│       └──[+] description (11:9)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("└─┬Tags\n  └──[🔀] name (22:5)\n```\n"
                      "| Document Element | Total Changes | Breaking Changes |\n"
                      "|------------------|---------------|------------------|\n"
                      "| info             | 3             | 0                |\n"
                      "| paths            | 2             | 1                |\n"),
            std::string::npos)
      << text;
  // The text ends with the closing pipe of the last table row, its newline and one blank line.
  EXPECT_EQ(text.substr(text.size() - 3), "|\n\n");
}

TEST_F(SummaryTest, MarkdownRendersCodeBlockAndTable) {
  std::vector<ch::ChangeCommit> commits(2);
  commits[0].Changes = SampleDocument();
  auto details = ch::GetSummaryDetails(commits);
  ASSERT_TRUE(details);
  auto r = support::term::MarkdownRenderer::New(
      {.WordWrap = 0, .Colors = {.ColorProfile = support::term::Profile::Ascii}});
  ASSERT_TRUE(r);
  auto shown = r->Render(details->Text);
  ASSERT_TRUE(shown) << shown.error().Message();
  // The tree stays verbatim (a code block), the table loses its pipes and separator row.
  EXPECT_NE(shown->find("│     └─┬Requestbody"), std::string::npos) << *shown;
  EXPECT_EQ(shown->find("```"), std::string::npos) << *shown;
  EXPECT_EQ(shown->find("|------------------|"), std::string::npos) << *shown;
  // Cells are searched one at a time, so the check does not depend on the spacing the renderer
  // puts between columns.
  for (const char* cell : {"Document Element", "Total Changes", "Breaking Changes", "paths"}) {
    EXPECT_NE(shown->find(cell), std::string::npos) << cell << "\n" << *shown;
  }
}

TEST_F(SummaryTest, NoChanges) {
  // No commits, or one commit without changes, is a success with empty text. Two unchanged commits
  // give a sentence that names both hashes in list order.
  EXPECT_EQ(ch::GetSummaryDetails({})->Text, "");
  std::vector<ch::ChangeCommit> one(1);
  one[0].Hash = "aaaaaa";
  auto single = ch::GetSummaryDetails(one);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->Text, "");
  EXPECT_TRUE(single->Rows.empty());
  EXPECT_FALSE(single->HasBreaking);
  std::vector<ch::ChangeCommit> two(2);
  two[0].Hash = "aaaaaa";
  two[1].Hash = "bbbbbb";
  EXPECT_EQ(ch::GetSummaryDetails(two)->Text, "No changes detected between aaaaaa and bbbbbb\n");
}

TEST_F(SummaryTest, ModelCountsAndLabels) {
  auto schema = ch::NewRecord(K::Schema);
  auto a = ch::NewRecord(K::Schema);
  a->PropertyChanges.Changes = {Mod("type", 1, 1, true)};
  schema->List("AllOfChanges").push_back(a);
  // A null record under a key adds nothing to either total.
  schema->Map("SchemaPropertyChanges").emplace_back("name", nullptr);
  auto disc = ch::NewRecord(K::Discriminator);
  // Plain holds changes kept directly in the field, with no record of their own around them.
  disc->Field("MappingChanges").Plain = {Mod("cat", 2, 2)};
  schema->One("DiscriminatorChanges") = disc;
  // The total of 2 is the breaking "type" change under allOf plus the "cat" mapping change.
  EXPECT_EQ(ch::TotalChanges(schema.get()), 2);
  EXPECT_EQ(ch::TotalBreakingChanges(schema.get()), 1);
  // Discriminator is expected first although it was filled in last, so the order of the walk does
  // not follow the order of insertion.
  ch::LeveledList list;
  ch::buildConsoleTreeNode(list, schema.get(), 0, false);
  std::vector<std::string> texts;
  for (const auto& item : list) texts.push_back(std::to_string(item.Level) + " " + item.Text);
  // The discriminator's mapping changes are shown with it, since they count; an absent map
  // entry still shows its key.
  EXPECT_EQ(texts, (std::vector<std::string>{"0 Discriminator", "1 [M] cat (2:2)", "0 ALLOF", "1 [M] type (1:1)❌ ",
                                             "0 name"}));
}

}  // namespace
