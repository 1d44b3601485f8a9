/*
 * Checks the table parser on a literal text and the extension lookup on the machine's own table,
 * skipping the latter where that file does not exist.
 */
#include "support/mime/types.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace mime = support::mime;

TEST(MimeTypes, TableLinesCommentsAndFirstWins) {
  auto t = mime::ParseTypesTable("# comment\napplication/zip\t\t\tzip\nText/Plain txt TEXT # more\nbad-line txt\n"
                                 "application/x-other zip\n\n  image/png png");
  EXPECT_EQ(t.at("zip"), "application/zip");
  EXPECT_EQ(t.at("txt"), "text/plain");
  EXPECT_EQ(t.at("text"), "text/plain");
  EXPECT_EQ(t.at("png"), "image/png");
  // The count shows that nothing else got in: "bad-line" has no slash, so its line is dropped, and
  // the second "zip" adds no entry.
  EXPECT_EQ(t.size(), 4u);
}

TEST(MimeTypes, SystemTableByExtension) {
  if (!std::filesystem::exists(std::string(mime::kSystemTypesFile))) GTEST_SKIP() << "no /etc/mime.types";
  EXPECT_EQ(mime::TypeByExtension(".zip"), "application/zip");
  EXPECT_EQ(mime::TypeByExtension(".ZIP"), "application/zip");
  EXPECT_EQ(mime::TypeByExtension(".json?v=2"), "");
  EXPECT_EQ(mime::TypeByExtension("zip"), "") << "the dot belongs to the extension";
  EXPECT_EQ(mime::TypeByExtension(""), "");
}

}  // namespace
