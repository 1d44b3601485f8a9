/*
 * Compares the exact text and error messages that come out of quoting, the streaming writer, raw
 * JSON, reformatting and map writing. Most tests set up a json::Writer with options, chain calls
 * on it and take the result from Finish(), which yields either the whole text or the first error.
 * Must and ErrorOf unwrap that result for the expected success and the expected failure.
 * WriteSample gives several layout tests one call sequence, so their expected texts differ through
 * options and layouts alone. The random tests use fixed seeds, so a failing value turns up again
 * on the next run.
 */
#include "support/json/json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace json = support::json;

namespace {

// A failure is recorded with the error's message but does not stop the test. The empty string
// returned then also fails a comparison with non-empty expected text.
std::string Must(support::Result<std::string> r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return r ? *r : std::string();
}

// The reverse of Must: an unexpected success is reported together with the text it produced, and
// the empty string returned matches none of the expected messages.
std::string ErrorOf(support::Result<std::string> r) {
  EXPECT_FALSE(r.has_value()) << "unexpected success: " << (r ? *r : "");
  return r ? std::string() : r.error().Message();
}

struct EscapeCase {
  const char* name;
  // A std::string rather than a C string because one case holds a NUL byte, which it can do by
  // giving its length of 3.
  std::string in;
  std::string plain;  // HTML escaping off
  std::string html;   // HTML escaping on
};

TEST(JsonQuote, EscapesEveryClass) {
  const EscapeCase cases[] = {
      {"empty", "", R"("")", R"("")"},
      {"plain ascii", "Pets / v1", R"("Pets / v1")", R"("Pets / v1")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {"other controls", std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")", R"("\u0000\u0001\u001f")"},
      {"delete stays", "\x7f", "\"\x7f\"", "\"\x7f\""},
      {"html characters", "<a href=\"x\">&", R"("<a href=\"x\">&")", R"("\u003ca href=\"x\"\u003e\u0026")"},
      {"non-ascii kept", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80\"",
       "\"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80\""},
      {"line and paragraph separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9", R"("a\u2028b\u2029")", R"("a\u2028b\u2029")"},
      {"neighbour of the separators kept", "\xe2\x80\xaa", "\"\xe2\x80\xaa\"", "\"\xe2\x80\xaa\""},
      {"stray continuation byte", "a\x80" "b", R"("a\ufffdb")", R"("a\ufffdb")"},
      {"invalid lead byte", "\xff", R"("\ufffd")", R"("\ufffd")"},
      {"overlong slash", "\xc0\xaf", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},
      {"overlong three-byte", "\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},
      {"surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"cut-off three-byte at end", "x\xe2\x82", R"("x\ufffd\ufffd")", R"("x\ufffd\ufffd")"},
      {"cut-off four-byte before ascii", "\xf0\x9f\x98<", R"("\ufffd\ufffd\ufffd<")", R"("\ufffd\ufffd\ufffd\u003c")"},
      {"largest code point kept", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\"", "\"\xf4\x8f\xbf\xbf\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::Quote(c.in), c.plain) << c.name;
    EXPECT_EQ(json::Quote(c.in, true), c.html) << c.name;
    // The append form must leave text already in the buffer alone, hence the prefix.
    std::string out = "prefix:";
    json::AppendQuoted(out, c.in, true);
    EXPECT_EQ(out, "prefix:" + c.html) << c.name;
  }
}

TEST(JsonQuote, EscapedTextIsValidJson) {
  // Every single byte and a sample of pairs: the result must always be a valid JSON string.
  for (int a = 0; a < 256; ++a) {
    // The second bytes cover a control character, a letter, the lowest and highest continuation
    // bytes, the last byte of U+2028, the lead byte of that same sequence, and 0xFF, which no
    // UTF-8 text contains.
    for (int b : std::initializer_list<int>{0, 'a', 0x80, 0xA8, 0xBF, 0xE2, 0xFF}) {
      const std::string s{static_cast<char>(a), static_cast<char>(b)};
      // Valid returns an error object that is false when the text is fine, so EXPECT_FALSE here
      // asserts validity.
      EXPECT_FALSE(json::Valid(json::Quote(s))) << a << " " << b;
    }
  }
}

TEST(JsonQuote, SpecialBytesAtEveryPositionOfLongText) {
  // Plain text is skipped a word at a time; a byte that needs care must be caught wherever it
  // sits in the word. Escaping one byte between plain letters never depends on its place.
  auto inner = [](std::string_view s, bool html) {
    // Drops the surrounding quotes, so the escaped form of a single byte can be placed between
    // other letters.
    const std::string q = json::Quote(s, html);
    return q.substr(1, q.size() - 2);
  };
  for (bool html : {false, true}) {
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      const std::string escaped = inner(one, html);
      // Offsets 0 to 16 reach each place in two eight-byte words and the first place of a third.
      // The input stays 21 bytes long, since the tail shrinks as the head grows.
      for (std::size_t at = 0; at < 17; ++at) {
        const std::string before(at, 'x'), after(20 - at, 'y');
        ASSERT_EQ(json::Quote(before + one + after, html), "\"" + before + escaped + after + "\"")
            << "byte " << b << " at " << at << " html " << html;
      }
    }
  }
  // Multi-byte characters must also survive between long plain runs: the one at offset 13 is
  // copied unchanged, while U+2028 at offset 25 becomes an escape.
  const std::string long_text = std::string(13, 'a') + "\xe6\x97\xa5" + std::string(9, 'b') + "\xe2\x80\xa8" + "c";
  EXPECT_EQ(json::Quote(long_text), "\"" + std::string(13, 'a') + "\xe6\x97\xa5" + std::string(9, 'b') + "\\u2028c\"");
}

TEST(JsonWriter, Integers) {
  // The minimum has no positive counterpart in 64 bits, so it catches a conversion that negates
  // first and prints the digits afterwards.
  const std::pair<std::int64_t, const char*> ints[] = {
      {0, "0"}, {-1, "-1"}, {42, "42"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& [v, want] : ints) {
    json::Writer w;
    w.Int(v);
    EXPECT_EQ(Must(w.Finish()), want);
  }
  json::Writer w;
  // This value is twice the signed maximum plus one, so it cannot go through Int.
  w.Uint(std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(Must(w.Finish()), "18446744073709551615");
}

TEST(JsonWriter, Doubles) {
  // Magnitudes from 1e-6 up to but not including 1e21 are written out in full and the others get
  // an exponent, so 1e20 has 21 digits while 1e21 stays short. Negative zero keeps its sign. The
  // last literal is 2^53 + 1, which a double cannot hold; it rounds to 9007199254740992 before the
  // writer sees it.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {100.0, "100"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789.125, "123456789.125"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-1.25e-10, "-1.25e-10"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {9007199254740993.0, "9007199254740992"},
  };
  for (const auto& [v, want] : cases) {
    json::Writer w;
    w.Double(v);
    EXPECT_EQ(Must(w.Finish()), want) << want;
  }
}

TEST(JsonWriter, DoublesReadBackExactly) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    double v;
    const std::uint64_t bits = rng();
    static_assert(sizeof v == sizeof bits);
    std::memcpy(&v, &bits, sizeof v);
    // Random bits with all exponent bits set are NaN or infinity, which Double refuses; about one
    // pattern in 2048 is skipped for this reason.
    if (!std::isfinite(v)) continue;
    json::Writer w;
    w.Double(v);
    const std::string text = Must(w.Finish());
    ASSERT_FALSE(json::Valid(text)) << text;
    // The comparison is by value, so it would not notice a lost sign on zero; the Doubles test has
    // a case for that.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
}

TEST(JsonWriter, DecimalDoublesAreShortest) {
  // Values that are short decimals take a quick path; each must read back exactly and have
  // as few significant digits as the general shortest form.
  auto significant = [](std::string_view t) {
    std::size_t n = 0;
    bool leading = true;
    std::string digits;
    for (char c : t) {
      // Exponent digits say nothing about precision and must not be counted: 1e-7 has one
      // significant digit.
      if (c == 'e' || c == 'E') break;
      if (c < '0' || c > '9') continue;
      // Zeros ahead of the first other digit only place the decimal point. For -0.0250 the loop
      // collects 250, the trailing zero is then removed, and the count is 2. Zero itself counts as
      // 0 digits.
      if (leading && c == '0') continue;
      leading = false;
      digits += c;
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    n = digits.size();
    return n;
  };
  std::mt19937_64 rng(11);
  for (int i = 0; i < 50000; ++i) {
    const int k = static_cast<int>(rng() % 17);
    // The shift by 0 to 49 bits varies the length of the number. Without it nearly all values
    // would have 15 or 16 digits; with the full shift, even the largest draw comes down to 17.
    const std::int64_t m = static_cast<std::int64_t>(rng() % 10000000000000000ULL) >> (rng() % 50);
    // The digit count of m is no reference for the result: m may end in zeros, and above 2^53 the
    // cast can already round it. That is why the expected count comes from std::to_chars below.
    double v = static_cast<double>(m) / std::pow(10.0, k);
    if (rng() % 2) v = -v;
    json::Writer w;
    w.Double(v);
    const std::string text = Must(w.Finish());
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    char ref[64];
    // Without a precision argument, to_chars gives the shortest text that reads back to the same
    // double, at most 24 characters here, so 64 are enough. Digit counts are compared instead of
    // the texts because the two notations differ.
    const auto r = std::to_chars(ref, ref + sizeof ref, v, std::chars_format::scientific);
    EXPECT_EQ(significant(text), significant(std::string_view(ref, static_cast<std::size_t>(r.ptr - ref)))) << text;
  }
}

TEST(JsonWriter, NonFiniteDoublesFail) {
  const std::pair<double, const char*> cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), "json: unsupported value: NaN"},
      {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
      {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf"},
  };
  for (const auto& [v, want] : cases) {
    json::Writer w;
    // The bad number sits between good elements and the array is closed correctly, yet Finish()
    // must return the error and not a text with a gap.
    w.BeginArray().Int(1).Double(v).Int(2).EndArray();
    EXPECT_EQ(ErrorOf(w.Finish()), want);
  }
}

// A document that uses every kind of value and nesting, written by one function so each
// layout test sees the same calls.
void WriteSample(json::Writer& w, json::Layout inner = json::Layout::Default) {
  w.BeginObject();
  w.Key("name").String("pets<&>");
  w.Key("count").Int(3);
  w.Key("ratio").Double(0.5);
  // Only this array and the nested object take the inner layout. The array under "x" keeps the
  // default, which shows what a default container does inside a one-line one.
  w.Key("tags").BeginArray(inner).String("a").Bool(true).Null().EndArray();
  w.Key("empty").BeginObject().EndObject();
  w.Key("none").BeginArray().EndArray();
  w.Key("nested").BeginObject(inner).Key("x").BeginArray().Int(1).EndArray().EndObject();
  w.EndObject();
}

TEST(JsonWriter, CompactGolden) {
  json::Writer w;
  WriteSample(w, json::Layout::MultiLine);  // compact output ignores layouts
  EXPECT_EQ(Must(w.Finish()),
            R"({"name":"pets<&>","count":3,"ratio":0.5,"tags":["a",true,null],"empty":{},"none":[],)"
            R"("nested":{"x":[1]}})");
}

TEST(JsonWriter, IndentedGolden) {
  // Empty containers stay on one line as {} and [] even when indenting, and the requested newline
  // follows the last brace.
  json::Writer w({.Indent = "  ", .TrailingNewline = true});
  WriteSample(w);
  EXPECT_EQ(Must(w.Finish()), R"({
  "name": "pets<&>",
  "count": 3,
  "ratio": 0.5,
  "tags": [
    "a",
    true,
    null
  ],
  "empty": {},
  "none": [],
  "nested": {
    "x": [
      1
    ]
  }
}
)");
}

TEST(JsonWriter, HeaderExample) {
  json::Writer w({.Indent = "  "});
  w.BeginObject().Key("name").String("pets").Key("tags").BeginArray();
  w.String("a<b").Int(2).EndArray().EndObject();
  // Text() can be read before Finish() and shows what has been written so far.
  EXPECT_EQ(w.Text().substr(0, 2), "{\n");
  EXPECT_EQ(Must(w.Finish()), "{\n  \"name\": \"pets\",\n  \"tags\": [\n    \"a<b\",\n    2\n  ]\n}");
  EXPECT_EQ(w.Text(), "") << "nothing is left behind once the text is taken";
}

TEST(JsonWriter, PrefixTabsAndHTML) {
  // The prefix follows each line break and precedes the indentation, so the first line has none.
  // The member at depth 2 therefore starts with "> " and two tabs. HTML escaping applies to keys
  // as well as to string values.
  json::Writer w({.Indent = "\t", .Prefix = "> ", .EscapeHTML = true});
  w.BeginArray().String("<b>").BeginObject().Key("k&").Int(1).EndObject().EndArray();
  EXPECT_EQ(Must(w.Finish()), "[\n> \t\"\\u003cb\\u003e\",\n> \t{\n> \t\t\"k\\u0026\": 1\n> \t}\n> ]");
}

TEST(JsonWriter, OneLineContainersInsideIndentedOutput) {
  // A one-line container puts a blank after its commas and colons instead of a line break. The
  // default array under "x" still breaks its lines, and its indentation counts all enclosing
  // containers: it is at depth 3, so 1 gets six spaces and its closing bracket four.
  json::Writer spaced({.Indent = "  "});
  WriteSample(spaced, json::Layout::OneLine);
  EXPECT_EQ(Must(spaced.Finish()), R"({
  "name": "pets<&>",
  "count": 3,
  "ratio": 0.5,
  "tags": ["a", true, null],
  "empty": {},
  "none": [],
  "nested": {"x": [
      1
    ]}
})");
  // Tight also drops the blanks, but just within its own container: the colon after "nested"
  // belongs to the outer object and keeps its blank.
  json::Writer tight({.Indent = "  "});
  WriteSample(tight, json::Layout::Tight);
  EXPECT_EQ(Must(tight.Finish()), R"({
  "name": "pets<&>",
  "count": 3,
  "ratio": 0.5,
  "tags": ["a",true,null],
  "empty": {},
  "none": [],
  "nested": {"x":[
      1
    ]}
})");
}

TEST(JsonWriter, IndentUnit) {
  EXPECT_EQ(json::IndentUnit(" ", 4), "    ");
  EXPECT_EQ(json::IndentUnit("\t", 1), "\t");
  EXPECT_EQ(json::IndentUnit(" ", 0), "");
  // A negative count must give an empty unit; converted to an unsigned size it would ask for a
  // huge string.
  EXPECT_EQ(json::IndentUnit(" ", -3), "");
  EXPECT_EQ(json::IndentUnit("", 5), "");
}

TEST(JsonWriter, TrailingNewlineOnlyWhenAsked) {
  json::Writer off;
  off.Null();
  EXPECT_EQ(Must(off.Finish()), "null");
  json::Writer on({.TrailingNewline = true});
  on.BeginObject().EndObject();
  EXPECT_EQ(Must(on.Finish()), "{}\n");
}

TEST(JsonWriter, MisuseFailsWithTheFirstError) {
  using Steps = void (*)(json::Writer&);
  // Each entry breaks a placement rule, mostly with its last call. The "left open" and "no value"
  // errors can only arise in Finish(), since until then more calls could complete the text. With
  // several containers open, the innermost is named: an array holding an open object reports the
  // object.
  const std::pair<Steps, const char*> cases[] = {
      {[](json::Writer& w) { w.Key("a"); }, "json: a key outside an object"},
      {[](json::Writer& w) { w.BeginArray().Key("a"); }, "json: a key outside an object"},
      {[](json::Writer& w) { w.BeginObject().Int(1); }, "json: an object member without a key"},
      {[](json::Writer& w) { w.BeginObject().Key("a").Key("b"); }, "json: a key where a member's value is due"},
      {[](json::Writer& w) { w.BeginObject().Key("a").EndObject(); }, "json: an object closed after a key without its value"},
      {[](json::Writer& w) { w.BeginObject().EndArray(); }, "json: EndArray without an open array"},
      {[](json::Writer& w) { w.EndObject(); }, "json: EndObject without an open object"},
      {[](json::Writer& w) { w.Int(1).Int(2); }, "json: a second top-level value"},
      {[](json::Writer& w) { w.BeginArray().BeginObject(); }, "json: an object left open"},
      {[](json::Writer& w) { w.BeginArray(); }, "json: an array left open"},
      {[](json::Writer&) {}, "json: no value written"},
      // Later calls neither write nor replace the first error.
      {[](json::Writer& w) { w.BeginArray().Double(NAN).Key("x").EndObject(); }, "json: unsupported value: NaN"},
      {[](json::Writer& w) {
         w.BeginArray();
         // Code that uses the writer can report its own error through Fail. Closing the array
         // properly afterwards does not bring the writer back.
         w.Fail(support::New("json: value of type func cannot be written"));
         w.Int(1).EndArray();
       },
       "json: value of type func cannot be written"},
  };
  for (const auto& [steps, want] : cases) {
    json::Writer w;
    steps(w);
    EXPECT_EQ(ErrorOf(w.Finish()), want);
  }
  json::Writer w;
  w.Int(1);
  EXPECT_TRUE(w.Finish().has_value());
  // Taking the text does not make room for a new document, so this value has to fail although the
  // first Finish() succeeded.
  w.Int(2);
  EXPECT_FALSE(w.Finish().has_value()) << "a finished writer is spent";
}

TEST(JsonWriter, NestedWritersShareOneWriter) {
  // A type's own writer writes into the caller's writer; its failure ends the whole text.
  auto write_pair = [](json::Writer& w, std::string_view k, std::int64_t v) {
    // The helper closes what it opens, so the caller's array is current again when it returns and
    // the writer supplies the comma and indentation between the two objects.
    w.BeginObject(json::Layout::OneLine).Key(k).Int(v).EndObject();
  };
  json::Writer w({.Indent = " "});
  w.BeginArray();
  write_pair(w, "a", 1);
  write_pair(w, "b", 2);
  w.EndArray();
  EXPECT_EQ(Must(w.Finish()), "[\n {\"a\": 1},\n {\"b\": 2}\n]");
}

TEST(JsonWriter, RewindDropsWhatFollowsTheCheckpoint) {
  // Inside an indented array, after one element: the second element is written, dropped and
  // written again differently; separators and indentation come out as if written once.
  json::Writer w({.Indent = "  "});
  w.BeginArray().Int(1);
  const json::Writer::Mark mark = w.Checkpoint();
  // Two containers are left open here on purpose: Rewind has to restore the nesting and the
  // pending separator as well as the length of the text.
  w.BeginObject().Key("a").BeginArray().Int(2);
  w.Rewind(mark);
  w.BeginObject(json::Layout::OneLine).Key("b").Int(3).EndObject().EndArray();
  EXPECT_EQ(Must(w.Finish()), "[\n  1,\n  {\"b\": 3}\n]");

  // At the top level, before anything.
  json::Writer top;
  // Going back to an empty writer must also forget that a value was begun, or the string below
  // would count as a second top-level value.
  const json::Writer::Mark start = top.Checkpoint();
  top.BeginObject().Key("x");
  top.Rewind(start);
  top.String("y");
  EXPECT_EQ(Must(top.Finish()), "\"y\"");

  // Out of the checkpoint's container: a failure.
  json::Writer out;
  out.BeginArray().BeginArray();
  // The mark belongs to the inner array. Once that array is closed, there is no open container to
  // return to, and Rewind fails the writer.
  const json::Writer::Mark inner = out.Checkpoint();
  out.EndArray();
  out.Rewind(inner);
  EXPECT_EQ(ErrorOf(out.Finish()), "json: Rewind past the container of its checkpoint");
}

TEST(JsonRaw, LayoutFollowsTheWriter) {
  const std::string raw = " {\"b\" : [1, 2.50e+3,\n\"\\u0041\\/\"], \"a\":{}, \"c\":[ ], \"t\":true,\"f\":false,\"n\":null} ";
  json::Writer compact;
  compact.BeginArray().Raw(raw).Raw("-0").EndArray();
  EXPECT_EQ(Must(compact.Finish()), R"([{"b":[1,2.50e+3,"\u0041\/"],"a":{},"c":[],"t":true,"f":false,"n":null},-0])");

  json::Writer indented({.Indent = "  "});
  // Indentation of raw text continues from where the value stands, so "b" is at depth 2 and gets
  // four spaces.
  indented.BeginObject().Key("raw").Raw(raw).EndObject();
  EXPECT_EQ(Must(indented.Finish()), R"({
  "raw": {
    "b": [
      1,
      2.50e+3,
      "\u0041\/"
    ],
    "a": {},
    "c": [],
    "t": true,
    "f": false,
    "n": null
  }
})");
}

TEST(JsonRaw, StringsGetTheWritersEscaping) {
  // Holds bare HTML characters, the bytes of U+2028 and a < that is already escaped. The separator
  // is escaped with either setting, the bare characters only when asked, and the existing escape
  // is neither decoded nor escaped a second time.
  const std::string raw = "[\"<a>&\", \"x\xe2\x80\xa8y\", \"\\u003c\"]";
  json::Writer plain;
  plain.Raw(raw);
  EXPECT_EQ(Must(plain.Finish()), R"(["<a>&","x\u2028y","\u003c"])");
  json::Writer html({.EscapeHTML = true});
  html.Raw(raw);
  EXPECT_EQ(Must(html.Finish()), R"(["\u003ca\u003e\u0026","x\u2028y","\u003c"])");
}

TEST(JsonRaw, VerbatimKeepsTheBytes) {
  json::Writer w;
  // The inner blanks and the tab survive, yet the raw text still counts as one member value, so
  // the comma before "b" is written as usual.
  w.BeginObject().Key("a").Raw("{ \"x\" :\t1 }", json::RawForm::Verbatim).Key("b").Int(2).EndObject();
  EXPECT_EQ(Must(w.Finish()), "{\"a\":{ \"x\" :\t1 },\"b\":2}");
}

TEST(JsonRaw, InvalidTextFailsTheWriter) {
  // Offsets count bytes from zero within the raw text itself, not within the writer's output: in
  // [1,] the bracket is at 3, even though the writer below has already written a bracket of its
  // own. Input that merely ends too early is reported as such, without the offset of an offending
  // character.
  const std::pair<std::string, const char*> cases[] = {
      {"", "json: unexpected end of JSON input"},
      {"  ", "json: unexpected end of JSON input"},
      {"{", "json: unexpected end of JSON input"},
      {"[1,]", "json: invalid character \"]\" looking for the beginning of a value (offset 3)"},
      {"{\"a\":1,}", "json: invalid character \"}\" looking for the beginning of an object key (offset 7)"},
      {"{\"a\" 1}", "json: invalid character \"1\" after an object key (offset 5)"},
      {"{1:2}", "json: invalid character \"1\" looking for the beginning of an object key (offset 1)"},
      {"[1}", "json: invalid character \"}\" after an array element (offset 2)"},
      {"01", "json: invalid character \"1\" after the top-level value (offset 1)"},
      {"1 2", "json: invalid character \"2\" after the top-level value (offset 2)"},
      {"1.", "json: unexpected end of JSON input after the decimal point in a number"},
      {"1e+", "json: unexpected end of JSON input in the exponent of a number"},
      {"-", "json: unexpected end of JSON input in a number"},
      {"+1", "json: invalid character \"+\" looking for the beginning of a value (offset 0)"},
      {".5", "json: invalid character \".\" looking for the beginning of a value (offset 0)"},
      {"NaN", "json: invalid character \"N\" looking for the beginning of a value (offset 0)"},
      {"tru", "json: unexpected end of JSON input"},
      {"nul!", "json: invalid character \"!\" in the literal null (offset 3)"},
      {"\"abc", "json: unexpected end of JSON input in the string at offset 0"},
      {"\"a\tb\"", "json: invalid character \"\\t\" in a string literal (offset 2)"},
      {"\"\\x\"", "json: invalid character \"x\" in a string escape (offset 2)"},
      {"\"\\u12g4\"", "json: invalid character \"g\" in a \\u escape (offset 5)"},
      {"\"\xff\"", "json: invalid UTF-8 in a string (offset 1)"},
      {"[\"\xed\xa0\x80\"]", "json: invalid UTF-8 in a string (offset 2)"},
  };
  for (const auto& [in, want] : cases) {
    // A wrongly accepted text becomes the word "valid", so the failed comparison shows what
    // happened.
    support::Error err = json::Valid(in);
    EXPECT_EQ(err ? err.Message() : "valid", want) << in;
    // Verbatim text is checked as strictly as text that gets a new layout, and both must give the
    // same message as Valid.
    for (auto form : {json::RawForm::Layout, json::RawForm::Verbatim}) {
      json::Writer w;
      w.BeginArray().Raw(in, form).EndArray();
      EXPECT_EQ(ErrorOf(w.Finish()), want) << in;
    }
  }
}

TEST(JsonRaw, PlacementIsChecked) {
  json::Writer w;
  // The text is valid by itself; it fails because Raw follows the same placement rules as Int or
  // String.
  w.BeginObject().Raw("1");
  EXPECT_EQ(ErrorOf(w.Finish()), "json: an object member without a key");
}

TEST(JsonRaw, DeepNestingNeedsNoStack) {
  // A recursive reader would need a stack frame for each of these 200,000 levels. The input has no
  // blanks, so compacting must return it unchanged.
  const std::size_t depth = 200000;
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_FALSE(json::Valid(deep));
  EXPECT_EQ(Must(json::Compact(deep)), deep);
}

TEST(JsonReformat, CompactAndIndentRoundTrip) {
  // The two texts are each other's expected result, so Compact and Indent are checked as inverses,
  // including the empty object that stays on one line.
  const std::string indented = "{\n\t\"a\": [\n\t\t1,\n\t\t{}\n\t],\n\t\"b\": \"<x>\"\n}";
  const std::string compact = R"({"a":[1,{}],"b":"<x>"})";
  EXPECT_EQ(Must(json::Compact(indented)), compact);
  EXPECT_EQ(Must(json::Compact(indented, true)), R"({"a":[1,{}],"b":"\u003cx\u003e"})");
  EXPECT_EQ(Must(json::Indent(compact, "", "\t")), indented);
  EXPECT_EQ(Must(json::Indent("[1,[2]]", "//", "  ")), "[\n//  1,\n//  [\n//    2\n//  ]\n//]");
  EXPECT_EQ(ErrorOf(json::Compact("[1")), "json: unexpected end of JSON input");

  // Line starts longer than the writer copies in one piece, and the levels below them again.
  const std::string unit(7, ' ');
  // With a unit of seven spaces, the start of the line at depth 5 is a newline and 35 spaces. The
  // opening bracket here and the four added by the first loop make five, with 1 at the deepest
  // level; the second loop closes them from depth 4 down to 0, where the indentation is empty.
  std::string want = "[";
  for (int depth = 1; depth <= 5; ++depth) want += "\n" + json::IndentUnit(unit, depth) + (depth < 5 ? "[" : "1");
  for (int depth = 4; depth >= 0; --depth) want += "\n" + json::IndentUnit(unit, depth) + "]";
  EXPECT_EQ(Must(json::Indent("[[[[[1]]]]]", "", unit)), want);
}

TEST(JsonWriteMap, ContainerOrderOrSortedBytes) {
  // A plain vector of pairs is enough for WriteMap. The keys include an empty one, an upper-case
  // one and a non-ASCII one to tell byte order from other orders.
  const std::vector<std::pair<std::string, int>> entries = {
      {"b", 1}, {"a", 2}, {"\xc3\xa9", 3}, {"z", 4}, {"B", 5}, {"", 6}};
  auto int_value = [](json::Writer& w, int v) { w.Int(v); };
  json::Writer in_order;
  json::WriteMap(in_order, entries, int_value);
  EXPECT_EQ(Must(in_order.Finish()), "{\"b\":1,\"a\":2,\"\xc3\xa9\":3,\"z\":4,\"B\":5,\"\":6}");

  // Bytes compare as unsigned values: B is 0x42 and comes before a, while the lead byte 0xC3 comes
  // after z. A comparison of signed chars would move that key ahead of the letters.
  json::Writer sorted({.SortMapKeys = true});
  json::WriteMap(sorted, entries, int_value);
  EXPECT_EQ(Must(sorted.Finish()), "{\"\":6,\"B\":5,\"a\":2,\"b\":1,\"z\":4,\"\xc3\xa9\":3}");

  // Keys in logs: sorted, compact, HTML characters escaped.
  const std::map<std::string, std::string> fields = {{"url", "a<b>&c"}, {"error", "boom"}};
  json::Writer log({.EscapeHTML = true, .SortMapKeys = true});
  json::WriteMap(log, fields, [](json::Writer& w, const std::string& v) { w.String(v); });
  EXPECT_EQ(Must(log.Finish()), R"({"error":"boom","url":"a\u003cb\u003e\u0026c"})");

  // A hash map inside an ordered object: its keys sorted, the outer order kept.
  json::Writer mixed;
  mixed.BeginObject().Key("z").Int(0).Key("counts");
  // Sorts although the writer's SortMapKeys option is not set. The iteration order of a hash map
  // is unspecified, so the output would otherwise not be stable.
  json::WriteSortedMap(mixed, std::unordered_map<std::string, int>{{"b", 2}, {"a", 1}, {"c", 3}}, int_value);
  mixed.Key("a").Int(0).EndObject();
  EXPECT_EQ(Must(mixed.Finish()), R"({"z":0,"counts":{"a":1,"b":2,"c":3},"a":0})");

  json::Writer empty({.Indent = "  ", .SortMapKeys = true});
  json::WriteMap(empty, std::map<std::string, int>{}, int_value);
  EXPECT_EQ(Must(empty.Finish()), "{}");
}

}  // namespace
