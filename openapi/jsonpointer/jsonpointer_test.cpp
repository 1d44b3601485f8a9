/*
 * Pins how JSON pointers are checked and resolved, down to the exact error texts. Small helpers
 * parse YAML, resolve a pointer and hand back either the node reached or the error message, so
 * most expectations fit on one line. The tests go from pointer syntax and escaping to YAML trees,
 * then to plain records, maps and lists, and last to models unmarshalled from a document. Within a
 * test, nodes and values are built first and then navigated through borrowed references, so they
 * must outlive the calls. The index test also depends on finishing its changes to the tree before
 * the index is first used.
 */
#include "openapi/jsonpointer/jsonpointer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "openapi/jsonpointer/index_navigable.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "support/yaml/yaml.h"

namespace jsonpointer_tests {

namespace jp = openapi::jsonpointer;
namespace m = openapi::marshaller;
namespace tm = openapi::marshaller::testmodels;
namespace rf = support::reflect;
namespace y = support::yaml;
using jp::JSONPointer;
using y::NodePtr;

// A record with document keys under two annotations, a position-addressed record and one that
// declines navigation by position.
struct Plain {
  // Carries a different key under each annotation, so a lookup shows which annotation was used:
  // /title by default, /name with "json".
  std::string Name;
  // The "json" annotation is present but empty, which exercises the fallback: to the field name
  // when "json" is the only tag, to "other" when "key" follows it.
  std::string Other;
  std::vector<int> Items;
  // Integer keys make the navigation convert the pointer token to the key type before the lookup.
  std::map<int, std::string> ByNumber;
  std::map<std::string, int> Counts;
  // Null unless set, so a chain of children ends in an absent record.
  std::shared_ptr<Plain> Child;
  // Described to reflection like the other fields, yet the tests expect /hidden to be reported as
  // not found.
  int hidden = 0;
};
VANTOREL_RECORD(Plain, "jsonpointer_tests.Plain", VANTOREL_FIELD(Name, R"(json:"name" key:"title")"),
                VANTOREL_FIELD(Other, R"(json:"" key:"other")"), VANTOREL_FIELD(Items, ""),
                VANTOREL_FIELD(ByNumber, ""), VANTOREL_FIELD(Counts, ""), VANTOREL_FIELD(Child, ""),
                VANTOREL_FIELD(hidden, ""));

// Answers positions up to 2 with a text and refuses larger ones with an error of its own. Listing
// `IndexNavigable` in its capabilities is what declares the operation to the reflection layer.
struct Positions {
  bool decline = false;
  support::Result<rf::AnyValue> NavigateWithIndex(std::int64_t index) const {
    // `ErrSkipInterface` means "try another way", unlike the error below, which is a definite
    // answer that the position does not exist.
    if (decline) return std::unexpected(jp::ErrSkipInterface);
    if (index > 2) return std::unexpected(support::New("no such position"));
    return rf::AnyValue(std::string("at ") + std::to_string(index));
  }
  using VantorelCapabilities = rf::Capabilities<jp::IndexNavigable>;
};
VANTOREL_RECORD(Positions, "jsonpointer_tests.Positions", VANTOREL_FIELD(decline, ""));

// Uses EXPECT because the fatal ASSERT macros can't be used in a function that returns a value. A
// failed parse therefore gives null, and a caller that dereferences the result should check it
// first.
NodePtr Parse(std::string_view text) {
  auto doc = y::Parse(text);
  EXPECT_TRUE(doc.has_value());
  return doc ? *doc : nullptr;
}

// The node a pointer selects in a YAML tree.
NodePtr NodeAt(const NodePtr& tree, std::string_view pointer) {
  // The reference wraps the shared pointer itself, not the node, so the result is read back as a
  // `NodePtr` too.
  auto r = jp::GetTarget(rf::AnyRef::Of(tree), JSONPointer(pointer));
  EXPECT_TRUE(r.has_value()) << pointer << ": " << (r ? "" : r.error().Message());
  if (!r) return nullptr;
  auto* n = r->As<NodePtr>();
  EXPECT_NE(n, nullptr) << pointer;
  return n ? *n : nullptr;
}

// An unexpected success gives the empty string, so the caller's comparison with a message fails as
// well and shows which case it was.
std::string ErrorAt(rf::AnyRef source, std::string_view pointer) {
  auto r = jp::GetTarget(source, JSONPointer(pointer));
  EXPECT_FALSE(r.has_value()) << pointer;
  return r ? std::string() : r.error().Message();
}

TEST(JSONPointer, ParsingErrorsAndTheirExactTexts) {
  const std::string source(jp::TokenPatternSource());
  // Counted in bytes: U+FFFF takes three in UTF-8 and U+0000 takes one. The explicit length in the
  // next check is needed because a plain C string would end at the zero byte, after five
  // characters.
  ASSERT_EQ(source.size(), 26u);
  EXPECT_EQ(source, std::string("^(?:[\0-.0-}\x7F-\xEF\xBF\xBF]|~[01])+$", 26));
  // The class in the pattern leaves out "/" and "~" and stops at U+FFFF. So "~" passes only as ~0
  // or ~1, the four-byte U+1F600 is refused, and U+FFFF itself and a zero byte are accepted. Empty
  // tokens, as in "/" and "/a//b/", are valid although the pattern asks for at least one
  // character.
  struct Case {
    std::string pointer;
    std::string error;  // empty: valid
  } cases[] = {
      {"", "validation error -- jsonpointer must not be empty"},
      {"a/b", "validation error -- jsonpointer must start with /: a/b"},
      {"/a~2b", "validation error -- jsonpointer part must be a valid token [" + source + "]: /a~2b"},
      {"/~", "validation error -- jsonpointer part must be a valid token [" + source + "]: /~"},
      {"/x\xF0\x9F\x98\x80", "validation error -- jsonpointer part must be a valid token [" + source + "]: /x\xF0\x9F\x98\x80"},
      {"/x\xEF\xBF\xBF", ""},
      {std::string("/a\0b", 4), ""},
      {"/", ""},
      {"/a//b/", ""},
      {"/~0~1", ""},
  };
  for (const Case& c : cases) {
    support::Error err = JSONPointer(c.pointer).Validate();
    if (c.error.empty()) {
      EXPECT_FALSE(err) << c.pointer << ": " << err.Message();
    } else {
      ASSERT_TRUE(err) << c.pointer;
      EXPECT_EQ(err.Message(), c.error);
      // The text alone would not show that the constant is still in the error chain, which callers
      // rely on to tell kinds of error apart.
      EXPECT_TRUE(support::Is(err, jp::ErrValidation));
    }
  }
}

TEST(JSONPointer, EscapesAndParts) {
  EXPECT_EQ(jp::PartsToJSONPointer({"a/b", "c~d"}), "/a~1b/c~0d");
  EXPECT_EQ(jp::PartsToJSONPointer({}), "");
  // Shows why ~1 is replaced before ~0. "~01" holds no "~1", so only ~0 changes and the result is
  // "~1"; the other order would make "~1" first and then wrongly "/".
  EXPECT_EQ(jp::detail::Unescape("~01"), "~1");
  EXPECT_EQ(jp::detail::Unescape("a~1b~0c"), "a/b~c");
  // Here "~" has to go first: "~/" becomes "~0/" and then "~0~1". Replacing "/" first would give
  // "~~1", whose new "~" would be escaped again.
  EXPECT_EQ(jp::detail::Escape("~/"), "~0~1");
}

// RFC 6901, section 5, in its JSON form and as block YAML. The RFC's "" and "/" differ here:
// the empty pointer is refused and "/" selects the source itself.
TEST(JSONPointer, RfcExamplesAsJsonAndYaml) {
  const std::string json =
      R"({"foo": ["bar", "baz"], "": 0, "a/b": 1, "c%d": 2, "e^f": 3, "g|h": 4, "i\\j": 5, "k\"l": 6, " ": 7, "m~n": 8})";
  const std::string yaml =
      "foo:\n  - bar\n  - baz\n\"\": 0\na/b: 1\nc%d: 2\ne^f: 3\ng|h: 4\ni\\j: 5\nk\"l: 6\n\" \": 7\nm~n: 8\n";
  // Both texts go through the same YAML parser, which reads the JSON form as flow style, so one
  // set of expectations covers both.
  for (const std::string& text : {json, yaml}) {
    NodePtr doc = Parse(text);
    ASSERT_TRUE(doc);
    EXPECT_EQ(NodeAt(doc, "/foo")->Kind, y::Kind::Sequence);
    EXPECT_EQ(NodeAt(doc, "/foo/0")->Value, "bar");
    EXPECT_EQ(NodeAt(doc, "/foo/1")->Value, "baz");
    // Only "/" and "~" need escaping in a pointer. The backslashes here belong to C++, so "/i\\j"
    // is the pointer /i\j.
    const std::pair<const char*, const char*> scalars[] = {{"/a~1b", "1"}, {"/c%d", "2"}, {"/e^f", "3"},
                                                            {"/g|h", "4"},  {"/i\\j", "5"}, {"/k\"l", "6"},
                                                            {"/ ", "7"},    {"/m~0n", "8"}};
    for (auto [pointer, value] : scalars) EXPECT_EQ(NodeAt(doc, pointer)->Value, value) << pointer;
    // Compares shared pointers, so it asks for the very same node, and for the mapping inside the
    // document node rather than the document node.
    EXPECT_EQ(NodeAt(doc, "/"), doc->Content[0]) << "the document's top node";
  }
}

TEST(JSONPointer, YamlAliasesMergeKeysAndEmptyTokens) {
  NodePtr doc = Parse(
      "base: &base {b: from-base, shared: base}\n"
      "more: &more {c: from-more, shared: more}\n"
      "one: {<<: *base, b: direct}\n"
      "two: {<<: *base}\n"
      "list: {<<: [*more, *base]}\n"
      "alias: *base\n"
      "a: {'': {z: deep}, x: 1}\n"
      "seq: [x, y]\n"
      "name: &k kind\n"
      "keyed: {*k : by-alias-key, other: 2}\n");
  EXPECT_EQ(NodeAt(doc, "/one/b")->Value, "direct") << "a direct key wins over a merged one";
  EXPECT_EQ(NodeAt(doc, "/two/b")->Value, "from-base");
  EXPECT_EQ(NodeAt(doc, "/list/c")->Value, "from-more") << "a sequence of merged mappings is searched";
  EXPECT_EQ(NodeAt(doc, "/list/b")->Value, "from-base");
  // Both merged mappings define "shared"; `*more` stands first in the sequence, so its value is
  // taken.
  EXPECT_EQ(NodeAt(doc, "/list/shared")->Value, "more") << "earlier merged mappings first";
  EXPECT_EQ(NodeAt(doc, "/alias/b")->Value, "from-base") << "aliases are followed on the way";
  EXPECT_EQ(NodeAt(doc, "/alias")->Kind, y::Kind::Alias) << "the last node is given as it stands";
  EXPECT_EQ(NodeAt(doc, "/a/")->Kind, y::Kind::Mapping) << "a last empty token selects the node before it";
  EXPECT_EQ(NodeAt(doc, "/a//z")->Value, "deep") << "an empty token in the middle is the empty key";
  // The source here is the mapping itself, not a document node, and "/" gives it back.
  EXPECT_EQ(NodeAt(NodeAt(doc, "/a"), "/")->Kind, y::Kind::Mapping);
  EXPECT_EQ(NodeAt(doc, "/keyed/kind")->Value, "by-alias-key") << "an alias key is matched by its target's text";
  EXPECT_EQ(NodeAt(doc, "/keyed/other")->Value, "2");

  const rf::AnyRef src = rf::AnyRef::Of(doc);
  // A leading zero makes the token a key instead of an index, and a sequence can't be navigated by
  // key.
  EXPECT_EQ(ErrorAt(src, "/seq/01"), "invalid path -- expected index, got key at /seq/01");
  EXPECT_EQ(ErrorAt(src, "/seq/2"), "not found -- index 2 out of range for yaml sequence of length 2 at /seq/2");
  // All digits, so it counts as an index, but it is beyond the 64-bit range. The YAML path reports
  // this as an invalid path; the plain list test below expects "not found" for the same token.
  EXPECT_EQ(ErrorAt(src, "/seq/99999999999999999999"), "invalid path -- invalid index 99999999999999999999 at /seq/99999999999999999999");
  EXPECT_EQ(ErrorAt(src, "/seq/0/x"), "invalid path -- cannot navigate through scalar yaml node at /seq/0/x");
  EXPECT_EQ(ErrorAt(src, "/two/zz"), "not found -- key zz not found in yaml mapping at /two/zz");
  EXPECT_EQ(ErrorAt(src, "/a//b"), "not found -- key b not found in yaml mapping at /a/b") << "an empty token leaves no trace";
  EXPECT_TRUE(support::Is(jp::GetTarget(src, JSONPointer("/nope")).error(), jp::ErrNotFound));

  // A document node without content, and a YAML node held by value.
  auto empty = std::make_shared<y::Node>();
  empty->Kind = y::Kind::Document;
  EXPECT_EQ(ErrorAt(rf::AnyRef::Of(empty), "/"), "not found -- document node has no content at /");
  // A node held by value has no shared pointer to hand out, so it is copied before navigation; the
  // target still comes back as a `NodePtr`.
  y::Node by_value = *doc;
  auto r = jp::GetTarget(rf::AnyRef::Of(by_value), JSONPointer("/seq/1"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ((*r->As<NodePtr>())->Value, "y");
}

// An index of large mappings answers every pointer as the key-by-key search does: the first of
// equal keys, alias keys by their target's text, merged keys only when no own key matches, a
// trailing key without a value never, small mappings too; and again once built.
TEST(JSONPointer, MappingIndexAnswersAsTheSearch) {
  // The base mapping also defines k3, so that an own key and a merged key compete, while "merged"
  // can be reached only through the merge.
  std::string text = "base: &base {merged: from-base, k3: merged-k3}\nname: &k aliased\nbig:\n  <<: *base\n  *k : by-alias\n";
  for (int i = 0; i < 40; ++i) text += "  k" + std::to_string(i) + ": v" + std::to_string(i) + "\n";
  text += "small: {a: 1, b: 2}\n";
  NodePtr doc = Parse(text);
  ASSERT_NE(doc, nullptr);
  // Built in code: a repeated key (the first one counts) and a last key without a value.
  NodePtr big = NodeAt(doc, "/big");
  ASSERT_NE(big, nullptr);
  // `Content` alternates keys and values, so half its size is the number of entries: the merge,
  // the alias key and 40 generated ones make 42. Below the threshold the index would search in
  // place and the test would prove little.
  ASSERT_GE(big->Content.size() / 2, jp::MappingIndex::kIndexedFrom);
  auto scalar = [](std::string v) {
    auto n = std::make_shared<y::Node>();
    n->Kind = y::Kind::Scalar;
    n->Value = std::move(v);
    return n;
  };
  // These additions must come before the index first sees the mapping, since an indexed tree must
  // not change. They leave `Content` with an odd length, "dangling" being a key with nothing after
  // it.
  big->Content.push_back(scalar("k7"));
  big->Content.push_back(scalar("second-k7"));
  big->Content.push_back(scalar("dangling"));

  jp::MappingIndex index;
  const rf::AnyRef src = rf::AnyRef::Of(doc);
  // The first round may build the index while answering; the second asks the same pointers of an
  // index already built.
  for (int round = 0; round < 2; ++round) {
    for (const char* pointer : {"/big/k0", "/big/k39", "/big/k7", "/big/k3", "/big/merged", "/big/aliased",
                                "/big/dangling", "/big/none", "/big/<<", "/small/b", "/small/c", "/big/k12/x"}) {
      auto plain = jp::GetTarget(src, JSONPointer(pointer));
      auto indexed = jp::GetTarget(src, JSONPointer(pointer), {jp::WithMappingIndex(&index)});
      ASSERT_EQ(plain.has_value(), indexed.has_value()) << pointer;
      if (plain) {
        // Pointer equality: both ways must reach the same node, not just nodes with equal text.
        EXPECT_EQ(*plain->As<NodePtr>(), *indexed->As<NodePtr>()) << pointer;
      } else {
        EXPECT_EQ(plain.error().Message(), indexed.error().Message()) << pointer;
      }
    }
  }
  EXPECT_EQ(NodeAt(doc, "/big/k7")->Value, "v7") << "the first of equal keys";
  EXPECT_EQ(NodeAt(doc, "/big/k3")->Value, "v3") << "an own key before a merged one";
  EXPECT_EQ(NodeAt(doc, "/big/merged")->Value, "from-base");
  EXPECT_EQ(NodeAt(doc, "/big/aliased")->Value, "by-alias");
  EXPECT_EQ(index.Find(big, "dangling"), std::nullopt);
  // `Find` gives a position in `Content`, not an entry number. The merge and alias entries fill 0
  // to 3, k0 sits at 4, and k39 at 4 + 78 = 82, with its value right after.
  EXPECT_EQ(index.Find(big, "k39"), std::optional<std::size_t>(4 + 2 * 39)) << "after the merge and alias keys";
  EXPECT_EQ(index.Find(nullptr, "k0"), std::nullopt);
}

// Trees built in code may loop: alias chains and merges that come back are followed at most once.
TEST(JSONPointer, CyclicAliasesAndMergesEnd) {
  auto alias = std::make_shared<y::Node>();
  alias->Kind = y::Kind::Alias;
  // The shortest possible loop, an alias that is its own target. Following it never reaches a real
  // node, so it is reported like an alias without a target.
  alias->SetAlias(alias);
  EXPECT_EQ(ErrorAt(rf::AnyRef::Of(alias), "/a"), "not found -- yaml alias node has nil alias at /a");
  alias->SetAlias(nullptr);  // break the cycle for the leak checker

  auto mapping = std::make_shared<y::Node>();
  mapping->Kind = y::Kind::Mapping;
  auto merge = std::make_shared<y::Node>();
  merge->Kind = y::Kind::Scalar;
  merge->Value = "<<";
  auto back = std::make_shared<y::Node>();
  back->Kind = y::Kind::Alias;
  back->SetAlias(mapping);
  // The mapping merges itself through the alias. The search for "k" finds no own key, follows the
  // merge back to a mapping it has already visited, and ends with the ordinary "not found".
  mapping->Content = {merge, back};
  EXPECT_EQ(ErrorAt(rf::AnyRef::Of(mapping), "/k"), "not found -- key k not found in yaml mapping at /k");
  back->SetAlias(nullptr);
}

TEST(JSONPointer, PlainRecordsMapsAndLists) {
  Plain p;
  p.Name = "n";
  p.Other = "o";
  p.Items = {10, 20};
  p.ByNumber = {{5, "five"}, {0, ""}};
  p.Counts = {{"zero", 0}, {"one", 1}};
  p.Child = std::make_shared<Plain>();
  p.Child->Name = "child";
  const rf::AnyRef src = rf::AnyRef::Of(p);
  // Gives "?" when resolving fails or the target is not a text, so a wrong type shows up as a
  // plain mismatch instead of a null dereference.
  const auto text = [&](std::string_view pointer, std::initializer_list<jp::Option> options = {}) {
    auto r = jp::GetTarget(src, JSONPointer(pointer), options);
    EXPECT_TRUE(r.has_value()) << pointer << ": " << (r ? "" : r.error().Message());
    return r && r->As<std::string>() ? *r->As<std::string>() : std::string("?");
  };
  EXPECT_EQ(text("/title"), "n") << "the key annotation names the field by default";
  EXPECT_EQ(text("/name", {jp::WithStructTags("json")}), "n");
  EXPECT_EQ(text("/Other", {jp::WithStructTags("json")}), "o") << "an empty annotation falls back to the name";
  // Annotations are tried in the order given: "json" is empty for this field, so "key" supplies
  // the name.
  EXPECT_EQ(text("/other", {jp::WithStructTags("json", "key")}), "o");
  EXPECT_EQ(text("/ByNumber/5"), "five");
  EXPECT_EQ(text("/Child/title"), "child");
  auto item = jp::GetTarget(src, JSONPointer("/Items/1"));
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(*item->As<int>(), 20);
  // "/" selects the source itself, so the whole record comes back as the target.
  EXPECT_EQ(jp::GetTarget(src, JSONPointer("/"))->As<Plain>()->Name, "n");
  auto untyped = openapi::sequencedmap::New<std::string, rf::AnyValue>();
  untyped->Set("a", rf::AnyValue(std::string("held")));
  auto held = jp::GetTarget(rf::AnyRef::Of(untyped), JSONPointer("/a"));
  ASSERT_TRUE(held.has_value()) << held.error().Message();
  ASSERT_NE(held->As<std::string>(), nullptr) << "an untyped value gives what it holds";
  EXPECT_EQ(*held->As<std::string>(), "held");

  EXPECT_EQ(ErrorAt(src, "/ByNumber/x"), "not found -- key x cannot be converted to int at /ByNumber/x");
  // The key 0 is in the map, but its value is the empty string, and a map entry holding a zero
  // value is treated as absent. The same holds for the count of 0 below.
  EXPECT_EQ(ErrorAt(src, "/ByNumber/0"), "not found -- key 0 not found in map at /ByNumber/0") << "a zero value";
  EXPECT_EQ(ErrorAt(src, "/Counts/zero"), "not found -- key zero not found in map at /Counts/zero");
  EXPECT_EQ(ErrorAt(src, "/Items/2"), "not found -- index 2 out of range for slice/array of length 2 at /Items/2");
  EXPECT_EQ(ErrorAt(src, "/Items/01"), "invalid path -- expected index, got key at /Items/01");
  // For plain lists an index too large for 64 bits is capped at the largest signed value, and then
  // fails the ordinary range check.
  EXPECT_EQ(ErrorAt(src, "/Items/99999999999999999999"),
            "not found -- index 9223372036854775807 out of range for slice/array of length 2 at /Items/99999999999999999999");
  // The first child exists and its own child is null, so the failure comes only when "title" is
  // looked up on that null record.
  EXPECT_EQ(ErrorAt(src, "/Child/Child/title"), "not found -- struct is nil at /Child/Child/title");
  EXPECT_EQ(ErrorAt(src, "/hidden"), "not found -- key hidden not found in jsonpointer_tests.Plain at /hidden");
  EXPECT_EQ(ErrorAt(src, "/title/x"), "invalid path -- expected map, slice, struct, or yaml.Node, got string at /title/x");
  // A token of digits is taken as an index, and a record answers an index only through
  // `IndexNavigable`, which this one does not offer.
  EXPECT_EQ(ErrorAt(src, "/0"), "not found -- expected IndexNavigable, got struct at /0");
}

TEST(JSONPointer, IndexNavigationAndDeclining) {
  Positions pos;
  auto r = jp::GetTarget(rf::AnyRef::Of(pos), JSONPointer("/2"));
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(*r->As<std::string>(), "at 2");
  // The value's own error is wrapped in "not found", and here no pointer position is added to the
  // text.
  EXPECT_EQ(ErrorAt(rf::AnyRef::Of(pos), "/3"), "not found -- no such position");
  pos.decline = true;
  // After declining, no other way to go by index is left for this record, so the message names the
  // type and carries none of the usual leading constants.
  EXPECT_EQ(ErrorAt(rf::AnyRef::Of(pos), "/1"), "can't navigate by index on jsonpointer_tests.Positions at /1");
}

// Holds extensions at two levels, x-logo inside info and x-internal at the root, besides modelled
// fields, so both kinds of lookup can be tested on one document.
constexpr std::string_view kDocument =
    "openapi: 3.1.0\n"
    "info: {title: Pets, version: '1.0', x-logo: {url: l}}\n"
    "servers:\n"
    "  - url: https://a\n"
    "    variables: {region: eu}\n"
    "paths:\n"
    "  /pets:\n"
    "    get:\n"
    "      operationId: list\n"
    "      tags: [a, b]\n"
    "      responses:\n"
    "        '200': {description: OK}\n"
    "x-internal: {owner: team}\n";

TEST(JSONPointer, HighLevelModelsThroughTheirCores) {
  tm::Register();
  tm::Document doc;
  auto found = m::UnmarshalBytes(support::Context(), kDocument, rf::AnyRef::Of(doc));
  // Success alone is not enough: the returned list must be empty too, so the navigation below
  // starts from a document read without findings.
  ASSERT_TRUE(found.has_value() && found->empty());
  const rf::AnyRef src = rf::AnyRef::Of(doc);

  auto title = jp::GetTarget(src, JSONPointer("/info/title"));
  ASSERT_TRUE(title.has_value()) << title.error().Message();
  EXPECT_EQ(*title->As<std::string>(), "Pets");

  auto get = jp::GetTarget(src, JSONPointer("/paths/~1pets/get"));
  ASSERT_TRUE(get.has_value()) << get.error().Message();
  auto* op = get->As<std::shared_ptr<tm::Operation>>();
  ASSERT_TRUE(op && *op);
  EXPECT_EQ(op->get(), doc.Paths->Get("/pets").first->Get.get()) << "the model's own object, not a copy";

  // "200" looks like an index, but the responses are keyed by text, so the token has to work as a
  // key here.
  auto description = jp::GetTarget(src, JSONPointer("/paths/~1pets/get/responses/200/description"));
  ASSERT_TRUE(description.has_value()) << description.error().Message();
  EXPECT_EQ(*description->As<std::string>(), "OK");

  auto tag = jp::GetTarget(src, JSONPointer("/paths/~1pets/get/tags/1"));
  ASSERT_TRUE(tag.has_value()) << tag.error().Message();
  EXPECT_EQ(*tag->As<std::string>(), "b");

  auto region = jp::GetTarget(src, JSONPointer("/servers/0/variables/region"));
  ASSERT_TRUE(region.has_value()) << region.error().Message();
  EXPECT_EQ(*region->As<std::string>(), "eu") << "a map keyed by a named text";

  auto internal = jp::GetTarget(src, JSONPointer("/x-internal/owner"));
  ASSERT_TRUE(internal.has_value()) << internal.error().Message();
  // An extension has no model field, so the target is a YAML node, not a text.
  EXPECT_EQ((*internal->As<NodePtr>())->Value, "team") << "extensions are found in the root node";
  auto logo = jp::GetTarget(src, JSONPointer("/info/x-logo/url"));
  ASSERT_TRUE(logo.has_value()) << logo.error().Message();

  EXPECT_EQ(ErrorAt(src, "/nothing"), "not found -- key nothing not found in core model or YAML node at /nothing");
  // The message quotes the token in its escaped form, ~1cats, as it was written in the pointer.
  EXPECT_EQ(ErrorAt(src, "/paths/~1cats"),
            "not found -- key ~1cats not found in core model or YAML node at /paths/~1cats");

  // The core layer, navigated by its document keys and property nodes.
  const rf::AnyRef core = rf::AnyRef::Of(*doc.GetCore());
  auto url = jp::GetTarget(core, JSONPointer("/servers/0/url"));
  ASSERT_TRUE(url.has_value()) << url.error().Message();
  // In the core layer the target is the property node wrapping the value, where the high-level
  // model gives the bare text.
  auto* node = url->As<m::Node<std::string>>();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Value, "https://a");
  auto op_id = jp::GetTarget(core, JSONPointer("/paths/~1pets/get/operationId"));
  ASSERT_TRUE(op_id.has_value()) << op_id.error().Message();
}

}  // namespace jsonpointer_tests
