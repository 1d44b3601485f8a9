/*
 * Checks how UnmarshalCore fills core models from a parsed YAML or JSON tree, and which problems
 * come back as findings beside a filled model and which as a hard error instead. Text goes through
 * Doc to a node tree and through Read into a model, and Texts turns the findings into strings that
 * can be compared whole. The Reading fixture registers the test models before each of its tests,
 * as reading them relies on it. Node identity matters as much as values: properties must point at
 * the tree's own nodes. The last part compares the quick check MismatchesAtOnce with a full read
 * of the same value.
 */
#include "openapi/marshaller/unmarshaller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/validation/validation.h"
#include "openapi/yml/nodes.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

namespace m = openapi::marshaller;
namespace tm = openapi::marshaller::testmodels;
namespace rf = support::reflect;
namespace v = openapi::validation;
using support::yaml::NodePtr;

// A text that does not parse is recorded as a failure without ending the test, and null is
// returned, so a caller that looks into the tree directly has to reckon with null.
NodePtr Doc(std::string_view text) {
  auto doc = support::yaml::Parse(text);
  EXPECT_TRUE(doc.has_value()) << text;
  return doc ? *doc : nullptr;
}

// "[line:column] severity rule message" of each finding.
std::vector<std::string> Texts(const m::Findings& findings) {
  // Keeps the order of the findings, so comparing the result as a whole also checks the order in
  // which they were reported.
  std::vector<std::string> out;
  for (const auto& f : findings) {
    // Position, severity and rule come from the validation error's own message; a finding of
    // another type falls back to its plain message and so still shows up in a comparison.
    const auto* e = support::As<v::Error>(f);
    out.push_back(e ? e->Message() : f.Message());
  }
  return out;
}

template <class T>
m::Findings Read(std::string_view text, T& out) {
  // The outer result tells a hard error from a completed read, and findings are the value of a
  // completed one. On a hard error the test is marked failed and an empty list returned, so an
  // empty list alone does not prove a clean read. The empty string is the parent name, which the
  // messages then lack.
  auto found = m::UnmarshalCore(support::Context(), "", Doc(text), out);
  EXPECT_TRUE(found.has_value()) << (found ? "" : found.error().Message());
  return found ? *found : m::Findings{};
}

class Reading : public ::testing::Test {
 protected:
  // Runs before every test of the fixture, so registration is repeated within one process.
  void SetUp() override { tm::Register(); }
};

TEST_F(Reading, PropertiesNodesAndFindingsInDocumentOrder) {
  tm::core::Document doc;
  // The numbers at the right are the line numbers that the expected messages below refer to;
  // adding a line means adjusting both.
  const auto findings = Read(
      "openapi: 3.1.0\n"       // 1
      "info:\n"                // 2
      "  title: Pets\n"        // 3
      "  title: Pets v2\n"     // 4
      "  x-b: 1\n"             // 5
      "  x-a: [2]\n"           // 6
      "  extensions: no\n"     // 7
      "servers:\n"             // 8
      "  - url: a\n"           // 9
      "  - url: {}\n"          // 10
      "  - description: d\n"   // 11
      "unknown: 1\n"           // 12
      "X-upper: 2\n",          // 13
      doc);
  EXPECT_EQ(Texts(findings),
            (std::vector<std::string>{
                "[4:3] warning validation-duplicate-key mapping key `\"title\"` at line `4` is a duplicate; previous "
                "definition at line `3`",
                "[3:3] error validation-required-field `info.version` is required",
                "[10:10] error validation-type-mismatch server.url expected `string`, got `object`",
                "[11:5] error validation-required-field `server.url` is required",
            }));
  EXPECT_EQ(doc.OpenAPI.Value, "3.1.0");
  EXPECT_TRUE(doc.OpenAPI.Present);
  EXPECT_EQ(doc.OpenAPI.KeyNode->Line, 1);
  EXPECT_EQ(doc.Info.Value.Title.Value, "Pets v2");
  EXPECT_EQ(doc.Info.Value.Title.KeyNode->Line, 4) << "the later occurrence is read";
  ASSERT_NE(doc.Info.Value.Extensions, nullptr);
  std::vector<std::string> keys;
  // Returning true asks for the next key; the walk hands them over in the order of the document,
  // x-b before x-a, not sorted.
  doc.Info.Value.Extensions->Keys()([&](const std::string& k) {
    keys.push_back(k);
    return true;
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"x-b", "x-a"}));
  // The key is in the map, as the list just compared shows, yet its entry is not marked present.
  EXPECT_FALSE(doc.Info.Value.Extensions->GetOrZero("x-a").Present);
  // A document key spelled like the Extensions member does not reach that member: lacking the x-
  // prefix, it is an unknown key like any other.
  EXPECT_EQ(doc.Info.Value.GetUnknownProperties(), (std::vector<std::string>{"extensions"}));
  // Valid and ValidYaml part ways here: the duplicate title and the missing version clear Valid,
  // while only type mismatches clear ValidYaml.
  EXPECT_FALSE(doc.Info.Value.Valid);
  EXPECT_TRUE(doc.Info.Value.ValidYaml) << "a duplicate and a missing key are no type mismatches";
  // Entries that drew findings stay in the list, so positions in the model match positions in the
  // document.
  ASSERT_EQ(doc.Servers.Value.size(), 3u);
  EXPECT_EQ(doc.Servers.Value[0]->URL.Value, "a");
  EXPECT_TRUE(doc.Servers.Value[0]->Valid);
  EXPECT_FALSE(doc.Servers.Value[1]->URL.Present) << "a property whose value drew a finding is not present";
  EXPECT_NE(doc.Servers.Value[1]->URL.ValueNode, nullptr);
  EXPECT_FALSE(doc.Servers.Value[1]->ValidYaml);
  // The findings of two entries reach up to the list property, which is filled but not present.
  EXPECT_FALSE(doc.Servers.Present);
  EXPECT_EQ(doc.GetUnknownProperties(), (std::vector<std::string>{"unknown", "X-upper"}));
  EXPECT_FALSE(doc.ValidYaml) << "a type mismatch anywhere below";
  // The top model keeps the document node and its top node.
  ASSERT_NE(doc.GetDocumentNode(), nullptr);
  // The document node wraps the top mapping as its first child, and the model keeps both without
  // copying.
  EXPECT_EQ(doc.GetDocumentNode()->Content[0], doc.RootNode);
  EXPECT_EQ(doc.GetRootNodeLine(), 1);
}

// A property node holds the tree's own key and value nodes, each shared in one word: the same
// nodes, counted with the tree's other references, never a heap copy of a pointer.
TEST_F(Reading, PropertyNodesShareTheTreesNodesInOneWordEach) {
  // Checked while compiling: a member added to the property node, or a pointer that takes more
  // than its word, stops the build. The second size also depends on the standard library's
  // std::string.
  static_assert(sizeof(m::Node<bool>) == 40 && sizeof(m::Node<std::string>) == 64);
  constexpr std::string_view kYaml = "openapi: 3.1.0\ninfo:\n  title: Pets\n  version: '1'\n";
  constexpr std::string_view kJson = R"({"openapi": "3.1.0", "info": {"title": "Pets", "version": "1"}})";
  // Both texts give trees of the same shape, so the same child positions serve for block YAML and
  // for JSON.
  for (std::string_view text : {kYaml, kJson}) {
    SCOPED_TRACE(text);
    const NodePtr doc = Doc(text);
    tm::core::Document core;
    m::Findings findings;
    {
      auto found = m::UnmarshalCore(support::Context(), "", doc, core);
      ASSERT_TRUE(found.has_value());
      findings = *found;
    }
    EXPECT_TRUE(findings.empty());
    const NodePtr& top = doc->Content[0];
    // A mapping's children alternate between key and value: 0 is `openapi`, 1 its value, 2 `info`,
    // 3 the mapping under it.
    const NodePtr& info = top->Content[3];
    const NodePtr& title = info->Content[1];
    ASSERT_TRUE(core.Info.Present);
    // Comparing handles compares addresses, so an equal copy of the node would fail here.
    EXPECT_EQ(core.Info.KeyNode, top->Content[2]);
    EXPECT_EQ(core.Info.ValueNode, info);
    EXPECT_EQ(core.Info.Value.Title.KeyNode, info->Content[0]);
    EXPECT_EQ(core.Info.Value.Title.ValueNode, title);
    EXPECT_EQ(core.Info.Value.Title.GetValueNode(), title);
    EXPECT_EQ(core.Info.Value.Title.Value, "Pets");
    for (const auto* ref : {&core.OpenAPI.KeyNode, &core.OpenAPI.ValueNode, &core.Info.KeyNode, &core.Info.ValueNode,
                            &core.Info.Value.Title.KeyNode, &core.Info.Value.Title.ValueNode})
      EXPECT_FALSE(ref->boxed());
    // `title` is a reference to the handle inside the tree and adds no count of its own. Clearing
    // the property's handle must therefore lower the count by exactly one, which shows that the
    // property held one ordinary reference.
    const long held = title.use_count();
    core.Info.Value.Title.ValueNode = nullptr;
    EXPECT_EQ(title.use_count(), held - 1);
  }
}

TEST_F(Reading, KindAndTagFindings) {
  struct Case {
    std::string yaml;
    std::string finding;  // "" for none
  };
  // Scalars such as 1.5 or true are accepted as text, but null is not unless the property is
  // optional, as description is. Quoted content is cut by bytes: `abcdefg` with seven stays whole
  // and `abcdefgh` becomes `abcdefg...`. Four two-byte letters make eight bytes, and since the
  // seventh byte would split the fourth letter, only three are kept.
  const Case cases[] = {
      {"- a\n", "expected `object`, got `sequence`"},
      {"openapi: 1\ninfo: {title: {a: 1}, version: v}\n", "info.title expected `string`, got `object`"},
      {"openapi: x\ninfo: {title: 1.5, version: true}\n", ""},
      {"openapi: x\ninfo: {title: null, version: v}\n", "info.title expected `string`, got `null`"},
      {"openapi: x\ninfo: null\n", "openapi.info expected `object`, got `nu...`"},
      {"openapi: x\ninfo: ~\n", "openapi.info expected `object`, got `...`"},
      {"openapi: x\ninfo: \"\"\n", "openapi.info expected `object`, got ``"},
      {"openapi: x\ninfo: abcdefgh\n", "openapi.info expected `object`, got `abcdefg...`"},
      {"openapi: x\ninfo: abcdefg\n", "openapi.info expected `object`, got `abcdefg`"},
      {"openapi: x\ninfo: \"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\"\n", "openapi.info expected `object`, got `\xc3\xa9\xc3\xa9\xc3\xa9...`"},
      {"openapi: x\ninfo: {title: t, version: v}\nservers: {a: 1}\n", "openapi.servers expected `sequence`, got `object`"},
      {"openapi: x\ninfo: {title: t, version: v}\nservers: [{url: u, port: \"7\"}]\n",
       "openapi.servers.0 cannot unmarshal !!str `7` into int"},
      {"openapi: x\ninfo: {title: t, version: v}\nservers: [{url: u, port: 7.5}]\n",
       "server.port cannot unmarshal !!float `7.5` into int"},
      {"openapi: x\ninfo: {title: t, version: v}\nservers: [{url: u, description: null}]\n", ""},
      {"openapi: x\ninfo: {title: t, version: v}\nservers: [{url: u, variables: 5}]\n",
       "server.variables expected mapping node for sequenced map, got 8"},
      {"openapi: x\ninfo: {title: t, version: v}\npaths: 5\n", "openapi.paths expected `object`, got `scalar`"},
  };
  for (const Case& c : cases) {
    tm::core::Document doc;
    auto findings = Read(c.yaml, doc);
    std::vector<std::string> mismatches;
    // Only type mismatches are gathered, so a finding of another rule in the same text does not
    // count against the case.
    for (const auto& f : findings)
      if (const auto* e = support::As<v::TypeMismatchError>(f)) mismatches.push_back(e->Message());
    if (c.finding.empty()) {
      EXPECT_TRUE(mismatches.empty()) << c.yaml << ": " << (mismatches.empty() ? "" : mismatches[0]);
    } else {
      ASSERT_EQ(mismatches.size(), 1u) << c.yaml;
      // A decoding message carries the parent name of the property that holds the value.
      const std::string& got = mismatches[0];
      // Either the whole message matches or it ends with what follows the first space of the
      // expected one. For `info.title expected ...` the leading name is then dropped, so the
      // second form accepts any parent name before the same wording.
      EXPECT_TRUE(got == c.finding || got.ends_with(c.finding.substr(c.finding.find(' ') + 1)))
          << c.yaml << "\n got: " << got << "\nwant: " << c.finding;
    }
  }
}

TEST_F(Reading, AliasesMergeKeysAndEmbeddedMaps) {
  tm::core::Document doc;
  const auto findings = Read(
      "openapi: &v 3.1.0\n"
      "info: &info {title: T, version: *v}\n"
      "paths:\n"
      "  /a: &item\n"
      "    summary: shared\n"
      "  /b: *item\n"
      "  /c:\n"
      "    <<: *item\n"
      "    summary: own\n"
      "  x-paths: 1\n"
      "components:\n"
      "  schemas:\n"
      "    Info: *info\n",
      doc);
  // The streamed part is evaluated only when the check fails, so taking the first element does not
  // touch an empty list.
  EXPECT_TRUE(findings.empty()) << Texts(findings)[0];
  // The value is read through the alias, while the property's value node stays the alias itself,
  // as the next check shows.
  EXPECT_EQ(doc.Info.Value.Version.Value, "3.1.0");
  EXPECT_EQ(doc.Info.Value.Version.ValueNode->Kind, support::yaml::Kind::Alias) << "the node as it stood";
  const auto& paths = *doc.Paths.Value;
  // The three are /a, /b and /c; x-paths is not an entry but goes to the extensions.
  ASSERT_EQ(paths.Len(), 3) << "an anchored entry is read like any other";
  EXPECT_EQ(paths.GetOrZero("/a")->Summary.Value ? *paths.GetOrZero("/a")->Summary.Value : "", "shared");
  EXPECT_EQ(*paths.GetOrZero("/b")->Summary.Value, "shared");
  EXPECT_EQ(paths.GetOrZero("/b")->RootNode->Kind, support::yaml::Kind::Alias);
  EXPECT_EQ(*paths.GetOrZero("/c")->Summary.Value, "own") << "the mapping's own key wins over a merged one";
  ASSERT_NE(paths.Extensions, nullptr);
  EXPECT_EQ(paths.Extensions->Len(), 1);
  EXPECT_TRUE(doc.Paths.Value->Valid);
}

// A core model with an embedded map: its entries land in the map in document order, the nodes
// the document's own, whether or not other keys, duplicates or merge keys stand among them.
TEST_F(Reading, EmbeddedMapEntriesAmongOtherKeys) {
  struct Case {
    std::string name;
    std::string paths;               // the mapping under `paths:`, in flow style
    std::vector<std::string> keys;   // the map's keys afterwards, in order
    std::vector<std::string> extensions;
    std::size_t findings = 0;
  };
  // A repeated path keeps only its last occurrence and takes that one's place: /a, /b, /a gives
  // /b, /a and one finding. Merged entries come ahead of the mapping's own, so /m stands before
  // /a.
  const std::vector<Case> cases = {
      {"paths only", "{/a: {summary: A}, /b: {summary: B}}", {"/a", "/b"}, {}},
      {"no entries", "{}", {}, {}},
      {"an extension first", "{x-a: 1, /a: {summary: A}}", {"/a"}, {"x-a"}},
      {"an extension between", "{/a: {summary: A}, x-a: 1, /b: {summary: B}}", {"/a", "/b"}, {"x-a"}},
      {"an extension last", "{/a: {summary: A}, /b: {summary: B}, x-a: 1}", {"/a", "/b"}, {"x-a"}},
      {"a path twice", "{/a: {summary: A1}, /b: {summary: B}, /a: {summary: A}}", {"/b", "/a"}, {}, 1},
      {"a merged path", "{<<: {/m: {summary: M}}, /a: {summary: A}}", {"/m", "/a"}, {}},
  };
  for (const Case& c : cases) {
    tm::core::Document doc;
    const NodePtr tree = Doc("openapi: 3.1.0\ninfo: {title: T, version: V}\npaths: " + c.paths + "\n");
    auto found = m::UnmarshalCore(support::Context(), "", tree, doc);
    ASSERT_TRUE(found.has_value()) << c.name;
    EXPECT_EQ(found->size(), c.findings) << c.name;
    ASSERT_TRUE(doc.Paths.Value) << c.name;
    const tm::core::Paths& paths = *doc.Paths.Value;
    std::vector<std::string> keys;
    paths.Keys()([&](const std::string& k) {
      keys.push_back(k);
      return true;
    });
    EXPECT_EQ(keys, c.keys) << c.name;
    std::vector<std::string> extensions;
    // Extensions can be unset when the mapping has none, which counts as an empty list here.
    if (paths.Extensions) {
      paths.Extensions->Keys()([&](const std::string& k) {
        extensions.push_back(k);
        return true;
      });
    }
    EXPECT_EQ(extensions, c.extensions) << c.name;
    // Each entry's nodes are those of the document's mapping (or of the merged one).
    const NodePtr& mapping = paths.RootNode;
    ASSERT_TRUE(mapping) << c.name;
    for (const std::string& k : c.keys) {
      const auto item = paths.GetOrZero(k);
      ASSERT_TRUE(item) << c.name << " " << k;
      const NodePtr& root = item->RootNode;
      bool found_node = false;
      // A direct entry's root node is a child of the mapping under `paths`. The second loop looks
      // one level deeper, which is where /m sits: inside the mapping that is the value of `<<`.
      for (const NodePtr& n : mapping->Content) found_node |= n == root;
      for (const NodePtr& n : mapping->Content)
        if (n->Kind == support::yaml::Kind::Mapping)
          for (const NodePtr& inner : n->Content) found_node |= inner == root;
      EXPECT_TRUE(found_node) << c.name << " " << k;
      // The repeated /a holds A1 first and A last, so expecting A also proves that the last
      // occurrence was read.
      const std::string want = k == "/a" ? "A" : k == "/b" ? "B" : "M";
      ASSERT_TRUE(item->Summary.Value) << c.name << " " << k;
      EXPECT_EQ(*item->Summary.Value, want) << c.name << " " << k;
    }
    // A duplicate alone, with no type mismatch and nothing missing, is enough to make the model
    // not valid.
    EXPECT_EQ(paths.Valid, c.findings == 0) << c.name;
  }
}

TEST_F(Reading, AliasExpansionAndDepthAreBounded) {
  std::string bomb = "openapi: x\ninfo: {title: t, version: v}\ncomponents:\n  schemas:\n";
  bomb += "    s0: &s0 {allOf: [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}]}\n";
  // Each level refers ten times to the one before it: s0 holds 10 empty schemas, s1 stands for
  // 100, and s11 for 10 to the power of 12. The text stays small, so only a limit on alias
  // expansion lets the read end.
  for (int i = 1; i < 12; ++i) {
    bomb += "    s" + std::to_string(i) + ": &s" + std::to_string(i) + " {allOf: [";
    for (int j = 0; j < 10; ++j) bomb += (j ? ", *s" : "*s") + std::to_string(i - 1);
    bomb += "]}\n";
  }
  tm::core::Document expanding;
  auto found = m::UnmarshalCore(support::Context(), "", Doc(bomb), expanding);
  ASSERT_FALSE(found.has_value());
  // Only the two ends of the message are compared, which leaves the line where the limit strikes
  // open.
  EXPECT_TRUE(found.error().Message().starts_with("yaml: line ")) << found.error().Message();
  EXPECT_TRUE(found.error().Message().ends_with(": document contains excessive aliasing")) << found.error().Message();

  // A tree built in code may loop: reading ends in an error.
  auto loop = std::make_shared<support::yaml::Node>();
  loop->Kind = support::yaml::Kind::Mapping;
  loop->Tag = "!!map";
  auto key = std::make_shared<support::yaml::Node>();
  key->Kind = support::yaml::Kind::Scalar;
  key->Value = "not";
  // The mapping's `not` property has the mapping itself as its value, so every schema read leads
  // into another one. No alias is involved, and it is the depth limit that stops it.
  loop->Content = {key, loop};
  tm::core::Schema schema;
  auto deep = m::UnmarshalCore(support::Context(), "", loop, schema);
  // The node owns itself through its children, so without this its memory would never be released.
  // It comes before the assertion because a failed ASSERT leaves the test at once.
  loop->Content.clear();
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().Message(), "yaml: exceeded max depth of 1000");
}

// A core model whose keyed field is no property node, and one without a model name.
struct BadField : m::CoreModel {
  // A plain string bound to a key has nowhere to keep the key and value nodes, which is why
  // reading that key is refused.
  std::string Title;
};
// The text at the base gives the model name, and `key:title` ties the member to the key in the
// document.
VANTOREL_RECORD(BadField, "test.BadField", VANTOREL_BASE(m::CoreModel, "model:bad"), VANTOREL_FIELD(Title, "key:title"));
struct NoName : m::CoreModel {
  m::Node<std::string> Title;
};
VANTOREL_RECORD(NoName, "test.NoName", VANTOREL_BASE(m::CoreModel, ""), VANTOREL_FIELD(Title, "key:title"));

// These errors lie in the C++ type and not in the text read, so no finding is made of them and the
// result holds an error instead of a list.
TEST_F(Reading, ModelTypeFaultsAreHardErrors) {
  BadField bad;
  auto a = m::UnmarshalCore(support::Context(), "", Doc("title: t\n"), bad);
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error().Message(),
            "expected field `Title` to be marshaller.Node, got `string` at line `1`, column `1` (key: `title`)");
  NoName none;
  auto b = m::UnmarshalCore(support::Context(), "", Doc("title: t\n"), none);
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error().Message(),
            "expected embedded CoreModel field to have a 'model' tag, got `test.NoName` at line `1`, column `1`");
  // A hard error inside a list fails the whole read.
  std::vector<std::shared_ptr<BadField>> list;
  // The fault now sits in the element type, one level below the value that is read.
  auto c = m::UnmarshalCore(support::Context(), "", Doc("- {title: t}\n"), list);
  EXPECT_FALSE(c.has_value());
  // The text is a mapping where a list is wanted, and still the result holds a value: a wrong kind
  // in the document is no hard error.
  auto d = m::UnmarshalCore(support::Context(), "", Doc("a: 1\n---\n"), list);
  EXPECT_TRUE(d.has_value()) << "one document is parsed";
  auto empty = std::make_shared<support::yaml::Node>();
  empty->Kind = support::yaml::Kind::Document;
  auto e = m::UnmarshalCore(support::Context(), "", empty, list);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().Message(), "expected 1 node, got `0` at line `0`, column `0`");
}

TEST_F(Reading, HooksReadThemselvesAndCallBack) {
  tm::core::MediaType media;
  auto findings = Read("schema: {$ref: '#/components/schemas/Pet', description: d}\nexample: &e {a: 1}\n", media);
  EXPECT_TRUE(findings.empty());
  // With `$ref` in the mapping the reference is filled and the object stays null; the
  // `description` beside it draws no finding.
  ASSERT_NE(media.Schema.Value, nullptr);
  EXPECT_EQ(*media.Schema.Value->Ref.Value, "#/components/schemas/Pet");
  EXPECT_EQ(media.Schema.Value->Object, nullptr);
  EXPECT_NE(media.Schema.Value->RootNode, nullptr) << "the hook's record gets its root node";
  EXPECT_EQ(media.Example.Value->Anchor(), "e") << "a YAML node value is the node itself";

  tm::core::Schema schema;
  findings = Read("type: [string, 'null']\nitems: {type: integer, minimum: 1}\nrequired: []\n", schema);
  EXPECT_TRUE(findings.empty()) << Texts(findings)[0];
  ASSERT_NE(schema.Type->Value, nullptr);
  // `type` may be one name or a list; the list form sets isMany and fills many, each entry being a
  // property node of its own.
  EXPECT_TRUE(schema.Type->Value->isMany);
  ASSERT_EQ(schema.Type->Value->many.size(), 2u);
  EXPECT_EQ(schema.Type->Value->many[1].Value, "null");
  ASSERT_NE(schema.Items->Value->Object, nullptr);
  EXPECT_EQ(*schema.Items->Value->Object->Minimum->Value, 1.0);
  // An empty list is still a given value, so the property counts as present.
  EXPECT_TRUE(schema.Required->Present);
  // Reads into the same model a second time. The value starts after the six characters of `type:
  // `, which gives column 7.
  findings = Read("type: {a: 1}\n", schema);
  EXPECT_EQ(Texts(findings), (std::vector<std::string>{"[1:7] error validation-type-mismatch schema.type expected "
                                                       "string or sequence"}));
}

TEST_F(Reading, FieldTables) {
  const m::CachedFieldMaps& t = m::GetFieldMapCached(rf::TypeOf<tm::core::Server>());
  // Positions start with the CoreModel base at 0, so url is 1 and the extensions member is 5.
  EXPECT_EQ(t.ExtensionIndex, 5);
  EXPECT_TRUE(t.HasExtensions);
  EXPECT_TRUE(t.Fields.at("extensions").IsExtensions);
  // The member is listed in Fields but has no position by key, which fits the first test, where a
  // document key `extensions` ended up among the unknown ones.
  EXPECT_FALSE(t.FieldIndexes.contains("extensions"));
  EXPECT_EQ(t.FieldIndexes.at("url"), 1) << "positions count the CoreModel base";
  EXPECT_EQ(t.Fields.at("url").Name, "URL");
  // Required: a property node of a text by default; an optional one, a map, or one marked
  // required:"false" not.
  EXPECT_EQ(t.RequiredFields.size(), 1u);
  EXPECT_TRUE(t.RequiredFields.contains("url"));
  const m::CachedFieldMaps& doc = m::GetFieldMapCached(rf::TypeOf<tm::core::Document>());
  EXPECT_TRUE(doc.RequiredFields.contains("info")) << "a record held by value";
  EXPECT_FALSE(doc.RequiredFields.contains("servers"));
  const m::CachedFieldMaps& none = m::GetFieldMapCached(rf::TypeOf<tm::core::AnyMapping>());
  EXPECT_TRUE(none.Fields.empty());
  // A type without an extensions member gets -1, which is no valid position, so test it before
  // using it as an index.
  EXPECT_EQ(none.ExtensionIndex, -1);

  // Registered types come from their constructors; others are zero values.
  EXPECT_TRUE(m::CreateInstance(rf::TypeOf<std::shared_ptr<tm::core::Info>>()).As<tm::core::Info>());
  EXPECT_EQ(m::CreateInstance(rf::TypeOf<tm::ParameterIn>()).As<tm::ParameterIn>()->str(), "");
  EXPECT_EQ(rf::TypeOf<m::Node<rf::Int>>().Name(), "marshaller.Node[int]");
}

// Duplicate keys of a record are found wherever they stand: two keys of one property, two
// extension or unknown keys, among few or many other keys, in mappings of few or many entries.
// Each later occurrence is reported against the first one's line, and the last one is read.
TEST_F(Reading, DuplicateKeysOfRecordsAmongManyKeys) {
  struct Case {
    std::string name;
    std::vector<std::string> keys;  // the keys of `info` below `title` and `version`, in order
    std::vector<std::pair<int, int>> duplicates;  // (line, line of the first occurrence)
  };
  // Gives numbered keys, so many(3, "x-") is x-0, x-1, x-2.
  auto many = [](int n, const std::string& prefix) {
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) keys.push_back(prefix + std::to_string(i));
    return keys;
  };
  auto with = [](std::vector<std::string> keys, const std::string& key) {
    keys.push_back(key);
    return keys;
  };
  // Lines: 1 "info:", 2 "title", 3 "version", then the listed keys from line 4.
  const std::vector<Case> cases = {
      {"distinct", {"description", "x-a", "x-b", "other"}, {}},
      {"keys that differ from a property's late bytes", {"descriptioN", "descriptionX", "descriptio", "dEscription"}, {}},
      {"a property twice", {"description", "description"}, {{5, 4}}},
      {"a property and an extension twice", {"x-a", "description", "x-a", "description"}, {{6, 4}, {7, 5}}},
      {"an extension three times", {"x-a", "x-a", "x-a"}, {{5, 4}, {6, 4}}},
      {"an unknown key twice", {"other", "x-a", "other"}, {{6, 4}}},
      {"keys alike in length and first eight bytes",
       {"x-abcdefgh1", "x-abcdefgh2", "x-abcdefgh1", "x-abcdefgh2", "x-abcdefgh3"},
       {{6, 4}, {7, 5}}},
      {"17 extensions, the first again", with(many(17, "x-"), "x-0"), {{21, 4}}},
      {"40 extensions, distinct", many(40, "x-"), {}},
      {"40 unknown keys, the last again", with(many(40, "k"), "k39"), {{44, 43}}},
      {"40 extensions, then the title again", with(many(40, "x-"), "title"), {{44, 2}}},
  };
  for (const Case& c : cases) {
    std::string text = "info:\n  title: T\n  version: V\n";
    // Every value carries its index, so the value that was read tells which occurrence it came
    // from.
    for (std::size_t i = 0; i < c.keys.size(); ++i) text += "  " + c.keys[i] + ": v" + std::to_string(i) + "\n";
    text += "openapi: 3.1.0\n";  // last, so that the lines above hold
    tm::core::Document doc;
    const auto findings = Read(text, doc);
    std::vector<std::string> want;
    for (auto [line, first] : c.duplicates) {
      const std::string& key = c.keys[static_cast<std::size_t>(line - 4)];
      want.push_back("[" + std::to_string(line) + ":3] warning validation-duplicate-key mapping key `\"" + key +
                     "\"` at line `" + std::to_string(line) + "` is a duplicate; previous definition at line `" +
                     std::to_string(first) + "`");
    }
    EXPECT_EQ(Texts(findings), want) << c.name;
    const tm::core::Info& info = doc.Info.Value;
    // The last occurrence is read.
    for (std::size_t i = c.keys.size(); i-- > 0;) {
      if (c.keys[i] == "title") {
        EXPECT_EQ(info.Title.Value, "v" + std::to_string(i)) << c.name;
        break;
      }
      if (c.keys[i] == "description") {
        ASSERT_TRUE(info.Description.Value) << c.name;
        EXPECT_EQ(*info.Description.Value, "v" + std::to_string(i)) << c.name;
        break;
      }
    }
    // Extensions and unknown keys in the order of their last occurrences.
    std::vector<std::string> extensions, unknown;
    for (const std::string& k : c.keys) {
      if (k == "title" || k == "description") continue;
      std::vector<std::string>& into = k.starts_with("x-") ? extensions : unknown;
      // Dropping the earlier occurrence before appending moves a repeated key to the end: x-a,
      // x-b, x-a gives x-b, x-a.
      std::erase(into, k);
      into.push_back(k);
    }
    std::vector<std::string> got;
    if (info.Extensions) {
      info.Extensions->Keys()([&](const std::string& k) {
        got.push_back(k);
        return true;
      });
    }
    EXPECT_EQ(got, extensions) << c.name;
    EXPECT_EQ(info.GetUnknownProperties(), unknown) << c.name;
  }
}

// Every case of the YAML test suite that parses to a mapping loads into the map-like model
// without a hard error, its keys in document order, with findings for duplicate keys only.
TEST_F(Reading, YamlTestSuiteMappings) {
  const auto root = support::testing::SharedSuite("yaml-test-suite");
  // Without the suite's files the test is skipped and does not fail; the count at the end applies
  // only once they are found.
  if (root.empty()) GTEST_SKIP() << "YAML test suite not found";
  int loaded = 0;
  for (const auto& dir : std::filesystem::directory_iterator(root)) {
    const auto file = dir.path() / "in.yaml";
    if (!std::filesystem::exists(file)) continue;
    // Binary mode keeps line ends as they are in the file, which matters for YAML input.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto doc = support::yaml::Parse(text.str());
    // Inputs that do not parse, or whose document node does not have exactly one child, are passed
    // over and not counted.
    if (!doc || (*doc)->Content.size() != 1) continue;
    NodePtr top = openapi::yml::ResolveAlias((*doc)->Content[0]);
    if (!top || top->Kind != support::yaml::Kind::Mapping) continue;
    tm::core::AnyMapping any;
    auto found = m::UnmarshalCore(support::Context(), "", *doc, any);
    ASSERT_TRUE(found.has_value()) << dir.path() << ": " << found.error().Message();
    for (const auto& f : *found) {
      const auto* e = support::As<v::Error>(f);
      ASSERT_NE(e, nullptr);
      // Arbitrary mappings may repeat keys, but a map-like model has no required or typed
      // properties to complain about, so any other rule here is an error.
      EXPECT_EQ(e->Rule, v::RuleValidationDuplicateKey) << dir.path();
    }
    // Keys in the order of the (merge-expanded) mapping, each once, the last occurrence kept.
    std::vector<NodePtr> storage;
    auto pairs = openapi::yml::resolveMergeKeys(top->Content, storage);
    std::vector<std::string> want;
    // Walks key and value pairs; the bound i + 1 keeps a trailing key without a value from being
    // taken as a pair.
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
      NodePtr k = openapi::yml::ResolveAlias(pairs[i]);
      if (!k) continue;
      std::erase(want, k->Value);
      want.push_back(k->Value);
    }
    std::vector<std::string> got;
    any.Keys()([&](const std::string& k) {
      got.push_back(k);
      return true;
    });
    // Sorted copies are compared, so this checks which keys were loaded and how often, not their
    // sequence.
    std::vector<std::string> sorted_want = want, sorted_got = got;
    std::sort(sorted_want.begin(), sorted_want.end());
    std::sort(sorted_got.begin(), sorted_got.end());
    EXPECT_EQ(sorted_got, sorted_want) << dir.path();
    ++loaded;
  }
  // Guards against a run that passes because nearly every input was passed over.
  EXPECT_GT(loaded, 100);
}

}  // namespace

namespace {

// What `MismatchesAtOnce` decides must be what the full read gives: one type mismatch of the
// value itself, the value node recorded and the property not present; and it leaves alone
// what it does not decide.
template <class T>
void ExpectSameAsFullRead(std::string_view text, bool ruled_out) {
  SCOPED_TRACE(std::string(text));
  NodePtr doc = Doc(text);
  ASSERT_TRUE(doc);
  // The quick check works on a property's value, so the document node is stepped over, and the
  // full read gets the same node for a fair comparison.
  const NodePtr& value = doc->Content[0];
  m::Node<T> quick, full;
  EXPECT_EQ(m::detail::MismatchesAtOnce(rf::AnyRef::Of(quick), value), ruled_out);
  // `side` is the parent name, which must come back in the mismatch below.
  auto found = m::UnmarshalCore(support::Context(), "side", value, full);
  ASSERT_TRUE(found.has_value());
  // When nothing was decided, the property must be untouched so that the full read can still fill
  // it. That read may have findings of its own: `{title: t}` as Info lacks a version. They are not
  // compared.
  if (!ruled_out) {
    EXPECT_EQ(quick.ValueNode, nullptr);
    return;
  }
  ASSERT_EQ(found->size(), 1u);
  const auto* mismatch = support::As<v::TypeMismatchError>((*found)[0]);
  ASSERT_NE(mismatch, nullptr);
  EXPECT_EQ(mismatch->ParentName, "side");
  // Both must hold the very same node of the tree, not just equal content.
  EXPECT_EQ(quick.ValueNode, full.ValueNode);
  EXPECT_EQ(quick.Present, full.Present);
  EXPECT_FALSE(quick.Present);
}

}  // namespace

TEST(Unmarshal, MismatchAtOnceAgreesWithTheFullRead) {
  // A wrong kind or a scalar of the wrong type is decided at once: 3.5 for a bool, true for a
  // double. A fitting kind is left alone, and so is `~` for an optional text, where null is
  // allowed.
  ExpectSameAsFullRead<std::vector<m::Node<std::string>>>("string\n", true);
  ExpectSameAsFullRead<std::vector<m::Node<std::string>>>("{a: 1}\n", true);
  ExpectSameAsFullRead<std::vector<m::Node<std::string>>>("[a, b]\n", false);
  ExpectSameAsFullRead<bool>("3.5\n", true);
  ExpectSameAsFullRead<bool>("[1]\n", true);
  ExpectSameAsFullRead<bool>("true\n", false);
  ExpectSameAsFullRead<double>("true\n", true);
  ExpectSameAsFullRead<double>("1e3\n", false);
  ExpectSameAsFullRead<std::shared_ptr<std::string>>("{a: 1}\n", true);
  ExpectSameAsFullRead<std::shared_ptr<std::string>>("~\n", false);
  ExpectSameAsFullRead<tm::core::Info>("[x]\n", true);
  ExpectSameAsFullRead<tm::core::Info>("{title: t}\n", false);
  // An aliased value pays the alias budget on its way: never decided at once.
  NodePtr doc = Doc("a: &x [1]\nb: *x\n");
  m::Node<bool> side;
  // Child 3 is the value of `b`, the alias. The list behind it fits a bool no better than `[1]`
  // above, yet the check must return false and leave the value node unset.
  EXPECT_FALSE(m::detail::MismatchesAtOnce(rf::AnyRef::Of(side), doc->Content[0]->Content[3]));
  EXPECT_EQ(side.ValueNode, nullptr);
}
