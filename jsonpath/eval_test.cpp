/*
 * Runs parsed JSONPath expressions over small trees and checks which nodes come back, in which
 * order and with which filter semantics. Most checks go through Select, which parses, queries and
 * renders the result as JSON text, so that a table row needs just an expression, a tree and the
 * wanted string. Trees come from JSON where that is enough, and from hand-built nodes where tags,
 * aliases or non-string keys matter. Separate tests cover node identity, concurrent queries on one
 * path and the legacy dialect.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "jsonpath/jsonpath.h"
#include "jsonpath/testutil_test.h"

namespace jsonpath {
namespace {

namespace yaml = support::yaml;
using testutil::FromJSON;
using testutil::ToJSON;
using testutil::Top;

// Passed on each Select call, so table rows may use "~" without setting options themselves.
const std::vector<config::Option> kPropertyOpt{config::WithPropertyNameExtension()};

// A parse failure is returned as text instead of asserted, so the comparison in the calling test
// fails and prints the parser's message.
std::string Select(const std::string& expr, const yaml::NodePtr& doc) {
  auto p = NewPath(expr, kPropertyOpt);
  if (!p) return "parse error: " + p.error().Message();
  nlohmann::json out = nlohmann::json::array();
  for (const auto& n : p->Query(doc)) out.push_back(ToJSON(*n));
  return out.dump();
}

// Sets the tag directly, which allows combinations that JSON input cannot express, such as !!int
// with the text 0x1F.
yaml::NodePtr Scalar(std::string tag, std::string value) {
  auto n = std::make_shared<yaml::Node>();
  n->Kind = yaml::Kind::Scalar;
  n->Tag = std::move(tag);
  n->Value = std::move(value);
  return n;
}

// The content must alternate key and value nodes; keys may themselves be mappings.
yaml::NodePtr Map(std::vector<yaml::NodePtr> content) {
  auto n = std::make_shared<yaml::Node>();
  n->Kind = yaml::Kind::Mapping;
  n->Tag = "!!map";
  n->Content = std::move(content);
  return n;
}

TEST(Query, ReturnsTheTreeNodesThemselves) {
  auto doc = FromJSON(R"({"a": {"b": 1}, "list": [1, 2]})");
  auto root = NewPath("$");
  ASSERT_TRUE(root);
  auto r = root->Query(doc);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].get(), doc->Content[0].get());  // the document's mapping, not the document
  // Querying the mapping directly gives the same node as querying the document around it.
  EXPECT_EQ(NewPath("$")->Query(doc->Content[0])[0].get(), doc->Content[0].get());

  auto b = NewPath("$.a.b")->Query(doc);
  ASSERT_EQ(b.size(), 1u);
  // Writes through the returned pointer; had Query copied nodes, the document would still read 1.
  b[0]->Value = "2";  // edits reach the tree
  EXPECT_EQ(ToJSON(*doc)["a"]["b"], 2);
}

// Covers duplicates, negative and out-of-range indexes, slice directions, descendant order and the
// key segment. In the "~~" row, the first "~" turns the value into its key "a" and the second
// turns that key into the mapping holding it.
TEST(Query, SelectionsAndOrder) {
  auto seq = FromJSON(R"(["e0", "e1", "e2", "e3", "e4", "e5"])");
  auto nested = FromJSON(R"([[1, 2], {"x": [3]}])");
  auto deep = FromJSON(R"({"a": {"b": 1}})");
  struct Case {
    std::string expr;
    yaml::NodePtr doc;
    std::string want;
  } cases[] = {
      {"$[0,0]", seq, R"(["e0","e0"])"},
      {"$[-1]", seq, R"(["e5"])"},
      {"$[-7]", seq, "[]"},
      {"$[6]", seq, "[]"},
      {"$[::-1]", seq, R"(["e5","e4","e3","e2","e1","e0"])"},
      {"$[5:1:-2]", seq, R"(["e5","e3"])"},
      {"$[-2:]", seq, R"(["e4","e5"])"},
      {"$[1:5:0]", seq, "[]"},
      {"$[10:]", seq, "[]"},
      {"$..[0,0]", nested, R"([[1,2],1,3])"},
      {"$..*", deep, R"([{"b":1},1])"},
      {"$.*~", deep, R"(["a"])"},
      {"$.a~", deep, R"(["a"])"},
      {"$.a~~", deep, R"([{"a":{"b":1}}])"},
      {"$[0]~", seq, "[]"},
      {"$~", seq, "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Select(c.expr, c.doc), c.want) << c.expr;
}

TEST(Query, KeysAliasesAndTags) {
  // {1: one, {x: 1}: complex, <<: merged, b: *alias-of-{c: 1}}
  auto target = Map({Scalar("!!str", "c"), Scalar("!!int", "1")});
  auto alias = std::make_shared<yaml::Node>();
  alias->Kind = yaml::Kind::Alias;
  alias->SetAlias(target);
  auto complexKey = Map({Scalar("!!str", "x"), Scalar("!!int", "1")});
  auto root = Map({Scalar("!!int", "1"), Scalar("!!str", "one"), complexKey, Scalar("!!str", "complex"),
                   Scalar("!!merge", "<<"), Scalar("!!str", "merged"), Scalar("!!str", "b"), alias});
  // The key is tagged !!int, yet the quoted name finds it because names are compared with the
  // key's text.
  EXPECT_EQ(Select("$['1']", root), R"(["one"])");
  EXPECT_EQ(Select("$..x", root), R"([1])");  // keys are walked
  EXPECT_EQ(Select("$['<<']", root), R"(["merged"])");
  EXPECT_EQ(Select("$.b.c", root), "[]");  // aliases are not followed
  auto paths = Top(R"({"paths": {"/pets": {"get": 1}, "/admin/x": {"get": 2}}})");
  EXPECT_EQ(Select("$.paths[?@~ == '/pets']", paths), R"([{"get":1}])");
  // match covers the whole key, so the trailing .* is needed to accept "/admin/x".
  EXPECT_EQ(Select("$.paths[?match(@~, '/admin.*')].get", paths), R"([2])");
  EXPECT_EQ(Select("$.paths.*~", paths), R"(["/pets","/admin/x"])");
}

// Each row lists the ids that pass. For @.a == @.b, elements 0 to 3 and 7 pass because both
// members are absent and 6 because its lists are equal; 4 fails on the texts 1.0 and 1.00, and 5
// on member order.
TEST(Query, Filters) {
  auto doc = Top(R"([
    {"id": 0, "x": null}, {"id": 1, "x": false}, {"id": 2},
    {"id": 3, "x": 1.0}, {"id": 4, "a": [1.0], "b": [1.00]}, {"id": 5, "a": {"p": 1, "q": 2}, "b": {"q": 2, "p": 1}},
    {"id": 6, "a": [1, {"k": "v"}], "b": [1, {"k": "v"}]},
    {"id": 7, "name": "abc", "port": 8080, "m": {"u": 1, "v": 2, "w": 3}}
  ])");
  struct Case {
    std::string expr, want;
  } cases[] = {
      {"$[?@.x].id", "[0,1,3]"},
      {"$[?@.x == 1].id", "[3]"},
      {"$[?@.a == @.b].id", "[0,1,2,3,6,7]"},
      {"$[?@.missing == @.other && @.id < 2].id", "[0,1]"},
      {"$[?@.missing != 'x' && @.id == 0].id", "[0]"},
      {"$[?@.missing < 1].id", "[]"},
      {"$[?@.missing <= @.other && @.id == 0].id", "[0]"},
      {"$[?length(@.name) == 3].id", "[7]"},
      {"$[?length(@.m) == 3].id", "[7]"},
      {"$[?length(@.port) == length(@.absent)].id", "[0,1,2,3,4,5,6,7]"},
      {"$[?count(@.m.*) == 3].id", "[7]"},
      {"$[?count(@.x) == 1].id", "[0,1,3]"},
      {"$[?count(@.x) == 0].id", "[2,4,5,6,7]"},
      {"$[?match(@.name, 'a.*')].id", "[7]"},
      {"$[?match(@.name, 'b')].id", "[]"},
      {"$[?search(@.name, 'b')].id", "[7]"},
      {"$[?search(@.port, '8')].id", "[]"},
      {"$[?search(@.name, '(')].id", "[]"},
      {"$[?value(@.m.*) == 1].id", "[]"},
      {"$[?value(@.a.*) == 1].id", "[4]"},  // one child: its value
      // "!" negates everything after it: !((@.id > 1) || @.id == 7)
      {"$[?!(@.id > 1) || @.id == 7].id", "[0,1]"},
      {"$[?(!(@.id > 1)) || @.id == 7].id", "[0,1,7]"},
      {"$[?@.id == $[0].id].id", "[0]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Select(c.expr, doc), c.want) << c.expr;

  // Tags decide the literal: !!int 0x1F reads as 0, !!bool yes as false.
  auto tagged = Map({Scalar("!!str", "n"), Scalar("!!int", "0x1F"), Scalar("!!str", "flag"), Scalar("!!bool", "yes"),
                     Scalar("!!str", "s"), Scalar("!!str", "héllo")});
  auto wrap = std::make_shared<yaml::Node>();
  wrap->Kind = yaml::Kind::Sequence;
  wrap->Tag = "!!seq";
  wrap->Content = {tagged};
  
  // The filter tests the children of the root, so the mapping is wrapped in a sequence to be the
  // "@" itself; given the mapping directly, its three scalar values would be tested instead.
  EXPECT_EQ(NewPath("$[?@.n == 0 && @.flag == false && length(@.s) == 5]")->Query(wrap).size(), 1u);
}

// Four threads share one parsed path and one unchanged tree. Only the sum is checked, since the
// order in which threads finish does not matter.
TEST(Query, RunsConcurrentlyOnOneParsedPath) {
  auto doc = Top(R"({"a": [{"t": "string"}, {"t": "int"}, {"t": "string"}]})");
  auto p = NewPath("$..[?@.t == 'string']");
  ASSERT_TRUE(p);
  std::vector<std::thread> threads;
  std::atomic<int> total{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 50; ++k) total += static_cast<int>(p->Query(doc).size());
    });
  }
  for (auto& t : threads) t.join();
  // Each query finds the two "string" elements, so 4 threads with 50 runs each add up to 400.
  EXPECT_EQ(total.load(), 4 * 50 * 2);
}

TEST(Query, LegacyDialectEvaluatesLikeTheEngine) {
  auto doc = Top(R"({"info": {"x-logo": "l"}, "tags": [{"name": "pets"}, {"name": "store"}]})");
  auto p = NewPath("$.tags[?(@.name =~ /^pe/)].name", {config::WithLegacyDialect()});
  ASSERT_TRUE(p);
  // The size is asserted first because the next line indexes the result.
  ASSERT_EQ(p->Query(doc).size(), 1u);
  EXPECT_EQ(p->Query(doc)[0]->Value, "pets");
  // The hyphen in the dotted name parses here because the legacy option is given.
  EXPECT_EQ(NewPath("$.info.x-logo", {config::WithLegacyDialect()})->Query(doc)[0]->Value, "l");
}

}  // namespace
}  // namespace jsonpath
