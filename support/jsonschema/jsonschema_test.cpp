/*
 * Exercises the schema compiler and validator end to end: schema text is registered with a
 * `Compiler` under a URI, compiled into a `Schema`, and run against parsed instances. An error
 * value is true when something went wrong, so `EXPECT_FALSE(schema.Validate(...))` asserts that
 * the instance is valid. Tests that expect a failure flatten the error tree into its leaves and
 * check kind, location and order, so the order in which keywords and members are visited is part
 * of what is pinned down here. The OpenAPI test reads its meta-schemas from a shared suite and
 * skips itself when that is not found.
 */
#include "support/jsonschema/jsonschema.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/jsonschema/regex.h"
#include "support/testing/testdata.h"
#include "support/yaml/testutil_test.h"

namespace js = support::jsonschema;

namespace {

// Text that does not parse records a non-fatal failure and yields a default `Value`, so the
// calling test carries on and may report follow-up failures.
js::Value J(std::string_view text) {
  auto v = js::ParseJSON(text);
  EXPECT_TRUE(v) << v.error().Message();
  return v ? *v : js::Value();
}

// Each call uses its own compiler, which lets every test reuse the same URI although a compiler
// takes a name only once. That URI reappears in the `AbsoluteKeywordLocation` of errors. The
// compiler is gone when the function returns, so callers rely on the schema standing on its own.
js::Schema MustCompile(std::string_view schema, js::Options options = {}) {
  js::Compiler c(options);
  EXPECT_FALSE(c.AddResource("https://example.test/s.json", schema));
  auto s = c.Compile("https://example.test/s.json");
  if (!s) {
    ADD_FAILURE() << s.error().Message();
    // There is no schema to return here, so the whole test process stops, not just the current
    // test.
    std::abort();
  }
  return *s;
}

// The leaves of an error tree, in order.
void Leaves(const js::ValidationError& e, std::vector<const js::ValidationError*>& out) {
  // A node with causes only groups them and is not collected itself; visiting causes depth first
  // keeps the order in which they were reported.
  if (e.Causes.empty()) out.push_back(&e);
  for (const auto& c : e.Causes) Leaves(c, out);
}

// The pointers refer into the tree held by `err`, so the error must stay alive while they are
// used. The root is never collected: a root without causes gives an empty list, as does an error
// of another type, which also fails the test.
std::vector<const js::ValidationError*> LeavesOf(const support::Error& err) {
  std::vector<const js::ValidationError*> out;
  const auto* tree = support::As<js::ValidationError>(err);
  EXPECT_NE(tree, nullptr) << err.Message();
  if (!tree) return out;
  // The root stands for the whole instance, hence its empty location.
  EXPECT_TRUE(tree->InstanceLocation.empty());
  for (const auto& c : tree->Causes) Leaves(c, out);
  return out;
}

TEST(JsonSchema, ErrorTreeCarriesLocationsAndDistinctKinds) {
  const auto schema = MustCompile(R"({
    "type": "object",
    "required": ["id", "name"],
    "properties": {
      "tags": {"type": "array", "items": {"type": ["string", "null"]}},
      "size": {"$ref": "#/$defs/size"}
    },
    "$defs": {"size": {"type": "integer", "minimum": 1}}
  })");
  // Three independent faults: `id` is missing, `tags[1]` is a number, and `size` is 0 where the
  // referenced schema wants at least 1.
  const support::Error err = schema.Validate(J(R"({"name": "x", "tags": ["a", 3], "size": 0})"));
  ASSERT_TRUE(err);
  const auto leaves = LeavesOf(err);
  // Has to be an `ASSERT`, since the lines below index the vector.
  ASSERT_EQ(leaves.size(), 3u) << err.Message();

  // A missing member has no location of its own, so the error sits at the object that lacks it,
  // here the root with its empty pointer.
  EXPECT_EQ(leaves[0]->ErrorKind.Kind, js::Kind::Required);
  EXPECT_EQ(leaves[0]->ErrorKind.Missing, std::vector<std::string>{"id"});
  EXPECT_EQ(leaves[0]->ErrorKind.KeywordPath, std::vector<std::string>{"required"});
  EXPECT_EQ(leaves[0]->ErrorKind.Message, "missing property 'id'");
  EXPECT_EQ(leaves[0]->InstancePointer(), "");

  // Members come in key order: "size" before "tags".
  EXPECT_EQ(leaves[1]->ErrorKind.Kind, js::Kind::Minimum);
  EXPECT_EQ(leaves[1]->InstanceLocation, std::vector<std::string>{"size"});
  // The keyword location is that of the schema the `$ref` leads to, not of the `properties/size`
  // entry holding the reference.
  EXPECT_EQ(leaves[1]->ErrorKind.AbsoluteKeywordLocation, "https://example.test/s.json#/$defs/size/minimum");

  EXPECT_EQ(leaves[2]->ErrorKind.Kind, js::Kind::Type);
  EXPECT_EQ(leaves[2]->InstanceLocation, (std::vector<std::string>{"tags", "1"}));
  // 3 is named by the narrower type, "integer" rather than "number".
  EXPECT_EQ(leaves[2]->ErrorKind.Got, "integer");
  EXPECT_EQ(leaves[2]->ErrorKind.Want, (std::vector<std::string>{"string", "null"}));
  EXPECT_EQ(leaves[2]->ErrorKind.Message, "expected one of [string, null], but got integer");

  EXPECT_NE(err.Message().find("at '/tags/1': expected one of [string, null], but got integer"), std::string::npos) << err.Message();
  // `tags` is not required, and 2 satisfies the minimum, so nothing is reported.
  EXPECT_FALSE(schema.Validate(J(R"({"id": 1, "name": "x", "size": 2})")));
}

TEST(JsonSchema, UnevaluatedPropertiesSeeThroughInPlaceApplicators) {
  const auto schema = MustCompile(R"({
    "allOf": [{"properties": {"a": true}}],
    "anyOf": [{"properties": {"b": true}, "required": ["b"]}, {"properties": {"c": true}, "required": ["c"]}],
    "if": {"properties": {"kind": {"const": "d"}}}, "then": {"properties": {"d": true}},
    "properties": {"nested": {"properties": {"z": true}, "unevaluatedProperties": false}},
    "unevaluatedProperties": false
  })");
  // Each member is accounted for by a different applicator: `a` by `allOf`, `b` by the first
  // `anyOf` branch, `kind` by `if`, and `d` by `then`, which applies because `kind` is "d".
  EXPECT_FALSE(schema.Validate(J(R"({"a": 1, "b": 2, "kind": "d", "d": 4})")));
  // "c" fails its anyOf branch's "required", so its annotation does not count.
  const support::Error err = schema.Validate(J(R"({"a": 1, "b": 2, "x": 3, "nested": {"z": 1, "y": 2}})"));
  const auto leaves = LeavesOf(err);
  ASSERT_EQ(leaves.size(), 2u) << err.Message();
  // The nested object is checked while the root's `properties` run, before the root's own
  // `unevaluatedProperties`, so its leaf comes first.
  EXPECT_EQ(leaves[0]->ErrorKind.Kind, js::Kind::UnevaluatedProperties);
  EXPECT_EQ(leaves[0]->InstancePointer(), "/nested");
  EXPECT_EQ(leaves[0]->ErrorKind.Missing, std::vector<std::string>{"y"});
  EXPECT_EQ(leaves[1]->InstancePointer(), "");
  // Only `x` is left over at the root: `nested` counts as evaluated there even though its
  // subschema failed.
  EXPECT_EQ(leaves[1]->ErrorKind.Missing, std::vector<std::string>{"x"});
}

TEST(JsonSchema, TheLoaderNeverFetches) {
  js::Compiler c;
  // Adding a document with a dangling reference succeeds, because references are resolved in
  // `Compile`.
  ASSERT_FALSE(c.AddResource("https://example.test/a.json", R"({"$ref": "https://elsewhere.test/b.json#/x"})"));
  auto s = c.Compile("https://example.test/a.json");
  ASSERT_FALSE(s);
  // The message names the document that is needed, without the `#/x` fragment.
  EXPECT_NE(s.error().Message().find("\"https://elsewhere.test/b.json\""), std::string::npos) << s.error().Message();

  // Once added, the same reference resolves, and compiling again reuses the compiler.
  ASSERT_FALSE(c.AddResource("https://elsewhere.test/b.json", R"({"x": {"type": "string"}})"));
  // The failed attempt above must leave nothing behind in the compiler that spoils this one.
  auto again = c.Compile("https://example.test/a.json");
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_TRUE(again->IsValid(nlohmann::json("s")));
  EXPECT_FALSE(again->IsValid(nlohmann::json(1)));

  EXPECT_TRUE(c.AddResource("https://example.test/a.json", R"({})")) << "a name is added once";
  // Truncated JSON is refused when it is added, not later when it is compiled.
  EXPECT_TRUE(c.AddResource("https://example.test/c.json", R"({"x": )"));
}

TEST(JsonSchema, RelativeResourceNamesAndBuiltInMetaSchemas) {
  js::Compiler c;
  // The `$schema` member selects draft 4 for this resource. A relative name works as long as
  // `Compile` is given the same one.
  ASSERT_FALSE(c.AddResource("schema.json", R"({"$schema": "http://json-schema.org/draft-04/schema#", "type": "integer"})"));
  auto s = c.Compile("schema.json");
  ASSERT_TRUE(s) << s.error().Message();
  EXPECT_FALSE(s->IsValid(nlohmann::json(1.0))) << "draft 4 counts 1.0 as a number, not an integer";
  EXPECT_TRUE(s->IsValid(nlohmann::json(7)));

  // Both meta-schemas compile without having been added. The refused instances break them in two
  // ways: "objekt" is no known type name, and `minLength` must be a number rather than a string.
  for (std::string_view meta : {js::kDraft2020_12, js::kDraft4}) {
    auto m = c.Compile(meta);
    ASSERT_TRUE(m) << m.error().Message();
    EXPECT_TRUE(m->IsValid(nlohmann::json::parse(R"({"type": "object", "properties": {"a": {"minimum": 1}}})")));
    EXPECT_FALSE(m->IsValid(nlohmann::json::parse(R"({"type": "objekt"})")));
    EXPECT_FALSE(m->IsValid(nlohmann::json::parse(R"({"minLength": "3"})")));
  }
}

TEST(JsonSchema, PatternsFollowEcmaScriptAndRefuseWhatRe2Lacks) {
  // `text` is raw UTF-8, and `match` is whether the instance string should satisfy the `pattern`
  // keyword.
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"^\\s$", "\xc2\xa0", true},              // U+00A0 is white space
      {"^\\S$", "\xef\xbb\xbf", false},          // so is U+FEFF
      {"^[\\S]+$", "ab", true},
      {"^.$", "\r", false},                      // . stops at every line terminator
      {"^.$", "\xe2\x80\xa8", false},
      {"^.$", "\xf0\x9f\x90\xb2", true},         // one code point, outside the BMP
      {"^\\d+$", "\xd9\xa3", false},             // Arabic-Indic digits are not \d
      {"^\\w$", "\xc3\xa9", false},
      {"^\\p{Letter}+$", "\xc3\xa9t\xc3\xa9", true},
      {"^\\p{Script=Greek}$", "\xce\xb1", true},
      {"^\\u00e9$", "\xc3\xa9", true},
      {"^\\ud83d\\udc32$", "\xf0\x9f\x90\xb2", true},
      {"^\\u{1F432}$", "\xf0\x9f\x90\xb2", true},
      {"^\\cJ$", "\n", true},
      {"^[\\b]$", "\b", true},
      {"^[^]$", "\n", true},
      {"^a$", "a\n", false},                     // $ is the end of the input only
      {"(?<year>\\d{4})-", "2024-", true},
      {"^\\/\\-$", "/-", true},
      {"a{", "a{", true},
  };
  for (const auto& c : cases) {
    // `dump` escapes the backslashes for JSON, so the compiler sees the pattern exactly as the
    // table gives it.
    const auto schema = MustCompile(nlohmann::json{{"pattern", c.pattern}}.dump());
    EXPECT_EQ(schema.IsValid(nlohmann::json(c.text)), c.match) << c.pattern << " on " << c.text;
  }
  // These must fail while compiling instead of being accepted with another meaning. Using the
  // pattern as a `patternProperties` key also checks that the message names the keyword it came
  // from.
  for (const char* bad : {"(?=a)", "(?!a)", "(?<=a)b", "(?<!a)b", "(a)\\1", "(?<n>a)\\k<n>"}) {
    js::Compiler c;
    ASSERT_FALSE(c.AddResource("https://example.test/p.json", nlohmann::json{{"patternProperties", {{bad, true}}}}.dump()));
    auto s = c.Compile("https://example.test/p.json");
    ASSERT_FALSE(s) << bad;
    EXPECT_NE(s.error().Message().find("are not supported"), std::string::npos) << s.error().Message();
    EXPECT_NE(s.error().Message().find("patternProperties"), std::string::npos) << s.error().Message();
  }
  // A nested quantifier that backtracking engines take exponential time on.
  const auto schema = MustCompile(R"({"pattern": "^(a+)+$"})");
  // The final "!" rules out a match, so a backtracking engine would try every way of splitting
  // 5000 letters; RE2 takes time linear in the input.
  EXPECT_FALSE(schema.IsValid(nlohmann::json(std::string(5000, 'a') + "!")));
}

TEST(JsonSchema, BoundsOnDepthAndReferenceLoops) {
  // A reference cycle that never moves into the instance ends with an error.
  const auto loop = MustCompile(R"({"$defs": {"a": {"$ref": "#/$defs/b"}, "b": {"$ref": "#/$defs/a"}}, "$ref": "#/$defs/a"})");
  // `a` refers to `b` and `b` back to `a`, all at the same place in the instance, so neither depth
  // limit on nesting would stop it.
  const support::Error err = loop.Validate(J("1"));
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("reference loop"), std::string::npos) << err.Message();

  // A recursive schema that moves into the instance is no loop; the instance depth is bounded.
  const auto tree = MustCompile(R"({"type": "array", "items": {"$ref": "#"}})", js::Options{.MaxInstanceDepth = 64});
  // 60 levels stay under the limit of 64 and 100 exceed it. Both would match the schema, so only
  // the bound can tell them apart.
  std::string shallow = std::string(60, '[') + std::string(60, ']');
  std::string deep = std::string(100, '[') + std::string(100, ']');
  EXPECT_FALSE(tree.Validate(J(shallow)));
  const support::Error too_deep = tree.Validate(J(deep));
  ASSERT_TRUE(too_deep);
  EXPECT_NE(too_deep.Message().find("deeper than 64 levels"), std::string::npos) << too_deep.Message();

  // At the default bounds, the deepest instance the reader takes is refused without
  // exhausting the stack, also on a thread of its own.
  const auto recursive = MustCompile(R"({"anyOf": [{"type": "array", "items": {"$ref": "#"}}, {"type": "object", "additionalProperties": {"$ref": "#"}}]})");
  const auto deepest = J(std::string(999, '[') + std::string(999, ']'));
  // The new thread has a stack of its own, and the budget is measured from where validation starts
  // on it. The lambda captures locals by reference, which holds because the thread is joined
  // within the same statement.
  std::thread([&] {
    const support::Error e = recursive.Validate(deepest);
    EXPECT_TRUE(e);
    // A moderate depth still passes on the same thread after the refusal, so the bound does not
    // reject ordinary recursion.
    EXPECT_FALSE(recursive.Validate(J(std::string(200, '[') + std::string(200, ']'))));
  }).join();

  // Schema nesting is bounded while compiling.
  std::string nested;
  // Builds 40 nested `not` schemas around an empty one, beyond the limit of 30 set below. Adding
  // the text works; the limit takes effect in `Compile`.
  for (int i = 0; i < 40; ++i) nested += R"({"not": )";
  nested += "{}" + std::string(40, '}');
  js::Compiler c(js::Options{.MaxSchemaDepth = 30});
  ASSERT_FALSE(c.AddResource("https://example.test/n.json", nested));
  auto s = c.Compile("https://example.test/n.json");
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().Message().find("deeper than 30 levels"), std::string::npos) << s.error().Message();

  // The reader refuses nesting deep enough to exhaust the stack of recursive consumers.
  EXPECT_FALSE(js::ParseJSON(std::string(100000, '[') + std::string(100000, ']')));
}

// Members are matched to `properties` by exact name: names of every length, the empty name,
// multi-byte names, names differing in one byte, and many names of one length.
TEST(JsonSchema, PropertiesMatchMembersByExactName) {
  // "abcdefgh1" and "abcdefgh2" agree in the eight bytes `PropertyTable` compares as one word, so
  // only the rest of the name separates them; "abcdefgh" fills that word exactly.
  std::vector<std::string> listed = {"", "a", "\xc3\xa9", "ab", "ba", "abcdefgh1", "abcdefgh2", "abcdefgh", std::string(40, 'n')};
  // "k00" to "k11" are twelve names of three bytes, more than the eight up to which
  // `PropertyTable::Find` scans a run, so these lookups take its binary search.
  for (int i = 0; i < 12; ++i) listed.push_back("k" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  // Near misses for each path of the lookup: "abcdefgh3" shares its first eight bytes with listed
  // names, "bbcdefgh1" differs only within them, "k12" sorts after the last name of its run, and
  // 39 and 41 letters are lengths no listed name has.
  const std::vector<std::string> unlisted = {"b", "A", "aa", "k12", "k0", "k000", "kk0", "\xc3\xa8", "abcdefgh3",
                                             "abcdefg", "bbcdefgh1", std::string(39, 'n'), std::string(41, 'n')};
  nlohmann::json props = nlohmann::json::object();
  for (const auto& name : listed) props[name] = {{"type", "integer"}};
  for (const bool closed : {false, true}) {
    nlohmann::json schema = {{"properties", props}};
    if (closed) schema["additionalProperties"] = false;
    const auto compiled = MustCompile(schema.dump());
    for (const auto& name : listed) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(compiled.Validate(nlohmann::json{{name, 1}}));
      const support::Error err = compiled.Validate(nlohmann::json{{name, "x"}});
      const auto leaves = LeavesOf(err);
      // A single leaf also when the schema is closed: a listed name must not be reported by
      // `additionalProperties` as well.
      ASSERT_EQ(leaves.size(), 1u);
      EXPECT_EQ(leaves[0]->InstanceLocation, std::vector<std::string>{name});
      EXPECT_EQ(leaves[0]->ErrorKind.Kind, js::Kind::Type);
    }
    for (const auto& name : unlisted) {
      SCOPED_TRACE(name);
      // An unlisted member skips the integer check, so "x" is an error only when
      // `additionalProperties` forbids the name.
      EXPECT_EQ(static_cast<bool>(compiled.Validate(nlohmann::json{{name, "x"}})), closed);
    }
  }
}

TEST(JsonSchema, CompiledSchemaIsSharedAcrossThreadsAndOutlivesItsCompiler) {
  std::optional<js::Schema> schema;
  {
    js::Compiler c;
    ASSERT_FALSE(c.AddResource("https://example.test/s.json", R"({"$dynamicAnchor": "node", "type": "object",
      "properties": {"children": {"type": "array", "items": {"$dynamicRef": "#node"}}, "name": {"pattern": "^[a-z]+$"}},
      "unevaluatedProperties": false})"));
    auto compiled = c.Compile("https://example.test/s.json");
    ASSERT_TRUE(compiled) << compiled.error().Message();
    // The copy shares ownership of the compiled program, so it stays usable after the compiler is
    // destroyed at the end of this block.
    schema = *compiled;
  }
  const auto good = nlohmann::json::parse(R"({"name": "root", "children": [{"name": "a"}, {"name": "b", "children": []}]})");
  // Two faults in the one child, reached through `$dynamicRef`: "A" does not match the lower-case
  // pattern, and `x` is not evaluated by any keyword.
  const auto bad = nlohmann::json::parse(R"({"name": "root", "children": [{"name": "A", "x": 1}]})");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // Counts a refused good instance or an accepted bad one. The counter is atomic because all
        // four threads share it.
        if (schema->Validate(good) || !schema->Validate(bad)) ++wrong;
      }
    });
  }
  // Joining comes before the count is read and keeps the captured locals alive for as long as the
  // threads run.
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(LeavesOf(schema->Validate(bad)).size(), 2u);
}

TEST(JsonSchema, OpenApiDialectsCompileOfflineAndReportAtTheInstanceLocation) {
  const auto root = support::testing::SharedSuite("oas-meta-schemas");
  if (root.empty()) GTEST_SKIP() << "OpenAPI meta-schemas not found";
  struct Dialect {
    const char* meta;
    const char* dialect;
  } dialects[] = {
      {"oas/3.1/meta/2024-11-10", "oas/3.1/dialect/2024-11-10"},
      {"oas/3.2/meta/2025-09-17", "oas/3.2/dialect/2025-09-17"},
  };
  for (const auto& d : dialects) {
    SCOPED_TRACE(d.dialect);
    js::Compiler c;
    // Both documents are added up front because the compiler does not fetch; the meta-schema goes
    // under its full public URI so that references to it resolve.
    ASSERT_FALSE(c.AddResource(std::string("https://spec.openapis.org/") + d.meta, support::yaml::testutil::ReadFile(root / (std::string(d.meta) + ".json"))));
    ASSERT_FALSE(c.AddResource("schema.json", support::yaml::testutil::ReadFile(root / (std::string(d.dialect) + ".json"))));
    auto schema = c.Compile("schema.json");
    ASSERT_TRUE(schema) << schema.error().Message();

    // Members starting with `x-` are extensions and pass even though these objects refuse other
    // unknown members.
    EXPECT_FALSE(schema->Validate(J(R"({
      "type": "object",
      "discriminator": {"propertyName": "kind", "mapping": {"cat": "#/$defs/Cat"}, "x-note": 1},
      "xml": {"name": "pet", "wrapped": false, "x-extra": true},
      "externalDocs": {"url": "docs/pets.html", "description": "more"},
      "properties": {"kind": {"type": "string", "example": "cat", "xml": {"attribute": true}}}
    })")));

    // One wrong type, "yes" for `wrapped`, and one unknown member without the `x-` prefix,
    // `extra`.
    const support::Error err = schema->Validate(J(R"({
      "properties": {"pets": {"type": "array", "xml": {"wrapped": "yes"}},
                     "owner": {"externalDocs": {"url": "x", "extra": 1}}}
    })"));
    const auto leaves = LeavesOf(err);
    ASSERT_EQ(leaves.size(), 2u) << err.Message();
    // `owner` is reported before `pets`, although written after it, because members are visited in
    // key order.
    EXPECT_EQ(leaves[0]->InstancePointer(), "/properties/owner/externalDocs");
    EXPECT_EQ(leaves[0]->ErrorKind.Kind, js::Kind::UnevaluatedProperties);
    EXPECT_EQ(leaves[0]->ErrorKind.Missing, std::vector<std::string>{"extra"});
    EXPECT_EQ(leaves[1]->InstancePointer(), "/properties/pets/xml/wrapped");
    EXPECT_EQ(leaves[1]->ErrorKind.Kind, js::Kind::Type);
    EXPECT_EQ(leaves[1]->ErrorKind.Got, "string");
    EXPECT_EQ(leaves[1]->ErrorKind.Want, std::vector<std::string>{"boolean"});
  }
}

}  // namespace
