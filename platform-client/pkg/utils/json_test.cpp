/*
 * Exercises the JSON reader and writer of the utils library against small records whose
 * annotations drive the result. Each record type is a struct followed by a registration that binds
 * its fields to tag text; tests wrap a value in AnyRef and pass it to u::MarshalJSON or
 * u::UnmarshalJSON. The boolean after the annotations argument selects the standard encoding at
 * the top level, and the reader takes one more boolean that turns unknown members into an error.
 * Dates, big integers and decimals are checked both through their own methods and through the
 * walker.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform-client/pkg/types/date.h"
#include "platform-client/pkg/types/numbers.h"
#include "platform-client/pkg/utils/utils.h"
#include "support/datetime/datetime.h"
#include "support/reflect/codec.h"
#include "support/testing/patience.h"

namespace json_test {

namespace u = platform_client::utils;
namespace rf = support::reflect;
namespace types = platform_client::types;

// A record with its own JSON methods, handing the work to the tag-driven walker.
struct Archive {
  // Left empty, it is written as true and a missing member reads as true; an engaged false is
  // kept.
  std::optional<bool> Archived;
  // The stored text never reaches the output: the writer emits v1, and the reader only compares
  // the input with it.
  std::string Version;
  std::optional<std::string> Note;
  std::optional<std::string> Plain;
  std::int64_t Count = 0;
  std::optional<support::datetime::DateTime> When;
  std::string zeta;  // not exported
  // The last argument must stay false. With true the standard encoding would run and call this
  // method again, without end.
  support::Result<std::string> MarshalJSON() const { return u::MarshalJSON(rf::AnyRef::Of(*this), nullptr, false); }
  support::Error UnmarshalJSON(std::string_view data) {
    return u::UnmarshalJSON(data, rf::AnyRef::Of(*this), nullptr, false, false);
  }
};
rf::Capabilities<rf::JSONEncoder, rf::JSONDecoder> VantorelCapabilities(const Archive*);
VANTOREL_RECORD(Archive, "operations.Archive", VANTOREL_FIELD(Archived, "default:\"true\" json:\"archived\""),
                VANTOREL_FIELD(Version, "const:\"v1\" json:\"version\""),
                VANTOREL_FIELD(Note, "json:\"note,omitempty\""), VANTOREL_FIELD(Plain, "json:\"plain\""),
                VANTOREL_FIELD(Count, "integer:\"string\" json:\"count\""),
                VANTOREL_FIELD(When, "json:\"when,omitempty\""), VANTOREL_FIELD(zeta, "json:\"zeta\""));

struct Numbers {
  std::int64_t Three = 0;
  // Receives the members that match no field. On writing, its entries are placed among the fields
  // by name, so k lands between a and three.
  std::map<std::string, rf::AnyValue> Extra;
  std::string A;
};
VANTOREL_RECORD(Numbers, "test.Numbers", VANTOREL_FIELD(Three, "const:\"3\" json:\"three\""),
                VANTOREL_FIELD(Extra, "additionalProperties:\"true\" json:\"-\""), VANTOREL_FIELD(A, "json:\"a\""));

struct Known {
  std::int64_t A = 0;
};
VANTOREL_RECORD(Known, "test.Known", VANTOREL_FIELD(A, "json:\"a\""));

struct Standard {
  std::string Zed;
  std::string Html;
  std::optional<std::vector<std::string>> Tags;
  std::vector<std::string> Items;
  Known Inner;
};
VANTOREL_RECORD(Standard, "test.Standard", VANTOREL_FIELD(Zed, ""), VANTOREL_FIELD(Html, "json:\"html\""),
                VANTOREL_FIELD(Tags, "json:\"tags\""), VANTOREL_FIELD(Items, "json:\"items,omitempty\""),
                VANTOREL_FIELD(Inner, "json:\"inner,omitempty\""));

// Turns a failure into text, so a comparison prints the message instead of dereferencing an empty
// result.
std::string Marshal(auto& v, bool top = false) {
  auto r = u::MarshalJSON(rf::AnyRef::Of(v), nullptr, top);
  return r ? *r : "error: " + r.error().Message();
}

TEST(PlatformJSON, DefaultsConstantsOmissionAndOrder) {
  Archive a;
  a.Version = "anything";
  a.zeta = "hidden";
  // Sorted names; the default fills the absent field; the const wins; omitempty drops note;
  // an absent field without omitempty is null; the integer travels as a string.
  EXPECT_EQ(Marshal(a), R"({"archived":true,"count":"0","plain":null,"version":"v1"})");
  a.Archived = false;
  a.Count = 42;
  // The last argument is in nanoseconds: 500000000 is half a second, printed as .5 without
  // trailing zeros.
  a.When = support::datetime::DateTime::FromCivilUTC(2024, 5, 1, 10, 20, 30, 500000000);
  EXPECT_EQ(Marshal(a), R"({"archived":false,"count":"42","plain":null,"version":"v1","when":"2024-05-01T10:20:30.5Z"})");
  // At the top level the standard encoding runs, which calls the record's own writer.
  EXPECT_EQ(Marshal(a, true), Marshal(a));

  Archive read;
  ASSERT_FALSE(u::UnmarshalJSON(R"({"version":"v1","count":"7"})", rf::AnyRef::Of(read), nullptr, true, false));
  ASSERT_TRUE(read.Archived);
  EXPECT_TRUE(*read.Archived);  // default when the member is missing
  EXPECT_EQ(read.Count, 7);
  EXPECT_EQ(read.Version, "");  // never set from the input
  support::Error mismatch = u::UnmarshalJSON(R"({"version":"v2"})", rf::AnyRef::Of(read), nullptr, true, false);
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(mismatch.Message(), "const field `version` does not match expected value `v1` got `v2`");
  support::Error bare = u::UnmarshalJSON(R"({"count":42})", rf::AnyRef::Of(read), nullptr, true, false);
  ASSERT_TRUE(bare);
  EXPECT_NE(bare.Message().find("failed to parse string as int64"), std::string::npos) << bare.Message();
  support::Error badTime = u::UnmarshalJSON(R"({"when":"yesterday"})", rf::AnyRef::Of(read), nullptr, true, false);
  ASSERT_TRUE(badTime);
  EXPECT_NE(badTime.Message().find("failed to parse string as time.Time"), std::string::npos) << badTime.Message();
}

TEST(PlatformJSON, ConstNumbersExtraMembersAndUnknownFields) {
  Numbers n;
  // The const member is checked and then left unstored, which is why Three stays 0. The member zz
  // matches no field and ends up in Extra with its mixed list.
  ASSERT_FALSE(u::UnmarshalJSON(R"({"three":3,"a":"x","zz":[1,"two"]})", rf::AnyRef::Of(n), nullptr, false, false));
  EXPECT_EQ(n.Three, 0);
  EXPECT_EQ(n.A, "x");
  ASSERT_EQ(n.Extra.size(), 1u);
  EXPECT_EQ(n.Extra.begin()->first, "zz");
  support::Error wrong = u::UnmarshalJSON(R"({"three":4})", rf::AnyRef::Of(n), nullptr, false, false);
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong.Message(), "const field `three` does not match expected value `3` got `4`");
  // Three is still 0 here, yet 3 is written, since the annotation supplies the value.
  n.Extra = {{"k", rf::AnyValue(std::string("v"))}};
  EXPECT_EQ(Marshal(n), R"({"a":"x","k":"v","three":3})");

  Known k;
  ASSERT_FALSE(u::UnmarshalJSON(R"({"a":1,"zz":2})", rf::AnyRef::Of(k), nullptr, false, false));
  EXPECT_EQ(k.A, 1);
  support::Error unknown = u::UnmarshalJSON(R"({"a":1,"zz":2})", rf::AnyRef::Of(k), nullptr, false, true);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown.Message(), "unknown fields: [zz]");
  EXPECT_EQ(u::UnmarshalJSON("{}", rf::AnyRef(), nullptr, false, false).Message(), "v must be a pointer");
}

// An object of very many members reads in time linear in its size: each member is looked up
// by its name once (a reader that searched the members, or kept them in an ordered list,
// would take minutes here).
TEST(PlatformJSON, ObjectsOfManyMembersReadInLinearTime) {
  constexpr int kMembers = 200000;
  // The object stays open here; each member added below brings its own leading comma, and the
  // brace comes last.
  std::string text = R"({"a":"x")";
  for (int i = 0; i < kMembers; ++i) text += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  text += "}";
  const auto start = std::chrono::steady_clock::now();
  Numbers n;
  ASSERT_FALSE(u::UnmarshalJSON(text, rf::AnyRef::Of(n), nullptr, false, false));
  Known k;
  std::string known = text;
  // The first 8 characters are {"a":"x" and are swapped for a numeric a, because Known reads that
  // member as an integer.
  known.replace(0, 8, R"({"a":1)");
  support::Error unknown = u::UnmarshalJSON(known, rf::AnyRef::Of(k), nullptr, false, true);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(n.A, "x");
  EXPECT_EQ(n.Extra.size(), static_cast<std::size_t>(kMembers));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(k.A, 1);
  // Names are listed in text order, so k10 comes right after k1 and before k2.
  EXPECT_TRUE(unknown.Message().starts_with("unknown fields: [k0 k1 k10 ")) << unknown.Message().substr(0, 80);
  // Generous for sanitizer builds on a loaded machine; a quadratic reader needs minutes.
  EXPECT_LT(took, support::testing::Scaled(std::chrono::seconds(15)));
}

TEST(PlatformJSON, StandardRulesForRecordsWithoutHooks) {
  Standard s{"z", "<b>&", std::nullopt, {}, {}};
  // Members follow the declaration order instead of being sorted, and the HTML characters are
  // escaped. The empty Items is omitted, while Inner stays because omitempty does not drop a
  // record.
  EXPECT_EQ(Marshal(s, true), R"({"Zed":"z","html":"\u003cb\u003e\u0026","tags":null,"inner":{"a":0}})");
  // An engaged but empty list is written as [], where a disengaged one gave null.
  s.Tags = std::vector<std::string>{};
  s.Items = {"i"};
  EXPECT_EQ(Marshal(s, true), R"({"Zed":"z","html":"\u003cb\u003e\u0026","tags":[],"items":["i"],"inner":{"a":0}})");
  Standard back;
  ASSERT_FALSE(u::UnmarshalJSON(R"({"Zed":"y","unknown":1,"tags":null})", rf::AnyRef::Of(back), nullptr, true, false));
  EXPECT_EQ(back.Zed, "y");
  EXPECT_FALSE(back.Tags);
  std::optional<Standard> maybe;
  ASSERT_FALSE(u::UnmarshalJSON("null", rf::AnyRef::Of(maybe), nullptr, true, false));
  EXPECT_FALSE(maybe);
}

// The text of a default or const annotation becomes JSON according to the type it is meant for:
// strings and times are quoted, numbers and booleans stay bare unless an annotation asks for a
// string.
TEST(PlatformJSON, DefaultAndConstTextByType) {
  std::string text;
  std::int64_t number = 0;
  bool flag = false;
  support::datetime::DateTime when;
  rf::Annotations asString{"integer:\"string\""};
  // The word null is passed through unquoted, even for a string target.
  EXPECT_EQ(u::handleDefaultConstValue("null", rf::AnyRef::Of(text), nullptr), "null");
  EXPECT_EQ(u::handleDefaultConstValue("a\"b", rf::AnyRef::Of(text), nullptr), R"("a\"b")");
  EXPECT_EQ(u::handleDefaultConstValue("3", rf::AnyRef::Of(number), nullptr), "3");
  EXPECT_EQ(u::handleDefaultConstValue("3", rf::AnyRef::Of(number), &asString), "\"3\"");
  EXPECT_EQ(u::handleDefaultConstValue("true", rf::AnyRef::Of(flag), nullptr), "true");
  EXPECT_EQ(u::handleDefaultConstValue("2024-05-01T00:00:00Z", rf::AnyRef::Of(when), nullptr), "\"2024-05-01T00:00:00Z\"");
}

TEST(PlatformJSON, DateValues) {
  types::Date d;
  // Month 13 does not exist; the failed read must leave the date at zero.
  support::Error bad = d.UnmarshalJSON("\"2024-13-01\"");
  ASSERT_TRUE(bad);
  EXPECT_TRUE(d.IsZero());
  ASSERT_FALSE(d.UnmarshalJSON("\"\"2024-05-01\"\""));
  EXPECT_EQ(d.String(), "2024-05-01");
  EXPECT_EQ(d.GetTime().Unix(), 1714521600);
  EXPECT_EQ(*d.MarshalJSON(), "\"2024-05-01\"");
  types::Date viaWalker;
  // February has no day 30. Searching backwards from position 0 only tests that the message starts
  // with this prefix, so the text after it may vary.
  support::Error err = u::UnmarshalJSON("\"2024-02-30\"", rf::AnyRef::Of(viaWalker), nullptr, false, false);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message().rfind("failed to parse string as types.Date: ", 0), 0u) << err.Message();
  std::vector<types::Date> days;
  ASSERT_FALSE(u::UnmarshalJSON(R"(["2024-05-01","2024-05-02"])", rf::AnyRef::Of(days), nullptr, false, false));
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(*u::MarshalJSON(rf::AnyRef::Of(days), nullptr, true), R"(["2024-05-01","2024-05-02"])");
}

// Mixes quoted and bare numbers: a BigInt is bare unless its annotation says string, a Decimal is
// quoted unless its annotation says number.
struct Amounts {
  types::BigInt Quoted;
  types::BigInt Bare;
  types::Decimal Exact;
  types::Decimal Approx;
  types::Decimal Text;
  std::optional<types::BigInt> Missing;
};
VANTOREL_RECORD(Amounts, "test.Amounts", VANTOREL_FIELD(Quoted, "bigint:\"string\" json:\"quoted\""),
                VANTOREL_FIELD(Bare, "json:\"bare\""), VANTOREL_FIELD(Exact, "decimal:\"number\" json:\"exact\""),
                VANTOREL_FIELD(Approx, "decimal:\"number\" json:\"approx\""), VANTOREL_FIELD(Text, "json:\"text\""),
                VANTOREL_FIELD(Missing, "default:\"12\" json:\"missing\""));

TEST(PlatformJSON, ArbitraryPrecisionNumbers) {
  Amounts a;
  ASSERT_FALSE(u::UnmarshalJSON(
      R"({"quoted":"-123456789012345678901234567890","bare":98765432109876543210987654321,"exact":0.5,"approx":0.1,"text":"1.50"})",
      rf::AnyRef::Of(a), nullptr, false, false));
  EXPECT_EQ(a.Quoted.String(), "-123456789012345678901234567890");
  EXPECT_EQ(a.Bare.String(), "98765432109876543210987654321");  // every digit kept
  EXPECT_EQ(a.Exact.String(), "0.5");
  // The trailing zero survives, so the text is not normalised through a double.
  EXPECT_EQ(a.Text.String(), "1.50");
  ASSERT_TRUE(a.Missing);
  EXPECT_EQ(a.Missing->String(), "12");
  EXPECT_EQ(u::valToString(rf::AnyRef::Of(a.Quoted)), "-123456789012345678901234567890");
  // 0.5 has an exact binary double and is written as it stands; 0.1 has none and comes out with
  // six decimals. Members are sorted, and the 12 that the default supplied on reading is written
  // bare.
  EXPECT_EQ(Marshal(a),
            R"({"approx":0.100000,"bare":98765432109876543210987654321,"exact":0.5,"missing":12,)"
            R"("quoted":"-123456789012345678901234567890","text":"1.50"})");
  Amounts bad;
  // Each annotation also binds the reader: a bare number fails for Quoted, and a quoted one fails
  // for Exact.
  EXPECT_EQ(u::UnmarshalJSON(R"({"quoted":12})", rf::AnyRef::Of(bad), nullptr, false, false).Message(),
            "failed to parse string as big.Int");
  EXPECT_EQ(u::UnmarshalJSON(R"({"exact":"0.5"})", rf::AnyRef::Of(bad), nullptr, false, false).Message(),
            "failed to parse number as decimal.Big");
  bool exact = true;
  // 1e400 lies beyond the largest double, about 1.8e308, so the flag turns false; -2.25e2 is -225
  // and converts exactly.
  types::Decimal::Parse("1e400")->Float64(&exact);
  EXPECT_FALSE(exact);
  types::Decimal::Parse("-2.25e2")->Float64(&exact);
  EXPECT_TRUE(exact);
  EXPECT_FALSE(types::Decimal::Parse("1."));
  EXPECT_FALSE(types::BigInt::Parse("12a"));
}

}  // namespace json_test
