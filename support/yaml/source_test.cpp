/*
 * Parses YAML and JSON texts and writes them back with `Emit`, checking how much of the source
 * text survives. Untouched trees must give their input byte for byte: single documents, streams
 * joined from their parts, and the YAML test suite when it is available. Edited trees are changed
 * in place through their nodes, and the output must differ from the input, or match it except at
 * the lines the edit concerns. Most results are parsed again, since output that cannot be read
 * would be no use.
 */
#include "support/yaml/source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace y = support::yaml;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps "\r\n" as it is on every platform; a text-mode read could change bytes before
// the comparison starts.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Layouts the emitter does not write itself: each must come back as it was read.
TEST(YamlSource, AnUneditedDocumentComesBackByteForByte) {
  for (const std::string text : {
           "servers:\n- url: https://a.example\n  description: first\n\n- url: https://b.example\n",
           "info:\n    title: Four spaces\n    description: >-\n        folded text\n        over lines\n\n"
           "        and a paragraph\n",
           "# head\n\na: 1   # spaced comment\n\n\nb: 'single'\nc: \"double\"\nd: |+\n  kept\n\n",
           "a: &x {k: v}\nb: *x\nc: [1,2 ,  3]\n",
           "no: final line break",
           "a: 1\r\nb:\r\n  - 2\r\n",
           "\xEF\xBB\xBFtitle: with a byte order mark\n",
           "%YAML 1.2\n---\nDocument\n... # Suffix\n",
           "---\nexplicit: start\n...\n",
           "a:\n# head of b\nb: 1\nc: # on c\nd:\n",
           "? complex\n: key\n",
           "",
           "# only a comment\n",
           "{\"a\":1,\"b\":[true,null,{\"c\":\"d\"}]}",
           "{\n  \"a\" : 1,\n  \"b\" : [ 1, 2 ]\n}\n",
           "[\n\t{\"tabs\": 1}\n]\n",
           "{\"uni\": \"\\u00e9t\\u00e9\", \"e\": 1.0e+3}\n",
       }) {
    // `Parse` reads one document, whose text runs to the end of the input. That is why "... #
    // Suffix" must come back too, and why the empty text and a comment alone still give a document
    // to emit.
    auto doc = y::Parse(text);
    ASSERT_TRUE(doc.has_value()) << text;
    auto out = y::Emit(**doc);
    ASSERT_TRUE(out.has_value()) << text;
    EXPECT_EQ(*out, text);
  }
}

// Every document of a stream gives its own part of the text; together they are the stream.
TEST(YamlSource, EveryDocumentOfAStreamGivesItsPart) {
  const std::string text = "# one\na: 1\n---\nb: 2\n...\n# between\n--- !t\n- c\n# end\n";
  auto docs = y::ParseAll(text);
  ASSERT_TRUE(docs.has_value());
  ASSERT_EQ(docs->size(), 3u);
  std::string joined;
  // Each part starts where the one before ended, so plain joining must neither lose nor repeat "#
  // between" or the "---" lines.
  for (const auto& d : *docs) joined += y::Emit(*d).value();
  EXPECT_EQ(joined, text);
}

// Any edit, deep down or of a comment, is noticed; a node moved in from another document is
// not written from this document's text; a document whose source was set aside is laid out by
// the emitter.
TEST(YamlSource, EditsAreNoticed) {
  const std::string text = "a:\n    b: [1, 2]   # c\nlist:\n- x\n";
  // `edit` is a plain function pointer, so the lambdas can capture nothing; whatever they need
  // from elsewhere comes in through `other`.
  struct Case {
    const char* what;
    void (*edit)(y::Node& doc, const y::Node& other);
  };
  for (const Case& c : {
           // The path goes from the document to the top mapping, to the value of `a` (index 1,
           // after its key), to the value of `b`, to its first item: the 1 becomes 9.
           Case{"value", [](y::Node& d, const y::Node&) { d.Content[0]->Content[1]->Content[1]->Content[0]->Value = "9"; }},
           Case{"comment", [](y::Node& d, const y::Node&) { d.Content[0]->Content[1]->Content[1]->SetLineComment("# other"); }},
           Case{"style", [](y::Node& d, const y::Node&) { d.Content[0]->Content[3]->Content[0]->Style = y::Style::DoubleQuoted; }},
           Case{"removed", [](y::Node& d, const y::Node&) { d.Content[0]->Content[3]->Content.clear(); }},
           Case{"moved in", [](y::Node& d, const y::Node& o) { d.Content[0]->Content[3]->Content[0] = o.Content[0]->Content[3]->Content[0]; }},
       }) {
    // Both texts are parsed anew for each case, because an edit stays in the tree.
    auto doc = y::Parse(text);
    // Differs from `text` only in its last item, `y`, so the moved-in node changes the output as
    // well as the identity.
    auto other = y::Parse("a:\n    b: [1, 2]   # c\nlist:\n- y\n");
    ASSERT_TRUE(doc && other);
    c.edit(**doc, **other);
    // A node's check value covers the number and addresses of its children, so "removed" and
    // "moved in" already fail at the sequence. The other three fail at the changed node itself.
    EXPECT_FALSE(y::UneditedText(**doc).has_value()) << c.what;
    auto out = y::Emit(**doc);
    ASSERT_TRUE(out.has_value()) << c.what;
    EXPECT_NE(*out, text) << c.what;
    auto again = y::Parse(*out);
    ASSERT_TRUE(again.has_value()) << *out;
  }
  auto doc = y::Parse(text);
  ASSERT_TRUE(doc.has_value());
  // Makes sure there is a source to forget; otherwise the null result after `DetachSource` would
  // prove nothing.
  ASSERT_NE(y::SourceOf(**doc), nullptr);
  y::DetachSource(**doc);
  EXPECT_EQ(y::SourceOf(**doc), nullptr);
  // The emitter's own layout shows in three places: the indent of four becomes two, the three
  // spaces before "# c" become one, and the list item moves two columns in.
  EXPECT_EQ(y::Emit(**doc).value(), "a:\n  b: [1, 2] # c\nlist:\n  - x\n");
}

// Builds a scalar as code would, without source or position. The explicit tag makes it a string
// whatever its text looks like.
y::NodePtr Text(const std::string& v) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Tag = "!!str";
  n->Value = v;
  return n;
}

// The value of `key` in mapping `m`.
y::NodePtr& At(y::Node& m, const std::string& key) {
  // Keys stand at even indexes with their values right after; `i + 1` keeps a key without a value
  // from being read past the end. The slot itself is returned, so a caller can replace the node
  // and not just change it.
  for (std::size_t i = 0; i + 1 < m.Content.size(); i += 2)
    if (m.Content[i]->Value == key) return m.Content[i + 1];
  // The reference returned must outlive the call, hence the static. `ADD_FAILURE` marks the test
  // as failed but does not leave the function.
  static y::NodePtr none;
  ADD_FAILURE() << "no key " << key;
  return none;
}

// Edits change only their own lines: everything else is the source as it was.
TEST(YamlSource, AnEditChangesOnlyItsLines) {
  // The indent of four, the wide gap before "# the name" and the unindented list all differ from
  // the emitter's own layout, so a line rewritten without need would show.
  const std::string text =
      "# An API\n"
      "info:\n"
      "    title: Demo   # the name\n"
      "    description: >-\n"
      "        folded text\n"
      "        kept as it is\n"
      "\n"
      "servers:\n"
      "- url: https://a.example\n"
      "\n"
      "  # the second\n"
      "- url: https://b.example\n"
      "tags: [a, b]\n";
  struct Case {
    const char* what;
    void (*edit)(y::Node& top);
    std::string want;
  };
  // Works on a copy, so each expectation starts from the whole text. `from` must occur in it,
  // because `replace` throws when given `npos`; the first occurrence is the one changed.
  auto replace = [&](std::string from, std::string to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // A rewritten line may lose its spacing: "title" keeps its comment, but with one space before it
  // instead of three. Comments above an item belong to it and are removed or moved along with it.
  const Case cases[] = {
      {"set a value", [](y::Node& t) { At(*At(t, "info"), "title")->Value = "Renamed"; },
       replace("title: Demo   # the name", "title: Renamed # the name")},
      {"add a key", [](y::Node& t) { At(t, "info")->Content.insert(At(t, "info")->Content.end(), {Text("version"), Text("v1")}); },
       replace("        kept as it is\n", "        kept as it is\n    version: v1\n")},
      {"add an item", [](y::Node& t) {
         // The new item has no source text, yet must follow its siblings: its dash goes in column
         // one as theirs do, not two columns in.
         auto item = std::make_shared<y::Node>();
         item->Kind = y::Kind::Mapping;
         item->Content = {Text("url"), Text("https://c.example")};
         At(t, "servers")->Content.push_back(item);
       },
       replace("- url: https://b.example\n", "- url: https://b.example\n- url: https://c.example\n")},
      {"remove an item with its comment", [](y::Node& t) { At(t, "servers")->Content.pop_back(); },
       replace("\n  # the second\n- url: https://b.example\n", "")},
      {"remove the first entry", [](y::Node& t) { t.Content.erase(t.Content.begin(), t.Content.begin() + 2); },
       replace("info:\n    title: Demo   # the name\n    description: >-\n        folded text\n        kept as it is\n\n", "")},
      {"reorder items: comments go with them", [](y::Node& t) { std::swap(At(t, "servers")->Content[0], At(t, "servers")->Content[1]); },
       replace("- url: https://a.example\n\n  # the second\n- url: https://b.example\n",
               "  # the second\n- url: https://b.example\n- url: https://a.example\n")},
      {"replace a flow value", [](y::Node& t) { At(t, "tags") = Text("none"); }, replace("tags: [a, b]", "tags: none")},
      {"a value becomes a mapping", [](y::Node& t) {
         // The nested key must take the four-space step of the surrounding block. "# the name"
         // disappears with the scalar that is replaced.
         auto m = std::make_shared<y::Node>();
         m->Kind = y::Kind::Mapping;
         m->Content = {Text("k"), Text("v")};
         At(*At(t, "info"), "title") = m;
       },
       replace("    title: Demo   # the name\n", "    title:\n        k: v\n")},
  };
  for (const Case& c : cases) {
    auto doc = y::Parse(text);
    ASSERT_TRUE(doc.has_value());
    c.edit(*(*doc)->Content[0]);
    auto out = y::Emit(**doc);
    ASSERT_TRUE(out.has_value()) << c.what;
    EXPECT_EQ(*out, c.want) << c.what;
    auto again = y::Parse(*out);
    EXPECT_TRUE(again.has_value()) << c.what << "\n" << *out;
  }
}

// The inputs of the YAML test suite that load come back as they were read, document by
// document.
TEST(YamlSource, SuiteInputsComeBackByteForByte) {
  const fs::path root = support::testing::SharedSuite("yaml-test-suite");
  if (root.empty()) GTEST_SKIP() << "the YAML test suite is not in the shared test data";
  int loaded = 0, same = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Only the YAML inputs count; other files in the suite's directories are passed over.
    if (!e.is_regular_file() || e.path().filename() != "in.yaml") continue;
    const std::string text = ReadFile(e.path());
    auto docs = y::ParseAll(text);
    // A text that does not parse has no tree to write back, so it is not counted as loaded.
    if (!docs) continue;
    ++loaded;
    std::string joined;
    for (const auto& d : *docs) {
      auto out = y::Emit(*d);
      ASSERT_TRUE(out.has_value()) << e.path();
      joined += *out;
    }
    // A stream of no document (comments alone) is written as its comments.
    if (docs->empty()) joined = text;
    if (joined == text) ++same;
    else ADD_FAILURE() << e.path() << "\n" << joined;
    // Must succeed even for a stream of no documents, where `Parse` gives an empty one. The whole
    // text is compared only for a stream of exactly one document, since with more `Parse` covers
    // just the first.
    auto first = y::Parse(text);
    ASSERT_TRUE(first.has_value()) << e.path();
    if (docs->size() == 1) {
      EXPECT_EQ(y::Emit(**first).value(), text) << e.path();
    }
  }
  std::cout << "YAML test suite inputs: " << same << " of " << loaded << " byte for byte\n";
  // Without this, a suite directory in which nothing loads would pass with 0 of 0.
  EXPECT_GT(loaded, 0);
}

}  // namespace
