#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "openapi/sequencedmap/testutil_test.h"

namespace sequencedmap_test {
namespace {

using Text = sm::Map<std::string, std::string>;

std::string JSON(const auto& m) {
  auto r = m.MarshalJSON();
  EXPECT_TRUE(r) << r.error().Message();
  return r ? *r : "";
}

TEST(MapJSON, StatesAndOrder) {
  EXPECT_EQ((*sm::MarshalJSON<std::string, std::int64_t>(nullptr)), "null");
  EXPECT_EQ(JSON(StrInt()), "{}");
  EXPECT_EQ(JSON(*sm::New<std::string, std::int64_t>()), "{}");
  StrInt m;
  m.Set("b", 1);
  m.Set("a", 2);
  EXPECT_EQ(JSON(m), R"({"b":1,"a":2})");

  sm::Map<std::int64_t, std::string> byInt;
  byInt.Set(10, "x");
  byInt.Set(-1, "y");
  EXPECT_EQ(JSON(byInt), R"({"10":"x","-1":"y"})");
}

TEST(MapJSON, Escaping) {
  struct Case {
    std::string text, escaped;
  };
  const Case cases[] = {
      {"<a>&", R"("<a>&")"},
      {"q\"b\\t\t", R"("q\"b\\t\t")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"x\xffy", R"("x\ufffdy")"},
      {std::string("\x01", 1), R"("\u0001")"},
  };
  for (const auto& tc : cases) {
    Text keyed;
    keyed.Set(tc.text, "v");
    EXPECT_EQ(JSON(keyed), "{" + tc.escaped + R"(:"v"})");
    Text valued;
    valued.Set("k", tc.text);
    EXPECT_EQ(JSON(valued), R"({"k":)" + tc.escaped + "}");
  }
}

TEST(MapJSON, ValueKinds) {
  using Inner = sm::Map<std::string, std::int64_t>;
  sm::Map<std::string, std::shared_ptr<Inner>> nested;
  auto inner = std::make_shared<Inner>();
  inner->Set("z", 1);
  inner->Set("a", 2);
  nested.Set("in", inner);
  nested.Set("none", nullptr);
  EXPECT_EQ(JSON(nested), R"({"in":{"z":1,"a":2},"none":null})");

  sm::Map<std::string, std::map<std::string, std::int64_t>> hashed;
  hashed.Set("h", {{"b", 2}, {"a", 1}});
  EXPECT_EQ(JSON(hashed), R"({"h":{"a":1,"b":2}})");

  sm::Map<std::string, std::vector<std::string>> lists;
  lists.Set("e", {});
  lists.Set("l", {"x", "y"});
  EXPECT_EQ(JSON(lists), R"({"e":[],"l":["x","y"]})");

  sm::Map<std::string, AnyValue> anys;
  anys.Set("nil", AnyValue());
  anys.Set("n", AnyValue(std::int64_t{3}));
  anys.Set("s", AnyValue(std::string("x")));
  anys.Set("m", AnyValue(inner));  // an ordered map held untyped keeps its order
  anys.Set("list", AnyValue(std::vector<AnyValue>{AnyValue(true), AnyValue(1.5)}));
  EXPECT_EQ(JSON(anys), R"({"nil":null,"n":3,"s":"x","m":{"z":1,"a":2},"list":[true,1.5]})");

  sm::Map<std::string, AnyValue> inf;
  inf.Set("x", AnyValue(INFINITY));
  EXPECT_FALSE(inf.MarshalJSON());

  auto doc = support::yaml::Parse("a: [1, x]\n");
  ASSERT_TRUE(doc);
  sm::Map<std::string, support::yaml::NodePtr> nodes;
  nodes.Set("doc", (*doc)->Content[0]);
  EXPECT_EQ(JSON(nodes), R"({"doc":{"a":[1,"x"]}})");
}

TEST(MapJSON, FunctionValuesFailOnceStored) {
  sm::Map<std::string, sm::NameSanitizer> m;
  EXPECT_EQ(JSON(m), "{}");
  m.Set("go", [](const std::string& s) { return s; });
  auto r = m.MarshalJSON();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "json: unsupported type: func(string) string");
  m.Delete("go");
  EXPECT_EQ(JSON(m), "{}");
}

TEST(MapJSON, DistinctTextKeysWriteTheirOwnText) {
  sm::Map<HTTPMethod, std::int64_t> m;
  m.Set(HTTPMethod("get"), 1);
  EXPECT_EQ(JSON(m), R"({"get":1})");
}

struct Report {
  std::string Title;
  std::shared_ptr<StrInt> Counts;
  StrInt Inline;
};
VANTOREL_RECORD(Report, "sequencedmap_test.Report", VANTOREL_FIELD(Title, "json:title"),
                VANTOREL_FIELD(Counts, "json:counts"), VANTOREL_FIELD(Inline, "json:inline"));

TEST(MapJSON, RecordsWrittenByTheRecordCodecKeepMapOrder) {
  Report r{"t", std::make_shared<StrInt>(), {}};
  r.Counts->Set("z", 1);
  r.Counts->Set("a", 2);
  r.Inline.Set("y", 3);
  r.Inline.Set("b", 4);
  auto text = support::reflect::EncodeJSON(r);
  ASSERT_TRUE(text) << text.error().Message();
  EXPECT_EQ(*text, R"({"title":"t","counts":{"z":1,"a":2},"inline":{"y":3,"b":4}})");
  r.Counts = nullptr;
  EXPECT_EQ(*support::reflect::EncodeJSON(r), R"({"title":"t","counts":null,"inline":{"y":3,"b":4}})");
}

}  // namespace
}  // namespace sequencedmap_test
