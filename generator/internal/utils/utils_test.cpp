/*
 * Checks the helpers mostly by small input and output pairs, with the weight on edge cases: number
 * overflow, missing markers, empty matches, constant predicates and links. The tests share no
 * state. Only the folder test touches the disk, building its own tree and removing it at the end.
 */
#include "generator/internal/utils/utils.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "support/yaml/yaml.h"

namespace generator::utils {
namespace {

TEST(UtilsTest, IncrementName) {
  // Twenty digits exceed the largest signed 64-bit integer, which has nineteen, so parsing fails
  // and the count restarts at 1.
  const std::string twentyNines(20, '9');
  // The two names around 9223372036854775807 pin the limit: the value just below still counts up,
  // the limit itself restarts. The long run of zeros shows that the value decides, not the number
  // of digits.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Pet", "Pet1"},     {"Pet1", "Pet2"}, {"Pet9", "Pet10"}, {"Pet099", "Pet100"}, {"123", "124"},
      {"", "1"},           {"v2beta", "v2beta1"}, {"Pet" + twentyNines, "Pet1"},
      {"Pet9223372036854775806", "Pet9223372036854775807"}, {"Pet9223372036854775807", "Pet1"},
      {"Pet00000000000000000000001", "Pet2"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(IncrementName(in), want) << in;
}

TEST(UtilsTest, GetSimplifiedRef) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"#/components/schemas/Pet", "#/components/schemas/Pet"},
      {"other.yaml#/components/schemas/Pet", "#/components/schemas/Pet"},
      {"Pet", "#/Pet"},
      {"a#/b#/c", "#/c"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(GetSimplifiedRef(in), want) << in;
}

TEST(UtilsTest, ParamTypeSuffixes) {
  EXPECT_EQ(ParamTypeSuffix("pathParam"), "PathParameter");
  EXPECT_EQ(ParamTypeSuffix("queryParam"), "QueryParameter");
  EXPECT_EQ(ParamTypeSuffix("headerParam"), "");
}

TEST(UtilsTest, InsertBefore) {
  auto [text, err] = InsertBefore("a-END-b-END", "END", "X");
  EXPECT_FALSE(err);
  // Only the first of the two markers gets the insertion.
  EXPECT_EQ(text, "a-XEND-b-END");
  auto [same, missing] = InsertBefore("abc", "END", "X");
  EXPECT_EQ(same, "abc");
  EXPECT_EQ(missing.Message(), "no match found");
}

TEST(UtilsTest, ReplaceAllStringSubmatchFunc) {
  const re2::RE2 re("(a)(x)?");
  auto groups = [](const std::vector<std::string>& g) { return "[" + g[0] + "|" + g[1] + "|" + g[2] + "]"; };
  // In the first match "a" the optional group took no part, so its element is empty text; the
  // second match "ax" fills it.
  EXPECT_EQ(ReplaceAllStringSubmatchFunc(re, "bab-axc", groups), "b[a|a|]b-[ax|a|x]c");
  EXPECT_EQ(ReplaceAllStringSubmatchFunc(re, "nothing", groups), "nothing");
  // Empty matches: one per position, none right after a match.
  const re2::RE2 stars("x*");
  auto mark = [](const std::vector<std::string>& g) { return "<" + g[0] + ">"; };
  // After "xx" ends at 4, the search finds an empty match at 4, which is dropped because it
  // touches the previous one. The empty match at 5, after "c", counts.
  EXPECT_EQ(ReplaceAllStringSubmatchFunc(stars, "abxxc", mark), "<>a<>b<xx>c<>");
  EXPECT_EQ(ReplaceAllStringSubmatchFunc(stars, "", mark), "<>");
  // Positions step by whole characters.
  EXPECT_EQ(ReplaceAllStringSubmatchFunc(stars, "\xC3\xA9", mark), "<>\xC3\xA9<>");
}

TEST(UtilsTest, ListAndMapHelpers) {
  std::vector<int> empty;
  EXPECT_EQ(AppendSorted(empty, 5, [](int e, int n) { return e > n; }), std::vector<int>{5});
  std::vector<int> list{1, 3, 5};
  // The predicate is false for 1 and 3 and true for 5, so 4 goes in before 5.
  EXPECT_EQ(AppendSorted(list, 4, [](int e, int n) { return e > n; }), (std::vector<int>{1, 3, 4, 5}));
  // A predicate that is true for all elements inserts at the front, and one that is false for all,
  // as in the next check, at the end. Both build on the list left by the check before.
  EXPECT_EQ(AppendSorted(list, 9, [](int, int) { return true; }), (std::vector<int>{9, 1, 3, 4, 5}));
  EXPECT_EQ(AppendSorted(list, 0, [](int, int) { return false; }), (std::vector<int>{9, 1, 3, 4, 5, 0}));

  EXPECT_EQ(MapArray(std::vector<int>{1, 2}, [](int i) { return std::to_string(i * 2); }),
            (std::vector<std::string>{"2", "4"}));
  std::map<std::string, int> m{{"b", 1}, {"a", 2}, {"B", 3}};
  // Byte order puts the capital "B" before "a".
  EXPECT_EQ(GetSortedKeys(m), (std::vector<std::string>{"B", "a", "b"}));
}

TEST(UtilsTest, ExtensionsToPlainMap) {
  EXPECT_TRUE(ExtensionsToPlainMap(nullptr).empty());
  auto doc = support::yaml::Parse("x-list: [1, two]\nx-map: {a: true}\nx-null: null\nx-num: 1.5\n");
  ASSERT_TRUE(doc.has_value());
  // The document node wraps the root mapping, whose content alternates key and value nodes; hence
  // the loop's step of two.
  const auto& root = (*doc)->Content[0];
  std::vector<::openapi::extensions::Element> elements;
  for (std::size_t i = 0; i + 1 < root->Content.size(); i += 2)
    elements.push_back(::openapi::extensions::NewElement(root->Content[i]->Value, root->Content[i + 1]));
  auto ext = ::openapi::extensions::New(elements);
  auto plain = ExtensionsToPlainMap(ext.get());
  // The size is checked before the lookups because operator[] on a map adds a missing key, which
  // would hide that "x-null" had been left out.
  ASSERT_EQ(plain.size(), 4u);
  const auto* list = plain["x-list"].As<std::vector<support::reflect::AnyValue>>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(*(*list)[1].As<std::string>(), "two");
  EXPECT_TRUE(plain["x-null"].IsNil());
  EXPECT_EQ(*plain["x-num"].As<double>(), 1.5);
}

TEST(UtilsTest, RecursivelyListDirectories) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(::testing::TempDir()) / ("list_dirs_" + std::to_string(::getpid()));
  // Clears leftovers of an earlier run that had the same process id.
  fs::remove_all(root);
  fs::create_directories(root / "b" / "inner");
  fs::create_directories(root / "a");
  std::ofstream(root / "a" / "file.txt") << "x";
  // If the link were followed, "c-link" and "c-link/inner" would show up in the list.
  fs::create_directory_symlink(root / "b", root / "c-link");
  const std::string r = root.string();
  // The missing path and the plain file are passed as roots and must add nothing, without
  // disturbing the first root's entries.
  EXPECT_EQ(RecursivelyListDirectories({r, r + "/missing", r + "/a/file.txt"}),
            (std::vector<std::string>{r, r + "/a", r + "/b", r + "/b/inner"}));
  fs::remove_all(root);
}

}  // namespace
}  // namespace generator::utils
