/*
 * Exercises the path from YAML or JSON text to core records to high-level models against the
 * OpenAPI-shaped test models, then the extension reader and the type table behind a per-thread
 * cache. Most tests go through `Load`, which registers the test models and then reads a text, so
 * one call runs parsing, core reading and populating; a few call the populating functions directly
 * on hand-made core values. Results come on two levels that the checks keep apart: an error when
 * nothing could be read, and a list of findings when reading went through. Many expectations rest
 * on the exact text and layout of one shared document, including line and column numbers.
 */
#include "openapi/marshaller/populator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <sstream>
#include <thread>
#include <atomic>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/marshaller/type_table.h"
#include "openapi/validation/validation.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

namespace m = openapi::marshaller;
namespace tm = openapi::marshaller::testmodels;
namespace rf = support::reflect;
namespace v = openapi::validation;
using support::yaml::NodePtr;

constexpr std::string_view kDocument =
    "openapi: 3.1.0\n"
    "info:\n"
    "  title: Pets\n"
    "  description: All pets\n"
    "  version: '1'\n"
    "  x-logo: {url: l}\n"
    "  x-id: 7\n"
    "servers:\n"
    "  - url: https://a\n"
    "    port: 8080\n"
    "    variables: {region: eu, tier: gold}\n"
    "paths:\n"
    "  /pets:\n"
    "    get:\n"
    "      operationId: list\n"
    "      tags: []\n"
    "      parameters:\n"
    "        - {name: limit, in: query, required: true}\n"
    "      responses:\n"
    "        '200':\n"
    "          description: OK\n"
    "          content:\n"
    "            application/json:\n"
    "              schema: {type: array, items: {$ref: '#/components/schemas/Pet'}}\n"
    "              example: {id: 1}\n"
    "    post:\n"
    "      summary: add\n"
    "components:\n"
    "  schemas:\n"
    "    Pet: {type: object, required: [id], properties: {id: {type: integer}}}\n"
    "security:\n"
    "  - {}\n";

// Registers before reading, since the reader finds the models through their registration; repeated
// calls are expected, as nearly every test makes one. `out` is filled in place, so values the
// caller set beforehand can be checked afterwards.
m::ReadResult Load(std::string_view text, tm::Document& out) {
  tm::Register();
  return m::UnmarshalBytes(support::Context(), text, rf::AnyRef::Of(out));
}

TEST(Populating, FillsTheHighLevelTwins) {
  tm::Document doc;
  // Set before loading, so the later check can tell a field left alone from one that was reset.
  doc.SourcePath = "kept";
  auto findings = Load(kDocument, doc);
  ASSERT_TRUE(findings.has_value()) << findings.error().Message();
  EXPECT_TRUE(findings->empty());
  EXPECT_EQ(doc.OpenAPI, "3.1.0");
  EXPECT_EQ(doc.Info.Title, "Pets");
  EXPECT_EQ(doc.Info.Description, "All pets");
  EXPECT_EQ(doc.SourcePath, "kept") << "fields of the high-level layer only are left alone";
  // Extensions: the core's nodes themselves, in order, linked to the core map.
  ASSERT_NE(doc.Info.Extensions, nullptr);
  // Of the five keys under `info`, `x-logo` and `x-id` land here; `title`, `description` and
  // `version` have fields of their own.
  EXPECT_EQ(doc.Info.Extensions->Len(), 2);
  EXPECT_EQ(doc.Info.Extensions->First()->Key, "x-logo");
  const auto* core_info = doc.Info.GetCore();
  ASSERT_NE(core_info, nullptr);
  EXPECT_EQ(doc.Info.Extensions->GetCore(), core_info->Extensions);
  // Both sides are node pointers, so this demands the same node and not merely an equal one.
  EXPECT_EQ(doc.Info.Extensions->GetOrZero("x-id"), core_info->Extensions->GetOrZero("x-id").Value);
  // The YAML scalar is the number 7; asked for as a string it gives its text, "7".
  EXPECT_EQ(openapi::extensions::GetExtensionValue<std::string>(doc.Info.Extensions.get(), "x-id").value(), "7");
  // Scalars, named texts and named map keys.
  ASSERT_EQ(doc.Servers.size(), 1u);
  EXPECT_EQ(doc.Servers[0]->Port, 8080);
  ASSERT_NE(doc.Servers[0]->Variables, nullptr);
  EXPECT_EQ(doc.Servers[0]->Variables->GetOrZero(tm::VariableName("tier")), "gold");
  // Entry order follows the document: `region` is written before `tier`. The key is compared as
  // the named type, which shows that the core's text key was converted.
  EXPECT_EQ(doc.Servers[0]->Variables->First()->Key, tm::VariableName("region"));
  EXPECT_EQ(doc.Servers[0]->Description, std::nullopt);
  // Map-like records, lists, hooks.
  ASSERT_NE(doc.Paths, nullptr);
  auto pets = doc.Paths->GetOrZero("/pets");
  ASSERT_NE(pets, nullptr);
  ASSERT_NE(pets->Get, nullptr);
  EXPECT_EQ(pets->Get->OperationID, "list");
  // The optional around the list carries presence and the list carries content, so a present empty
  // list is a filled optional with no elements.
  ASSERT_TRUE(pets->Get->Tags.has_value()) << "`tags: []` is present";
  EXPECT_TRUE(pets->Get->Tags->empty());
  EXPECT_FALSE(pets->Post->Tags.has_value()) << "an absent list stays absent";
  ASSERT_EQ(pets->Get->Parameters.size(), 1u);
  EXPECT_EQ(pets->Get->Parameters[0]->In, tm::ParameterIn("query"));
  EXPECT_EQ(pets->Get->Parameters[0]->Required, true);
  auto ok = pets->Get->Responses->GetOrZero("200");
  ASSERT_NE(ok, nullptr);
  auto json = ok->Content->GetOrZero("application/json");
  ASSERT_NE(json->Schema->Object, nullptr);
  EXPECT_EQ(json->Schema->Object->Type->Single, "array");
  EXPECT_EQ(json->Schema->Object->Items->Ref, "#/components/schemas/Pet");
  // A YAML node value is a new node record with the same content.
  const NodePtr& core_example = json->GetCore()->Example.Value;
  // Unlike extension entries, which are the core's own nodes, a node-valued field gets a record of
  // its own; hence the pointers must differ while the content matches.
  ASSERT_NE(json->Example, nullptr);
  EXPECT_NE(json->Example, core_example);
  EXPECT_EQ(json->Example->Content, core_example->Content);
  auto pet = doc.Components->Schemas->GetOrZero("Pet");
  ASSERT_NE(pet->Object, nullptr);
  EXPECT_EQ(pet->Object->Required, (std::vector<std::string>{"id"}));
  EXPECT_EQ(pet->Object->Properties->GetOrZero("id")->Object->Type->Single, "integer");
  // The single entry is `{}`: an empty mapping still counts as a list element.
  EXPECT_EQ(doc.Security.size(), 1u);
}

TEST(Populating, ModelBaseLocatesPropertiesAndCopiesOnWrite) {
  tm::Document doc;
  ASSERT_TRUE(Load(kDocument, doc).has_value());
  EXPECT_EQ(doc.Info.GetPropertyLine("Description"), 4);
  EXPECT_EQ(doc.Info.GetPropertyNode("Description")->Value, "description") << "the key node, not the text";
  EXPECT_EQ(doc.Info.GetPropertyNode("description"), nullptr);
  EXPECT_EQ(doc.Info.GetPropertyNode("Extensions"), nullptr);
  EXPECT_EQ(doc.Info.GetPropertyNode("RootNode"), nullptr);
  // The server has no `description` in the text, and an absent property reports -1 rather than a
  // line.
  EXPECT_EQ(doc.Servers[0]->GetPropertyLine("Description"), -1);
  EXPECT_EQ(doc.Info.GetRootNodeLine(), 3);
  EXPECT_EQ(doc.Servers[0]->GetRootNodeColumn(), 5);
  ASSERT_NE(doc.GetCore()->GetConfig(), nullptr);
  EXPECT_EQ(doc.GetCore()->GetConfig()->OriginalFormat, openapi::yml::OutputFormatYAML);

  // A nested model shares the core layer's record until it is written through GetCore().
  auto pets = doc.Paths->GetOrZero("/pets");
  const auto& core_paths = *doc.GetCore()->Paths.Value;
  // Kept as a raw pointer for comparing identity; the document's core still owns the record, so it
  // stays valid after the high-level model takes its own copy.
  const tm::core::PathItem* shared = core_paths.GetOrZero("/pets").get();
  // The cast to const picks the reading overload of `GetCore`, which hands out the shared record.
  // This must come before the next call, because the non-const overload detaches the model from
  // the shared record.
  EXPECT_EQ(static_cast<const tm::PathItem&>(*pets).GetCore(), shared);
  tm::core::PathItem* own = pets->GetCore();
  EXPECT_NE(own, shared);
  // Replaces the pointer instead of writing through it. The copy is of the record alone, so
  // anything reached through its pointers, such as the root node checked below, is still shared.
  // `/pets` has no summary, so the shared record must still show null.
  own->Summary.Value = std::make_shared<std::string>("changed");
  EXPECT_EQ(shared->Summary.Value, nullptr);
  EXPECT_EQ(pets->GetRootNode(), shared->RootNode) << "nodes stay shared";

  // SetCore copies; SetCoreAny takes records and references of the core type only.
  tm::Info info;
  // Without a core there is no location to report, and both line queries give -1 instead of
  // failing.
  EXPECT_EQ(info.GetRootNodeLine(), -1);
  EXPECT_EQ(info.GetPropertyLine("Title"), -1);
  tm::core::Info c;
  c.Title.Value = "one";
  info.SetCore(&c);
  // Changing the source after `SetCore` shows that the model holds a copy: its title must stay
  // "one" until the core is handed over again.
  c.Title.Value = "two";
  EXPECT_EQ(info.GetCore()->Title.Value, "one");
  info.SetCoreAny(rf::AnyRef::Of(c));
  EXPECT_EQ(info.GetCore()->Title.Value, "two");
  // The next three hand-overs, a record of another type, a plain string and a null pointer, must
  // each leave the present core in place, so one check of "two" at the end covers them all.
  tm::core::Server other;
  info.SetCoreAny(rf::AnyRef::Of(other));
  std::string text = "x";
  info.SetCoreAny(rf::AnyRef::Of(text));
  info.SetCore(nullptr);
  EXPECT_EQ(info.GetCore()->Title.Value, "two");
}

// A wide record holds its property nodes by reference: only the keys present get a node, and
// populating reads a missing node as an absent property (its twin is emptied).
TEST(Populating, PropertyNodesHeldByReference) {
  tm::core::Schema core;
  auto found = m::UnmarshalCore(support::Context(), "", *support::yaml::Parse("title: T\nrequired: []\n"), core);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->empty());
  ASSERT_NE(core.Title, nullptr);
  EXPECT_EQ(*core.Title->Value, "T");
  EXPECT_EQ(core.Title->Key, "title");
  EXPECT_EQ(core.Format, nullptr) << "an absent property has no node";
  ASSERT_NE(core.Required, nullptr);
  EXPECT_TRUE(core.Required->Present);
  // A property held by reference may be missing, so the field map must not list it as required.
  EXPECT_FALSE(m::GetFieldMapCached(rf::TypeOf<tm::core::Schema>()).RequiredFields.contains("title"));

  tm::Schema high;
  // Filled beforehand, because on a fresh record an emptied field and one never visited would look
  // the same.
  high.Format = "stale";
  high.Pattern = "stale";
  // An error tests true when it holds a failure, so `ASSERT_FALSE` here means that populating
  // succeeded.
  ASSERT_FALSE(m::PopulateModelWithContext(rf::AnyRef::Of(core), rf::AnyRef::Of(high), nullptr));
  EXPECT_EQ(high.Title, "T");
  EXPECT_FALSE(high.Format.has_value()) << "absent: the twin is emptied";
  EXPECT_FALSE(high.Pattern.has_value());
  ASSERT_TRUE(high.Required.has_value()) << "`required: []` is present";
  EXPECT_TRUE(high.Required->empty());
  // `PopulateModelWithContext` fills fields but does not hand over the core, and the location
  // queries below read it, so it has to be set first.
  high.SetCore(&core);
  EXPECT_EQ(high.GetPropertyLine("Title"), 1);
  EXPECT_EQ(high.GetPropertyNode("Format"), nullptr);
}

TEST(Populating, FailuresAndConversions) {
  // A core boolean cannot go into a text.
  struct Case {
    rf::AnyRef source;
    std::string error;
  };
  // The source is the property node, not its value: the engine takes the `Value` out, which is why
  // the message speaks of `bool` and not of a node.
  m::Node<bool> flag;
  flag.Value = true;
  std::string text;
  EXPECT_EQ(m::PopulateWithContext(rf::AnyRef::Of(flag), rf::AnyRef::Of(text), nullptr).Message(),
            "cannot convert bool to string");
  tm::Info info;
  // A vector has the reflected kind `slice`, so it is turned down before any field is looked at.
  std::vector<int> list;
  EXPECT_EQ(m::PopulateModelWithContext(rf::AnyRef::Of(list), rf::AnyRef::Of(info), nullptr).Message(),
            "expected `struct`, got `slice`");
  // An empty reference to a core record is a success that changes nothing, unlike a source of the
  // wrong kind.
  std::shared_ptr<tm::core::Info> none;
  EXPECT_FALSE(m::PopulateModelWithContext(rf::AnyRef::Of(none), rf::AnyRef::Of(info), nullptr));
  // A number converts to another number type, a text to a named text.
  m::Node<rf::Int> n;
  n.Value = 5;
  double d = 0;
  EXPECT_FALSE(m::PopulateWithContext(rf::AnyRef::Of(n), rf::AnyRef::Of(d), nullptr));
  EXPECT_EQ(d, 5.0);
  m::Node<std::string> s;
  s.Value = "path";
  tm::ParameterIn in;
  EXPECT_FALSE(m::PopulateWithContext(rf::AnyRef::Of(s), rf::AnyRef::Of(in), nullptr));
  EXPECT_EQ(in.str(), "path");
  // A hook's failure comes back unchanged.
  tm::core::Parameter p;
  p.Schema.Value = std::make_shared<tm::core::SchemaOrRef>();
  tm::TypeUnion u;
  EXPECT_EQ(u.Populate(rf::AnyRef::Of(text)).Message(), "expected a core type union, got string");
}

TEST(Loading, EntryErrorsAndEmptyTexts) {
  tm::Document doc;
  EXPECT_EQ(Load("", doc).error().Message(), "empty document");
  // The text itself is readable, so the error can come only from the empty target handle.
  EXPECT_EQ(m::UnmarshalBytes(support::Context(), "a: 1", rf::AnyRef()).error().Message(),
            "out parameter cannot be nil");
  // The flow list is never closed, so parsing fails and the outcome is an error, not a finding.
  // The prefix shows which stage failed.
  auto bad = Load("a: [1\n", doc);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Message().starts_with("failed to unmarshal document: yaml: ")) << bad.error().Message();
  // Only comments: the empty top node is reported, not a document-shape error.
  auto comments = Load("# nothing here\n", doc);
  ASSERT_TRUE(comments.has_value()) << comments.error().Message();
  ASSERT_EQ(comments->size(), 1u);
  EXPECT_EQ(support::As<v::TypeMismatchError>((*comments)[0])->Message(), "expected `object`, got `unknown`");
  // JSON reads like YAML and is remembered as JSON.
  tm::Document json;
  auto found = Load("{\"openapi\": \"3.0.0\", \"info\": {\"title\": \"t\", \"version\": \"v\"}}", json);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->empty());
  EXPECT_EQ(json.Info.Title, "t");
  // The configuration is kept on the document's core record, so the format is read from there
  // after loading.
  EXPECT_EQ(json.GetCore()->GetConfig()->OutputFormat, openapi::yml::OutputFormatJSON);
  std::istringstream in{std::string(kDocument)};
  tm::Document streamed;
  ASSERT_TRUE(m::Unmarshal(support::Context(), in, &streamed).has_value());
  EXPECT_EQ(streamed.Info.Title, "Pets");
}

TEST(Loading, ExtensionModels) {
  tm::Document doc;
  ASSERT_TRUE(Load(kDocument, doc).has_value());
  // The extension's content `{url: l}` is read as a server model, which shows that an extension
  // value can fill any registered model with matching keys.
  tm::Server logo;
  auto found = openapi::extensions::UnmarshalExtensionModel(support::Context(), doc.Info.Extensions.get(), "x-logo", &logo);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(logo.URL, "l");
  EXPECT_TRUE(found->empty());
  // An absent key and a null extension map both give `ErrNotFound`, so a caller needs no separate
  // null test.
  auto missing = openapi::extensions::UnmarshalExtensionModel(support::Context(), doc.Info.Extensions.get(), "x-no", &logo);
  EXPECT_TRUE(support::Is(missing.error(), openapi::extensions::ErrNotFound));
  auto nil = openapi::extensions::UnmarshalExtensionModel<tm::Server>(support::Context(), nullptr, "x", &logo);
  EXPECT_TRUE(support::Is(nil.error(), openapi::extensions::ErrNotFound));
  // Built by hand: no core map, nothing read.
  auto hand = openapi::extensions::New({openapi::extensions::NewElement("x-logo", doc.Info.Extensions->GetOrZero("x-logo"))});
  tm::Server untouched;
  untouched.URL = "u";
  // The key is present, but a map made by hand has no link to a core map. The call then succeeds
  // without touching the target, so success alone does not prove that the model was filled; the
  // preset "u" makes this visible.
  auto none = openapi::extensions::UnmarshalExtensionModel(support::Context(), hand.get(), "x-logo", &untouched);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(untouched.URL, "u");
}

TEST(Loading, SeveralDocumentsAtOnce) {
  // Registration is done once before the threads start, so the threads run only the loading itself
  // side by side.
  tm::Register();
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 5; ++j) {
        tm::Document doc;
        auto found = m::UnmarshalBytes(support::Context(), kDocument, rf::AnyRef::Of(doc));
        // Loads are counted rather than asserted inside the threads: 4 threads times 5 loads must
        // give 20, and any error, finding or wrong path count leaves the total short.
        if (found && found->empty() && doc.Paths && doc.Paths->Len() == 1) ++ok;
      }
    });
  }
  // Joining comes before the total is read, and before `ok`, which the threads hold by reference,
  // goes out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 20);
}

// Real example documents load into the OpenAPI-shaped test models without hard errors.
TEST(Loading, ExampleDocuments) {
  const auto root = support::testing::SharedSuite("oas-examples");
  // The examples are optional test data, so a missing suite skips the test; a single missing
  // directory is passed over in the loop.
  if (root.empty()) GTEST_SKIP() << "OpenAPI examples not found";
  int loaded = 0;
  for (const char* dir : {"3.0/yaml", "3.1/yaml", "3.0/json"}) {
    if (!std::filesystem::exists(root / dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(root / dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      tm::Document doc;
      tm::Register();
      auto found = m::Unmarshal(support::Context(), in, &doc);
      // Only a hard error fails here. Findings are not checked, since the examples may hold things
      // that the test models report.
      ASSERT_TRUE(found.has_value()) << entry.path() << ": " << found.error().Message();
      EXPECT_FALSE(doc.OpenAPI.empty()) << entry.path();
      ++loaded;
    }
  }
  // Guards against passing on empty directories: at least 11 documents must have been read.
  EXPECT_GT(loaded, 10);
}

}  // namespace

namespace type_table_test {

// Makes many distinct types from one: with `T` = double, depth 0 is double itself and depth 2 is a
// vector of vectors of double. The specialisation for depth 0 ends the recursion.
template <class T, int Depth>
struct Nested {
  using type = std::vector<typename Nested<T, Depth - 1>::type>;
};
template <class T>
struct Nested<T, 0> {
  using type = T;
};

// The fold appends one description per depth, in rising order. Their addresses are kept and later
// serve as the identity of the types.
template <class T, int... D>
void Collect(std::vector<const rf::TypeInfo*>& out, std::integer_sequence<int, D...>) {
  (out.push_back(&rf::TypeOf<typename Nested<T, D>::type>()), ...);
}

}  // namespace type_table_test

// The per-thread cache in front of a type table hands every type its own value, however the
// types fall into its sets and in whatever order they are asked, and builds each value once.
TEST(TypeTableCache, EveryTypeGetsItsOwnValueBuiltOnce) {
  using type_table_test::Collect;
  std::vector<const rf::TypeInfo*> types;
  // Depths 0 to 11 for six element types give 72 types, enough to make them compete for places in
  // the cache.
  const auto depths = std::make_integer_sequence<int, 12>();
  Collect<std::string>(types, depths);
  Collect<std::int64_t>(types, depths);
  Collect<double>(types, depths);
  Collect<float>(types, depths);
  Collect<std::int32_t>(types, depths);
  Collect<std::uint16_t>(types, depths);
  // Each value remembers the type it was built for, so an entry handed out for the wrong type
  // shows up at once.
  struct Value {
    const rf::TypeInfo* type;
  };
  m::detail::TypeTable<Value> table;
  std::map<const rf::TypeInfo*, int> builds;
  // Counts every build per type. A type pushed out of the per-thread cache must be found again in
  // the table behind it, not built anew, or its count would pass one.
  const auto build = [&](const rf::TypeInfo& t) {
    ++builds[&t];
    return std::make_unique<Value>(Value{&t});
  };
  // Forwards, backwards, and pairs asked in turn: sets are shared and ways are swapped.
  for (int round = 0; round < 3; ++round) {
    for (const rf::TypeInfo* t : types) ASSERT_EQ(table.GetCached(*t, build).type, t);
    for (auto it = types.rbegin(); it != types.rend(); ++it) ASSERT_EQ(table.GetCached(**it, build).type, *it);
    // Neighbours are asked as A, B, A, B, A, B, so two types that share a set keep changing
    // places.
    for (std::size_t i = 0; i + 1 < types.size(); ++i)
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(table.GetCached(*types[i], build).type, types[i]);
        ASSERT_EQ(table.GetCached(*types[i + 1], build).type, types[i + 1]);
      }
  }
  // A second table of the same kind does not see the first one's cached values.
  m::detail::TypeTable<Value> other;
  // Builds a value with a null type, so anything leaking from the first table's cache would show
  // as a non-null one. It leaves `builds` alone, and the counts below remain those of the first
  // table.
  const auto other_build = [&](const rf::TypeInfo&) { return std::make_unique<Value>(Value{nullptr}); };
  EXPECT_EQ(other.GetCached(*types[0], other_build).type, nullptr);
  EXPECT_EQ(table.GetCached(*types[0], build).type, types[0]);
  EXPECT_EQ(builds.size(), types.size());
  for (const auto& [type, count] : builds) EXPECT_EQ(count, 1) << type->Name();
}
