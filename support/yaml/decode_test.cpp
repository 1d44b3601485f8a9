/*
 * Checks YAML decoding and encoding on small texts: what typed targets accept, how mismatches are
 * worded, how user-defined types take part, and how aliases are limited. Many decode checks go
 * through two helpers that parse a text, decode it into the caller's variable and turn the outcome
 * into a list of messages, empty on success. Cases within a test often reuse one target, so the
 * value left by one case is the starting state of the next. Encoding checks mostly emit the
 * resulting node and compare the text. A support::Error that tests true means failure, so success
 * is asserted with the FALSE macros.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/yaml/decode.h"
#include "support/yaml/encode.h"
#include "support/yaml/yaml.h"

namespace y = support::yaml;

namespace {

y::NodePtr Doc(std::string_view text) {
  auto d = y::Parse(text);
  // A non-fatal check, since gtest's ASSERT macros need a function returning void; a failed parse
  // is recorded with its message and yields null.
  EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().Message());
  return d ? *d : nullptr;
}

template <class T>
std::vector<std::string> Mismatches(std::string_view text, T& out) {
  // Decodes over whatever `out` already holds, which lets callers see whether a value was
  // replaced, cleared or kept.
  support::Error err = y::Decode(*Doc(text), out);
  if (!err) return {};
  // Only a TypeError carries a list of mismatches. Another kind of error fails the test here and
  // still returns its text, so the caller's comparison shows it.
  const auto* te = support::As<y::TypeError>(err);
  EXPECT_NE(te, nullptr) << err.Message();
  return te ? te->Messages() : std::vector<std::string>{err.Message()};
}

TEST(YamlDecode, ScalarsIntoTypedTargets) {
  bool b = false;
  EXPECT_TRUE(Mismatches("true", b).empty());
  EXPECT_TRUE(b);
  for (const char* word : {"yes", "On", "Y"}) {
    // Reset for each word, or the true left by the previous one would hide a word that wrote
    // nothing.
    b = false;
    EXPECT_TRUE(Mismatches(word, b).empty()) << word;
    EXPECT_TRUE(b) << word;
  }
  EXPECT_TRUE(Mismatches("OFF", b).empty());
  EXPECT_FALSE(b);
  // Quotes make the scalar a !!str, so the word is no longer taken for a boolean.
  EXPECT_EQ(Mismatches("'yes'", b), std::vector<std::string>{"cannot unmarshal !!str `yes` into bool"});

  int i = 0;
  // Prefixed integers: 0x1F is 1*16 + 15 = 31, and 0o17 is 1*8 + 7 = 15. With a sign before it,
  // the octal form is plain text, as the !!str in the message shows.
  EXPECT_TRUE(Mismatches("0x1F", i).empty());
  EXPECT_EQ(i, 31);
  EXPECT_TRUE(Mismatches("0o17", i).empty());
  EXPECT_EQ(i, 15);
  EXPECT_EQ(Mismatches("-0o17", i), std::vector<std::string>{"cannot unmarshal !!str `-0o17` into int"});
  // A float is accepted for an integer target when it has no fraction.
  EXPECT_TRUE(Mismatches("3.0", i).empty());
  EXPECT_EQ(i, 3);
  EXPECT_EQ(Mismatches("3.5", i), std::vector<std::string>{"cannot unmarshal !!float `3.5` into int"});
  EXPECT_EQ(Mismatches("'7'", i), std::vector<std::string>{"cannot unmarshal !!str `7` into int"});
  // 2^32 does not fit a 32-bit int; the value is still a valid !!int, so the message blames the
  // target, not the text.
  EXPECT_EQ(Mismatches("4294967296", i), std::vector<std::string>{"cannot unmarshal !!int `4294967296` into int"});
  std::int64_t big = 0;
  EXPECT_TRUE(Mismatches("-9223372036854775808", big).empty());
  EXPECT_EQ(big, INT64_MIN);
  // 2^63, one above the largest int64. Only the number of messages is checked, not the wording.
  EXPECT_EQ(Mismatches("9223372036854775808", big).size(), 1u);
  std::uint8_t small = 0;
  EXPECT_EQ(Mismatches("-1", small), std::vector<std::string>{"cannot unmarshal !!int `-1` into uint8"});
  EXPECT_TRUE(Mismatches("255", small).empty());
  EXPECT_EQ(small, 255);

  double d = 0;
  EXPECT_TRUE(Mismatches("-.inf", d).empty());
  EXPECT_TRUE(std::isinf(d) && d < 0);
  EXPECT_TRUE(Mismatches("12", d).empty());
  EXPECT_EQ(d, 12);
  EXPECT_TRUE(Mismatches(".5e1", d).empty());
  EXPECT_EQ(d, 5);
  // Long values are cut in messages: of these twelve characters seven remain before the dots,
  // while the ten digits of 4294967296 above appear in full.
  EXPECT_EQ(Mismatches("abcdefghijkl", d), std::vector<std::string>{"cannot unmarshal !!str `abcdefg...` into float64"});

  std::string s = "kept";
  EXPECT_TRUE(Mismatches("~", s).empty());
  EXPECT_EQ(s, "kept");  // null leaves a scalar target as it was
  // A string target takes a plain number as its source text, without a mismatch.
  EXPECT_TRUE(Mismatches("1.5", s).empty());
  EXPECT_EQ(s, "1.5");
  EXPECT_TRUE(Mismatches("!!binary aGVsbG8=", s).empty());
  EXPECT_EQ(s, "hello");
  EXPECT_EQ(Mismatches("{a: 1}", s), std::vector<std::string>{"cannot unmarshal !!map into string"});
}

TEST(YamlDecode, CollectsOneMessagePerValueAndGoesOn) {
  std::map<std::string, std::vector<int>> m;
  const auto msgs = Mismatches("a: [1, x, 3]\nb: {c: 1}\nd: [4]\n", m);
  EXPECT_EQ(msgs, (std::vector<std::string>{"cannot unmarshal !!str `x` into int",
                                            "cannot unmarshal !!map into []int"}));
  // The failed element keeps its slot with a zero, so later elements stay at their own index.
  EXPECT_EQ(m["a"], (std::vector<int>{1, 0, 3}));
  EXPECT_EQ(m["d"], (std::vector<int>{4}));
  support::Error err = y::Decode(*Doc("a: [1, x]\n"), m);
  // The full message adds a heading and a line number to each entry; Messages() gives the entries
  // without them.
  EXPECT_EQ(err.Message(), "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `x` into int");
}

TEST(YamlDecode, OptionalsListsMapsAndRawNodes) {
  std::optional<int> opt = 5;
  // Null clears an optional, where a bare scalar target would keep its value.
  EXPECT_TRUE(Mismatches("null", opt).empty());
  EXPECT_FALSE(opt.has_value());
  EXPECT_TRUE(Mismatches("7", opt).empty());
  EXPECT_EQ(opt, 7);
  std::optional<std::string> os;
  EXPECT_EQ(Mismatches("[1]", os), std::vector<std::string>{"cannot unmarshal !!seq into string"});

  std::map<int, std::string> by_code;
  EXPECT_TRUE(Mismatches("200: ok\n404: missing\n", by_code).empty());
  EXPECT_EQ(by_code.at(404), "missing");
  std::unordered_map<std::string, double> um;
  EXPECT_TRUE(Mismatches("x: 1\nx: 2.5\n", um).empty());
  EXPECT_EQ(um.at("x"), 2.5);  // a repeated key keeps its last value
  std::vector<std::string> list{"old"};
  EXPECT_TRUE(Mismatches("", list).empty());  // an empty document changes nothing
  EXPECT_EQ(list.size(), 1u);
  // An explicit null, unlike an empty document, empties the list.
  EXPECT_TRUE(Mismatches("~", list).empty());
  EXPECT_TRUE(list.empty());

  // Raw nodes: the node as it stands, an alias included, shared for NodePtr.
  auto doc = Doc("a: &x {k: v}\nb: *x\n");
  std::map<std::string, y::NodePtr> raw;
  ASSERT_FALSE(y::Decode(doc, raw));
  // Content[0] of a document is its top node. A mapping's Content alternates keys and values, so
  // index 1 is the value of "a".
  const auto& top = doc->Content[0];
  EXPECT_EQ(raw["a"].get(), top->Content[1].get());
  EXPECT_EQ(raw["b"]->Kind, y::Kind::Alias);
  std::map<std::string, y::Node> copies;
  ASSERT_FALSE(y::Decode(doc, copies));
  EXPECT_EQ(copies["a"].Content[1]->Value, "v");
  // Aliases are followed for typed targets.
  std::map<std::string, std::map<std::string, std::string>> typed;
  ASSERT_FALSE(y::Decode(doc, typed));
  EXPECT_EQ(typed["b"]["k"], "v");
}

// A type that reads and writes itself, as later layers' types do.
struct Celsius {
  double degrees = 0;
  support::Error UnmarshalYAML(const y::Node& node) {
    std::string text;
    if (support::Error err = y::Decode(node, text)) return err;
    // Checked before the last character is cut off, so size() - 1 cannot wrap on an empty text.
    if (!text.ends_with("C")) return support::Errorf("not a temperature: %q", text);
    degrees = std::stod(text.substr(0, text.size() - 1));
    return {};
  }
  support::Result<y::NodePtr> MarshalYAML() const {
    return y::Encode(y::encode_detail::FormatDouble(degrees) + "C");
  }
};

struct Point {
  int x = 0, y = 0;
};

}  // namespace

template <>
struct support::yaml::Codec<Point> {
  // This specialization stands outside the unnamed namespace because C++ wants it in a namespace
  // enclosing the template. `p` is assigned only after both checks pass, so an error leaves it as
  // it was.
  static support::Error Decode(const y::Node& node, Point& p) {
    std::vector<int> xy;
    if (auto err = y::Decode(node, xy)) return err;
    if (xy.size() != 2) return support::New("a point has two coordinates");
    p = {xy[0], xy[1]};
    return {};
  }
  static support::Result<y::NodePtr> Encode(const Point& p) {
    auto n = y::Encode(std::vector<int>{p.x, p.y});
    // Without flow style the pair would be emitted as a block list, one coordinate per line.
    if (n) (*n)->Style = y::Style::Flow;
    return n;
  }
};

namespace {

TEST(YamlDecode, HooksReadAndWriteTheirTypes) {
  std::map<std::string, Celsius> temps;
  ASSERT_FALSE(y::Decode(*Doc("in: 21.5C\nout: ~\n"), temps));
  EXPECT_EQ(temps["in"].degrees, 21.5);
  EXPECT_EQ(temps.count("out"), 1u);  // null: the hook is not called, the value stays zero

  // A hook's error ends the decoding and comes back unchanged.
  support::Error err = y::Decode(*Doc("a: 3C\nb: hot\nc: 4C\n"), temps);
  EXPECT_EQ(err.Message(), "not a temperature: \"hot\"");
  // No TypeError here: a hook's error is not gathered with the mismatches.
  EXPECT_EQ(support::As<y::TypeError>(err), nullptr);

  std::vector<Point> points;
  ASSERT_FALSE(y::Decode(*Doc("- [1, 2]\n- [3, 4]\n"), points));
  EXPECT_EQ(points[1].y, 4);
  auto node = y::Encode(std::map<std::string, Point>{{"p", {5, 6}}});
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(y::Emit(**node).value(), "p: [5, 6]\n");
  auto t = y::Encode(std::vector<Celsius>{{-3.5}});
  EXPECT_EQ(y::Emit(**t).value(), "- -3.5C\n");
}

TEST(YamlEncode, ValuesBecomeNodesThatReadBack) {
  struct Case {
    // The tag is the one the text itself resolves to: 2.0 is written "2" and so tagged !!int,
    // which lets the emitter leave the tag out. Comparing text also covers NaN, which never equals
    // itself.
    double v;
    const char* text;
    const char* tag;
  } doubles[] = {{1.5, "1.5", "!!float"}, {2.0, "2", "!!int"}, {1e21, "1e+21", "!!float"},
                 {1e-7, "1e-07", "!!float"}, {0.0001, "0.0001", "!!float"}, {-INFINITY, "-.inf", "!!float"},
                 {NAN, ".nan", "!!float"}};
  for (const auto& c : doubles) {
    auto n = y::Encode(c.v);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ((*n)->Value, c.text);
    EXPECT_EQ((*n)->Tag, c.tag);
  }
  std::map<std::string, std::optional<std::vector<std::string>>> value{
      {"200", std::vector<std::string>{"yes", "plain", "a\nb"}}, {"none", std::nullopt}};
  auto n = y::Encode(value);
  ASSERT_TRUE(n.has_value());
  const std::string text = y::Emit(**n).value();
  // "200" and "yes" are quoted so that they read back as strings, not as a number or an old-style
  // boolean. The "-" after "|" records that the text has no final line break.
  EXPECT_EQ(text, "\"200\":\n  - \"yes\"\n  - plain\n  - |-\n    a\n    b\nnone: null\n");
  decltype(value) back;
  ASSERT_FALSE(y::Decode(*Doc(text), back));
  EXPECT_EQ(back, value);
  std::unordered_map<std::string, int> hashed{{"b", 2}, {"a", 1}, {"c", 3}};
  // Keys come out sorted, so the text does not depend on hash order.
  EXPECT_EQ(y::Emit(**y::Encode(hashed)).value(), "a: 1\nb: 2\nc: 3\n");
  EXPECT_EQ(y::Emit(**y::Encode(std::int64_t{-42})).value(), "-42\n");
  EXPECT_EQ(y::Emit(**y::Encode(true)).value(), "true\n");
}

TEST(YamlSafety, AliasExpansionIsBounded) {
  // Nine levels of ten aliases each: 10^9 nodes once expanded.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each pass adds a line such as "a1: &a1 [*a0, *a0, ...]", multiplying the expanded size by ten:
  // a1 stands for 100 scalars, a2 for 1000.
  for (int i = 1; i <= 9; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) bomb += (k ? ", " : "") + prev;
    bomb += "]\n";
  }
  auto doc = Doc(bomb);
  ASSERT_TRUE(doc);  // the tree itself stays small
  std::map<std::string, std::vector<y::Node>> shallow;
  EXPECT_FALSE(y::Decode(doc, shallow));  // raw nodes do not expand aliases
  // Typed lists force the aliases to be followed: a4 alone, five lists deep, would hold 10^5
  // strings. The limit's own error is returned, not a list of mismatches.
  std::map<std::string, std::vector<std::vector<std::vector<std::vector<std::vector<std::string>>>>>> deep;
  support::Error err = y::Decode(doc, deep);
  EXPECT_EQ(err.Message(), "yaml: document contains excessive aliasing");
  EXPECT_TRUE(y::Emit(*doc).has_value());  // writing keeps aliases as aliases

  // A self-referencing alias, which only code can build, is refused, not followed forever.
  auto seq = std::make_shared<y::Node>();
  seq->Kind = y::Kind::Sequence;
  seq->Tag = "!!seq";
  seq->SetAnchor("s");
  auto alias = std::make_shared<y::Node>();
  alias->Kind = y::Kind::Alias;
  alias->Value = "s";
  alias->SetAlias(seq);
  seq->Content.push_back(alias);
  // Nested deep enough to pass from `seq` through its only element, the alias, back into `seq`
  // while that is still being decoded.
  std::vector<std::vector<std::vector<int>>> nested;
  EXPECT_EQ(y::Decode(*seq, nested).Message(), "yaml: alias cycle");
  EXPECT_EQ(y::ResolveAlias(alias.get()), seq.get());
  seq->Content.clear();  // break the cycle for the leak checker
}

}  // namespace
