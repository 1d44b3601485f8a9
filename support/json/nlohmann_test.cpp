/*
 * Checks how nlohmann values come out of this package's writer: member order, number and string
 * forms, refused values and deep nesting. Successful output is compared as complete text through
 * `Written`, refusals by their exact message.
 */
#include "support/json/nlohmann.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace json = support::json;

namespace {

// A failed result is recorded without ending the test and yields an empty string, so an absent
// value is not dereferenced.
std::string Written(support::Result<std::string> r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return r ? *r : std::string();
}

TEST(JsonNlohmann, OrderedValuesKeepMemberOrder) {
  nlohmann::ordered_json v;
  v["b"] = 1;
  v["a"] = nlohmann::ordered_json::array({"x<y", nullptr, true, 2.5});
  v["c"] = nlohmann::ordered_json::object();
  v["c"]["z"] = 1;
  v["c"]["y"] = 2;
  EXPECT_EQ(Written(json::Marshal(v)), R"({"b":1,"a":["x<y",null,true,2.5],"c":{"z":1,"y":2}})");
  EXPECT_EQ(Written(json::Marshal(v, {.SortMapKeys = true})), R"({"a":["x<y",null,true,2.5],"b":1,"c":{"y":2,"z":1}})");
  EXPECT_EQ(Written(json::Marshal(v, {.Indent = "  ", .EscapeHTML = true})), R"({
  "b": 1,
  "a": [
    "x\u003cy",
    null,
    true,
    2.5
  ],
  "c": {
    "z": 1,
    "y": 2
  }
})");
}

TEST(JsonNlohmann, PlainValuesAreWrittenSorted) {
  nlohmann::json v;
  v["zeta"] = 1;
  v["Alpha"] = 2;
  v["alpha"] = 3;
  // Keys compare by byte, so 'A' (0x41) comes before 'a' (0x61).
  EXPECT_EQ(Written(json::Marshal(v)), R"({"Alpha":2,"alpha":3,"zeta":1})");
}

TEST(JsonNlohmann, NumbersKeepTheirKind) {
  nlohmann::json v = nlohmann::json::array();
  v.push_back(std::numeric_limits<std::int64_t>::min());
  // Does not fit a signed integer; sent through one, it would come out as -1.
  v.push_back(std::numeric_limits<std::uint64_t>::max());
  v.push_back(1e21);
  v.push_back(100.0);
  v.push_back(-0.0);
  v.push_back(1e-7);
  EXPECT_EQ(Written(json::Marshal(v)), "[-9223372036854775808,18446744073709551615,1e+21,100,-0,1e-7]");
}

TEST(JsonNlohmann, StringsUseOurEscaping) {
  // nlohmann's own dump refuses invalid UTF-8; the writer replaces each bad byte.
  nlohmann::json v = {{"k\xff", "a\xe2\x80\xa8" "b\x01"}};
  // 0xff starts no UTF-8 sequence and becomes U+FFFD.
  EXPECT_EQ(Written(json::Marshal(v)), R"({"k\ufffd":"a\u2028b\u0001"})");
}

TEST(JsonNlohmann, UnwritableValuesFail) {
  nlohmann::json nan = {{"x", std::numeric_limits<double>::quiet_NaN()}};
  auto r = json::Marshal(nan);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "json: unsupported value: NaN");
  auto bin = json::Marshal(nlohmann::json::binary({1, 2, 3}));
  ASSERT_FALSE(bin);
  EXPECT_EQ(bin.error().Message(), "json: unsupported value: binary");
}

TEST(JsonNlohmann, WritesIntoAnOpenWriter) {
  json::Writer w({.Indent = " "});
  w.BeginObject().Key("payload");
  // The open key takes this value, whose lines indent from the writer's current depth.
  json::WriteValue(w, nlohmann::ordered_json::parse(R"({"q": [1, {}], "p": []})"));
  w.Key("n").Int(1).EndObject();
  EXPECT_EQ(Written(w.Finish()), "{\n \"payload\": {\n  \"q\": [\n   1,\n   {}\n  ],\n  \"p\": []\n },\n \"n\": 1\n}");
}

TEST(JsonNlohmann, DeepValuesNeedNoStack) {
  nlohmann::json v = nlohmann::json::array();
  nlohmann::json* cur = &v;
  const int depth = 100000;
  for (int i = 0; i < depth; ++i) {
    cur->push_back(nlohmann::json::array());
    // Each array gets just one element, so it never reallocates and `cur` stays valid.
    cur = &(*cur)[0];
  }
  const std::string text = Written(json::Marshal(v));
  // The outermost array and the 100000 nested ones give 100001 brackets per side.
  EXPECT_EQ(text, std::string(depth + 1, '[') + std::string(depth + 1, ']'));
}

}  // namespace
