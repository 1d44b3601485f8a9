/*
 * Runs the comparison on example documents and checks the history, the summary and the HTML page
 * through the public calls. The first test covers equal and differing documents, the second a file
 * that does not exist. Both need the shared example suite and skip themselves when it is absent.
 */
#include "cli/internal/changes/history.h"

#include <gtest/gtest.h>

#include <string>

#include "support/testing/testdata.h"

namespace {

namespace changes = cli::changes;

TEST(ChangeReport, PairsOfExampleDocuments) {
  const auto examples = support::testing::SharedSuite("oas-examples");
  if (examples.empty()) GTEST_SKIP() << "oas-examples not found beside the tree";
  const std::string petstore = (examples / "3.0/yaml/petstore.yaml").string();
  const std::string expanded = (examples / "3.0/yaml/petstore-expanded.yaml").string();

  {
    SCOPED_TRACE("a document against itself");
    auto [history, err] = changes::GetChanges({}, petstore, petstore);
    ASSERT_FALSE(err) << err.Message();
    // Holds for an empty history too: what matters is that no record carries a change tree.
    for (const auto& commit : history.Commits()) EXPECT_EQ(commit.Changes, nullptr);
    auto summary = history.GetSummary();
    ASSERT_TRUE(summary) << summary.error().Message();
    EXPECT_EQ(summary->Bump, "none");
    EXPECT_TRUE(summary->Table.empty());
  }
  {
    SCOPED_TRACE("petstore against petstore-expanded");
    auto [history, err] = changes::GetChanges({}, petstore, expanded);
    ASSERT_FALSE(err) << err.Message();
    ASSERT_FALSE(history.empty());
    auto summary = history.GetSummary();
    ASSERT_TRUE(summary) << summary.error().Message();
    EXPECT_EQ(summary->Bump, "patch");
    ASSERT_FALSE(summary->Table.empty());
    for (const auto& row : summary->Table) {
      // The width is asserted first because the cells are indexed below. The counts must also
      // parse as numbers, and breaking changes are part of the total.
      ASSERT_EQ(row.size(), 3u);
      EXPECT_GT(std::stoi(row[1]), 0) << row[0];
      EXPECT_LE(std::stoi(row[2]), std::stoi(row[1])) << row[0];
    }
    EXPECT_NE(summary->Text.find("| Document Element"), std::string::npos) << summary->Text;
    const std::string page = history.GetHTMLReport();
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 80);
    EXPECT_NE(page.find("Paths"), std::string::npos);
  }
}

TEST(ChangeReport, AnUnreadableDocumentIsAnError) {
  const auto examples = support::testing::SharedSuite("oas-examples");
  if (examples.empty()) GTEST_SKIP() << "oas-examples not found beside the tree";
  const std::string petstore = (examples / "3.0/yaml/petstore.yaml").string();
  const std::string missing = ::testing::TempDir() + "/no-such-document.yaml";
  auto [history, err] = changes::GetChanges({}, petstore, missing);
  ASSERT_TRUE(err);
  // The missing file is passed as the new document, hence the word "modified" in the message.
  EXPECT_TRUE(err.Message().starts_with("cannot read modified spec: ")) << err.Message();
  EXPECT_TRUE(history.empty());
}

}  // namespace
