/*
 * Runs the changelog functions over a small fixture archive whose folders cover shared prefixes,
 * equal dates and a broken file. The test class installs that tree before each test and restores
 * the built-in one afterwards. Most checks reduce the joined text to its headings, so they cover
 * choice and order, and a few look at exact text or error messages. The last test leaves the
 * fixture aside and compiles the built-in tree.
 */
#include "generator/changelogs/changelogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/pkg/templates/testdata/fixture.h"

extern "C" {
extern const char vantorel_fixture_changelogs_tgz[];
extern const char vantorel_fixture_changelogs_tgz_end[];
}

namespace generator::changelogs {
namespace {

// Returns null when the archive cannot be read. `SetChangelogTree` would then install the built-in
// tree, so the expectation here is what reveals the real cause.
std::shared_ptr<const templates::PackedTree> FixtureChangelogs() {
  std::string_view data(vantorel_fixture_changelogs_tgz,
                        static_cast<std::size_t>(vantorel_fixture_changelogs_tgz_end - vantorel_fixture_changelogs_tgz));
  auto tree = templates::PackedTree::FromArchive(data, "changelogs");
  EXPECT_TRUE(tree) << (tree ? "" : tree.error().Message());
  return tree ? *tree : nullptr;
}

// Headings of the entries of a joined text, in order.
std::vector<std::string> Headings(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = text.find("## ", at)) != std::string_view::npos) {
    // A "### " line also contains "## ", one character in; the character before it is then "#",
    // not a newline, so it is not counted.
    if (at == 0 || text[at - 1] == '\n') {
      std::size_t end = text.find('\n', at);
      // For a heading on the last line `end` is npos; the count stays huge and `substr` clips it
      // to the end of the text.
      out.emplace_back(text.substr(at + 3, end - at - 3));
    }
    at += 3;
  }
  return out;
}

// `scope_` is a member, so it exists before `SetUp` installs the tree and lasts until after
// `TearDown`.
class Changelogs_ : public ::testing::Test {
 protected:
  void SetUp() override { SetChangelogTree(FixtureChangelogs()); }
  void TearDown() override { SetChangelogTree(nullptr); }
  templates::fixture::Scope scope_;
};

TEST_F(Changelogs_, FoldersOfALanguage) {
  EXPECT_EQ(getChangelogFolders("typescript"), (std::vector<std::string>{"typescript", "typescriptv2"}));
  EXPECT_EQ(getChangelogFolders("go"), std::vector<std::string>{"go"});
  EXPECT_TRUE(getChangelogFolders("ruby").empty());
  auto none = CompileChangelog("ruby");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "no changelogs found for language ruby");
}

TEST_F(Changelogs_, CompiledNewestFirstWithCopiesReadOnce) {
  auto text = CompileChangelog("typescript");
  ASSERT_TRUE(text) << text.error().Message();
  // "typescript" also reads "typescriptv2", and each heading still appears once.
  EXPECT_EQ(Headings(*text), (std::vector<std::string>{"core: 3.15.5 - 2024-03-10", "core: 3.15.4 - 2024-03-01",
                                                       "core: 3.15.3 - 2024-02-20", "core: 3.15.2 // retries: 2.1.0 - 2024-02-01",
                                                       "retries: 2.0.0 - 2024-01-15", "core: 2.0.0 - 2023-06-01"}));
  EXPECT_EQ(text->rfind("## core: 3.15.5 - 2024-03-10\n### :bug: Bug Fixes\n", 0), 0u);
  // Entries are trimmed before they are joined, so exactly one blank line separates them whatever
  // blank lines their files end with.
  EXPECT_NE(text->find("*(commit by the team)*\n\n## core: 3.15.4"), std::string::npos) << *text;
}

TEST_F(Changelogs_, SameDayEntriesByCommonFeatureThenPairText) {
  auto text = CompileChangelog("go");
  ASSERT_TRUE(text);
  // Three entries share 2024-05-05. 1.10.0 precedes 1.2.0 because versions compare by number; the
  // webhooks entry has no feature in common with them, so "core…" sorting before "webhooks…"
  // places it last.
  EXPECT_EQ(Headings(*text), (std::vector<std::string>{"core: 1.10.0 - 2024-05-05", "core: 1.2.0 - 2024-05-05",
                                                       "webhooks: 1.0.0 - 2024-05-05", "core: 1.1.0 - 2024-05-04"}));
}

TEST_F(Changelogs_, TextBeforeTheFirstHeadingFails) {
  // The broken file is in "pythonv2", which "python" takes in by prefix. The message quotes a bare
  // "## ", meaning that the text ahead of the first heading was only white space.
  auto text = CompileChangelog("python");
  ASSERT_FALSE(text);
  EXPECT_NE(text.error().Message().find("failed to parse header ((?m)^## (.*?) - (\\d{4}-\\d{2}-\\d{2})) in "
                                        "pythonv2/broken.md for changelog entry: \"## \""),
            std::string::npos)
      << text.error().Message();
  auto selected = GetChangeLog("python", {{"core", "1.0.0"}}, std::nullopt);
  ASSERT_FALSE(selected);
  EXPECT_EQ(selected.error().Message().rfind("failed to compile changelog for language python: ", 0), 0u);
}

// Each case names the new versions, the previous ones and the headings wanted. A new version
// without an entry never starts the walk, while a previous version without an entry never stops
// it, so the walk runs on to the oldest entry.
TEST_F(Changelogs_, Selection) {
  struct Case {
    const char* name;
    Versions versions;
    std::optional<Versions> previous;
    std::vector<std::string> want;
  } cases[] = {
      {"down to the previous version", {{"core", "3.15.5"}}, Versions{{"core", "3.15.3"}},
       {"core: 3.15.5 - 2024-03-10", "core: 3.15.4 - 2024-03-01"}},
      {"no previous versions", {{"core", "3.15.5"}}, std::nullopt, {"core: 3.15.5 - 2024-03-10"}},
      {"previous lacks the feature", {{"core", "3.15.5"}}, Versions{{"retries", "2.0.0"}}, {"core: 3.15.5 - 2024-03-10"}},
      {"previous version empty", {{"core", "3.15.5"}}, Versions{{"core", ""}}, {"core: 3.15.5 - 2024-03-10"}},
      {"new version without entry", {{"core", "9.9.9"}}, Versions{{"core", "3.15.3"}}, {}},
      {"previous without entry goes to the oldest", {{"retries", "2.1.0"}}, Versions{{"retries", "1.0.0"}},
       {"core: 3.15.2 // retries: 2.1.0 - 2024-02-01", "retries: 2.0.0 - 2024-01-15"}},
      {"shared entry taken for each feature", {{"core", "3.15.2"}, {"retries", "2.1.0"}}, std::nullopt,
       {"core: 3.15.2 // retries: 2.1.0 - 2024-02-01", "core: 3.15.2 // retries: 2.1.0 - 2024-02-01"}},
      {"unknown feature", {{"uuid", "1.0.0"}}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto text = GetChangeLog("typescript", c.versions, c.previous);
    ASSERT_TRUE(text) << c.name << ": " << text.error().Message();
    EXPECT_EQ(Headings(*text), c.want) << c.name;
    auto same = GetTemplateChangeLog("typescript", c.versions, c.previous);
    ASSERT_TRUE(same);
    // Compares the full texts, not just the headings.
    EXPECT_EQ(*same, *text);
  }
}

TEST_F(Changelogs_, ForceGenInASelectedEntry) {
  // The three calls together place the marker in the 3.15.4 entry: it is found when that entry is
  // selected, and missed when the previous version is 3.15.4 or when only the newest entry is
  // taken.
  EXPECT_TRUE(*MustGenerate("typescriptv2", {{"core", "3.15.5"}}, Versions{{"core", "3.15.3"}}));
  EXPECT_FALSE(*MustGenerate("typescriptv2", {{"core", "3.15.5"}}, Versions{{"core", "3.15.4"}}));
  EXPECT_FALSE(*MustGenerate("typescriptv2", {{"core", "3.15.5"}}, std::nullopt));
  // There is no `*` here: this checks that the call failed, not that it answered false.
  EXPECT_FALSE(MustGenerate("ruby", {{"core", "1.0.0"}}, std::nullopt));
}

TEST_F(Changelogs_, EmptyLanguageReadsEveryAvailableFolder) {
  // "python" has a broken file, so the empty language (every folder) fails as well.
  EXPECT_FALSE(CompileChangelog(""));
  // With no versions asked for, nothing is selected, yet the changelog is still compiled and must
  // parse.
  auto text = GetChangeLog("typescriptv2", {}, std::nullopt);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "");
}

TEST_F(Changelogs_, VersionIndexKeepsFirstPositions) {
  auto index = getChangelogVersions("## a: 1.0.0 - 2024-01-02\nx\n\n## a: 0.9.0 // b: 1.0.0 - 2024-01-01\ny\n");
  ASSERT_EQ(index["a"].size(), 2u);
  EXPECT_EQ(index["a"][0].first, "1.0.0");
  EXPECT_EQ(index["a"][1].first, "0.9.0");
  // The entry shared by both features is stored whole under "b" too, trailing newline included.
  EXPECT_EQ(index["b"][0].second, "## a: 0.9.0 // b: 1.0.0 - 2024-01-01\ny\n");
}

TEST_F(Changelogs_, LatestVersionsFromTheFeatureScript) {
  auto v = GetLatestVersions("go");
  ASSERT_TRUE(v) << v.error().Message();
  EXPECT_EQ(*v, (Versions{{"core", "2.1.0"}, {"retries", "0.0.0"}, {"unions", "1.1.0"}, {"uuid", "0.1.0"},
                          {"webhooks", "1.0.0"}}));
  auto bad = GetLatestVersions("cobol");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message().rfind("failed to get target from target string cobol: ", 0), 0u);
  // "php" passes the target lookup and fails one step later, which the different message prefix
  // shows.
  auto noScript = GetLatestVersions("php");
  ASSERT_FALSE(noScript);
  EXPECT_EQ(noScript.error().Message().rfind("failed to initialize features for language php: ", 0), 0u);
}

// Does not use the fixture class, so it resets the tree itself. Compiling each folder name also
// reads the folders it is a prefix of.
TEST(ChangelogTree, BuiltInEntriesAllParse) {
  SetChangelogTree(nullptr);
  for (const std::string& folder : ChangelogTree()->TemplateNames()) {
    EXPECT_TRUE(CompileChangelog(folder)) << folder;
  }
}

}  // namespace
}  // namespace generator::changelogs
