/*
 * Builds small maps, writes them as JSON and compares the text byte for byte, so the order of
 * entries, the escaping and the blanks all count. Most cases go through the `JSON` helper, which
 * calls a map's `MarshalJSON`; the later ones also drive `WriteJSON` with a writer, or reach maps
 * and raw values through `support::reflect::EncodeJSON`. Inputs that have no JSON form must give a
 * failed result instead of text. The tests share no state: each builds its own maps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "openapi/sequencedmap/testutil_test.h"
#include "support/json/json.h"
#include "support/json/raw.h"

using RawJSON = support::json::RawJSON;
// instantiations.h declares no maps of raw JSON, so this unit instantiates the three it uses. An
// explicit instantiation must stand in the template's namespace or one enclosing it, hence its
// place outside `sequencedmap_test`.
template class openapi::sequencedmap::Map<std::string, RawJSON>;
template class openapi::sequencedmap::Map<std::string, std::shared_ptr<RawJSON>>;
template class openapi::sequencedmap::Map<std::string, std::vector<RawJSON>>;

namespace sequencedmap_test {
namespace {

using Text = sm::Map<std::string, std::string>;

// A failed marshal is reported with its message and gives "", which then fails the caller's
// comparison too, while the test runs on. ASSERT_TRUE would not compile here, as it returns
// without a value.
std::string JSON(const auto& m) {
  auto r = m.MarshalJSON();
  EXPECT_TRUE(r) << r.error().Message();
  return r ? *r : "";
}

TEST(MapJSON, StatesAndOrder) {
  // A null pointer tells the compiler nothing about key and value types, so they are spelled out;
  // the extra parentheses keep their comma from splitting the macro's arguments.
  EXPECT_EQ((*sm::MarshalJSON<std::string, std::int64_t>(nullptr)), "null");
  EXPECT_EQ(JSON(StrInt()), "{}");
  EXPECT_EQ(JSON(*sm::New<std::string, std::int64_t>()), "{}");
  StrInt m;
  m.Set("b", 1);
  m.Set("a", 2);
  EXPECT_EQ(JSON(m), R"({"b":1,"a":2})");

  sm::Map<std::int64_t, std::string> byInt;
  // Integer keys become quoted text and keep insertion order: 10 stays ahead of -1.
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
  // Keys and values are checked separately, since both must be escaped alike.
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
  // The inner std::map sorts its keys, so "a" comes out first although "b" is listed first.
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
  // JSON has no infinity, so the whole marshal fails.
  inf.Set("x", AnyValue(INFINITY));
  EXPECT_FALSE(inf.MarshalJSON());

  auto doc = support::yaml::Parse("a: [1, x]\n");
  ASSERT_TRUE(doc);
  sm::Map<std::string, support::yaml::NodePtr> nodes;
  // `Parse` returns the document node; its first child is the mapping that gets written.
  nodes.Set("doc", (*doc)->Content[0]);
  EXPECT_EQ(JSON(nodes), R"({"doc":{"a":[1,"x"]}})");
}

TEST(MapJSON, FunctionValuesFailOnceStored) {
  sm::Map<std::string, sm::NameSanitizer> m;
  EXPECT_EQ(JSON(m), "{}");
  m.Set("go", [](const std::string& s) { return s; });
  auto r = m.MarshalJSON();
  ASSERT_FALSE(r);
  // The type name comes from func_type.h, where `ArgType` strips the const reference from the
  // parameter, leaving "string".
  EXPECT_EQ(r.error().Message(), "json: unsupported type: func(string) string");
  m.Delete("go");
  EXPECT_EQ(JSON(m), "{}");
}

TEST(MapJSON, DistinctTextKeysWriteTheirOwnText) {
  sm::Map<HTTPMethod, std::int64_t> m;
  m.Set(HTTPMethod("get"), 1);
  EXPECT_EQ(JSON(m), R"({"get":1})");
}

// Holds one map through a pointer and one by value, so that both ways of reaching a map from a
// record are covered.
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
  // A null map pointer keeps its key and writes null, unlike an uninitialised map, which writes
  // {}.
  r.Counts = nullptr;
  EXPECT_EQ(*support::reflect::EncodeJSON(r), R"({"title":"t","counts":null,"inline":{"y":3,"b":4}})");
}

// Raw JSON: a map's own raw values go in as their bytes stand when the map writes itself
// (`MarshalJSON`); where the map is part of a larger value (a writer's next value, a nested
// map, a list) they are checked and laid out like everything else.
TEST(MapJSON, RawJSONValues) {
  // The blanks after the colon and the comma show which path was taken: copied bytes keep them,
  // laid-out text loses them.
  const std::string spaced = R"({"x": [1, 2]})";
  auto inner = std::make_shared<sm::Map<std::string, AnyValue>>();
  inner->Set("r", AnyValue(RawJSON(spaced)));

  sm::Map<std::string, RawJSON> byValue;
  byValue.Set("a", RawJSON(spaced));
  // Raw JSON that was never set and raw JSON with empty text both come out as null.
  byValue.Set("unset", RawJSON());
  byValue.Set("empty", RawJSON(""));
  sm::Map<std::string, std::shared_ptr<RawJSON>> byRef;
  byRef.Set("a", std::make_shared<RawJSON>(" true "));
  byRef.Set("null", nullptr);
  byRef.Set("unset", std::make_shared<RawJSON>());
  sm::Map<std::string, AnyValue> untyped;
  untyped.Set("raw", AnyValue(RawJSON(spaced)));
  untyped.Set("ref", AnyValue(std::make_shared<RawJSON>("[ ]")));
  untyped.Set("nullRef", AnyValue(std::shared_ptr<RawJSON>()));
  untyped.Set("nothing", AnyValue());
  untyped.Set("nested", AnyValue(inner));
  sm::Map<std::string, std::vector<RawJSON>> lists;
  lists.Set("l", {RawJSON(" 1 "), RawJSON(), RawJSON(spaced)});

  // The std::function members hide the differing map types. The lambdas capture the maps by
  // reference, so the maps must outlive the table.
  struct Case {
    const char* name;
    std::function<support::Result<std::string>()> compact;
    std::function<void(support::json::Writer&)> into;
    std::string wantCompact, wantLaidOut, wantIndented;
  };
  // By value, {"x": [1, 2]} stays as it is in `wantCompact` but is {"x":[1,2]} in `wantLaidOut`.
  // In a list the two texts are equal, because elements are laid out even under `MarshalJSON`: " 1
  // " becomes 1.
  const Case cases[] = {
      {"by value", [&] { return byValue.MarshalJSON(); }, [&](auto& w) { byValue.WriteJSON(w); },
       R"({"a":{"x": [1, 2]},"unset":null,"empty":null})", R"({"a":{"x":[1,2]},"unset":null,"empty":null})",
       "{\n  \"a\": {\n    \"x\": [\n      1,\n      2\n    ]\n  },\n  \"unset\": null,\n  \"empty\": null\n}"},
      {"by reference", [&] { return byRef.MarshalJSON(); }, [&](auto& w) { byRef.WriteJSON(w); },
       R"({"a": true ,"null":null,"unset":null})", R"({"a":true,"null":null,"unset":null})",
       "{\n  \"a\": true,\n  \"null\": null,\n  \"unset\": null\n}"},
      // A nested map is part of the outer value: its raw text loses its blanks.
      {"untyped", [&] { return untyped.MarshalJSON(); }, [&](auto& w) { untyped.WriteJSON(w); },
       R"({"raw":{"x": [1, 2]},"ref":[ ],"nullRef":null,"nothing":null,"nested":{"r":{"x":[1,2]}}})",
       R"({"raw":{"x":[1,2]},"ref":[],"nullRef":null,"nothing":null,"nested":{"r":{"x":[1,2]}}})",
       "{\n  \"raw\": {\n    \"x\": [\n      1,\n      2\n    ]\n  },\n  \"ref\": [],\n  \"nullRef\": null,\n"
       "  \"nothing\": null,\n  \"nested\": {\n    \"r\": {\n      \"x\": [\n        1,\n        2\n      ]\n    }\n  }\n}"},
      {"in a list", [&] { return lists.MarshalJSON(); }, [&](auto& w) { lists.WriteJSON(w); },
       R"({"l":[1,null,{"x":[1,2]}]})", R"({"l":[1,null,{"x":[1,2]}]})",
       "{\n  \"l\": [\n    1,\n    null,\n    {\n      \"x\": [\n        1,\n        2\n      ]\n    }\n  ]\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto compact = c.compact();
    ASSERT_TRUE(compact) << compact.error().Message();
    EXPECT_EQ(*compact, c.wantCompact);
    support::json::Writer laidOut;
    c.into(laidOut);
    auto lt = laidOut.Finish();
    ASSERT_TRUE(lt) << lt.error().Message();
    EXPECT_EQ(*lt, c.wantLaidOut);
    support::json::Writer indented({.Indent = "  "});
    c.into(indented);
    auto it = indented.Finish();
    ASSERT_TRUE(it) << it.error().Message();
    EXPECT_EQ(*it, c.wantIndented);
  }
}

TEST(MapJSON, RawTextThatIsNotJSONFailsTheWriting) {
  // A truncated object, two values in a row, a cut-off literal and a string with an invalid UTF-8
  // byte. That byte is replaced in ordinary text but refused in raw JSON.
  for (const char* bad : {"{\"a\":", "1 2", "nul", "\"x\xff\""}) {
    SCOPED_TRACE(bad);
    sm::Map<std::string, RawJSON> m;
    // A valid entry comes first, to show that one bad value fails the whole map and no partial
    // text is returned.
    m.Set("ok", RawJSON("1"));
    m.Set("bad", RawJSON(bad));
    auto r = m.MarshalJSON();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Message().starts_with("json: ")) << r.error().Message();
    sm::Map<std::string, AnyValue> held;
    held.Set("bad", AnyValue(RawJSON(bad)));
    EXPECT_FALSE(held.MarshalJSON());
  }
  // A record holding raw JSON writes it through the record codec, checked the same way.
  EXPECT_EQ(*support::reflect::EncodeJSON(AnyValue(RawJSON(" [1, 2] ")).Ref()), "[1,2]");
  EXPECT_FALSE(support::reflect::EncodeJSON(AnyValue(RawJSON("[1,")).Ref()));
}

}  // namespace
}  // namespace sequencedmap_test
