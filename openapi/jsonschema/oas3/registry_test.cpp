#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/jsonschema/oas3/walk.h"
#include "openapi/marshaller/load.h"
#include "openapi/yml/nodes.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace openapi::jsonschema::oas3 {
namespace {

JSONSchemaRef FromYAML(std::string_view yaml) {
  auto value = std::make_shared<JSONSchema<Referenceable>>();
  auto r = marshaller::UnmarshalBytes(support::Context(), yaml, support::reflect::AnyRef::Of(*value));
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return value;
}

TEST(RegistryTest, RegisterAndLookUp) {
  auto registry = NewSchemaRegistry("/specs/openapi.yaml");
  auto outer = FromYAML("$id: pet.json\nproperties: {a: {}}");
  ASSERT_FALSE(registry->RegisterSchema(outer.get(), ""));
  EXPECT_EQ(outer->GetSchema()->GetEffectiveBaseURI(), "/specs/pet.json");
  EXPECT_EQ(registry->LookupByID("/specs/pet.json#/a"), outer.get());
  EXPECT_EQ(registry->GetBaseURI(nullptr), "/specs/openapi.yaml");

  // A second schema under the same identifier is rejected; the first stays.
  auto other = FromYAML("$id: /specs/pet.json");
  const support::Error dup = registry->RegisterSchema(other.get(), "");
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup.Message(), R"(duplicate $id detected: "/specs/pet.json" is already registered)");
  EXPECT_EQ(registry->LookupByID("/specs/pet.json"), outer.get());
  EXPECT_FALSE(registry->RegisterSchema(outer.get(), "")) << "the same value again is accepted";

  // A fragment-only `$id` keeps the parent's base and collides with it.
  auto fragment = FromYAML("$id: '#pet'");
  EXPECT_TRUE(registry->RegisterSchema(fragment.get(), "/specs/pet.json"));
  EXPECT_EQ(fragment->GetSchema()->GetEffectiveBaseURI(), "/specs/pet.json");

  // Anchors: the same name under two bases is fine, twice under one base is not.
  auto a1 = FromYAML("$anchor: item");
  auto a2 = FromYAML("$anchor: item");
  auto a3 = FromYAML("$anchor: item");
  EXPECT_FALSE(registry->RegisterSchema(a1.get(), "/specs/a.json"));
  EXPECT_FALSE(registry->RegisterSchema(a2.get(), "/specs/b.json"));
  const support::Error dup_anchor = registry->RegisterSchema(a3.get(), "/specs/a.json");
  ASSERT_TRUE(dup_anchor);
  EXPECT_EQ(dup_anchor.Message(),
            R"(duplicate $anchor detected: "item" in scope "/specs/a.json" is already registered)");
  EXPECT_EQ(registry->LookupByAnchor("/specs/b.json", "item"), a2.get());
  EXPECT_EQ(registry->LookupByAnchor("", "item"), nullptr);
}

// A schema naming neither `$id` nor `$anchor` enters no table but still takes its base: the
// parent's when given, else the document's; registering it again under another parent moves it.
// A registry tells whether it may hold anything of a kind; while it holds nothing, lookups of
// that kind find nothing, whatever they are asked.
TEST(RegistryTest, TellsWhetherItMayHoldIdentifiersOrAnchors) {
  auto registry = NewSchemaRegistry("/specs/openapi.yaml");
  EXPECT_FALSE(registry->MayHoldIDs());
  EXPECT_FALSE(registry->MayHoldAnchors());
  EXPECT_EQ(registry->LookupByID("/specs/openapi.yaml"), nullptr);
  EXPECT_EQ(registry->LookupByID("http://[::1"), nullptr);
  EXPECT_EQ(registry->LookupByAnchor("/specs/openapi.yaml", "a"), nullptr);
  auto plain = FromYAML("type: string");
  ASSERT_FALSE(registry->RegisterSchema(plain.get(), ""));
  EXPECT_FALSE(registry->MayHoldIDs());
  EXPECT_FALSE(registry->MayHoldAnchors());
  auto anchored = FromYAML("$anchor: item");
  ASSERT_FALSE(registry->RegisterSchema(anchored.get(), ""));
  EXPECT_FALSE(registry->MayHoldIDs());
  EXPECT_TRUE(registry->MayHoldAnchors());
  EXPECT_EQ(registry->LookupByAnchor("/specs/openapi.yaml", "item"), anchored.get());
  auto identified = FromYAML("$id: pet.json");
  ASSERT_FALSE(registry->RegisterSchema(identified.get(), ""));
  EXPECT_TRUE(registry->MayHoldIDs());
  EXPECT_EQ(registry->LookupByID("/specs/pet.json"), identified.get());
}

TEST(RegistryTest, PlainSchemasInheritTheirBase) {
  auto registry = NewSchemaRegistry("/specs/openapi.yaml");
  auto plain = FromYAML("type: string");
  EXPECT_FALSE(registry->RegisterSchema(plain.get(), ""));
  EXPECT_EQ(plain->GetSchema()->GetEffectiveBaseURI(), "/specs/openapi.yaml");
  EXPECT_EQ(registry->GetBaseURI(plain.get()), "/specs/openapi.yaml");
  EXPECT_FALSE(registry->RegisterSchema(plain.get(), "/specs/pet.json"));
  EXPECT_EQ(plain->GetSchema()->GetEffectiveBaseURI(), "/specs/pet.json");
  EXPECT_FALSE(registry->RegisterSchema(plain.get(), ""));
  EXPECT_EQ(plain->GetSchema()->GetEffectiveBaseURI(), "/specs/openapi.yaml");
  EXPECT_EQ(registry->LookupByID("/specs/openapi.yaml"), nullptr);
  EXPECT_EQ(registry->LookupByID("/specs/pet.json"), nullptr);

  // An anchor without an id is entered under the inherited base.
  auto anchored = FromYAML("$anchor: top");
  EXPECT_FALSE(registry->RegisterSchema(anchored.get(), ""));
  EXPECT_EQ(anchored->GetSchema()->GetEffectiveBaseURI(), "/specs/openapi.yaml");
  EXPECT_EQ(registry->LookupByAnchor("/specs/openapi.yaml", "top"), anchored.get());

  // Without a document base, a plain schema at the top has none.
  auto bare = NewSchemaRegistry("");
  auto top = FromYAML("type: object");
  EXPECT_FALSE(bare->RegisterSchema(top.get(), ""));
  EXPECT_EQ(top->GetSchema()->GetEffectiveBaseURI(), "");
}

TEST(RegistryTest, NavigateJSONPointer) {
  auto root = FromYAML("properties:\n  name: {type: string}\n$defs:\n  a: {title: A}\n");
  EXPECT_EQ(navigateJSONPointer(support::Context(), root, "/")->get(), root.get());
  auto name = navigateJSONPointer(support::Context(), root, "/properties/name");
  ASSERT_TRUE(name) << name.error().Message();
  EXPECT_EQ(name->get(), root->GetSchema()->Properties->GetOrZero("name").get());
  auto def = navigateJSONPointer(support::Context(), root, "/$defs/a");
  ASSERT_TRUE(def) << def.error().Message();
  EXPECT_EQ((*def)->GetSchema()->Title, "A");
  EXPECT_TRUE(navigateJSONPointer(support::Context(), root, "/properties/missing").error().Message().starts_with(
      "failed to navigate JSON pointer /properties/missing: "));
  EXPECT_EQ(navigateJSONPointer(support::Context(), FromYAML("true"), "/").error().Message(),
            "cannot navigate within nil or boolean schema");
}

// Every identifier the suite's references name is found under the base URI the references
// imply: the referring schema's effective base resolved with the reference.
TEST(RegistryTest, JSONSchemaTestSuiteIdentifiers) {
  const auto dir = support::testing::SharedSuite("json-schema-test-suite/tests/draft2020-12");
  if (dir.empty()) GTEST_SKIP() << "JSON Schema Test Suite not found";
  int found = 0;
  for (const char* name : {"anchor.json", "optional/id.json", "ref.json"}) {
    std::ifstream in(dir / name);
    std::stringstream text;
    text << in.rdbuf();
    auto doc = support::yaml::Parse(text.str());
    ASSERT_TRUE(doc && *doc);
    support::yaml::NodePtr groups = yml::ResolveAlias(*doc);
    if (groups->Kind == support::yaml::Kind::Document) groups = groups->Content[0];
    for (const auto& group : groups->Content) {
      const auto schema_node = yml::GetMapElementNodes(support::Context(), group, "schema").ValueNode;
      const std::string description = yml::GetMapElementNodes(support::Context(), group, "description").ValueNode->Value;
      SCOPED_TRACE(std::string(name) + ": " + description);
      auto root = std::make_shared<JSONSchema<Referenceable>>();
      ASSERT_TRUE(marshaller::UnmarshalNode(support::Context(), "", schema_node, support::reflect::AnyRef::Of(*root)));
      SchemaRegistry* registry = root->GetSchemaRegistry();
      // The identifiers the tree declares, by effective base (and anchor).
      std::vector<JSONSchema<Referenceable>*> values;
      SchemaMatcher collect;
      collect.Schema = [&](JSONSchema<Referenceable>* v) -> support::Error {
        if (v->GetSchema()) values.push_back(v);
        return {};
      };
      Walk(support::Context(), root.get(), [&](const SchemaWalkItem& item) {
        (void)item.Match(collect);
        return true;
      });
      for (JSONSchema<Referenceable>* v : values) {
        const Schema& s = *v->GetSchema();
        if (!s.Ref) continue;
        const std::string base = s.GetEffectiveBaseURI();
        const std::string target = ResolveURI(base, s.GetRef());
        const std::string anchor = ExtractAnchor(s.GetRef());
        // The schema the reference names, when the tree declares it.
        JSONSchema<Referenceable>* declared = nullptr;
        for (JSONSchema<Referenceable>* d : values) {
          const Schema& ds = *d->GetSchema();
          const std::string doc_part = target.substr(0, target.find('#'));
          if (!anchor.empty() && ds.Anchor == anchor && ds.GetEffectiveBaseURI() == doc_part) declared = d;
          if (anchor.empty() && target.find('#') == std::string::npos && ds.ID && !ds.ID->empty() &&
              ds.GetEffectiveBaseURI() == target && !declared)
            declared = d;
        }
        if (!declared) continue;
        SCOPED_TRACE(s.GetRef());
        JSONSchema<Referenceable>* got = anchor.empty()
                                             ? registry->LookupByID(target)
                                             : registry->LookupByAnchor(target.substr(0, target.find('#')), anchor);
        EXPECT_EQ(got, declared) << "base " << base << " target " << target;
        ++found;
      }
    }
  }
  EXPECT_GT(found, 15);
}

// Registrations and lookups from several threads at once; each registry has a lock of its own.
TEST(RegistryTest, ConcurrentRegistrationAndLookup) {
  constexpr int kThreads = 6, kEach = 40;
  auto registry = NewSchemaRegistry("https://example.com/doc.json");
  auto other = NewSchemaRegistry("https://example.com/other.json");
  std::vector<JSONSchemaRef> values;
  for (int i = 0; i < kThreads * kEach; ++i) {
    auto schema = std::make_shared<Schema>();
    schema->ID = "s" + std::to_string(i) + ".json";
    schema->Anchor = "a" + std::to_string(i);
    values.push_back(NewJSONSchemaFromSchema(schema));
  }
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t * kEach; i < (t + 1) * kEach; ++i) {
        SchemaRegistry* into = i % 2 ? other.get() : registry.get();
        if (into->RegisterSchema(values[i].get(), "")) ++wrong;
        const std::string base = into->GetDocumentBaseURI();
        const std::string uri = ResolveURI(base, "s" + std::to_string(i) + ".json");
        if (into->LookupByID(uri) != values[i].get()) ++wrong;
        if (into->LookupByAnchor(uri, "a" + std::to_string(i)) != values[i].get()) ++wrong;
        // A lookup of an identifier another thread may be registering right now.
        (void)into->LookupByID(ResolveURI(base, "s" + std::to_string((i + kEach) % (kThreads * kEach)) + ".json"));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(registry->idToSchema.size() + other->idToSchema.size(), std::size_t(kThreads * kEach));
}

// A copied registry has its own lock: copying a registry whose lock is held neither blocks nor
// leaves the copy locked, and the copy holds the maps of the moment.
TEST(RegistryTest, CopyHasItsOwnUnlockedLock) {
  auto value = NewJSONSchemaFromSchema(std::make_shared<Schema>());
  value->GetSchema()->ID = "a.json";
  SchemaRegistryImpl source("https://example.com/doc.json");
  ASSERT_FALSE(source.RegisterSchema(value.get(), ""));
  std::shared_lock held(source.mu.Get());
  const auto& type = support::reflect::TypeOf<SchemaRegistryImpl>();
  auto* copy = static_cast<SchemaRegistryImpl*>(type.CloneValue(&source));
  SchemaRegistryImpl native(source);
  for (SchemaRegistryImpl* r : {copy, &native}) {
    ASSERT_TRUE(r->mu.Get().try_lock()) << "the copy's lock starts unlocked";
    r->mu.Get().unlock();
    EXPECT_NE(&r->mu.Get(), &source.mu.Get());
    EXPECT_EQ(r->LookupByID("https://example.com/a.json"), value.get());
    auto later = NewJSONSchemaFromSchema(std::make_shared<Schema>());
    later->GetSchema()->ID = "b.json";
    EXPECT_FALSE(r->RegisterSchema(later.get(), ""));
    EXPECT_EQ(source.idToSchema.size(), 1u) << "the source's maps are not shared";
  }
  type.DestroyValue(copy);
}

// The once-flag runs its function once; one that throws leaves it to run again; a copy starts
// over.
TEST(RegistryTest, OnceSlotRunsOnce) {
  OnceSlot slot;
  int runs = 0;
  EXPECT_THROW(slot.Call([&] {
    ++runs;
    throw std::runtime_error("first");
  }),
               std::runtime_error);
  slot.Call([&] { ++runs; });
  slot.Call([&] { ++runs; });
  EXPECT_EQ(runs, 2);
  OnceSlot copy(slot);
  copy.Call([&] { ++runs; });
  EXPECT_EQ(runs, 3);
}

// The registry of a value is made once however many threads ask first; a copy keeps the
// registry its source had and makes its own only when there was none.
TEST(RegistryTest, RegistryMadeOncePerValue) {
  for (int round = 0; round < 20; ++round) {
    auto value = NewJSONSchemaFromSchema(std::make_shared<Schema>());
    value->GetSchema()->ID = "https://example.com/r.json";
    std::vector<SchemaRegistry*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
      threads.emplace_back([&, t] { seen[t] = value->GetSchemaRegistry(); });
    for (auto& th : threads) th.join();
    ASSERT_NE(seen[0], nullptr);
    for (SchemaRegistry* r : seen) ASSERT_EQ(r, seen[0]);
    EXPECT_EQ(seen[0]->GetDocumentBaseURI(), "https://example.com/r.json");
  }
  const auto& type = support::reflect::TypeOf<JSONSchema<Referenceable>>();
  auto fresh = NewJSONSchemaFromBool(true);
  auto* before = static_cast<JSONSchema<Referenceable>*>(type.CloneValue(fresh.get()));
  SchemaRegistry* made = fresh->GetSchemaRegistry();
  auto* after = static_cast<JSONSchema<Referenceable>*>(type.CloneValue(fresh.get()));
  JSONSchema<Referenceable> native(*fresh);
  EXPECT_EQ(after->GetSchemaRegistry(), made);
  EXPECT_EQ(native.GetSchemaRegistry(), made);
  EXPECT_NE(before->GetSchemaRegistry(), made) << "copied before the registry existed: a registry of its own";
  EXPECT_EQ(before->GetSchemaRegistry(), before->GetSchemaRegistry());
  type.DestroyValue(before);
  type.DestroyValue(after);

  // A value that made its registry and is then given another's fields (none) makes one anew.
  auto target = NewJSONSchemaFromBool(false);
  ASSERT_NE(target->GetSchemaRegistry(), nullptr);
  *target = *NewJSONSchemaFromBool(true);
  EXPECT_NE(target->GetSchemaRegistry(), nullptr);
}

}  // namespace
}  // namespace openapi::jsonschema::oas3
