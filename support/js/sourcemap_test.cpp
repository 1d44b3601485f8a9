/*
 * Checks the source-map reader through its public interface, with small maps written inline. One
 * shared map is parsed anew by the lookup and shift tests, which then query it in both directions
 * and compare exact positions. A table of broken maps pins down the error text for each kind of
 * damage, and a last map shows what is tolerated: null sources and segments out of column order.
 * Expected positions count from 0, except in the test of the conversion between the two
 * conventions.
 */
#include "support/js/sourcemap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace support::js::sourcemap_test {
namespace {

std::string Text(const Error& e) { return e ? e.Message() : "<nil>"; }

// Line 0: "AAAA" (0 -> src 0, 0:0), "IAAI" (4 -> 0:4), "MACN,QAAQ" with a name; line 1 empty;
// line 2: "EAEA" (2 -> 2:4) then "G" (5: maps to no source).
constexpr std::string_view kMap = R"({"version":3,"file":"out.js","sourceRoot":"src","sources":["a.ts","b.ts"],
  "names":["foo"],"mappings":"AAAA,IAAI,MCCAA,KDAA;;EAEA,G"})";

TEST(SourceMapTest, MapsGeneratedPositionsToTheClosestSegmentAtOrBefore) {
  auto map = SourceMap::Parse(kMap);
  ASSERT_TRUE(map) << Text(map.error());
  EXPECT_EQ(map->File(), "out.js");
  EXPECT_THAT(map->Sources(), ::testing::ElementsAre("src/a.ts", "src/b.ts"));
  EXPECT_THAT(map->Names(), ::testing::ElementsAre("foo"));
  struct Case {
    MapPosition at;
    std::optional<std::pair<std::string, MapPosition>> want;
    std::optional<std::string> name;
  } cases[] = {
      {{0, 0}, {{"src/a.ts", {0, 0}}}, {}},
      {{0, 3}, {{"src/a.ts", {0, 0}}}, {}},   // between segments: the one before
      {{0, 4}, {{"src/a.ts", {0, 4}}}, {}},
      {{0, 10}, {{"src/b.ts", {1, 4}}}, "foo"},
      {{0, 15}, {{"src/a.ts", {1, 4}}}, {}},
      {{0, 99}, {{"src/a.ts", {1, 4}}}, {}},
      {{1, 0}, {}, {}},                        // a line without segments
      {{2, 1}, {}, {}},                        // before the line's first segment
      {{2, 2}, {{"src/a.ts", {3, 4}}}, {}},
      {{2, 6}, {}, {}},                        // a segment that maps to no source
      {{3, 0}, {}, {}},                        // past the last line
      {{-1, 0}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.at.line << ":" << c.at.column);
    auto got = map->OriginalOf(c.at);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    // The assertion above has shown that both sides are empty here, so there is nothing more to
    // compare.
    if (!got) continue;
    EXPECT_EQ(got->source, c.want->first);
    EXPECT_EQ(got->position, c.want->second);
    EXPECT_EQ(got->name, c.name);
  }
}

TEST(SourceMapTest, MapsOriginalLinesToGeneratedPositions) {
  auto map = SourceMap::Parse(kMap);
  ASSERT_TRUE(map);
  EXPECT_THAT(map->GeneratedOf(0, 0), ::testing::ElementsAre(MapPosition{0, 0}, MapPosition{0, 4}));
  EXPECT_THAT(map->GeneratedOf(0, 1), ::testing::ElementsAre(MapPosition{0, 15}));
  EXPECT_THAT(map->GeneratedOf(1, 1), ::testing::ElementsAre(MapPosition{0, 10}));
  EXPECT_THAT(map->GeneratedOf(0, 7), ::testing::IsEmpty());
  EXPECT_EQ(map->SourceIndex("src/b.ts"), 1u);
  EXPECT_EQ(map->SourceIndex("/abs/proj/src/a.ts"), 0u);
  // The source name "src/a.ts" is a textual suffix of this path, but it starts in the middle of
  // the directory name "xsrc".
  EXPECT_EQ(map->SourceIndex("/abs/proj/xsrc/a.ts"), std::nullopt);
}

TEST(SourceMapTest, ShiftsOriginalLines) {
  auto map = SourceMap::Parse(kMap);
  ASSERT_TRUE(map);
  SourceMap shifted = map->ShiftedLines(5);
  auto at = shifted.OriginalOf({2, 2});
  ASSERT_TRUE(at);
  EXPECT_EQ(at->position, (MapPosition{8, 4}));
  EXPECT_FALSE(shifted.OriginalOf({2, 6}));  // still no source
  EXPECT_THAT(shifted.GeneratedOf(0, 6), ::testing::ElementsAre(MapPosition{0, 15}));
  EXPECT_THAT(shifted.GeneratedOf(0, 1), ::testing::IsEmpty());
  EXPECT_EQ(map->OriginalOf({2, 2})->position, (MapPosition{3, 4}));  // the original is unchanged
}

TEST(SourceMapTest, ConvertsBetweenTheEngineAndTheMapInOnePlace) {
  EXPECT_EQ(ToMap(EnginePosition{1, 1}), (MapPosition{0, 0}));
  EXPECT_EQ(ToEngine(MapPosition{4, 0}), (EnginePosition{5, 1}));
}

// The index and range cases each step just past a limit: "ACAA" moves to source 1 of a list of
// one, "AADA" to original line -1, "AAAAC" to name 1 without any names, and "D" to generated
// column -1. In "ggggggggA" each 'g' has the continuation bit and no value bits, so it is the
// eighth digit that is refused, not a large number.
TEST(SourceMapTest, RefusesMalformedMaps) {
  struct Case {
    std::string json;
    std::string want;
  } cases[] = {
      {R"({"version":3,"sources":[],"names":[],"mappings":""})", "mappings are empty"},
      {R"({"version":3,"sources":["a"],"mappings":";;;"})", "mappings are empty"},
      {R"({"version":3,"sources":["a"],"mappings":"A,C"})", "mappings are empty"},  // no segment has a source
      {"not json", "not valid JSON"},
      {"[]", "not a JSON object"},
      {R"({"version":2,"sources":[],"mappings":"AAAA"})", "version must be 3"},
      {R"({"version":3,"mappings":"AAAA"})", "sources must be a list"},
      {R"({"version":3,"sources":[1],"mappings":"AAAA"})", "a source must be a text"},
      {R"({"version":3,"sources":["a"],"names":[2],"mappings":"AAAA"})", "a name must be a text"},
      {R"({"version":3,"sources":["a"]})", "mappings must be a text"},
      {R"({"version":3,"sources":["a"],"mappings":"AA"})", "has 2 fields"},
      {R"({"version":3,"sources":["a"],"mappings":"AAAAAA"})", "more than five fields"},
      {R"({"version":3,"sources":["a"],"mappings":"A!AA"})", "invalid character"},
      {R"({"version":3,"sources":["a"],"mappings":"AAA"})", "has 3 fields"},
      {R"({"version":3,"sources":["a"],"mappings":"g"})", "cut short"},
      {R"({"version":3,"sources":["a"],"mappings":"ACAA"})", "source index out of range"},
      {R"({"version":3,"sources":["a"],"mappings":"AADA"})", "original position out of range"},
      {R"({"version":3,"sources":["a"],"mappings":"AAAAC"})", "name index out of range"},
      {R"({"version":3,"sources":["a"],"mappings":"D"})", "column out of range"},
      {R"({"version":3,"sources":["a"],"mappings":"ggggggggA"})", "too large"},
      {R"({"version":3,"sections":[]})", "sections"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto map = SourceMap::Parse(c.json);
    // Has to stop the test on failure, as `error()` may be called only on a result that holds no
    // map.
    ASSERT_FALSE(map);
    EXPECT_THAT(Text(map.error()), ::testing::HasSubstr(c.want));
  }
  // Null sources are kept as empty names; unordered segments of a line are sorted.
  auto map = SourceMap::Parse(R"({"version":3,"sources":[null,"b"],"mappings":"UCAA,LDAC"})");
  ASSERT_TRUE(map) << Text(map.error());
  EXPECT_THAT(map->Sources(), ::testing::ElementsAre("", "b"));
  // The text gives column 10 first ("UCAA", source 1) and then column 5 ("LDAC", five back, source
  // 0, original column 1). Columns 12 and 6 each find their own segment only once these two are in
  // order.
  auto late = map->OriginalOf({0, 12});
  ASSERT_TRUE(late);
  EXPECT_EQ(late->source, "b");
  auto early = map->OriginalOf({0, 6});
  ASSERT_TRUE(early);
  // Compared by index, because the null source has an empty name.
  EXPECT_EQ(early->source_index, 0u);
  EXPECT_EQ(early->position, (MapPosition{0, 1}));
}

}  // namespace
}  // namespace support::js::sourcemap_test
