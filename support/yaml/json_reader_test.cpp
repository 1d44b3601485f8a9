// The JSON reader against the YAML parser: for every input the reader takes, both must give the
// same tree, node for node and position for position, and emit the same text; whatever it
// declines must come out of `Parse` exactly as the YAML parser gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/testing/testdata.h"
#include "support/yaml/json_compare_test.h"
#include "support/yaml/json_reader.h"
#include "support/yaml/testutil_test.h"
#include "support/yaml/yaml.h"

namespace fs = std::filesystem;
namespace y = support::yaml;
namespace tu = support::yaml::testutil;

namespace {

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A key of `length` characters `unit`.
std::string LongKey(std::size_t length, std::string_view before_colon = "", std::string_view unit = "k") {
  std::string key;
  for (std::size_t i = 0; i < length; ++i) key += unit;
  return "{\"" + key + "\"" + std::string(before_colon) + ":1}";
}

TEST(JsonReader, TakesJsonAsTheYamlParserReadsIt) {
  const std::vector<std::string> cases = {
      "{}", "[]", "[[], {}, [[]], {\"a\": {}}]",
      // Escapes, including the ones YAML spells differently, and NUL.
      R"(["\"\\\/\b\f\n\r\t", "\u0041\u00e9\u4e2d\u0000z", "\u2028\u2029\u0085", "a\/b"])",
      // Numbers keep their text; tags follow the plain-scalar rules.
      "[0, -0, 12, -12, 1.5, -0.0, 1e5, 1E+5, 1e-5, 2.5E-3, 123456789012345678901234567890, "
      "-9.87654321e-300, 1e400, -1e-400, 100000000000000000000000e-10]",
      "[true, false, null, \"true\", \"null\", \"12\"]",
      // Texts that would mean something else unquoted.
      R"(["#x", "&a", "*b", "!t", "- x", "? y", "a: b", "---", "...", "", " ", "%YAML", "@", "`"])",
      // Duplicate keys are kept, in order.
      R"({"a": 1, "a": 2, "b": {"a": [1, 1]}})",
      // Every JSON blank, CR LF and bare CR line ends, and a value on the line after its ':'.
      "{ \"a\" :\t1 ,\r\n \"b\":[ 1 ,\n\t2 ] ,\r\"c\":\n  {\"d\"\t:\r\n[]}}",
      "{\r\n  \"a\": 1,\r\n  \"b\": [\r\n    true\r\n  ]\r\n}\r\n",
      // Positions after a byte order mark, leading lines and trailing ones.
      "\xEF\xBB\xBF{\"a\": [1]}", "\n\n   [1,\n 2]\n\n", "\xEF\xBB\xBF\n  {\"a\": 1}  \n",
      // Columns count characters, not bytes.
      "{\"cl\xC3\xA9\": \"v\xC3\xA4lue \xE2\x9C\x93\", \"\xE6\x97\xA5\xE6\x9C\xAC\": [\"\xF0\x9F\x98\x80\", 1],\n"
      " \"\xC3\xA9\xC3\xA9\": {\"\xE2\x9C\x93\": true}, \"x\": \"\xEF\xBB\xBF\xE2\x80\x94\"}",
      // NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR are characters like any other, in keys too.
      "{\"a\xE2\x80\xA8\": 1, \"b\xC2\x85\": [\"\xE2\x80\xA9\"]}",
      // C1 controls, which JSON allows in strings and YAML in quoted scalars, in keys too.
      "{\"\xC2\x80k\xC2\x9F\": [\"\xC2\x80\", \"a\xC2\x8D\xC2\x85\xC2\x9F" "b\", 1],\n \"x\": \"\xC2\x90\"}",
      // Keys up to the length the YAML parser still takes.
      LongKey(1022), LongKey(1020, "  "), LongKey(1022, "", "\xC3\xA9"),
      // As deep as the YAML parser goes.
      Nested(y::kMaxDepth),
  };
  for (const auto& input : cases) {
    const auto got = tu::CompareJsonReader(input);
    EXPECT_TRUE(got.taken) << input.substr(0, 80);
    EXPECT_FALSE(got.known) << input.substr(0, 80);
    EXPECT_EQ(got.problem, "") << input.substr(0, 80);
  }
}

TEST(JsonReader, DeclinesWhatItCannotReadExactlyAsTheYamlParser) {
  const std::vector<std::string> cases = {
      // YAML beyond JSON, and JSON mistakes the YAML parser reads in its own way.
      "{\"a\": 1,}", "[1, 2,]", "{'a': 1}", "{a: 1}", "[1] # note", "[1, # note\n 2]", "{\"a\": 1}\n---\n[2]",
      "[1]\n[2]", "[1]\n...\n", "{\"a\"}", "[\"a\" \"b\"]", "[1 2]", "{\"a\": 1}}", "[*x]", "[!!str 1]",
      "[\"a\tb\"]", "\n[1]x", "[\"b\", \"a\": \"c\"]", "{\"a\": [\"b\",\n\"a\": \"c\", \"d\"]]}", "[1}", "{\"a\": 1]",
      "[true false]", "[null: 1]",
      // Numbers and literals outside JSON's grammar.
      "[01]", "[1.]", "[.5]", "[+1]", "[0x10]", "[1e]", "[-]", "[NaN]", "[Infinity]", "[tru]", "[nul]",
      "[True]", "[1_000]",
      // Escapes JSON does not know, and lone surrogates.
      R"(["\x41"])", R"(["\a"])", R"(["\u12"])", R"(["\ud800"])", R"(["\ud800\u0041"])", R"(["\udc00"])",
      R"(["\U0001F600"])",
      // Bytes and characters the YAML parser refuses.
      "[\"\xFF\"]", "[\"\xC3\"]", "[\"\xED\xA0\x80\"]", "[\"\x7F\"]", "[\"\xEF\xBF\xBE\"]",
      "[\"\xEF\xBF\xBF\"]", std::string("[\"a\0b\"]", 7), std::string("\xFF\xFE[\x00]\x00", 6),
      // Tabs where the YAML parser refuses them, keys whose ':' it does not find.
      "\t[1]", " \t\n[1]", "[1]\n\t", "{\"a\"\n: 1}", LongKey(1023), LongKey(1021, "  "),
      LongKey(1023, "", "\xC3\xA9"),
      // Deeper than the YAML parser goes.
      Nested(y::kMaxDepth + 1),
  };
  for (const auto& input : cases) {
    EXPECT_FALSE(y::ReadJson(input).has_value()) << input.substr(0, 80);
    // The YAML parser settles it, as it did before the reader: same tree or same message.
    auto through = y::ParseAll(input);
    auto direct = y::ParseAllWithLibyaml(input);
    ASSERT_EQ(through.has_value(), direct.has_value()) << input.substr(0, 80);
    if (!direct) {
      EXPECT_EQ(through.error().Message(), direct.error().Message());
      continue;
    }
    ASSERT_EQ(through->size(), direct->size());
    for (std::size_t i = 0; i < direct->size(); ++i) {
      EXPECT_EQ(tu::TreeDifference(*(*through)[i], *(*direct)[i]), "") << input.substr(0, 80);
    }
  }
}

TEST(JsonReader, IsTheDefaultForJsonInput) {
  // The reader reads a surrogate pair as the character it encodes; the YAML parser refuses
  // the escape, so a result here shows which of them read the text.
  const std::string pair = R"({"face": "\ud83d\ude00"})";
  ASSERT_FALSE(y::ParseWithLibyaml(pair).has_value());
  auto doc = y::Parse(pair);
  ASSERT_TRUE(doc) << doc.error().Message();
  EXPECT_EQ((*doc)->Content[0]->Content[1]->Value, "\xF0\x9F\x98\x80");
  auto all = y::ParseAll(pair);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0]->Content[0]->Content[1]->Value, "\xF0\x9F\x98\x80");

  // NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR are characters of the string and end no line,
  // as the YAML parser reads them too.
  for (const std::string sep : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
    const std::string text = "[\"a" + sep + " b\", 1]";
    auto ls = y::Parse(text);
    ASSERT_TRUE(ls);
    const auto& seq = *(*ls)->Content[0];
    EXPECT_EQ(seq.Content[0]->Value, "a" + sep + " b");
    EXPECT_EQ(seq.Content[1]->Line, 1);
    EXPECT_EQ(seq.Content[1]->Column, 10);
    const auto same = tu::CompareJsonReader(text);
    EXPECT_TRUE(same.taken && !same.known && same.problem.empty()) << same.problem;
  }

  // Positions: lines from 1, columns in characters from 1, the document at its top node.
  auto pos = y::Parse("\n  {\"\xC3\xA9\xC3\xA9\": [1,\n   \"x\"]}");
  ASSERT_TRUE(pos);
  EXPECT_EQ((*pos)->Line, 2);
  EXPECT_EQ((*pos)->Column, 3);
  const auto& map = *(*pos)->Content[0];
  EXPECT_EQ(map.Content[0]->Column, 4);
  EXPECT_EQ(map.Content[1]->Column, 10);
  EXPECT_EQ(map.Content[1]->Content[1]->Line, 3);
  EXPECT_EQ(map.Content[1]->Content[1]->Column, 4);
  EXPECT_EQ(map.Content[1]->Content[0]->Tag, "!!int");
  EXPECT_EQ(map.Content[1]->Content[1]->Style, y::Style::DoubleQuoted);
}

// A large document's nodes come from the reader's large blocks and are released children last
// first; nodes kept after their tree is gone stay whole, on whichever thread they are released,
// and later parses into the released memory give the same tree (the sanitizer build reports
// any read of a released node).
TEST(JsonReader, LargeDocumentsOutliveTheirTreeAndReuseItsMemory) {
  std::string text = "{\n  \"items\": [\n";
  for (int i = 0; i < 6000; ++i) {
    text += std::string(i == 0 ? "" : ",\n") + "    {\"id\": " + std::to_string(i) + ", \"name\": \"item number " +
            std::to_string(i) + " of the list\", \"tags\": [\"a\", {\"b\": [true, null]}], \"note\": \"\xC3\xA9\\n\"}";
  }
  text += "\n  ],\n  \"end\": {}\n}\n";
  ASSERT_GT(text.size(), 512u * 1024);
  const auto same = tu::CompareJsonReader(text);
  ASSERT_TRUE(same.taken);
  EXPECT_EQ(same.problem, "");

  auto once = y::Parse(text);
  ASSERT_TRUE(once.has_value());
  const std::string expected = y::Emit(**once).value();
  const y::Node& items = *(*once)->Content[0]->Content[1];
  ASSERT_EQ(items.Content.size(), 6000u);
  y::NodePtr first = items.Content.front(), last = items.Content.back();
  y::NodePtr inner = last->Content[5]->Content[1];
  once->reset();
  EXPECT_EQ(first->Content[3]->Value, "item number 0 of the list");
  EXPECT_EQ(last->Content[7]->Value, "\xC3\xA9\n");
  EXPECT_EQ(last->Line, 6002);
  ASSERT_EQ(inner->Kind, y::Kind::Mapping);
  EXPECT_EQ(inner->Content[1]->Content[1]->Tag, "!!null");
  std::thread([held = std::move(last)]() mutable { held.reset(); }).join();
  EXPECT_EQ(inner->Content[0]->Value, "b");
  inner.reset();
  for (int round = 0; round < 2; ++round) {
    auto a = y::Parse(text);
    auto b = y::Parse(text);
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(y::Emit(**a).value(), expected);
    a->reset();
    EXPECT_EQ(y::Emit(**b).value(), expected);
  }
  EXPECT_EQ(first->Content[1]->Value, "0");
}

// Every file under `root` that `wanted` picks, compared; documents the reader declines are only
// counted, unless `all_taken`.
void CompareFiles(const fs::path& root, bool (*wanted)(const fs::path&), bool all_taken, const char* name) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && wanted(e.path())) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  int taken = 0, declined = 0, known = 0;
  for (const auto& file : files) {
    const std::string input = tu::ReadFile(file);
    const auto got = tu::CompareJsonReader(input);
    const std::string id = fs::relative(file, root).generic_string();
    EXPECT_EQ(got.problem, "") << id;
    if (!got.taken) {
      ++declined;
      EXPECT_FALSE(all_taken) << id << " declined";
    } else if (got.known) {
      ++known;
    } else {
      ++taken;
    }
  }
  std::cout << name << ": " << taken << " equal, " << known << " with a documented difference, " << declined
            << " declined (of " << files.size() << ")\n";
  EXPECT_GT(taken, 0);
}

bool IsInJson(const fs::path& p) { return p.filename() == "in.json"; }
bool IsJson(const fs::path& p) { return p.extension() == ".json"; }

TEST(JsonReader, AgreesOnTheYamlTestSuitesJson) {
  const fs::path root = support::testing::SharedSuite("yaml-test-suite");
  if (root.empty()) GTEST_SKIP() << "YAML test suite not found in " << support::testing::SharedTestdata();
  CompareFiles(root, IsInJson, false, "yaml-test-suite in.json");
}

TEST(JsonReader, AgreesOnTheJsonSchemaTestSuite) {
  const fs::path root = support::testing::SharedSuite("json-schema-test-suite");
  if (root.empty()) GTEST_SKIP() << "JSON Schema test suite not found in " << support::testing::SharedTestdata();
  CompareFiles(root, IsJson, false, "json-schema-test-suite");
}

TEST(JsonReader, TakesAndAgreesOnRealApiDescriptions) {
  const fs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "API description examples not found in " << support::testing::SharedTestdata();
  CompareFiles(root, IsJson, true, "oas-examples");
}

}  // namespace
