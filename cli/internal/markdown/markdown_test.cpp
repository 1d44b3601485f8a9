#include "cli/internal/markdown/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The table's cells as the GitHub table extension reads them back.
Rows ParseTable(const std::string& md) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* p = cmark_parser_new(CMARK_OPT_DEFAULT);
  cmark_parser_attach_syntax_extension(p, cmark_find_syntax_extension("table"));
  cmark_parser_feed(p, md.data(), md.size());
  cmark_node* doc = cmark_parser_finish(p);
  cmark_parser_free(p);
  Rows rows;
  cmark_node* table = cmark_node_first_child(doc);
  if (table != nullptr && std::string(cmark_node_get_type_string(table)) == "table") {
    for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
      rows.emplace_back();
      for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
        std::string text;
        for (cmark_node* t = cmark_node_first_child(cell); t; t = cmark_node_next(t)) {
          if (const char* l = cmark_node_get_literal(t)) text += l;
        }
        rows.back().push_back(text);
      }
    }
  }
  cmark_node_free(doc);
  return rows;
}

TEST(CreateMarkdownTable, Layout) {
  // Width 3 (the minimum), two columns; the missing cell is blank; "\|" makes its cell wider.
  EXPECT_EQ(cli::markdown::CreateMarkdownTable({{"a", "b"}, {"x|y"}}),
            "| a   | b   |\n| --- | --- |\n| x\\|y |     |");
  EXPECT_EQ(cli::markdown::CreateMarkdownTable({}), "");
  // Width in bytes, padding in characters: "é" (two bytes) sets width 2 → 3 minimum; "ééé"
  // sets 6 and is padded by three.
  EXPECT_EQ(cli::markdown::CreateMarkdownTable({{"ééé"}, {"ab"}}), "| ééé    |\n| ------ |\n| ab     |");
}

TEST(CreateMarkdownTable, ParsesBackToTheCells) {
  const Rows rows{{"Rule", "Severity", "Count"}, {"no-empty|x", "error", "3"}, {"operation-id", "warn"}};
  Rows got = ParseTable(cli::markdown::CreateMarkdownTable(rows));
  Rows want{{"Rule", "Severity", "Count"}, {"no-empty|x", "error", "3"}, {"operation-id", "warn", ""}};
  EXPECT_EQ(got, want);
}

}  // namespace
