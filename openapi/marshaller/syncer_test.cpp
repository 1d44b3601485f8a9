#include "openapi/marshaller/syncer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/yml/nodes.h"
#include "support/yaml/yaml.h"

namespace sync_tests {

namespace m = openapi::marshaller;
namespace tm = openapi::marshaller::testmodels;
namespace rf = support::reflect;
namespace y = support::yaml;
using support::yaml::NodePtr;

constexpr std::string_view kDocument =
    "openapi: 3.1.0\n"
    "info:\n"
    "  title: Pets # the name\n"
    "  version: 1.0\n"
    "  x-logo: {url: l}\n"
    "  x-id: 7\n"
    "servers:\n"
    "  - url: https://a # first\n"
    "    variables: {region: eu, tier: gold}\n"
    "  - url: https://b # second\n"
    "  - url: https://c\n"
    "paths:\n"
    "  /pets:\n"
    "    get:\n"
    "      operationId: list\n"
    "      summary: yes\n"
    "      tags: [a, b]\n"
    "      responses:\n"
    "        '200':\n"
    "          description: 'OK'\n"
    "          content:\n"
    "            application/json:\n"
    "              schema: {type: array, items: {$ref: '#/components/schemas/Pet'}}\n"
    "              example: {id: 1}\n"
    "components:\n"
    "  schemas:\n"
    "    Pet: {type: object, required: [id], properties: {id: {type: integer}}}\n";

tm::Document Load(std::string_view text) {
  tm::Register();
  tm::Document doc;
  auto found = m::UnmarshalBytes(support::Context(), text, rf::AnyRef::Of(doc));
  EXPECT_TRUE(found.has_value()) << (found ? "" : found.error().Message());
  return doc;
}

NodePtr Scalar(std::string text, std::string tag = "!!str") {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Tag = std::move(tag);
  n->Value = std::move(text);
  return n;
}

std::string Write(const NodePtr& node) {
  auto out = y::Emit(*node);
  EXPECT_TRUE(out.has_value());
  return out ? *out : std::string();
}

NodePtr Sync(tm::Document& doc) {
  auto r = m::Sync(support::Context(), rf::AnyRef::Of(doc));
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return r ? *r : nullptr;
}

TEST(Syncing, UneditedDocumentKeepsEveryNodeAndByte) {
  tm::Document doc = Load(kDocument);
  const NodePtr root = doc.GetRootNode();
  const std::string before = Write(root);
  const NodePtr title_key = doc.Info.GetPropertyNode("Title");
  const NodePtr example = doc.Paths->Get("/pets").first->Get->Responses->Get("200").first->Content->Get("application/json")
                              .first->GetCore()->Example.ValueNode;
  const NodePtr server_b = doc.Servers[1]->GetRootNode();
  ASSERT_TRUE(title_key && example && server_b);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Sync(doc), root);
    EXPECT_EQ(Write(root), before);  // `version: 1.0` stays plain, `yes` stays `yes`
  }
  EXPECT_EQ(doc.Info.GetPropertyNode("Title"), title_key);
  EXPECT_EQ(doc.Servers[1]->GetRootNode(), server_b);
  EXPECT_EQ(doc.Paths->Get("/pets").first->Get->Responses->Get("200").first->Content->Get("application/json")
                .first->GetCore()->Example.ValueNode,
            example);
  EXPECT_TRUE(doc.GetCore()->GetValid());
}

TEST(Syncing, EditsChangeOnlyWhatTheyTouch) {
  tm::Document doc = Load(kDocument);
  const NodePtr root = doc.GetRootNode();
  auto get = doc.Paths->Get("/pets").first->Get;
  const NodePtr summary_node = get->GetCore()->Summary.ValueNode;
  get->Summary = "edited";                 // keeps its node
  auto ok = get->Responses->Get("200").first;
  ok->Description = "Fine";                // keeps its quotes
  get->OperationID.reset();                // removed
  get->Description = "new";                // appended
  doc.Info.Title = "Cats";                 // the comment stays
  doc.Info.Description = "All cats";
  EXPECT_EQ(Sync(doc), root);
  EXPECT_EQ(get->GetCore()->Summary.ValueNode, summary_node);
  EXPECT_FALSE(get->GetCore()->OperationID.Present);
  EXPECT_TRUE(get->GetCore()->OperationID.Value != nullptr);  // the core's reference stays, emptied
  const std::string out = Write(root);
  EXPECT_NE(out.find("summary: edited\n"), std::string::npos) << out;
  EXPECT_NE(out.find("description: 'Fine'\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("operationId"), std::string::npos) << out;
  EXPECT_NE(out.find("  title: Cats # the name\n  version: 1.0\n  x-logo: {url: l}\n  x-id: 7\n  description: All cats\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("      tags: [a, b]\n      responses:"), std::string::npos) << out;
  EXPECT_NE(out.find("description: new\n"), std::string::npos) << out;
}

// A sync writes only the models edited since they were last read or written, and the models
// on their way: a node changed behind the models' back keeps its change while the model that
// holds it is unedited, and is written from the model once that model is edited.
TEST(Syncing, OnlyEditedModelsAreSynced) {
  tm::Document doc = Load(kDocument);
  const NodePtr root = doc.GetRootNode();
  auto get = doc.Paths->Get("/pets").first->Get;
  const NodePtr title = std::as_const(doc.Info).GetCore()->Title.ValueNode;
  const NodePtr summary = std::as_const(*get).GetCore()->Summary.ValueNode;
  ASSERT_TRUE(title && summary);
  title->Value = "Changed";
  summary->Value = "changed";
  EXPECT_EQ(Sync(doc), root);
  std::string out = Write(root);
  EXPECT_NE(out.find("  title: Changed # the name\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      summary: changed\n"), std::string::npos) << out;
  // The operation edited: it is synced, its summary written from the model again.
  get->Description = "new";
  EXPECT_EQ(Sync(doc), root);
  out = Write(root);
  EXPECT_NE(out.find("      summary: yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("description: new\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  title: Changed # the name\n"), std::string::npos) << out;
  // Likewise the info, held by value, once edited.
  doc.Info.Version = "2.0";
  EXPECT_EQ(Sync(doc), root);
  out = Write(root);
  EXPECT_NE(out.find("  title: Pets # the name\n  version: \"2.0\"\n"), std::string::npos) << out;
}

TEST(Syncing, ListsPairElementsByNodeAndPosition) {
  tm::Document doc = Load(kDocument);
  NodePtr a = doc.Servers[0]->GetRootNode(), b = doc.Servers[1]->GetRootNode(), c = doc.Servers[2]->GetRootNode();
  // Reorder and remove the middle one, then append a new server made in code.
  std::swap(doc.Servers[0], doc.Servers[2]);
  doc.Servers.erase(doc.Servers.begin() + 1);
  auto fresh = std::make_shared<tm::Server>();
  fresh->URL = "https://d";
  doc.Servers.push_back(fresh);
  auto get = doc.Paths->Get("/pets").first->Get;
  const NodePtr tags = get->GetCore()->Tags.ValueNode;
  const NodePtr tag_a = openapi::yml::ResolveAlias(tags)->Content[0];
  get->Tags = std::vector<std::string>{"b", "a", "c"};
  NodePtr root = Sync(doc);
  const NodePtr servers = openapi::yml::GetMapElementNodes(support::Context(), root, "servers").ValueNode;
  ASSERT_EQ(servers->Content.size(), 3u);
  EXPECT_EQ(servers->Content[0], c);
  EXPECT_EQ(servers->Content[1], a);
  EXPECT_NE(servers->Content[2], b);
  EXPECT_EQ(doc.Servers[2]->GetRootNode(), servers->Content[2]);
  EXPECT_EQ(doc.GetCore()->Servers.Value.size(), 3u);
  EXPECT_EQ(openapi::yml::ResolveAlias(tags)->Content[0], tag_a);
  EXPECT_EQ(tag_a->Value, "b");
  const std::string out = Write(root);
  EXPECT_NE(out.find("  - url: https://c\n  - url: https://a # first\n    variables: {region: eu, tier: gold}\n  - url: https://d\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("tags: [b, a, c]"), std::string::npos) << out;
  // The same model twice: the second gets a node of its own.
  doc.Servers.push_back(doc.Servers[0]);
  root = Sync(doc);
  EXPECT_NE(servers->Content[0], servers->Content[3]);
  // Empty and absent lists.
  get->Tags = std::vector<std::string>{};
  Sync(doc);
  EXPECT_NE(Write(root).find("tags: []"), std::string::npos);
  get->Tags.reset();
  Sync(doc);
  EXPECT_EQ(Write(root).find("tags:"), std::string::npos);
}

TEST(Syncing, OrderedMapsAndExtensionsKeepTheirPlaces) {
  tm::Document doc = Load(kDocument);
  auto& server = *doc.Servers[0];
  const NodePtr eu = server.GetCore()->Variables.Value->Get("region").first.ValueNode;
  server.Variables->Set(tm::VariableName("region"), "us");
  server.Variables->Delete(tm::VariableName("tier"));
  server.Variables->Set(tm::VariableName("zone"), "1");
  doc.Info.Extensions->Set("x-id", Scalar("8", "!!int"));
  doc.Info.Extensions->Delete("x-logo");
  doc.Info.Extensions->Set("x-new", Scalar("nv"));
  NodePtr root = Sync(doc);
  EXPECT_EQ(server.GetCore()->Variables.Value->Get("region").first.ValueNode, eu);
  const std::string out = Write(root);
  EXPECT_NE(out.find("variables: {region: us, zone: \"1\"}"), std::string::npos) << out;
  EXPECT_NE(out.find("  x-id: 8\n  x-new: nv\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("x-logo"), std::string::npos) << out;
  EXPECT_EQ(doc.GetCore()->Info.Value.Extensions->Len(), 2);
}

// A key of an ordered map renamed in the high-level map: the entry keeps its place, its key
// node and its value's nodes with their comments and styles; only the key text changes. The
// high-level order is not followed for keys already there, as for any other entry.
TEST(Syncing, RenamedMapKeysKeepTheirPlacesAndNodes) {
  constexpr std::string_view kPaths =
      "openapi: 3.1.0\n"
      "paths:\n"
      "  /a: # first\n"
      "    summary: 'a'\n"
      "  /b:\n"
      "    summary: \"b\"\n"
      "  /c:\n"
      "    summary: c\n";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;  // new key, the item it takes
    std::string_view paths;                                    // what is written under `paths:`
  } cases[] = {
      {"one renamed", {{"/renamed", "/a"}, {"/b", "/b"}, {"/c", "/c"}},
       "  /renamed: # first\n    summary: 'a'\n  /b:\n    summary: \"b\"\n  /c:\n    summary: c\n"},
      {"two renamed and reordered", {{"/y", "/b"}, {"/x", "/a"}, {"/c", "/c"}},
       "  /x: # first\n    summary: 'a'\n  /y:\n    summary: \"b\"\n  /c:\n    summary: c\n"},
      {"renamed and one removed", {{"/c", "/c"}, {"/z", "/b"}},
       "  /z:\n    summary: \"b\"\n  /c:\n    summary: c\n"},
      // Kept under its own key too: a copy, appended with nodes of its own.
      {"copied, not renamed", {{"/a", "/a"}, {"/b", "/b"}, {"/c", "/c"}, {"/d", "/a"}},
       "  /a: # first\n    summary: 'a'\n  /b:\n    summary: \"b\"\n  /c:\n    summary: c\n  /d:\n    summary: a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tm::Document doc = Load(kPaths);
    const NodePtr mapping = doc.Paths->GetRootNode();
    std::map<std::string, std::pair<NodePtr, NodePtr>> nodes;  // old key → its key and value nodes
    for (std::size_t i = 0; i + 1 < mapping->Content.size(); i += 2)
      nodes[mapping->Content[i]->Value] = {mapping->Content[i], mapping->Content[i + 1]};
    tm::PathItemMap renamed;
    renamed.Init();
    for (const auto& [key, from] : c.entries) renamed.Set(key, doc.Paths->Get(from).first);
    static_cast<tm::PathItemMap&>(*doc.Paths) = renamed;
    const std::string out = Write(Sync(doc));
    EXPECT_EQ(out, "openapi: 3.1.0\npaths:\n" + std::string(c.paths));
    // Every renamed entry holds its old nodes, and the core map has the keys in the written order.
    const NodePtr after = doc.Paths->GetRootNode();
    std::vector<std::string> written;
    for (std::size_t i = 0; i + 1 < after->Content.size(); i += 2) written.push_back(after->Content[i]->Value);
    for (const auto& [key, from] : c.entries) {
      auto at = std::find(written.begin(), written.end(), key);
      ASSERT_NE(at, written.end()) << key;
      const std::size_t i = 2 * static_cast<std::size_t>(at - written.begin());
      if (key != from && std::none_of(c.entries.begin(), c.entries.end(), [&](const auto& e) { return e.first == from; })) {
        EXPECT_EQ(after->Content[i], nodes[from].first) << key;
        EXPECT_EQ(after->Content[i + 1], nodes[from].second) << key;
      }
    }
    std::vector<std::string> core_keys;
    doc.GetCore()->Paths.Value->Keys()([&](const std::string& k) {
      core_keys.push_back(k);
      return true;
    });
    EXPECT_EQ(core_keys, written);
  }
}

// A list property whose node is of another kind (read with a type mismatch, as no list) is
// written back as it was while the list stays empty; elements get a new sequence in its place.
// The wide schema record tells absent properties by their presence alone: each kind of
// optional high-level value (in-place optionals of text, numbers, booleans and lists, shared
// records, raw nodes) is added, changed and removed there like anywhere else.
TEST(Syncing, WideRecordOptionalPropertiesOfEveryKind) {
  const std::string text =
      "components:\n  schemas:\n    S:\n      format: f\n      maximum: 3\n      readOnly: true\n"
      "      minLength: 2\n      enum: [a]\n      default: d\n      not: {type: string}\n";
  struct Case {
    const char* name;
    void (*edit)(tm::Schema&);
    const char* expected;  // the schema's lines after the edit
  };
  const Case cases[] = {
      {"unedited", [](tm::Schema&) {},
       "      format: f\n      maximum: 3\n      readOnly: true\n      minLength: 2\n      enum: [a]\n"
       "      default: d\n      not: {type: string}\n"},
      {"removed", [](tm::Schema& s) {
         s.Format.reset();
         s.Maximum.reset();
         s.ReadOnly.reset();
         s.MinLength.reset();
         s.Enum.reset();
         s.Default = nullptr;
         s.Not = nullptr;
       },
       "{}\n"},
      {"changed", [](tm::Schema& s) {
         s.Format = "g";
         s.Maximum = 4.5;
         s.ReadOnly = false;
         s.MinLength = 7;
         s.Enum->push_back(Scalar("b"));
       },
       "      format: g\n      maximum: 4.5\n      readOnly: false\n      minLength: 7\n      enum: [a, b]\n"
       "      default: d\n      not: {type: string}\n"},
      {"added", [](tm::Schema& s) {
         s.Title = "t";
         s.Minimum = 1;
         s.WriteOnly = true;
         s.MaxItems = 9;
         s.Examples = std::vector<NodePtr>{Scalar("e")};
         s.Const = Scalar("c");
         s.Contains = std::make_shared<tm::SchemaOrRef>();
         s.Contains->Ref = "#/x";
       },
       "      format: f\n      maximum: 3\n      readOnly: true\n      minLength: 2\n      enum: [a]\n"
       "      default: d\n      not: {type: string}\n      title: t\n      examples:\n        - e\n"
       "      const: c\n      minimum: 1\n      maxItems: 9\n      contains:\n        $ref: \"#/x\"\n"
       "      writeOnly: true\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tm::Document doc = Load(text);
    auto schema = doc.Components->Schemas->Get("S").first;
    ASSERT_TRUE(schema && schema->Object);
    c.edit(*schema->Object);
    const std::string expected = std::string(c.expected) == "{}\n" ? "components:\n  schemas:\n    S: {}\n"
                                                                    : "components:\n  schemas:\n    S:\n" + std::string(c.expected);
    EXPECT_EQ(Write(Sync(doc)), expected);
    // A second sync of the same model changes nothing more.
    EXPECT_EQ(Write(Sync(doc)), expected);
  }
}

TEST(Syncing, ListOverANodeOfAnotherKind) {
  for (const std::string tags : {"{a: 1}", "x"}) {
    SCOPED_TRACE(tags);
    const std::string text = "openapi: 3.1.0\npaths:\n  /p:\n    get:\n      tags: " + tags + "\n      summary: s\n";
    tm::Document doc = Load(text);
    auto get = doc.Paths->Get("/p").first->Get;
    const NodePtr old = get->GetCore()->Tags.ValueNode;
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(Write(Sync(doc)), text);
    get->Tags = std::vector<std::string>{"t"};
    EXPECT_EQ(Write(Sync(doc)), "openapi: 3.1.0\npaths:\n  /p:\n    get:\n      tags:\n        - t\n      summary: s\n");
    EXPECT_EQ(Write(old), tags + "\n");  // the old node was not written into
  }
}

// A record held by value that the document does not have stays absent while it holds nothing
// (reading gives it just so), and is written once it is given something.
TEST(Syncing, AbsentRecordHeldByValueIsWrittenOnlyOnceEdited) {
  const std::string text = "openapi: 3.1.0\npaths: {}\n";
  tm::Document doc = Load(text);
  EXPECT_EQ(Write(Sync(doc)), text);
  EXPECT_FALSE(doc.GetCore()->Info.Present);
  EXPECT_FALSE(doc.GetCore()->GetValid());  // still without its required `info`
  doc.Info.Title = "T";
  EXPECT_EQ(Write(Sync(doc)), "openapi: 3.1.0\npaths: {}\ninfo:\n  title: T\n");
  EXPECT_TRUE(doc.GetCore()->Info.Present);
}

TEST(Syncing, ModelsBuiltInCodeWriteKeysInDeclaredOrder) {
  tm::Register();
  tm::Info info;
  info.Version = "2";
  info.Title = "T";
  info.Description = "d";
  auto r = m::Sync(support::Context(), rf::AnyRef::Of(info));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(Write(*r), "title: T\ndescription: d\nversion: \"2\"\n");
  tm::Components empty;
  r = m::Sync(support::Context(), rf::AnyRef::Of(empty));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(Write(*r), "{}\n");
}

// An empty list that is there is written: as a map value, as a list element, or as a record's
// list that the document had. Only a record's plain list that is empty and has no node of its
// own stands for an absent list, as reading gives one.
TEST(Syncing, PresentEmptyListsAreWritten) {
  tm::Register();
  const support::Context ctx;
  // Map values: an entry with an empty list keeps its key (a requirement `{key: []}`).
  openapi::sequencedmap::Map<std::string, std::vector<std::string>> scopes;
  scopes.Set("a", {});
  scopes.Set("b", {"read"});
  openapi::sequencedmap::Map<std::string, m::Node<std::vector<m::Node<std::string>>>> core;
  core.Init();
  auto r = m::SyncValue(ctx, rf::AnyRef::Of(scopes), rf::AnyRef::Of(core), nullptr, false);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  ASSERT_NE(*r, nullptr);
  EXPECT_EQ(Write(*r), "a: []\nb:\n  - read\n");
  EXPECT_EQ(core.Len(), 2);
  // Emptied after being written: still there, still written.
  scopes.Set("b", {});
  r = m::SyncValue(ctx, rf::AnyRef::Of(scopes), rf::AnyRef::Of(core), *r, false);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(Write(*r), "a: []\nb: []\n");
  // List elements: an empty inner list stays in its place.
  std::vector<std::vector<std::string>> rows = {{"x"}, {}, {"z"}};
  std::vector<std::vector<std::string>> rows_core;
  r = m::SyncValue(ctx, rf::AnyRef::Of(rows), rf::AnyRef::Of(rows_core), nullptr, false);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(Write(*r), "- - x\n- []\n- - z\n");
  // Record properties: a plain list the document lacks stays absent while empty, in a loaded
  // model and in one built in code; one the document has is written empty once emptied.
  const std::string text = "openapi: 3.1.0\npaths:\n  /p:\n    get:\n      summary: s\n    post:\n      parameters: [{name: a, in: query}]\n";
  tm::Document doc = Load(text);
  EXPECT_EQ(Write(Sync(doc)), text);
  auto item = doc.Paths->Get("/p").first;
  EXPECT_EQ(item->Get->GetCore()->Parameters.KeyNode, nullptr);
  item->Post->Parameters.clear();
  EXPECT_EQ(Write(Sync(doc)), "openapi: 3.1.0\npaths:\n  /p:\n    get:\n      summary: s\n    post:\n      parameters: []\n");
  tm::PathItem built;
  built.Summary = "s";
  r = m::Sync(ctx, rf::AnyRef::Of(built));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(Write(*r), "summary: s\n");
}

TEST(Syncing, HooksAndMergeKeys) {
  tm::Document doc = Load(kDocument);
  auto schemas = doc.Components->Schemas;
  auto pet = schemas->Get("Pet").first;
  pet->Object->Type->Single.reset();
  pet->Object->Type->Many = {"object", "null"};
  auto media = doc.Paths->Get("/pets").first->Get->Responses->Get("200").first->Content->Get("application/json").first;
  media->Schema->Object->Items->Ref = "#/components/schemas/Other";
  const std::string out = Write(Sync(doc));
  EXPECT_NE(out.find("Pet: {type: [object, \"null\"], required: [id]"), std::string::npos) << out;
  EXPECT_NE(out.find("items: {$ref: '#/components/schemas/Other'}"), std::string::npos) << out;

  tm::AnyMapping mapping;
  tm::Register();
  const std::string merged = "base: &b {x: 1}\nm:\n  <<: *b\n  y: 2\n";
  ASSERT_TRUE(m::UnmarshalBytes(support::Context(), merged, rf::AnyRef::Of(mapping)).has_value());
  auto r = m::Sync(support::Context(), rf::AnyRef::Of(mapping));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(Write(*r), merged);
  // A key the mapping has through a merge key counts as present; a new value gets a pair of
  // its own and leaves the merge source alone.
  tm::AnyMapping top;
  const std::string with_merge = "<<: {a: 1}\nb: 2\n";
  ASSERT_TRUE(m::UnmarshalBytes(support::Context(), with_merge, rf::AnyRef::Of(top)).has_value());
  r = m::Sync(support::Context(), rf::AnyRef::Of(top));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(Write(*r), with_merge);
  top.Set("a", Scalar("3", "!!int"));
  r = m::Sync(support::Context(), rf::AnyRef::Of(top));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(Write(*r), "<<: {a: 1}\nb: 2\na: 3\n");
  r = m::Sync(support::Context(), rf::AnyRef::Of(top));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(Write(*r), "<<: {a: 1}\nb: 2\na: 3\n");
}

TEST(Syncing, RequiredPropertiesAliasesAndAbsentElements) {
  // A plain text property without a `required` mark is required; `port` is marked not required.
  tm::Document doc = Load("openapi: 3.1.0\ninfo: {version: '1'}\nservers:\n  - url: &u https://a\n  - url: *u\n");
  Sync(doc);
  EXPECT_FALSE(doc.GetCore()->Info.Value.GetValid());
  EXPECT_TRUE(doc.GetCore()->Info.Value.GetValidYaml());
  EXPECT_TRUE(doc.Servers[0]->GetCore()->GetValid());
  doc.Info.Title = "T";
  NodePtr root = Sync(doc);
  EXPECT_TRUE(doc.GetCore()->Info.Value.GetValid());
  // Editing a value behind an alias edits the anchored node.
  doc.Servers[1]->URL = "https://z";
  doc.Servers.push_back(nullptr);  // an absent element leaves no entry
  root = Sync(doc);
  EXPECT_EQ(doc.Servers.size(), 3u);
  EXPECT_EQ(doc.GetCore()->Servers.Value.size(), 2u);
  EXPECT_EQ(Write(root), "openapi: 3.1.0\ninfo: {version: '1', title: T}\nservers:\n  - url: &u https://z\n  - url: *u\n");
}

TEST(Syncing, PropertyNodes) {
  tm::Register();
  m::Node<std::shared_ptr<std::string>> property;
  std::shared_ptr<std::string> absent;
  auto r = property.SyncValue(support::Context(), "k", rf::AnyRef::Of(absent));
  ASSERT_TRUE(r.has_value());
  ASSERT_NE(r->KeyNode, nullptr);
  EXPECT_EQ(r->KeyNode->Value, "k");
  EXPECT_EQ(r->ValueNode, nullptr);
  const NodePtr key = r->KeyNode;
  std::string text = "v";
  r = property.SyncValue(support::Context(), "k", rf::AnyRef::Of(text));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->KeyNode, key);
  ASSERT_NE(r->ValueNode, nullptr);
  EXPECT_EQ(r->ValueNode->Value, "v");
  EXPECT_EQ(*property.Value, "v");
  // A named text type is written as text.
  std::string plain;
  tm::ParameterIn in("query");
  auto node = m::SyncValue(support::Context(), rf::AnyRef::Of(in), rf::AnyRef::Of(plain), nullptr, false);
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(plain, "query");
  EXPECT_EQ((*node)->Value, "query");
  // Map values that are property nodes keep their keys.
  tm::Document doc = Load(kDocument);
  doc.Servers[0]->Variables->Set(tm::VariableName("region"), "us");
  Sync(doc);
  const auto& entry = doc.Servers[0]->GetCore()->Variables.Value->Get("region").first;
  EXPECT_EQ(entry.Key, "region");
  EXPECT_EQ(entry.KeyNode->Value, "region");
}

TEST(Syncing, Failures) {
  EXPECT_EQ(m::Sync(support::Context(), rf::AnyRef()).error().Message(), "nil model");
  std::shared_ptr<tm::Info> none;
  EXPECT_EQ(m::Sync(support::Context(), rf::AnyRef::Of(none)).error().Message(), "nil model");
  tm::Info info;
  std::vector<std::string> list;
  auto r = m::SyncValue(support::Context(), rf::AnyRef::Of(info), rf::AnyRef::Of(list), nullptr, false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "SyncValue expected target to be struct, got slice");
  EXPECT_EQ(m::SyncValue(support::Context(), rf::AnyRef::Of(info), rf::AnyRef(), nullptr, false).error().Message(),
            "SyncValue expected target to be a pointer, got invalid");
  // A map value that cannot be synced leaves no entry behind, new or old.
  openapi::sequencedmap::Map<tm::VariableName, std::string> texts;
  texts.Set(tm::VariableName("a"), "x");
  openapi::sequencedmap::Map<std::string, std::shared_ptr<tm::core::MediaType>> media;
  media.Init();
  r = m::SyncValue(support::Context(), rf::AnyRef::Of(texts), rf::AnyRef::Of(media), nullptr, false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "SyncValue expected target to be string, got struct");
  EXPECT_EQ(media.Len(), 0);
  // An empty source empties the target and gives no node.
  std::shared_ptr<std::string> absent;
  std::string text = "x";
  r = m::SyncValue(support::Context(), rf::AnyRef::Of(absent), rf::AnyRef::Of(text), nullptr, false);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, nullptr);
  EXPECT_EQ(text, "");
}

}  // namespace sync_tests
