/*
 * Checks how the ordered map is read from and written to YAML nodes, with entry order kept both
 * ways. Top turns input text into a node, UnmarshalYAML fills the map from it, and MarshalYAML
 * followed by Emit gives text to compare. Reading replaces earlier content; a node that is not a
 * mapping is refused before the map is touched, whereas a bad entry stops the read and leaves the
 * pairs decoded before it. Some tests take the reflection codec or the library's Decode and Encode
 * instead, with maps inside records and other maps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "openapi/sequencedmap/testutil_test.h"
#include "support/reflect/codec.h"
#include "support/yaml/decode.h"
#include "support/yaml/encode.h"
#include "support/yaml/top_test.h"
#include "support/yaml/yaml.h"

namespace sequencedmap_test {
namespace {

namespace y = support::yaml;

using support::yaml::testing::Top;

// The node must not be null, as it is dereferenced at once. EXPECT does not end the function, so a
// failed emit has to return an empty string rather than read a missing result.
std::string Emit(const y::NodePtr& n) {
  auto text = y::Emit(*n);
  EXPECT_TRUE(text);
  return text ? *text : "";
}

TEST(MapYAML, ReadsInNodeOrderAndWritesInListOrder) {
  StrInt m;
  ASSERT_FALSE(m.UnmarshalYAML(*Top("b: 1\na: 2\n")));
  EXPECT_EQ(Pairs(m.All()), (Strings{"b=1", "a=2"}));
  auto node = m.MarshalYAML();
  // Checks two things: that the call succeeded, and that the node it returned is not null.
  ASSERT_TRUE(node && *node);
  EXPECT_EQ((*node)->Tag, "!!map");
  EXPECT_EQ(Emit(*node), "b: 1\na: 2\n");
}

TEST(MapYAML, ReplacesContentAndKeepsLastOfRepeatedKeys) {
  auto m = Abc();
  // "x" occurs first and last. The later value wins and the entry takes the later place, giving
  // y=2, x=3, and nothing of the old a, b, c remains.
  ASSERT_FALSE(m->UnmarshalYAML(*Top("x: 1\ny: 2\nx: 3\n")));
  EXPECT_EQ(Pairs(m->All()), (Strings{"y=2", "x=3"}));

  StrInt empty;
  ASSERT_FALSE(empty.UnmarshalYAML(*Top("{}")));
  EXPECT_TRUE(empty.IsInitialized());
  EXPECT_EQ(empty.Len(), 0);

  StrInt tagged;
  // A custom tag does not matter as long as the node is a mapping.
  ASSERT_FALSE(tagged.UnmarshalYAML(*Top("!custom {a: 1}")));
  EXPECT_EQ(Pairs(tagged.All()), (Strings{"a=1"}));
}

TEST(MapYAML, NonMappingsAreRefusedAndLeaveTheMap) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[1, 2]", "cannot unmarshal !!seq into sequencedmap.Map"},
      {"true", "cannot unmarshal !!bool into sequencedmap.Map"},
      {"'1'", "cannot unmarshal !!str into sequencedmap.Map"},
      {"12", "cannot unmarshal !!int into sequencedmap.Map"},
  };
  for (const auto& tc : cases) {
    auto m = Abc();
    support::Error err = m->UnmarshalYAML(*Top(tc.text));
    ASSERT_TRUE(err) << tc.text;
    EXPECT_EQ(err.Message(), tc.message);
    EXPECT_EQ(Pairs(m->All()), (Strings{"a=1", "b=2", "c=3"}));
  }
  auto doc = y::Parse("a: 1\n");
  ASSERT_TRUE(doc);
  StrInt m;
  support::Error err = m.UnmarshalYAML(**doc);  // documents are the library's to look through
  ASSERT_TRUE(err);
  // The document node has an empty tag, hence the two adjacent spaces. It is refused even though
  // its root is a mapping, and the refusal leaves the map uninitialised.
  EXPECT_EQ(err.Message(), "cannot unmarshal  into sequencedmap.Map");
  EXPECT_FALSE(m.IsInitialized());

  bool b = false;
  EXPECT_FALSE(y::Decode(*Top("true"), b));  // the caller's fallback still reads the node
  EXPECT_TRUE(b);
}

TEST(MapYAML, NullsAndMergeKeys) {
  sm::Map<std::string, y::NodePtr> refs;
  ASSERT_FALSE(refs.UnmarshalYAML(*Top("a: ~\n")));
  EXPECT_TRUE(refs.Has("a"));

  sm::Map<std::string, y::Node> nodes;
  // With nodes as values, a null is kept as a node carrying its own tag.
  ASSERT_FALSE(nodes.UnmarshalYAML(*Top("a: ~\n")));
  EXPECT_EQ(nodes.GetOrZero("a").Tag, "!!null");

  StrInt ints;
  ASSERT_FALSE(ints.UnmarshalYAML(*Top("~: 1\nb: ~\n")));
  // A null key becomes the zero of the key type, empty text here and 0 in the integer map below.
  // The null value of "b" becomes 0 likewise.
  EXPECT_EQ(Pairs(ints.All()), (Strings{"=1", "b=0"}));

  sm::Map<std::int64_t, std::string> byInt;
  ASSERT_FALSE(byInt.UnmarshalYAML(*Top("~: x\n")));
  EXPECT_EQ(Pairs(byInt.All()), (Strings{"0=x"}));

  sm::Map<std::string, y::Node> merged;
  ASSERT_FALSE(merged.UnmarshalYAML(*Top("base: &b {x: 1}\n<<: *b\n")));
  // The merge is not expanded: "<<" stays an ordinary key with an alias node as its value, and "x"
  // does not show up among the keys.
  EXPECT_EQ(KeysOf(merged.All()), (Strings{"base", "<<"}));
  EXPECT_EQ(merged.GetOrZero("<<").Kind, y::Kind::Alias);
}

TEST(MapYAML, DecodingErrorsNameTheirPair) {
  StrInt m;
  support::Error err = m.UnmarshalYAML(*Top("a: 1\nb: x\nc: 3\n"));
  ASSERT_TRUE(err);
  // Only the start of the message is compared, so the test does not depend on the library's
  // wording after it.
  EXPECT_EQ(err.Message().rfind("failed to decode value for key b: ", 0), 0u) << err.Message();
  EXPECT_NE(support::As<y::TypeError>(err), nullptr);  // the library's error stays the cause
  // "a" was stored before "b" failed, and "c" was never reached.
  EXPECT_EQ(Pairs(m.All()), (Strings{"a=1"}));

  sm::Map<std::int64_t, std::string> byInt;
  ASSERT_FALSE(byInt.UnmarshalYAML(*Top("10: x\n1: y\n")));
  EXPECT_EQ(KeysOf(byInt.All()), (Strings{"10", "1"}));
  err = byInt.UnmarshalYAML(*Top("abc: x\n"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message().rfind("failed to decode key: ", 0), 0u) << err.Message();

  sm::Map<std::int64_t, std::int64_t> intInt;
  err = intInt.UnmarshalYAML(*Top("7: x\n"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message().rfind("failed to decode value for key 7: ", 0), 0u) << err.Message();
}

TEST(MapYAML, NodesHoldCopiesWithTheirComments) {
  sm::Map<std::string, y::Node> m;
  ASSERT_FALSE(m.UnmarshalYAML(*Top("a: 'x' # note\nb: [1, 2]\n")));
  auto a = m.GetOrZero("a");
  EXPECT_EQ(a.Value, "x");
  EXPECT_TRUE(y::HasStyle(a.Style, y::Style::SingleQuoted));
  EXPECT_EQ(a.LineComment(), "# note");
  EXPECT_EQ(m.GetOrZero("b").Content.size(), 2u);
  auto out = m.MarshalYAML();
  ASSERT_TRUE(out);
  // The nodes carry quotes, flow style and line comment with them, so the output equals the input.
  EXPECT_EQ(Emit(*out), "a: 'x' # note\nb: [1, 2]\n");
}

TEST(MapYAML, NullUninitialisedAndEmptyMaps) {
  auto none = sm::MarshalYAML<std::string, std::int64_t>(nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, nullptr);

  std::shared_ptr<StrInt> absent;
  // An absent map is written as null, while a map that exists but was never initialised is written
  // as {} below.
  auto viaLibrary = y::Encode(absent);
  ASSERT_TRUE(viaLibrary);
  EXPECT_EQ(Emit(*viaLibrary), "null\n");

  StrInt uninit;
  auto u = uninit.MarshalYAML();
  ASSERT_TRUE(u);
  EXPECT_EQ(Emit(*u), "{}\n");
  auto e = sm::New<std::string, std::int64_t>()->MarshalYAML();
  ASSERT_TRUE(e);
  EXPECT_EQ(Emit(*e), "{}\n");
}

TEST(MapYAML, TextKeysThatLookLikeNumbersStayText) {
  sm::Map<std::string, std::string> m;
  m.Set("200", "ok");
  m.Set("yes", "y");
  m.Set("1:20", "t");
  auto node = m.MarshalYAML();
  ASSERT_TRUE(node);
  const std::string text = Emit(*node);
  // In plain form these keys could be read as a number, a boolean or a base-60 number, so they are
  // quoted. The value y gets quotes for the same reason, while ok and t stay plain.
  EXPECT_EQ(text, "\"200\": ok\n\"yes\": \"y\"\n\"1:20\": t\n");
  sm::Map<std::string, std::string> back;
  ASSERT_FALSE(back.UnmarshalYAML(*Top(text)));
  EXPECT_EQ(Pairs(back.All()), Pairs(m.All()));
}

// The lock file's shape: records holding maps of maps, read and written whole.
using Inner = sm::Map<std::string, y::Node>;
using Examples = sm::Map<std::string, std::shared_ptr<Inner>>;
struct LockRecord {
  std::shared_ptr<sm::Map<std::string, std::string>> GeneratedTests;
  Examples Responses;
};
VANTOREL_RECORD(LockRecord, "sequencedmap_test.LockRecord", VANTOREL_FIELD(GeneratedTests, "yaml:generatedTests"),
                VANTOREL_FIELD(Responses, "yaml:responses"));

TEST(MapYAML, MapsOfMapsKeepEveryLevelsOrder) {
  const char* text =
      "generatedTests:\n  z: one\n  a: two\nresponses:\n  \"404\":\n    w: 1\n    b: 2\n  \"200\":\n    q: x\n    c: y\n";
  LockRecord rec;
  ASSERT_FALSE(support::reflect::DecodeNode(*Top(text), rec));
  ASSERT_TRUE(rec.GeneratedTests);
  EXPECT_EQ(KeysOf(rec.GeneratedTests->All()), (Strings{"z", "a"}));
  // "404" comes before "200" in the input, so sorting the keys would fail this check.
  EXPECT_EQ(KeysOf(rec.Responses.All()), (Strings{"404", "200"}));
  EXPECT_EQ(KeysOf(rec.Responses.GetOrZero("404")->All()), (Strings{"w", "b"}));
  auto node = support::reflect::EncodeNode(rec);
  ASSERT_TRUE(node);
  EXPECT_EQ(Emit(*node), text);

  // The typed library reads and writes map references through the same hooks.
  Examples direct;
  ASSERT_FALSE(y::Decode(*Top("b: {w: 1}\na: ~\n"), direct));
  EXPECT_EQ(KeysOf(direct.All()), (Strings{"b", "a"}));
  // The null is kept as an entry with a null reference, and is written back below as null, not as
  // {}.
  EXPECT_EQ(direct.GetOrZero("a"), nullptr);
  auto out = y::Encode(direct);
  ASSERT_TRUE(out);
  // The inner map keeps its entries but not the style of the mapping node, so {w: 1} comes out in
  // block form.
  EXPECT_EQ(Emit(*out), "b:\n  w: 1\na: null\n");
}

TEST(MapYAML, RoundTripOfTextAndIntegerMaps) {
  auto m = sm::New<std::string, std::int64_t>();
  // Each value is the length of its key: zeta=4, alpha=5, mid=3. Neither keys nor values are in
  // sorted order, so a sort would show.
  for (const char* k : {"zeta", "alpha", "mid"}) m->Set(k, static_cast<std::int64_t>(std::string(k).size()));
  auto node = m->MarshalYAML();
  ASSERT_TRUE(node);
  StrInt back;
  ASSERT_FALSE(back.UnmarshalYAML(*Top(Emit(*node))));
  EXPECT_EQ(Pairs(back.All()), Pairs(m->All()));
}

TEST(MapYAML, FunctionValuesAreNotSupported) {
  sm::Map<std::string, sm::NameSanitizer> m;
  m.Set("go", [](const std::string& s) { return s; });
  // Both lines expect a failure: MarshalYAML returns a result, which is false on failure, and
  // UnmarshalYAML returns an error, which is true on failure.
  EXPECT_FALSE(m.MarshalYAML());
  EXPECT_TRUE(m.UnmarshalYAML(*Top("a: b\n")));
}

}  // namespace
}  // namespace sequencedmap_test
